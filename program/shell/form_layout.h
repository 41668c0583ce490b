// The small vocabulary every window part uses to put its controls at their designed places:
// each control gets its designed name as objectName, its geometry and its built-in English
// caption from the translation table (so each English caption is written once).
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

class QWidget;
class QLabel;
class QGroupBox;
class QPushButton;
class QLineEdit;
class QProgressBar;

namespace dravik::ui::layout {

// The built-in caption of main-window control `control`, or of language tag `tag`.
QString builtin(const char* control);
QString builtinTag(const char* tag);

// The designed faces first; where they are not installed Qt takes the next one.
QFont fontOf(const QStringList& families, int pixels, bool bold = false);

template <class W>
W* place(W* w, const char* name, int x, int y, int width, int height) {
    w->setObjectName(name);
    w->setGeometry(x, y, width, height);
    return w;
}

QLabel* caption(QWidget* parent, const char* name, int x, int y, int width = 130);
// A value label: selectable by the mouse, empty at first.
QLabel* value(QWidget* parent, const char* name, int x, int y, int width);
QGroupBox* group(QWidget* parent, const char* name, int x, int y, int width, int height);
QPushButton* button(QWidget* parent, const char* name, int x, int y, int width, int height);
QLineEdit* readOnlyEdit(QWidget* parent, const char* name, int x, int y, int width);
QProgressBar* gauge(QWidget* parent, const char* name, int x, int y, int width);

}  // namespace dravik::ui::layout
