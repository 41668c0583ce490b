// What the frameless main window needs to be resized as a framed one is: its edges and corners
// resize it (through the window manager's own resize where it offers one, else by following the
// pointer), a double-click on the title area maximises it and restores it again, and its size
// is kept for the next start in the settings store (value "WindowSize", "WIDTHxHEIGHT").
//
// Sizes: the designed size is the default and the minimum, unless the screen's available area
// is smaller; then that area is the minimum and the largest size. A stored size is used only
// when it is at least the minimum and fits the screen; anything else (garbage, a smaller screen
// since) gives the default. Storing never creates the settings store's key: with no stored
// language choice yet there is nothing beside which to keep a size, and the start-up's
// translation depends on the key being absent at the first start.
//
// One thread: the frame watches the application's mouse events for the window on the
// interface thread.
#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>
#include <string>

class QScreen;
class QWidget;

namespace dravik::ui {

// The value of the settings store that keeps the window's size.
inline constexpr const char* kWindowSizeValue = "WindowSize";

// The least size of a window on a screen whose available area is `available`.
QSize minimumWindowSize(QSize available);
// The size to open with: `stored` ("WIDTHxHEIGHT") when it fits, else the default.
QSize startingWindowSize(const std::string& stored, QSize available);

class WindowFrame final : public QObject {
    Q_OBJECT

public:
    // Watches `window` (frameless) and its title area (the controls named `titleAreas`).
    explicit WindowFrame(QWidget& window);
    ~WindowFrame() override;

    // Sets the minimum and the starting size for the window's screen; before the first showing.
    void applyStartingSize();
    // Keeps the window's normal (not maximised) size in the settings store, if the key exists.
    void storeSize() const;
    // Maximised <-> normal, as a double-click on the title does.
    void toggleMaximized();

    // How close to an edge the pointer must be for that edge to resize.
    static constexpr int kBorder = 4;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Qt::Edges edgesAt(QPoint global) const;
    void showEdgeCursor(Qt::Edges edges);
    void followPointer(QPoint global);

    QWidget& window_;
    Qt::Edges cursorEdges_;          // the edges whose cursor is shown
    Qt::Edges resizing_;             // the edges a resize that follows the pointer moves
    QPoint pressGlobal_;
    QRect pressGeometry_;
};

}  // namespace dravik::ui
