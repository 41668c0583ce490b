// What every main-window test needs: a scripted set of dialogs that answers from queues and
// records every box, a fresh settings store and work folder per test, and a lookup of the
// English texts the window shows.
#pragma once

#include "common/file_io.h"
#include "common/program_folder.h"
#include "common/text_encoding.h"
#include "lang/extra_texts.h"
#include "lang/lang_file.h"
#include "shell/build_tab.h"
#include "shell/dialogs.h"
#include "shell/extract_tab.h"
#include "shell/main_window.h"
#include "shell/manual_view.h"
#include "shell/picture_button.h"
#include "temp_dir.h"

#include <QObject>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace shelltest {

using dravik::ui::BoxAnswer;
using dravik::ui::MainWindow;
using dravik::ui::PictureButton;
using dravik::ui::BoxButtons;
using dravik::ui::BoxIcon;

struct ShownBox {
    QString caption, text;
    BoxIcon icon;
    BoxButtons buttons;
};

struct FileDialogCall {
    QString startFolder;
    QStringList filters;
    int selected = -1;
    QString defaultSuffix;
};

class ScriptedDialogs : public dravik::ui::Dialogs {
public:
    QQueue<BoxAnswer> answers;  // for Yes/No (and Yes/No/Cancel) boxes; Yes when empty
    QQueue<QString> folders, openFiles, saveFiles;
    QQueue<QStringList> chosenFiles;  // answers of chooseFiles (the archive editor's Add files)
    QQueue<QString> texts;               // answers of askText; a null string cancels
    QStringList askedTexts;              // the initial text of every askText
    std::vector<ShownBox> boxes;
    std::vector<FileDialogCall> opens, saves;
    QStringList folderTitles, urls;
    std::function<void()> duringBox;  // runs inside a box (to act while it is open)

    BoxAnswer messageBox(QWidget*, const QString& caption, const QString& text, BoxIcon icon,
                         BoxButtons buttons) override {
        boxes.push_back({caption, text, icon, buttons});
        if (duringBox) duringBox();
        if (buttons == BoxButtons::Ok) return BoxAnswer::Ok;
        return answers.isEmpty() ? BoxAnswer::Yes : answers.dequeue();
    }
    QString browseForFolder(QWidget*, const QString& title) override {
        folderTitles << title;
        return folders.isEmpty() ? QString() : folders.dequeue();
    }
    QString openFile(QWidget*, const QString& start, const QStringList& filters, int selected) override {
        opens.push_back({start, filters, selected, {}});
        return openFiles.isEmpty() ? QString() : openFiles.dequeue();
    }
    QString saveFile(QWidget*, const QString& start, const QStringList& filters, int selected,
                     const QString& suffix) override {
        saves.push_back({start, filters, selected, suffix});
        return saveFiles.isEmpty() ? QString() : saveFiles.dequeue();
    }
    QStringList chooseFiles(QWidget*, const QString&) override {
        return chosenFiles.isEmpty() ? QStringList() : chosenFiles.dequeue();
    }
    QString askText(QWidget*, const QString&, const QString&, const QString& initial, const QStringList&) override {
        askedTexts << initial;
        return texts.isEmpty() ? QString() : texts.dequeue();
    }
    bool openUrl(const QString& address) override {
        urls << address;
        return true;
    }
};

// A failed lookup of the current language must not end the test program.
class ThrowingLangFailure : public dravik::LangFailureHandler {
public:
    void show_error(const std::string&, const std::string& text) override { last = text; }
    [[noreturn]] void terminate(int) override { throw std::runtime_error("language lookup failed: " + last); }
    std::string last;
};

// One test's surroundings: settings store, TMPDIR, the folder of the program's own files (error
// log, staging list) and the dialogs, all fresh; the language folder is the built program's langs/.
class Surroundings {
public:
    Surroundings() : savedConfig(qgetenv("XDG_CONFIG_HOME")), savedTemp(qgetenv("TMPDIR")) {
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.path()));
        qputenv("TMPDIR", QByteArray::fromStdString(temp.path()));
        dravik::ui::setDialogs(&dialogs);
        dravik::set_lang_failure_handler(&langFailure);
        dravik::set_lang_folder(std::string(DRAVIK_BUILD_DIR) + "/langs/");
        dravik::set_writable_folder_override(state.slash());
    }
    ~Surroundings() {
        qputenv("XDG_CONFIG_HOME", savedConfig);
        qputenv("TMPDIR", savedTemp);
        dravik::ui::setDialogs(nullptr);
        dravik::set_lang_failure_handler(nullptr);
        dravik::set_lang_folder("");
        dravik::set_writable_folder_override("");
    }
    QString workDir() const { return QString::fromStdString(temp.path()) + "/$FS$TMP$/"; }

    QByteArray savedConfig, savedTemp;
    dravik::test::TempDir config, temp, files, state;
    ScriptedDialogs dialogs;
    ThrowingLangFailure langFailure;
};

// Holds the worker that is about to write the entry named `name` until `act` has run on the
// interface thread, where it runs at the window's next stop check (the window checks for a stop while it
// waits for that entry). Acting from the worker itself would touch widgets off their thread.
// Called on the interface thread itself (one processor: no workers), it acts at once.
class WhileWriting : public dravik::FaultHook {
public:
    WhileWriting(std::string name, std::function<void()> act) : name_(std::move(name)), act_(std::move(act)) {
        timer_.setInterval(2);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (reached_ && !acted_) actNow();
        });
        timer_.start();
    }
    int on_open_write(const std::string& path) override {
        if (path.find(name_) == std::string::npos || reached_.exchange(true)) return 0;
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
            actNow();
            return 0;
        }
        for (int i = 0; i < 10000 && !released_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 0;
    }
    bool acted() const { return acted_; }

private:
    void actNow() {
        acted_ = true;
        act_();
        released_ = true;
    }

    std::string name_;
    std::function<void()> act_;
    QTimer timer_;
    std::atomic<bool> reached_{false}, released_{false};
    bool acted_ = false;
};

// The built-in English text of a tag of the language files' newer texts.
inline QString builtinText(const char* tag) { return QString::fromLatin1(dravik::extra_text_english(tag).data()); }

// The English text of a tag, as the window shows it.
inline QString en(const char* tag) {
    return QString::fromStdString(dravik::cp1250_to_utf8(dravik::GetLangText("english.jazyk", tag)));
}

template <class T>
T* child(QObject& parent, const char* name) {
    T* c = parent.findChild<T*>(name);
    if (!c) qFatal("no child named %s", name);
    return c;
}

inline QString q(const std::string& s) { return QString::fromStdString(s); }

// Test classes register themselves; main.cpp runs them all.
std::vector<std::function<std::unique_ptr<QObject>()>>& registry();

template <class T>
struct Register {
    Register() {
        registry().push_back([] { return std::make_unique<T>(); });
    }
};

}  // namespace shelltest
