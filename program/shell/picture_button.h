// A picture button (TImgBtn in the design): shows `Pic` normally, `PicUp` while the pointer
// hovers over it and `PicDown` while it is pressed with the pointer inside. A release over the
// button fires clicked() first and only then shows the hover picture again, so a title-bar
// button's action (minimise, close) runs before the button repaints.
//
// With `Supported` false the button ignores the pointer's state and is a plain picture with
// a click.
#pragma once

#include <QLabel>
#include <QPixmap>

#include <functional>

namespace dravik::ui {

class PictureButton : public QLabel {
    Q_OBJECT

public:
    using MouseEvent = std::function<void()>;

    explicit PictureButton(QWidget* owner = nullptr);

    // Writing Pic also shows it; writing PicDown or PicUp only stores the copy.
    void setPic(const QPixmap& picture);
    void setPicDown(const QPixmap& picture) { picDown_ = picture; }
    void setPicUp(const QPixmap& picture) { picUp_ = picture; }
    const QPixmap& Pic() const { return pic_; }
    const QPixmap& PicDown() const { return picDown_; }
    const QPixmap& PicUp() const { return picUp_; }
    bool Supported() const { return supported_; }
    void setSupported(bool supported) { supported_ = supported; }

    bool mouseInside() const { return mouseInside_; }
    bool pressed() const { return pressed_; }
    // Which of the three pictures is displayed: 0 Pic, 1 PicUp, 2 PicDown.
    int shownPicture() const { return shown_; }

    MouseEvent OnMouseEnter, OnMouseLeave, OnMouseDown, OnMouseUp;

    // The four message handlers, in the order the pointer meets them. `overButton` tells
    // whether the release happened over the button (only then is it a click).
    void pointerEntered();
    void pointerLeft();
    void leftButtonDown();
    void leftButtonUp(bool overButton);

signals:
    void clicked();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void display(int which);

    bool mouseInside_ = false;
    bool pressed_ = false;
    bool supported_ = true;
    int shown_ = 0;
    QPixmap pic_, picDown_, picUp_;
};

}  // namespace dravik::ui
