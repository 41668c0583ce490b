// The pictures of the main window's chrome, drawn by code so they need no image files: the
// title bar (638 x 25), the three states of the minimise and close buttons (18 x 18), the
// emblem and the three menu icons.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace dravik::ui {

enum class TitleButton { Minimize, Close };
enum class ButtonState { Normal, Hover, Down };
enum class MenuIcon { Exit = 0, About = 1, Manual = 2 };

QPixmap title_bar_picture();
QPixmap title_button_picture(TitleButton button, ButtonState state);
// The emblem: a crate with a "D", drawn at `size` x `size` pixels.
QPixmap emblem_picture(int size);
QIcon emblem_icon();
QIcon menu_icon(MenuIcon which);

}  // namespace dravik::ui
