/*
 * Each helper creates its control under `parent` and looks up the English caption by control name
 * in the "TForm1" table. The caption is decoded from Windows-1250, then place() sets the
 * objectName and geometry. Heights are fixed per kind: 16 for labels, 22 for edits, 17 for gauges.
 */
#include "shell/form_layout.h"

#include "lang/translation_table.h"
#include "shell/cp1250_text.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace dravik::ui::layout {

QString builtin(const char* control) { return fromCp1250(std::string(builtin_caption("TForm1", control))); }

QString builtinTag(const char* tag) { return fromCp1250(std::string(builtin_text_of_tag(tag))); }

QFont fontOf(const QStringList& families, int pixels, bool bold) {
    QFont f;
    // The given faces are tried first, then the two general fallbacks appended after them.
    f.setFamilies(families + QStringList{"DejaVu Sans", "Sans Serif"});
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QLabel* caption(QWidget* parent, const char* name, int x, int y, int width) {
    // The control name is both the caption's lookup key and the objectName.
    return place(new QLabel(builtin(name), parent), name, x, y, width, 16);
}

QLabel* value(QWidget* parent, const char* name, int x, int y, int width) {
    auto* l = place(new QLabel(parent), name, x, y, width, 16);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

QGroupBox* group(QWidget* parent, const char* name, int x, int y, int width, int height) {
    return place(new QGroupBox(builtin(name), parent), name, x, y, width, height);
}

QPushButton* button(QWidget* parent, const char* name, int x, int y, int width, int height) {
    return place(new QPushButton(builtin(name), parent), name, x, y, width, height);
}

QLineEdit* readOnlyEdit(QWidget* parent, const char* name, int x, int y, int width) {
    auto* e = place(new QLineEdit(parent), name, x, y, width, 22);
    e->setReadOnly(true);
    return e;
}

QProgressBar* gauge(QWidget* parent, const char* name, int x, int y, int width) {
    auto* g = place(new QProgressBar(parent), name, x, y, width, 17);
    g->setRange(0, 100);
    // The gauge starts empty on a 0 to 100 scale with no percentage text.
    g->setValue(0);
    g->setTextVisible(false);
    g->setStyleSheet(
        "QProgressBar { background: rgb(255,251,240); border: 1px solid rgb(128,128,128); }"
        "QProgressBar::chunk { background: rgb(166,202,240); }");
    return g;
}

}  // namespace dravik::ui::layout
