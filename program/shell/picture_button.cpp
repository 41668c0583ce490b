/*
 * A QLabel that switches between three pixmaps according to the pointer. Qt's event overrides feed
 * four handlers, which update mouseInside_ and pressed_, choose the picture, and then call the
 * optional OnMouse callbacks. Checking mouseInside_ before each call lets enter events, presses
 * and moves all report an entry without reporting it twice.
 */
#include "shell/picture_button.h"

#include <QMouseEvent>

namespace dravik::ui {

// Mouse tracking delivers moves even with no button held.
PictureButton::PictureButton(QWidget* owner) : QLabel(owner) { setMouseTracking(true); }

void PictureButton::setPic(const QPixmap& picture) {
    pic_ = picture;
    display(0);
}

void PictureButton::display(int which) {
    shown_ = which;
    // 2 shows PicDown, 1 shows PicUp, and any other value shows Pic.
    const QPixmap& p = which == 2 ? picDown_ : which == 1 ? picUp_ : pic_;
    setPixmap(p);
}

void PictureButton::pointerEntered() {
    if (!supported_) return;
    mouseInside_ = true;
    display(pressed_ ? 2 : 1);
    if (OnMouseEnter) OnMouseEnter();
}

void PictureButton::pointerLeft() {
    if (!supported_) return;
    mouseInside_ = false;
    display(0);
    if (OnMouseLeave) OnMouseLeave();
}

void PictureButton::leftButtonDown() {
    if (!supported_) return;
    pressed_ = true;
    if (mouseInside_) display(2);
    if (OnMouseDown) OnMouseDown();
}

void PictureButton::leftButtonUp(bool overButton) {
    // The click belongs to the base handling and so comes before the picture changes.
    const bool wasPressed = pressed_ || !supported_;
    if (overButton && wasPressed) emit clicked();
    if (!supported_) return;
    pressed_ = false;
    if (mouseInside_) display(1);
    if (OnMouseUp) OnMouseUp();
}

void PictureButton::enterEvent(QEnterEvent* event) {
    QLabel::enterEvent(event);
    if (!mouseInside_) pointerEntered();
}

void PictureButton::leaveEvent(QEvent* event) {
    QLabel::leaveEvent(event);
    if (mouseInside_) pointerLeft();
}

void PictureButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QLabel::mousePressEvent(event);
    // If no entry was seen yet but the press lies inside, the entry is reported first, so the
    // press shows PicDown.
    if (!mouseInside_ && rect().contains(event->position().toPoint())) pointerEntered();
    leftButtonDown();
}

void PictureButton::mouseMoveEvent(QMouseEvent* event) {
    // While the button is held the pointer is grabbed; leaving and re-entering are seen here.
    bool inside = rect().contains(event->position().toPoint());
    if (inside && !mouseInside_) pointerEntered();
    if (!inside && mouseInside_) pointerLeft();
    QLabel::mouseMoveEvent(event);
}

void PictureButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QLabel::mouseReleaseEvent(event);
    leftButtonUp(rect().contains(event->position().toPoint()));
}

}  // namespace dravik::ui
