// The building tab: choosing and scanning the source folder, the game, the target, and the
// build itself, all through the core and the main window's runLong.
//
// objectName            <->  C++ name
//   tab_kreator               BuildTab
//   sk_zdroje                 sourceGroup_
//   cesta_k_suborom           sourceFolderEdit_
//   Button2                   chooseSourceButton_
//   sk_vyber_vystupu          gameGroup_
//   vyber_vystupu             gameChoice_
//   GroupBox2                 targetGroup_
//   vystupny_fs_subor         targetEdit_
//   Button3                   chooseTargetButton_
//   sk_adresare               folderGroup_
//   zoznam_adresarov          folderList_
//   sk_subory                 fileGroup_
//   zoznam_sub_vytorenia      fileList_
//   Button4                   startButton_
#pragma once

#include "archive/source_scan.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace dravik::ui {

class WindowServices;

class BuildTab : public QWidget {
    Q_OBJECT

public:
    explicit BuildTab(WindowServices& main);

    // The folder the save dialog starts in.
    void setSaveFolder(const QString& folder) { saveFolder_ = folder; }

    // Choose Directory: the folder picker, then the scan of the chosen source folder.
    void chooseSourceFolder();
    // A folder (ending in '/') dropped on the tab: what Choose Directory does after its picker.
    void useSourceFolder(const QString& folder);
    // The files of the current line of the directory list.
    void showFilesOfCurrentFolder();
    // A game was chosen: the target's filter follows it (Chaser ".fs", Battle Isle ".addon").
    void gameChosen();
    // Closing the drop-down list after a choice does what the choice itself does, so Chaser
    // can be chosen with the mouse as well as with the keyboard.
    void gameListClosed();
    // Browse: the save dialog for the target.
    void chooseTarget();
    // Start Compress: asks first, then builds.
    void startBuild();

protected:
    // Drops (drop_targets.cpp): a folder is taken as the source folder; anything else is left
    // to the main window.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void build();
    void restoreBuildControls();
    // The source folder's scan, with the folder given by `choose` (empty: nothing happens).
    void scanSourceFolder(const std::function<QString()>& choose);

    WindowServices& main_;
    QString saveFolder_;
    int saveFilterIndex_ = 0;
    std::vector<SourceDir> sourceDirs_;  // the lines of the directory list, in order

    QGroupBox* sourceGroup_ = nullptr;
    QLineEdit* sourceFolderEdit_ = nullptr;
    QPushButton* chooseSourceButton_ = nullptr;
    QGroupBox* gameGroup_ = nullptr;
    QComboBox* gameChoice_ = nullptr;
    QGroupBox* targetGroup_ = nullptr;
    QLineEdit* targetEdit_ = nullptr;
    QPushButton* chooseTargetButton_ = nullptr;
    QGroupBox* folderGroup_ = nullptr;
    QListWidget* folderList_ = nullptr;
    QGroupBox* fileGroup_ = nullptr;
    QListWidget* fileList_ = nullptr;
    QPushButton* startButton_ = nullptr;
};

}  // namespace dravik::ui
