/*
 * Builds the drawn title bar, the emblem and the menu bar as children of the given window at fixed
 * pixel places, and lets the title labels drag the window. The constructor builds the title area,
 * then the menu bar with the emblem laid over it, and only then filters the three title labels,
 * whose pointers are null before. A press on a label records the pressed point in window
 * coordinates and the pointer's global start. Later moves shift the window so that point stays
 * under the pointer, and a release ends the drag. The buttons and actions are public pointers for
 * the main window to connect.
 */
#include "shell/window_chrome.h"

#include "shell/chrome_pictures.h"
#include "shell/form_layout.h"
#include "shell/picture_button.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QWidget>

namespace dravik::ui {

using namespace layout;

WindowChrome::WindowChrome(QWidget& window) : QObject(&window), window_(window) {
    buildTitleArea();
    buildMenuBar();
    for (QWidget* w : {static_cast<QWidget*>(titleBackground_), static_cast<QWidget*>(titleText_),
                       static_cast<QWidget*>(titleShadow_)})
        w->installEventFilter(this);
}

void WindowChrome::buildTitleArea() {
    QWidget* window = &window_;
    titleBackground_ = place(new QLabel(window), "menu_obr", 0, 0, 638, 25);
    titleBackground_->setPixmap(title_bar_picture());

    QFont titleFont = fontOf({"Comic Sans MS", "Comic Neue", "Comic Relief"}, 16, true);
    // The shadow sits one pixel right of and below the text (33,1 against 32,0) and is drawn in
    // white beneath the black copy.
    titleShadow_ = place(new QLabel("Dravik", window), "txt_okno_tien", 33, 1, 569, 20);
    titleText_ = place(new QLabel("Dravik", window), "txt_okno", 32, 0, 569, 20);
    for (QLabel* l : {titleShadow_, titleText_}) {
        l->setAlignment(Qt::AlignCenter);
        l->setFont(titleFont);
        l->setAttribute(Qt::WA_TranslucentBackground);
    }
    titleShadow_->setStyleSheet("color: white; background: transparent;");
    titleText_->setStyleSheet("color: black; background: transparent;");
    titleText_->raise();

    // Both buttons are 18 by 18 at the right end of the 638-pixel bar, four pixels below its top.
    // They get no event filter, so clicking them never starts a drag.
    minimizeButton = place(new PictureButton(window), "tl_minimalizovat", 585, 4, 18, 18);
    closeButton = place(new PictureButton(window), "tl_zavriet", 607, 4, 18, 18);
    // Each button gets its normal, hover and pressed pictures for its own kind.
    for (auto [b, kind] : {std::pair{minimizeButton, TitleButton::Minimize}, std::pair{closeButton, TitleButton::Close}}) {
        b->setPic(title_button_picture(kind, ButtonState::Normal));
        b->setPicUp(title_button_picture(kind, ButtonState::Hover));
        b->setPicDown(title_button_picture(kind, ButtonState::Down));
    }
    minimizeButton->setToolTip("Minimize");
    closeButton->setToolTip("Close");
}

void WindowChrome::buildMenuBar() {
    QWidget* window = &window_;
    menuBar_ = place(new QMenuBar(window), "ActionMainMenuBar1", 0, 25, 638, 24);
    // Keeps the bar inside the window, where a platform with a global menu bar would otherwise
    // take it.
    menuBar_->setNativeMenuBar(false);
    menuBar_->setFont(fontOf({"Tahoma"}, 11));
    // The colour map of the design: sky-blue menus, a bright blue highlight, a money-green
    // selected item.
    menuBar_->setStyleSheet(
        "QMenuBar { background: rgb(166,202,240); padding-left: 40px; }"
        "QMenuBar::item { padding: 3px 8px; background: transparent; }"
        "QMenuBar::item:selected { background: rgb(18,167,224); color: white; }"
        "QMenu { background: rgb(166,202,240); border: 1px solid teal; }"
        "QMenu::item { padding: 3px 20px 3px 26px; }"
        "QMenu::item:selected { background: rgb(192,220,192); color: black; border: 1px solid teal; }"
        "QMenu::separator { height: 1px; background: teal; margin: 3px 6px; }"
        "QMenu::icon { padding-left: 4px; }");

    // Each action is owned by the window. Its text is the built-in text for `tag`, and `name` is
    // its object name.
    auto action = [window](const char* name, const char* tag) {
        auto* a = new QAction(builtinTag(tag), window);
        a->setObjectName(name);
        return a;
    };
    exitAction = action("subor_skoncit", "Menu_File_Exit");
    exitAction->setIcon(menu_icon(MenuIcon::Exit));
    associateAction = action("asociacia", "Menu_Tools_Associate");
    languageAction = action("Tools_Language", "Menu_Tools_Language");
    moreLanguagesAction = action("Action1", "Menu_Tools_MoreLanguages");
    manualAction = action("help_manual", "Menu_Help_Manual");
    manualAction->setIcon(menu_icon(MenuIcon::Manual));
    aboutAction = action("pomocnik_oprograme", "Menu_Help_About");
    aboutAction->setIcon(menu_icon(MenuIcon::About));

    fileMenu_ = menuBar_->addMenu(builtinTag("Menu_File"));
    fileMenu_->setObjectName("menu_File");
    fileMenu_->addAction(exitAction);
    toolsMenu_ = menuBar_->addMenu(builtinTag("Menu_Tools"));
    toolsMenu_->setObjectName("menu_Tools");
    toolsMenu_->addAction(associateAction);
    toolsMenu_->addSeparator();
    toolsMenu_->addAction(languageAction);
    toolsMenu_->addAction(moreLanguagesAction);
    helpMenu_ = menuBar_->addMenu(builtinTag("Menu_Help"));
    helpMenu_->setObjectName("menu_Help");
    helpMenu_->addAction(manualAction);
    helpMenu_->addAction(aboutAction);

    // The bar works out its own height when its items are added; place it afterwards.
    menuBar_->setGeometry(0, 25, 638, 24);

    // The emblem sits at the left end of the title bar and reaches down into the menu bar.
    emblem_ = place(new QLabel(window), "Image1", 9, 4, 32, 32);
    emblem_->setPixmap(emblem_picture(32));
    // Presses on the emblem go to the widget beneath it, so the title background under it still
    // drags the window.
    emblem_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The emblem spans y 4 to 36 and crosses the menu bar at y 25, so it is lifted above both
    // bars.
    emblem_->raise();
}

void WindowChrome::SetTitleText(const QString& text) {
    titleText_->setText(text);
    titleShadow_->setText(text);
    // repaint paints at once instead of waiting for the event loop, as update would.
    titleBackground_->repaint();
}

void WindowChrome::DragWindow(Qt::MouseButton button, int x, int y) {
    // Only the left button starts a drag; any other button leaves dragging_ false, so the
    // following moves are ignored.
    dragging_ = button == Qt::LeftButton;
    dragMoved_ = false;
    dragPress_ = QPoint(x, y);
    // eventFilter replaces this pointer reading with the global position carried by the press
    // itself.
    dragStartGlobal_ = QCursor::pos();
}

bool WindowChrome::eventFilter(QObject* watched, QEvent* event) {
    auto* label = qobject_cast<QLabel*>(watched);
    // The cast is used only in the mouse cases below.
    auto* me = static_cast<QMouseEvent*>(event);
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            // The pressed point in window coordinates: the labels lie at their own offsets.
            QPoint p = me->position().toPoint() + (label == titleBackground_ ? QPoint() : label->pos());
            DragWindow(me->button(), p.x(), p.y());
            dragStartGlobal_ = me->globalPosition().toPoint();
            // The press is consumed, so the labels never handle it themselves.
            return true;
        }
        case QEvent::MouseMove: {
            // Moves without a drag, or with the left button no longer held, are still swallowed.
            if (!dragging_ || !(me->buttons() & Qt::LeftButton)) return true;
            QPoint global = me->globalPosition().toPoint();
            // Until the pointer leaves a small square around the press it is a click.
            if (!dragMoved_ && (global - dragStartGlobal_).manhattanLength() < QApplication::startDragDistance())
                return true;
            dragMoved_ = true;
            // The window's top-left becomes the pointer minus the press point: with a press at
            // (37,3) and the pointer at (500,300), the window moves to (463,297).
            window_.move(global - dragPress_);
            return true;
        }
        case QEvent::MouseButtonRelease:
            dragging_ = false;
            // The release is consumed too; every other event goes to the base filter.
            return true;
        default: break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace dravik::ui
