/*
 * Writes translated captions into the main window and its child windows, row by row from
 * kTranslationTable, and can read them back. windowOfRow finds a row's window, and menuAction and
 * the caption helpers find its control. setRowCaption and rowCaption dispatch on the row's
 * property. TranslateUI and ApplyLanguage differ in how they check the file and look up tags. Both
 * run every row through applyRows and then pass the same file to applyQtLocale.
 */
#include "shell/translate_ui.h"

#include "common/error.h"
#include "lang/lang_file.h"
#include "lang/settings_store.h"
#include "shell/cp1250_text.h"
#include "shell/dialogs.h"
#include "shell/qt_translations.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTreeWidget>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace dravik::ui {

namespace {

// Only these three window names are known; any other name, or a child window not yet created,
// gives null and the row is skipped.
QWidget* windowOfRow(QWidget& main, std::string_view window) {
    if (window == "TForm1") return &main;
    if (window == "TForm3") return main.findChild<QWidget*>("Form3", Qt::FindDirectChildrenOnly);
    if (window == "Tlogoform") return main.findChild<QWidget*>("logoform", Qt::FindDirectChildrenOnly);
    return nullptr;
}

// Top-level menu `menu` (1-based) of the main window's menu bar, or its entry `entry`.
QAction* menuAction(QWidget& main, int menu, int entry) {
    auto* bar = main.findChild<QMenuBar*>();
    if (!bar) return nullptr;
    const QList<QAction*> menus = bar->actions();
    // Both numbers are 1-based, and entry 0 means the top-level menu's own action. QMenu lists
    // separators as actions, so they count: when a separator is the second item, entry 3 is the
    // item after it.
    if (menu < 1 || menu > menus.size()) return nullptr;
    QAction* top = menus[menu - 1];
    if (entry == 0) return top;
    QMenu* sub = top->menu();
    if (!sub) return nullptr;
    const QList<QAction*> entries = sub->actions();
    if (entry < 1 || entry > entries.size()) return nullptr;
    return entries[entry - 1];
}

std::optional<QString> controlCaption(QWidget* window, const QString& name) {
    // The window's own name addresses its title. Otherwise the control's type decides which text
    // is its caption, in the same order as setControlCaption; a widget of any other type counts
    // only as a tab page.
    if (window->objectName() == name) return window->windowTitle();
    auto* control = window->findChild<QWidget*>(name);
    if (!control) return std::nullopt;
    if (auto* group = qobject_cast<QGroupBox*>(control)) return group->title();
    if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->text();
    if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
    for (auto* tabs : window->findChildren<QTabWidget*>()) {
        const int index = tabs->indexOf(control);
        if (index >= 0) return tabs->tabText(index);
    }
    return std::nullopt;
}

void setControlCaption(QWidget* window, const QString& name, const QString& text) {
    if (window->objectName() == name) {
        window->setWindowTitle(text);
        return;
    }
    auto* control = window->findChild<QWidget*>(name);
    if (!control) return;
    if (auto* group = qobject_cast<QGroupBox*>(control)) {
        group->setTitle(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(text);
    } else {
        // A tab page: its caption is the tab's text in the tab widget that holds it.
        for (auto* tabs : window->findChildren<QTabWidget*>()) {
            const int index = tabs->indexOf(control);
            if (index >= 0) {
                tabs->setTabText(index, text);
                return;
            }
        }
    }
}

// A language file counts as openable when it is a regular file that opens for reading
// (a folder of that name does not).
bool opensForReading(const std::string& path) {
    std::error_code ec;
    const auto type = std::filesystem::status(path, ec).type();
    // errno is set to the reason so ApplyLanguage can report it: ENOENT for a missing path, EISDIR
    // for a folder, EINVAL for another non-regular type, or the status error's own code.
    if (ec || type != std::filesystem::file_type::regular) {
        errno = ec                                               ? ec.value()
                : type == std::filesystem::file_type::not_found ? ENOENT
                : type == std::filesystem::file_type::directory ? EISDIR
                                                                : EINVAL;
        return false;
    }
    // The file is only opened and closed here; nothing is read from it.
    return bool(std::ifstream(path, std::ios::binary));
}

void applyRows(QWidget& main, const auto& textOf) {
    // Rows are set in table order, and textOf decides how each tag is looked up.
    for (const TranslationRow& row : kTranslationTable) setRowCaption(main, row, textOf(row));
}

}  // namespace

std::vector<std::string_view> tagsNeededAtStart() {
    // The title tag comes first, then each row's tag in the order the table lists them.
    std::vector<std::string_view> tags{"Caption_Dravik"};
    for (const TranslationRow& row : kTranslationTable) tags.push_back(row.tag);
    return tags;
}

void setRowCaption(QWidget& main, const TranslationRow& row, const QString& text) {
    QWidget* window = windowOfRow(main, row.window);
    if (!window) return;
    const QString control = QString::fromLatin1(row.control.data(), qsizetype(row.control.size()));
    switch (row.property) {
    case UiProperty::WindowTitle:
        window->setWindowTitle(text);
        break;
    case UiProperty::ColumnHeading:
        // Row indexes are 1-based, so index 1 sets header column 0.
        if (auto* list = window->findChild<QTreeWidget*>(control)) list->headerItem()->setText(row.index - 1, text);
        break;
    case UiProperty::Caption:
        setControlCaption(window, control, text);
        break;
    case UiProperty::MenuTitle:
    case UiProperty::MenuEntry:
        // A MenuTitle row asks for entry 0, the top-level menu itself.
        if (QAction* action = menuAction(main, row.menu, row.property == UiProperty::MenuTitle ? 0 : row.index))
            action->setText(text);
        break;
    case UiProperty::StatusPanel:
        // The panels are labels "<bar>_panel0", "<bar>_panel1", ... inside the status bar.
        if (auto* panel = window->findChild<QLabel*>(control + "_panel" + QString::number(row.index - 1)))
            panel->setText(text);
        break;
    }
}

std::optional<QString> rowCaption(QWidget& main, const TranslationRow& row) {
    QWidget* window = windowOfRow(main, row.window);
    if (!window) return std::nullopt;
    const QString control = QString::fromLatin1(row.control.data(), qsizetype(row.control.size()));
    switch (row.property) {
    case UiProperty::WindowTitle:
        return window->windowTitle();
    case UiProperty::ColumnHeading:
        // The same lookups as setRowCaption, reading instead of writing.
        if (auto* list = window->findChild<QTreeWidget*>(control)) return list->headerItem()->text(row.index - 1);
        return std::nullopt;
    case UiProperty::Caption:
        return controlCaption(window, control);
    case UiProperty::MenuTitle:
    case UiProperty::MenuEntry:
        if (QAction* action = menuAction(main, row.menu, row.property == UiProperty::MenuTitle ? 0 : row.index))
            return action->text();
        return std::nullopt;
    case UiProperty::StatusPanel:
        if (auto* panel = window->findChild<QLabel*>(control + "_panel" + QString::number(row.index - 1)))
            return panel->text();
        return std::nullopt;
    }
    // Reached only for a property value outside the cases listed above.
    return std::nullopt;
}

bool translateAtFirstShowing(QWidget& main) {
    SettingsStore store;
    // Only on the first start is the key created and the interface translated with the default
    // file. The value is then read back below, so that start translates twice.
    if (!store.key_exists()) {
        try {
            store.create_key();
            store.write_value(kLanguageValueName, kDefaultLanguageFile);
        } catch (const Error& error) {
            dialogs().messageBox(&main, QStringLiteral("Error"), QString::fromStdString(error.what()), BoxIcon::Error,
                                 BoxButtons::Ok);
            // Nothing has been translated on this path, and false tells the caller to stop.
            return false;
        }
        TranslateUI(main, std::string(kDefaultLanguageFile));
    }
    // An empty value read back makes TranslateUI change nothing.
    TranslateUI(main, store.read_value(kLanguageValueName));
    return true;
}

void TranslateUI(QWidget& main, const std::string& langFile) {
    if (langFile.empty()) return;
    // The file is checked before any caption is set, so a missing file leaves every caption as it
    // was.
    if (!opensForReading(lang_folder() + langFile)) {
        // Forgetting the choice lets the next start fall back to the default language.
        SettingsStore().delete_key();
        LangFailureHandler& failure = lang_failure_handler();
        failure.show_error(std::string(kLangFailureCaption), std::string(kLangFileMissingText));
        failure.terminate(0);
    }
    applyRows(main, [&](const TranslationRow& row) {
        // GetLangText is the strict lookup, and each text passes through fromCp1250 before it is
        // set.
        return fromCp1250(GetLangText(langFile, std::string(row.tag)));
    });
    // Qt's own texts switch only after every caption has been set.
    applyQtLocale(lang_folder() + langFile);
}

bool ApplyLanguage(QWidget& main, const std::string& langFileFullPath) {
    if (!opensForReading(langFileFullPath)) {
        // errno from opensForReading carries the reason into the thrown error.
        throw_errno(ErrorKind::CannotOpen, langFileFullPath, "cannot open", errno);
    }
    applyRows(main, [&](const TranslationRow& row) {
        // ReadLangTag is the lenient lookup used here, and each text passes through fromCp1250 as
        // in TranslateUI.
        return fromCp1250(ReadLangTag(langFileFullPath, std::string(row.tag)));
    });
    applyQtLocale(langFileFullPath);
    // Every path that reaches this line has set the captions, so the result is always true.
    return true;
}

}  // namespace dravik::ui
