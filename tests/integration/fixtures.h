// What the integration tests share: a temporary program world (language folder, settings
// store, XDG folders), language files written from the translation table, recorded dialogs
// and an ending that throws instead of leaving the process.
#pragma once

#include "temp_dir.h"

#include "lang/lang_file.h"
#include "lang/translation_table.h"
#include "shell/dialogs.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace dravik::test {

// The text a generated language file gives `tag` ("<Tag>" marked with the file's mark).
inline std::string markedText(const std::string& mark, std::string_view tag) {
    return mark + ":" + std::string(tag);
}

// A language file with every tag of the translation table (each once, in table order, which
// keeps every shorter tag before the longer ones it begins), the chooser's header entries and
// the few message tags the commands ask for. `without` tags are left out.
inline std::string languageFileText(const std::string& mark, const std::set<std::string>& without = {},
                                    const std::string& flagHex = {}) {
    std::string text = "LanguageName;" + mark + " language;\r\nAuthor;" + mark + " author;\r\n";
    if (!flagHex.empty()) text += "FlagData;" + flagHex + ";\r\n";
    std::set<std::string_view> seen;
    for (const TranslationRow& row : kTranslationTable) {
        if (!seen.insert(row.tag).second || without.count(std::string(row.tag))) continue;
        text += std::string(row.tag) + ";" + markedText(mark, row.tag) + ";\r\n";
    }
    for (const char* tag : {"Caption_Dravik", "Dialog_Associate", "Dialog_AssociateQ", "Dialog_AllDone", "Dialog_Error"})
        if (!without.count(tag)) text += std::string(tag) + ";" + markedText(mark, tag) + ";\r\n";
    text += "#END\r\n";
    return text;
}

// Installs itself as the lang core's failure handler: records the box and throws Ended.
struct RecordingEnding : LangFailureHandler {
    struct Ended {
        int code;
    };
    std::vector<std::pair<std::string, std::string>> shown;
    RecordingEnding() { set_lang_failure_handler(this); }
    ~RecordingEnding() override { set_lang_failure_handler(nullptr); }
    void show_error(const std::string& caption, const std::string& text) override { shown.emplace_back(caption, text); }
    [[noreturn]] void terminate(int exitCode) override { throw Ended{exitCode}; }
};

// Installs itself as the dialogs in use: answers boxes with `answer`, records every box and link.
struct RecordingDialogs : ui::Dialogs {
    struct Box {
        QString caption, text;
        ui::BoxIcon icon;
        ui::BoxButtons buttons;
    };
    std::vector<Box> boxes;
    std::vector<QString> opened;
    ui::BoxAnswer answer = ui::BoxAnswer::Yes;

    RecordingDialogs() { ui::setDialogs(this); }
    ~RecordingDialogs() override { ui::setDialogs(nullptr); }
    ui::BoxAnswer messageBox(QWidget*, const QString& caption, const QString& text, ui::BoxIcon icon,
                             ui::BoxButtons buttons) override {
        boxes.push_back({caption, text, icon, buttons});
        return buttons == ui::BoxButtons::Ok ? ui::BoxAnswer::Ok : answer;
    }
    QString browseForFolder(QWidget*, const QString&) override { return {}; }
    QString openFile(QWidget*, const QString&, const QStringList&, int) override { return {}; }
    QString saveFile(QWidget*, const QString&, const QStringList&, int, const QString&) override { return {}; }
    QStringList chooseFiles(QWidget*, const QString&) override { return {}; }
    QString askText(QWidget*, const QString&, const QString&, const QString&, const QStringList&) override { return {}; }
    bool openUrl(const QString& address) override {
        opened.push_back(address);
        return true;
    }
};

// A temporary world for one test: langs/ with english.jazyk, the settings store, the XDG
// folders and TMPDIR all inside one temporary folder; everything is put back afterwards.
class World {
public:
    World() {
        make_directory(root_.file("langs"));
        make_directory(root_.file("config"));
        make_directory(root_.file("data"));
        make_directory(root_.file("tmp"));
        writeLanguage("english.jazyk", languageFileText("en"));
        set_lang_folder(root_.file("langs/"));
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "TMPDIR"}) saved_[name] = qgetenv(name);
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(root_.file("config")));
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(root_.file("data")));
        qputenv("TMPDIR", QByteArray::fromStdString(root_.file("tmp")));
    }
    ~World() {
        set_lang_folder("");
        for (const auto& [name, value] : saved_) {
            if (value.isNull())
                qunsetenv(name.c_str());
            else
                qputenv(name.c_str(), value);
        }
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    std::string langs() const { return root_.file("langs/"); }
    std::string file(const std::string& name) const { return root_.file(name); }
    std::string storePath() const { return root_.file("config/Morlenta/Dravik.ini"); }
    void writeLanguage(const std::string& name, const std::string& text) const {
        write_text(root_.file("langs/" + name), text);
    }

private:
    static void make_directory(const std::string& path) { std::filesystem::create_directories(path); }
    TempDir root_;
    std::map<std::string, QByteArray> saved_;
};

}  // namespace dravik::test
