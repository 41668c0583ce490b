// Every message box, picker, file dialog and outside link of the desktop program goes through
// this one interface, so tests can answer them without a person and see what was shown.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace dravik::ui {

enum class BoxIcon { None, Error, Warning, Information, Question };
// YesNoCancel: three ways on (save, discard, keep things as they are); Cancel is also the
// answer of such a box closed without one.
enum class BoxButtons { Ok, YesNo, YesNoCancel };
enum class BoxAnswer { Ok, Yes, No, Cancel };

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A modal message box owned by `owner`. Returns the button pressed (No when a Yes/No box is
    // closed without an answer).
    virtual BoxAnswer messageBox(QWidget* owner, const QString& caption, const QString& text, BoxIcon icon,
                                 BoxButtons buttons) = 0;

    // The folder picker. Returns the chosen folder ending in '/', or an empty string on cancel.
    virtual QString browseForFolder(QWidget* owner, const QString& title) = 0;

    // File dialogs. `filters` are Qt filter strings ("Battle Isle Addon Files (*.addon)"),
    // `selected` the index of the one preset. Return the chosen path, or empty on cancel.
    virtual QString openFile(QWidget* owner, const QString& startFolder, const QStringList& filters,
                             int selected) = 0;
    virtual QString saveFile(QWidget* owner, const QString& startFolder, const QStringList& filters, int selected,
                             const QString& defaultSuffix) = 0;

    // Any number of existing files (the archive editor's Add files); empty on cancel.
    virtual QStringList chooseFiles(QWidget* owner, const QString& startFolder) = 0;

    // A line of text from the user, starting from `initial`; with `choices` the line may also be
    // picked from them. A null string on cancel.
    virtual QString askText(QWidget* owner, const QString& caption, const QString& label, const QString& initial,
                            const QStringList& choices) = 0;

    // Hands an address (web page, mailto:) to the desktop. Returns false when nothing could open it.
    virtual bool openUrl(const QString& address) = 0;
};

// The real dialogs: Qt's own boxes and pickers, and QDesktopServices for addresses.
Dialogs& systemDialogs();

// The dialogs in use. Tests install their own with setDialogs(); nullptr restores the system ones.
Dialogs& dialogs();
void setDialogs(Dialogs* replacement);

}  // namespace dravik::ui
