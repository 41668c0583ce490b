/*
 * Lets the frameless main window be resized from its edges, maximised by a double-click on its
 * title labels, and reopened at its last size. The constructor filters every event of the
 * application, because mouse events reach the child under the pointer rather than the window, and
 * the destructor removes that filter and any edge cursor still shown. The free functions turn a
 * stored "WIDTHxHEIGHT" text and the screen's available area into the minimum and starting sizes
 * that applyStartingSize applies and storeSize writes back. In the filter, hovering sets the edge
 * cursor. A left press on an edge starts the window manager's resize, or a resize that
 * followPointer drives from resizing_, pressGlobal_ and pressGeometry_ until the release.
 */
#include "shell/window_frame.h"

#include "lang/settings_store.h"
#include "shell/window_stretch.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace dravik::ui {

namespace {

// With no screen of its own the primary screen is used, and with no screen at all the designed
// size is used.
QSize availableOf(const QWidget& window) {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().size() : kDesignedWindowSize;
}

// The object names of the three title labels of the chrome.
constexpr const char* kTitleAreas[] = {"menu_obr", "txt_okno", "txt_okno_tien"};

}  // namespace

QSize minimumWindowSize(QSize available) {
    // An empty area (a zero or negative side) gives the designed size.
    if (available.isEmpty()) return kDesignedWindowSize;
    // Each side is bounded separately: an area of 800 by 400 gives 638 by 400.
    return kDesignedWindowSize.boundedTo(available);
}

QSize startingWindowSize(const std::string& stored, QSize available) {
    const QSize least = minimumWindowSize(available);
    const QString text = QString::fromStdString(stored);
    const qsizetype x = text.indexOf('x');
    bool wide = false, high = false;
    // The 'x' must not be the first character, so "x600" and "" give 0 and fail. Text that is not
    // a number leaves wide or high false.
    const int width = x > 0 ? text.left(x).toInt(&wide) : 0;
    const int height = x > 0 ? text.mid(x + 1).toInt(&high) : 0;
    const QSize size(width, height);
    // On a 1920 by 1040 area, "900x700" is kept, while "500x400" (below the minimum) and
    // "3000x2000" (beyond the area) both give the minimum.
    const bool fits = wide && high && size.width() >= least.width() && size.height() >= least.height() &&
                      (available.isEmpty() || (size.width() <= available.width() && size.height() <= available.height()));
    return fits ? size : least;
}

WindowFrame::WindowFrame(QWidget& window) : QObject(&window), window_(window) {
    qApp->installEventFilter(this);
    // The title bar's picture stretches with the window.
    if (auto* picture = window.findChild<QLabel*>("menu_obr")) picture->setScaledContents(true);
}

WindowFrame::~WindowFrame() {
    qApp->removeEventFilter(this);
    if (cursorEdges_) QApplication::restoreOverrideCursor();
}

void WindowFrame::applyStartingSize() {
    const QSize available = availableOf(window_);
    window_.setMinimumSize(minimumWindowSize(available));
    // Both sizes come from the same available area, so the starting size is never below the
    // minimum just set.
    window_.resize(startingWindowSize(SettingsStore().read_value(kWindowSizeValue), available));
}

void WindowFrame::storeSize() const {
    SettingsStore store;
    if (!store.key_exists()) return;
    // While maximised or full screen, the normal geometry is stored, so the next start opens at
    // the restored size rather than the screen's.
    const QSize size = window_.isMaximized() || window_.isFullScreen() ? window_.normalGeometry().size() : window_.size();
    if (size.isEmpty()) return;
    try {
        // "%1x%2" for 800 by 600 writes "800x600", the form startingWindowSize reads.
        store.write_values({{kWindowSizeValue, QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString()}});
    } catch (const std::exception&) {
        // The size is a convenience: a store that refuses it is no reason for a box at exit.
    }
}

void WindowFrame::toggleMaximized() {
    if (window_.isMaximized())
        window_.showNormal();
    else
        window_.showMaximized();
}

Qt::Edges WindowFrame::edgesAt(QPoint global) const {
    // A maximised, full-screen or hidden window has no resizing edges.
    if (window_.isMaximized() || window_.isFullScreen() || !window_.isVisible()) return {};
    const QRect r = window_.geometry();
    if (!r.contains(global)) return {};
    Qt::Edges edges;
    // With the window's left at 100 and kBorder 4, x from 100 to 103 is the left edge. A corner
    // sets two flags.
    if (global.x() < r.left() + kBorder) edges |= Qt::LeftEdge;
    if (global.x() > r.right() - kBorder) edges |= Qt::RightEdge;
    if (global.y() < r.top() + kBorder) edges |= Qt::TopEdge;
    if (global.y() > r.bottom() - kBorder) edges |= Qt::BottomEdge;
    return edges;
}

void WindowFrame::showEdgeCursor(Qt::Edges edges) {
    // One override cursor is pushed for each non-empty cursorEdges_ and popped before the next,
    // which keeps the application's cursor stack balanced.
    if (edges == cursorEdges_) return;
    if (cursorEdges_) QApplication::restoreOverrideCursor();
    cursorEdges_ = edges;
    if (!edges) return;
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge), vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    Qt::CursorShape shape = horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor;
    // The top-left and bottom-right corners share one diagonal; the other two corners take the
    // other.
    if (horizontal && vertical)
        shape = (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge)) ? Qt::SizeFDiagCursor
                                                                                                   : Qt::SizeBDiagCursor;
    QApplication::setOverrideCursor(shape);
}

void WindowFrame::followPointer(QPoint global) {
    // The new rectangle comes from the geometry at the press plus the whole movement since then,
    // so small steps cannot add up to drift.
    const QPoint delta = global - pressGlobal_;
    QRect r = pressGeometry_;
    const QSize least = window_.minimumSize();
    const QSize most = window_.maximumSize();
    // An edge stops where the window would fall below its minimum. With a left of 100, a right of
    // 799 and a minimum width of 638, the left edge stops at 162.
    if (resizing_ & Qt::LeftEdge) r.setLeft(std::min(r.left() + delta.x(), r.right() + 1 - least.width()));
    if (resizing_ & Qt::RightEdge) r.setRight(std::max(r.right() + delta.x(), r.left() - 1 + least.width()));
    if (resizing_ & Qt::TopEdge) r.setTop(std::min(r.top() + delta.y(), r.bottom() + 1 - least.height()));
    if (resizing_ & Qt::BottomEdge) r.setBottom(std::max(r.bottom() + delta.y(), r.top() - 1 + least.height()));
    // Bounding the size keeps the top-left corner in place.
    r.setSize(r.size().boundedTo(most));
    window_.setGeometry(r);
}

bool WindowFrame::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // The pointer left the window from an edge: the edge's cursor must not follow it elsewhere.
    if (type == QEvent::Leave && watched == &window_) {
        // During a resize that follows the pointer, the cursor stays until the release.
        if (!resizing_) showEdgeCursor({});
        return false;
    }
    // Every other kind of event passes on untouched.
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only widgets in this window count; events in other windows pass on.
    if (!widget || widget->window() != &window_) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint global = mouse->globalPosition().toPoint();

    // A left double-click on a title label, away from any edge, toggles maximised and is consumed.
    if (type == QEvent::MouseButtonDblClick && mouse->button() == Qt::LeftButton &&
        std::any_of(std::begin(kTitleAreas), std::end(kTitleAreas),
                    [&](const char* name) { return widget->objectName() == QLatin1String(name); }) &&
        !edgesAt(global)) {
        toggleMaximized();
        return true;
    }
    // While a resize follows the pointer, every mouse event is consumed, and the release ends it.
    if (resizing_) {
        if (type == QEvent::MouseMove) followPointer(global);
        if (type == QEvent::MouseButtonRelease) resizing_ = {};
        return true;
    }
    const Qt::Edges edges = edgesAt(global);
    // Hovering updates the cursor and still passes the move on to the widget.
    if (type == QEvent::MouseMove && !(mouse->buttons() & Qt::LeftButton)) {
        showEdgeCursor(edges);
        return false;
    }
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton && edges) {
        // The window manager's own resize where there is one (it knows the screen's edges);
        // else the window follows the pointer itself.
        QWindow* handle = window_.windowHandle();
        // startSystemResize returns false where the window manager offers no resize of its own;
        // the manual resize then takes over.
        if (handle && handle->startSystemResize(edges)) return true;
        resizing_ = edges;
        pressGlobal_ = global;
        pressGeometry_ = window_.geometry();
        return true;
    }
    // Other presses, moves and releases reach their widgets.
    return false;
}

}  // namespace dravik::ui
