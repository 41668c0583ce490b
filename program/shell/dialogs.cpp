// The system side of the dialogs: Qt's message boxes, folder picker and file dialogs, and
// QDesktopServices for addresses.
#include "shell/dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QUrl>

namespace dravik::ui {

namespace {

// Implements each Dialogs call with a modal Qt dialog and shapes the result to the contracts in
// dialogs.h, for example folders that end in '/' and empty strings on cancel.
class SystemDialogs final : public Dialogs {
public:
    BoxAnswer messageBox(QWidget* owner, const QString& caption, const QString& text, BoxIcon icon,
                         BoxButtons buttons) override {
        QMessageBox box(owner);
        box.setWindowTitle(caption);
        box.setText(text);
        // Each BoxIcon value maps to exactly one QMessageBox icon.
        switch (icon) {
            case BoxIcon::Error: box.setIcon(QMessageBox::Critical); break;
            case BoxIcon::Warning: box.setIcon(QMessageBox::Warning); break;
            case BoxIcon::Information: box.setIcon(QMessageBox::Information); break;
            case BoxIcon::Question: box.setIcon(QMessageBox::Question); break;
            case BoxIcon::None: box.setIcon(QMessageBox::NoIcon); break;
        }
        if (buttons == BoxButtons::YesNoCancel) {
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            // Yes is preset for Enter, and Escape or closing the box gives Cancel, so any result
            // other than Yes or No reports Cancel.
            box.setDefaultButton(QMessageBox::Yes);
            box.setEscapeButton(QMessageBox::Cancel);
            const int answer = box.exec();
            return answer == QMessageBox::Yes ? BoxAnswer::Yes : answer == QMessageBox::No ? BoxAnswer::No : BoxAnswer::Cancel;
        }
        if (buttons == BoxButtons::YesNo) {
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::Yes);
            // Escape counts as No here, so a Yes/No box closed without an answer returns No.
            box.setEscapeButton(QMessageBox::No);
            return box.exec() == QMessageBox::Yes ? BoxAnswer::Yes : BoxAnswer::No;
        }
        // The remaining value, Ok, shows one button and always reports Ok.
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return BoxAnswer::Ok;
    }

    QString browseForFolder(QWidget* owner, const QString& title) override {
        // An empty start folder lets Qt choose where the picker begins.
        QString dir = QFileDialog::getExistingDirectory(owner, title, QString(), QFileDialog::ShowDirsOnly);
        if (dir.isEmpty()) return {};
        // The contract promises a trailing '/': for example "/home/x" becomes "/home/x/", while a
        // result that already ends in '/' is left alone.
        if (!dir.endsWith('/')) dir += '/';
        return dir;
    }

    QString openFile(QWidget* owner, const QString& startFolder, const QStringList& filters,
                     int selected) override {
        QFileDialog dialog(owner, QString(), startFolder);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters(filters);
        // A negative or out-of-range index, such as -1, leaves Qt's first filter selected.
        if (selected >= 0 && selected < filters.size()) dialog.selectNameFilter(filters[selected]);
        // Both a cancel and an accepted dialog with no file give an empty string.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
        return dialog.selectedFiles().first();
    }

    QString saveFile(QWidget* owner, const QString& startFolder, const QStringList& filters, int selected,
                     const QString& defaultSuffix) override {
        QFileDialog dialog(owner, QString(), startFolder);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilters(filters);
        // Qt takes the suffix without its dot, so ".fs" becomes "fs".
        QString suffix = defaultSuffix.startsWith('.') ? defaultSuffix.mid(1) : defaultSuffix;
        if (selected >= 0 && selected < filters.size()) {
            dialog.selectNameFilter(filters[selected]);
            // The preset filter decides the extension offered first.
            const QString& f = filters[selected];
            // Worked example: for "Archives (*.fs)", star points at '*', end passes 'f' and 's'
            // and stops at ')', and the suffix becomes "fs". A filter without "*." keeps the
            // suffix the caller passed.
            int star = f.indexOf("*.");
            if (star >= 0) {
                int end = star + 2;
                while (end < f.size() && f[end].isLetterOrNumber()) ++end;
                suffix = f.mid(star + 2, end - star - 2);
            }
        }
        dialog.setDefaultSuffix(suffix);
        // The same scan runs whenever the user picks another filter, so a name typed without an
        // extension gets that filter's extension; a filter without "*." leaves the previous suffix
        // in place.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& f) {
            int star = f.indexOf("*.");
            if (star < 0) return;
            int end = star + 2;
            while (end < f.size() && f[end].isLetterOrNumber()) ++end;
            dialog.setDefaultSuffix(f.mid(star + 2, end - star - 2));
        });
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
        return dialog.selectedFiles().first();
    }

    QStringList chooseFiles(QWidget* owner, const QString& startFolder) override {
        // Gives an empty list on cancel, as the interface promises.
        return QFileDialog::getOpenFileNames(owner, QString(), startFolder);
    }

    QString askText(QWidget* owner, const QString& caption, const QString& label, const QString& initial,
                    const QStringList& choices) override {
        bool ok = false;
        QString text;
        if (choices.isEmpty()) {
            text = QInputDialog::getText(owner, caption, label, QLineEdit::Normal, initial, &ok);
        } else {
            QStringList items = choices;
            // The starting text can only be preset if it is one of the combo's items, so it is put
            // first when the choices lack it; the combo stays editable (the true argument), so any
            // text may also be typed.
            if (!items.contains(initial)) items.prepend(initial);
            text = QInputDialog::getItem(owner, caption, label, items, static_cast<int>(items.indexOf(initial)), true, &ok);
        }
        // ok is false on cancel, which turns the answer into the null QString the interface
        // promises.
        return ok ? text : QString();
    }

    bool openUrl(const QString& address) override {
        // fromUserInput also accepts plain paths and bare addresses besides full URLs; an address
        // it cannot make valid returns false without asking the desktop.
        QUrl url = QUrl::fromUserInput(address);
        if (!url.isValid()) return false;
        return QDesktopServices::openUrl(url);
    }
};

// The Dialogs installed by setDialogs(); null means the system dialogs are in use. It is not owned
// here, so whoever installs it must keep it alive until it is removed.
Dialogs* g_replacement = nullptr;

}  // namespace

Dialogs& systemDialogs() {
    // A function-local static builds the system dialogs on first use and keeps them for the rest
    // of the program's life.
    static SystemDialogs dialogs;
    return dialogs;
}

// The replacement is looked up on every call, so installing or removing one takes effect at once.
Dialogs& dialogs() { return g_replacement ? *g_replacement : systemDialogs(); }

void setDialogs(Dialogs* replacement) { g_replacement = replacement; }

}  // namespace dravik::ui
