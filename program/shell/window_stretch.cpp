#include "shell/window_stretch.h"

#include <QRect>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace dravik::ui {

namespace {

constexpr const char* kDesignedProperty = "designedGeometry";

// Shares of the extra width (x, width) and height (y, height). In a window lower than
// designed, `spare` pixels of lost height do not reach the control: the left column of the
// extraction tab has room below its buttons (27 pixels at the designed size), and the details
// above them would lose a line if they shrank.
struct StretchRule {
    const char* name;
    double x, y, width, height;
    int spare = 0;
};

constexpr int kAll = 1 << 20;  // a control that never gives height back

constexpr double kLeft = 1.0 / 3.0;   // the extraction tab's left column
constexpr double kRight = 1.0 - kLeft;  // its file list side

constexpr StretchRule kRules[] = {
    // The window's own parts.
    {"menu_obr", 0, 0, 1, 0},
    {"txt_okno", 0, 0, 1, 0},
    {"txt_okno_tien", 0, 0, 1, 0},
    {"tl_minimalizovat", 1, 0, 0, 0},
    {"tl_zavriet", 1, 0, 0, 0},
    {"ActionMainMenuBar1", 0, 0, 1, 0},
    {"PageControl1", 0, 0, 1, 1},
    {"www", 0, 0, 1, 1},
    {"Button5", 0.5, 1, 0, 0},
    {"statistiky", 0, 1, 1, 0},
    {"statistiky_panel1", 0, 0, 1, 0},
    // The extraction tab.
    {"skupina_zdroj", 0, 0, 1, 0},
    {"cesta_k_fs", 0, 0, 1, 0},
    {"Button1", 1, 0, 0, 0},
    {"skupina_info", 0, 0, kLeft, 0},
    {"skupina_vystup", 0, 0, kLeft, 0},
    {"cesta_vystupu", 0, 0, kLeft, 0},
    {"kde_ulozit", kLeft, 0, 0, 0},
    {"GroupBox1", 0, 0, kLeft, 1, kAll},
    {"info_meno", 0, 0, kLeft, 0},
    {"info_offset", 0, 0, kLeft, 0},
    {"info_velkost", 0, 0, kLeft, 0},
    {"info_rozb_velkost", 0, 0, kLeft, 0},
    {"info_adresar", 0, 0, kLeft, 0},
    {"info_verzia", 0, 0, kLeft, 0},
    {"tl_extrahuj_vybrane", 0, 1, kLeft / 2, 0, 27},
    {"tl_extrahuj_vsetko", kLeft / 2, 1, kLeft / 2, 0, 27},
    {"skupina_zoznam", kLeft, 0, kRight, 1},
    {"filter_zoznamu", 0, 0, kRight, 0},
    {"zoznam_suborov", 0, 0, kRight, 1},
    {"Label14", 0, 1, 0, 0},
    {"hladat_text", 0, 1, kRight, 0},
    {"tl_hladat", kRight, 1, 0, 0},
    {"tl_hladat_dalej", kRight, 1, 0, 0},
    {"txt_priebeh", kLeft, 1, kRight, 0},
    {"priebeh", 0, 0, kRight, 0},
    {"GroupBox3", kLeft, 1, kRight, 0},
    {"priebeh_suboru", 0, 0, kRight, 0},
    // The building tab.
    {"sk_zdroje", 0, 0, 1, 0},
    {"cesta_k_suborom", 0, 0, 1, 0},
    {"Button2", 1, 0, 0, 0},
    {"sk_vyber_vystupu", 0, 0, 0.5, 0},
    {"vyber_vystupu", 0, 0, 0.5, 0},
    {"GroupBox2", 0.5, 0, 0.5, 0},
    {"vystupny_fs_subor", 0, 0, 0.5, 0},
    {"Button3", 0.5, 0, 0, 0},
    {"sk_adresare", 0, 0, 0.5, 1},
    {"zoznam_adresarov", 0, 0, 0.5, 1},
    {"sk_subory", 0.5, 0, 0.5, 1},
    {"zoznam_sub_vytorenia", 0, 0, 0.5, 1},
    {"Button4", 0.5, 1, 0, 0},
};

// The control of the main window itself named `name`: the chooser and the about box are
// children of the main window too, and reuse names such as "Label1" and "Button5".
QWidget* controlOf(QWidget& window, const char* name) {
    for (QWidget* w : window.findChildren<QWidget*>(QString::fromLatin1(name)))
        if (w->window() == &window) return w;
    return nullptr;
}

int share(double part, int extra) { return static_cast<int>(std::lround(part * extra)); }

}  // namespace

void recordDesignedLayout(QWidget& window) {
    for (const StretchRule& rule : kRules)
        if (QWidget* w = controlOf(window, rule.name)) w->setProperty(kDesignedProperty, w->geometry());
}

void stretchLayout(QWidget& window, QSize size) {
    // A screen smaller than the design gives a smaller window: the same shares then give back
    // room, so that the status bar stays inside the window.
    const int dw = size.width() - kDesignedWindowSize.width();
    const int windowDh = size.height() - kDesignedWindowSize.height();
    for (const StretchRule& rule : kRules) {
        QWidget* w = controlOf(window, rule.name);
        if (!w) continue;
        const QVariant designed = w->property(kDesignedProperty);
        if (!designed.isValid()) continue;
        const QRect r = designed.toRect();
        const int dh = windowDh >= 0 ? windowDh : std::min(0, windowDh + rule.spare);
        // Positions and sizes from the rounded shares of the left edge and of the right edge,
        // so that neighbours that split the extra room meet without a gap.
        const int left = r.x() + share(rule.x, dw);
        const int right = r.x() + r.width() + share(rule.x + rule.width, dw);
        const int top = r.y() + share(rule.y, dh);
        const int bottom = r.y() + r.height() + share(rule.y + rule.height, dh);
        w->setGeometry(left, top, std::max(0, right - left), std::max(0, bottom - top));
    }
}

}  // namespace dravik::ui
