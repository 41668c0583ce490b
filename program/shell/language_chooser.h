// The language chooser: every langs/*.jazyk with its flag, language name and translator.
// The list is built once, when the chooser is created at start-up (files added later show
// after a restart). Tools, Language shows it over the disabled main window; Close and the
// title-bar close hide it and enable the main window again. It is a dialog window owned by the
// main window (its child), so the window manager keeps it above its owner; whoever deletes it
// must do so before the main window, or leave that to the main window.
//
// Picking follows the mouse only: a click on an entry picks it, moving the selection with
// the keyboard does not, and every showing clears the pick, so Apply does nothing until an
// entry was clicked. A click below the entries keeps the previous pick.
#pragma once

#include <QPixmap>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;
class QPushButton;

namespace dravik::ui {

class WindowServices;

// objectName  <->  C++ name
//   Form3      LanguageChooser
//   jazyk      languageList_
//   tl_pouzit  applyButton_
//   tl_zrusit  closeButton_
class LanguageChooser : public QWidget {
    Q_OBJECT
public:
    // Reads the language folder (lang_folder()) and builds the list. A file that cannot be
    // read ends the listing there with an error box (the entries before it stay); a flag that
    // is no loadable BMP picture lists its file with picture 0 and names the file in a box.
    explicit LanguageChooser(WindowServices& main);

    // Disables the main window, centres the chooser over it and shows it.
    void openChooser();

    // Full path of the file of each list entry; entry i belongs to langFiles()[i].
    const std::vector<std::string>& langFiles() const { return LangFiles; }
    std::uint8_t langPicked() const { return LangPicked; }
    int langIndex() const { return LangIndex; }

    // The flag pictures: 0 is the built-in question mark, then one per listed flag in
    // listing order. pictureOfEntry(i) is the picture index entry i shows.
    int pictureCount() const { return int(flags_.size()); }
    const QPixmap& picture(int index) const { return flags_.at(std::size_t(index)); }
    int pictureOfEntry(int entry) const;

    // The built-in picture 0: a red square, black border, white question mark.
    static QPixmap questionMarkPicture();

    // Handlers, public so the main window and tests can drive them.
    // Apply: the picked entry's captions, then its name is stored as the choice.
    void applyChoice();
    // Close: hides the chooser and enables the main window.
    void closeChooser();
    // A click on an entry (null: below the entries).
    void pickEntry(QTreeWidgetItem* item);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void fillList();

    WindowServices& main_;
    QTreeWidget* languageList_ = nullptr;
    QPushButton* applyButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    std::vector<QPixmap> flags_;
    std::vector<std::string> LangFiles;
    std::uint8_t LangPicked = 0;
    int LangIndex = 0;
};

}  // namespace dravik::ui
