// The main window's chrome: the drawn title bar (background, the title with its shadow, the
// minimise and close buttons), the emblem, and the menu bar with its commands. The title area
// drags the window: the pressed point stays under the pointer; a click without moving and any
// other button do nothing. The chrome only builds and moves; what the buttons and commands do
// is the main window's.
//
// objectName          <->  C++ name
//   menu_obr                titleBackground_
//   txt_okno_tien           titleShadow_
//   txt_okno                titleText_
//   Image1                  emblem_
//   tl_minimalizovat        minimizeButton
//   tl_zavriet              closeButton
//   ActionMainMenuBar1      menuBar_
//   menu_File               fileMenu_
//   menu_Tools              toolsMenu_
//   menu_Help               helpMenu_
//   subor_skoncit           exitAction
//   asociacia               associateAction
//   Tools_Language          languageAction
//   Action1                 moreLanguagesAction
//   help_manual             manualAction
//   pomocnik_oprograme      aboutAction
#pragma once

#include <QObject>
#include <QPoint>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QWidget;

namespace dravik::ui {

class PictureButton;

class WindowChrome : public QObject {
    Q_OBJECT

public:
    // The menu bar, for menus added after the designed ones (the editor's Edit menu).
    QMenuBar& menuBar() { return *menuBar_; }
    // Builds the controls as children of `window`, which they drag.
    explicit WindowChrome(QWidget& window);

    // Both title labels, repainted at once (a long operation may keep the event loop from
    // painting).
    void SetTitleText(const QString& text);

    // Starts a drag with `button` at (x, y) in window coordinates.
    void DragWindow(Qt::MouseButton button, int x, int y);

    PictureButton* minimizeButton = nullptr;
    PictureButton* closeButton = nullptr;
    QAction* exitAction = nullptr;
    QAction* associateAction = nullptr;
    QAction* languageAction = nullptr;
    QAction* moreLanguagesAction = nullptr;
    QAction* manualAction = nullptr;
    QAction* aboutAction = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildTitleArea();
    void buildMenuBar();

    QWidget& window_;
    bool dragging_ = false;
    bool dragMoved_ = false;
    QPoint dragPress_;
    QPoint dragStartGlobal_;

    QLabel* titleBackground_ = nullptr;
    QLabel* titleShadow_ = nullptr;
    QLabel* titleText_ = nullptr;
    QLabel* emblem_ = nullptr;
    QMenuBar* menuBar_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QMenu* toolsMenu_ = nullptr;
    QMenu* helpMenu_ = nullptr;
};

}  // namespace dravik::ui
