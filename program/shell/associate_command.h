// The "Tools", "Associate with .fs" command: makes the program the desktop's handler of
// ".fs" and ".addon" files for the current user (the entries are described in
// xdg_association.h).
#pragma once

#include <QImage>
#include <QString>

namespace dravik::ui {

class WindowServices;

// Asks Yes/No (Dialog_Associate / Dialog_AssociateQ); unless Yes, nothing is written. Then
// writes the ".fs" group, the ".addon" group, refreshes the desktop's caches and confirms
// with Dialog_AllDone. A failed write stops the command with the error in an error box;
// what was written before stays, the confirmation is not shown.
// `programPath` defaults to the running program.
void associateFileTypes(WindowServices& main, const QString& programPath = QString());

// The picture the association installs as the program's icon: the emblem of the title bar,
// 48 x 48 pixels.
QImage associationIcon();

}  // namespace dravik::ui
