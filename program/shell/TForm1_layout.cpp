// The main window's design: every control at its place with its built-in text and its
// initial state. The built-in captions come from the translation table, so each English
// caption is written once in the program.
#include "shell/TForm1.h"

#include "common/text_encoding.h"
#include "lang/translation_table.h"
#include "shell/TImgBtn.h"
#include "shell/chrome_pictures.h"
#include "shell/file_list_model.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>

namespace {

// The caption a TForm1 control is built with, read from the translation table by the control's
// name and turned from Windows-1250 into UTF-8 for Qt.
QString builtin(const char* control) {
    return QString::fromStdString(dravik::cp1250_to_utf8(std::string(dravik::builtin_caption("TForm1", control))));
}

// The same, looked up by a language tag rather than a control name; the menu texts use it.
QString builtinTag(const char* tag) {
    return QString::fromStdString(dravik::cp1250_to_utf8(std::string(dravik::builtin_text_of_tag(tag))));
}

// Sizes are in pixels, not points, so text keeps the designed size whatever the screen's DPI
// setting.
QFont fontOf(const QStringList& families, int pixels, bool bold = false) {
    QFont f;
    // The designed faces come first; where they are not installed Qt takes the next one.
    f.setFamilies(families + QStringList{"DejaVu Sans", "Sans Serif"});
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// Gives a new widget the object name of the design and its fixed place and size, and returns it
// with its own type so callers can keep using it.
template <class W>
W* place(W* w, const char* name, int x, int y, int width, int height) {
    w->setObjectName(name);
    w->setGeometry(x, y, width, height);
    return w;
}

// A label whose text is the built-in caption under its own name, 16 pixels high.
QLabel* caption(QWidget* parent, const char* name, int x, int y, int width = 130) {
    auto* l = place(new QLabel(builtin(name), parent), name, x, y, width, 16);
    return l;
}

// An empty label for a value, selectable with the mouse so the value can be copied.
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

// Read-only, so the path can only be set by the code, not typed.
QLineEdit* readOnlyEdit(QWidget* parent, const char* name, int x, int y, int width) {
    auto* e = place(new QLineEdit(parent), name, x, y, width, 22);
    e->setReadOnly(true);
    return e;
}

// A plain 0 to 100 bar with no percentage text, starting empty, in the design's cream and light
// blue.
QProgressBar* gauge(QWidget* parent, const char* name, int x, int y, int width) {
    auto* g = place(new QProgressBar(parent), name, x, y, width, 17);
    g->setRange(0, 100);
    g->setValue(0);
    g->setTextVisible(false);
    g->setStyleSheet(
        "QProgressBar { background: rgb(255,251,240); border: 1px solid rgb(128,128,128); }"
        "QProgressBar::chunk { background: rgb(166,202,240); }");
    return g;
}

}  // namespace

// Builds the window at a fixed 638 by 532 pixels. The order matters: www is created before
// PageControl1, so the tab control, as the later sibling, is drawn over the browser.
void TForm1::buildLayout() {
    setObjectName("Form1");
    setFixedSize(638, 532);
    setFont(fontOf({"MS Sans Serif", "Microsoft Sans Serif"}, 11));
    setWindowIcon(dravik::ui::emblem_icon());
    setAutoFillBackground(true);
    QPalette pal = palette();
    // The window background takes the palette's button colour.
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);

    buildTitleArea();
    buildMenuBar();

    www = place(new QTextBrowser(this), "www", 0, 48, 638, 433);
    // Clicked links are followed inside the browser rather than handed to the desktop.
    www->setOpenExternalLinks(false);
    www->setOpenLinks(true);

    // The tab control runs from y 49 to 513 and www from 48 to 481, so the tabs cover all of the
    // browser but its top row.
    PageControl1 = place(new QTabWidget(this), "PageControl1", 0, 49, 638, 464);
    PageControl1->setFont(fontOf({"Arial", "Liberation Sans", "Nimbus Sans"}, 12));
    // The browser lies beneath: the free space beside the tabs must cover it.
    PageControl1->setAutoFillBackground(true);
    tab_extraktor = new QWidget;
    tab_extraktor->setObjectName("tab_extraktor");
    tab_kreator = new QWidget;
    tab_kreator->setObjectName("tab_kreator");
    PageControl1->addTab(tab_extraktor, builtin("tab_extraktor"));
    PageControl1->addTab(tab_kreator, builtin("tab_kreator"));
    PageControl1->setCurrentWidget(tab_extraktor);
    buildExtractTab(tab_extraktor);
    buildBuildTab(tab_kreator);

    Button5 = place(new QPushButton("Close", this), "Button5", 281, 486, 75, 25);
    Button5->hide();

    // Two sunken panels: 400 pixels, a 2-pixel gap, then 236, which together fill the 638-pixel
    // width.
    statistiky = place(new QWidget(this), "statistiky", 0, 513, 638, 19);
    statistiky_panel0 = place(new QLabel(builtin("statistiky"), statistiky), "statistiky_panel0", 0, 0, 400, 19);
    // Panel 2 takes the rest of the bar, so a status text with a ten-digit count fits in
    // every shipped language.
    statistiky_panel1 = place(new QLabel(statistiky), "statistiky_panel1", 402, 0, 236, 19);
    for (QLabel* panel : {statistiky_panel0, statistiky_panel1}) {
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setIndent(3);
    }

    // Hidden from the start; it holds the name of the language file, english.jazyk at first.
    jazjaz_ = place(new QLineEdit("english.jazyk", this), "jazjaz", 0, 0, 10, 10);
    jazjaz_->hide();

    // Tab order: the tab control first.
    PageControl1->setFocus();
}

// The title strip is a picture with the name written twice: a white copy one pixel right and down,
// and a black copy raised above it, which gives the black title a white shadow.
void TForm1::buildTitleArea() {
    menu_obr = place(new QLabel(this), "menu_obr", 0, 0, 638, 25);
    menu_obr->setPixmap(dravik::ui::title_bar_picture());

    QFont titleFont = fontOf({"Comic Sans MS", "Comic Neue", "Comic Relief"}, 16, true);
    txt_okno_tien = place(new QLabel("Dravik", this), "txt_okno_tien", 33, 1, 569, 20);
    txt_okno = place(new QLabel("Dravik", this), "txt_okno", 32, 0, 569, 20);
    for (QLabel* l : {txt_okno_tien, txt_okno}) {
        l->setAlignment(Qt::AlignCenter);
        l->setFont(titleFont);
        // Translucent so the title picture shows around the letters.
        l->setAttribute(Qt::WA_TranslucentBackground);
    }
    txt_okno_tien->setStyleSheet("color: white; background: transparent;");
    txt_okno->setStyleSheet("color: black; background: transparent;");
    txt_okno->raise();

    // Both buttons are 18 pixels wide at x 585 and 607, leaving a 4-pixel gap, and each gets a
    // picture for the normal, hover and pressed states.
    tl_minimalizovat = place(new TImgBtn(this), "tl_minimalizovat", 585, 4, 18, 18);
    tl_zavriet = place(new TImgBtn(this), "tl_zavriet", 607, 4, 18, 18);
    using dravik::ui::ButtonState;
    using dravik::ui::TitleButton;
    for (auto [b, kind] : {std::pair{tl_minimalizovat, TitleButton::Minimize}, std::pair{tl_zavriet, TitleButton::Close}}) {
        b->setPic(dravik::ui::title_button_picture(kind, ButtonState::Normal));
        b->setPicUp(dravik::ui::title_button_picture(kind, ButtonState::Hover));
        b->setPicDown(dravik::ui::title_button_picture(kind, ButtonState::Down));
    }
    tl_minimalizovat->setToolTip("Minimize");
    tl_zavriet->setToolTip("Close");
}

void TForm1::buildMenuBar() {
    ActionMainMenuBar1 = place(new QMenuBar(this), "ActionMainMenuBar1", 0, 25, 638, 24);
    ActionMainMenuBar1->setNativeMenuBar(false);
    // The 40-pixel left padding in the style below keeps the first menu clear of the emblem, which
    // runs from x 9 to 41.
    ActionMainMenuBar1->setFont(fontOf({"Tahoma"}, 11));
    // The colour map of the design: sky-blue menus, a bright blue highlight, a money-green
    // selected item.
    ActionMainMenuBar1->setStyleSheet(
        "QMenuBar { background: rgb(166,202,240); padding-left: 40px; }"
        "QMenuBar::item { padding: 3px 8px; background: transparent; }"
        "QMenuBar::item:selected { background: rgb(18,167,224); color: white; }"
        "QMenu { background: rgb(166,202,240); border: 1px solid teal; }"
        "QMenu::item { padding: 3px 20px 3px 26px; }"
        "QMenu::item:selected { background: rgb(192,220,192); color: black; border: 1px solid teal; }"
        "QMenu::separator { height: 1px; background: teal; margin: 3px 6px; }"
        "QMenu::icon { padding-left: 4px; }");

    // Each action gets the text of its language tag and its design name, and has the window as its
    // parent.
    auto action = [this](const char* name, const char* tag) {
        auto* a = new QAction(builtinTag(tag), this);
        a->setObjectName(name);
        return a;
    };
    subor_skoncit = action("subor_skoncit", "Menu_File_Exit");
    subor_skoncit->setIcon(dravik::ui::menu_icon(dravik::ui::MenuIcon::Exit));
    asociacia = action("asociacia", "Menu_Tools_Associate");
    Tools_Language = action("Tools_Language", "Menu_Tools_Language");
    Action1 = action("Action1", "Menu_Tools_MoreLanguages");
    help_manual = action("help_manual", "Menu_Help_Manual");
    help_manual->setIcon(dravik::ui::menu_icon(dravik::ui::MenuIcon::Manual));
    pomocnik_oprograme = action("pomocnik_oprograme", "Menu_Help_About");
    pomocnik_oprograme->setIcon(dravik::ui::menu_icon(dravik::ui::MenuIcon::About));

    // The menus are added in this order, with a separator after the first Tools item.
    menu_File = ActionMainMenuBar1->addMenu(builtinTag("Menu_File"));
    menu_File->setObjectName("menu_File");
    menu_File->addAction(subor_skoncit);
    menu_Tools = ActionMainMenuBar1->addMenu(builtinTag("Menu_Tools"));
    menu_Tools->setObjectName("menu_Tools");
    menu_Tools->addAction(asociacia);
    menu_Tools->addSeparator();
    menu_Tools->addAction(Tools_Language);
    menu_Tools->addAction(Action1);
    menu_Help = ActionMainMenuBar1->addMenu(builtinTag("Menu_Help"));
    menu_Help->setObjectName("menu_Help");
    menu_Help->addAction(help_manual);
    menu_Help->addAction(pomocnik_oprograme);

    // The bar works out its own height when its items are added; place it afterwards.
    ActionMainMenuBar1->setGeometry(0, 25, 638, 24);

    // The emblem sits at the left end of the title bar and reaches down into the menu bar.
    Image1 = place(new QLabel(this), "Image1", 9, 4, 32, 32);
    // At y 4 and 32 pixels high it spans the title strip (to 25) and the top of the menu bar (to
    // 36).
    Image1->setPixmap(dravik::ui::emblem_picture(32));
    // Clicks pass through the emblem to the menu bar beneath it.
    Image1->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Raised so it stays above the title picture and the menu bar.
    Image1->raise();
}

void TForm1::buildExtractTab(QWidget* page) {
    skupina_zdroj = group(page, "skupina_zdroj", 6, 4, 620, 50);
    Label1 = caption(skupina_zdroj, "Label1", 10, 22, 40);
    cesta_k_fs = readOnlyEdit(skupina_zdroj, "cesta_k_fs", 52, 19, 462);
    Button1 = button(skupina_zdroj, "Button1", 524, 18, 86, 25);

    skupina_info = group(page, "skupina_info", 6, 58, 304, 122);
    caption(skupina_info, "Label3", 10, 20, 112);
    caption(skupina_info, "Label4", 10, 38, 112);
    caption(skupina_info, "Label5", 10, 56, 112);
    caption(skupina_info, "Label9", 10, 74, 112);
    QLabel* neededCaption = caption(skupina_info, "Label6", 10, 94, 150);
    txt_typ_suboru = value(skupina_info, "txt_typ_suboru", 124, 20, 176);
    txt_adresare = value(skupina_info, "txt_adresare", 124, 38, 176);
    txt_subory = value(skupina_info, "txt_subory", 124, 56, 176);
    txt_velkost = value(skupina_info, "txt_velkost", 124, 74, 176);
    txt_miesto = value(skupina_info, "txt_miesto", 160, 94, 138);
    QFont big = fontOf({"Arial", "Liberation Sans", "Nimbus Sans"}, 16, true);
    // The needed-space caption and value are enlarged: 20 pixels high at y 92 instead of 16 at y
    // 94, and the value moved to x 166 so its 132 pixels end at 298, inside the 304-wide group.
    neededCaption->setFont(big);
    neededCaption->setGeometry(10, 92, 150, 20);
    txt_miesto->setFont(big);
    txt_miesto->setGeometry(166, 92, 132, 20);
    skupina_info->setEnabled(false);
    // The group is disabled (nothing in it takes input), but its texts are read as usual.
    QPalette readable = skupina_info->palette();
    // Copies the active text colours into the disabled ones, so the labels are not drawn grey.
    for (auto role : {QPalette::WindowText, QPalette::Text})
        readable.setColor(QPalette::Disabled, role, readable.color(QPalette::Active, role));
    skupina_info->setPalette(readable);

    skupina_vystup = group(page, "skupina_vystup", 6, 184, 304, 50);
    Label2 = caption(skupina_vystup, "Label2", 10, 22, 40);
    cesta_vystupu = readOnlyEdit(skupina_vystup, "cesta_vystupu", 52, 19, 160);
    kde_ulozit = button(skupina_vystup, "kde_ulozit", 218, 18, 78, 25);
    // Stays disabled until refreshAfterOpen enables it after an archive has opened.
    skupina_vystup->setEnabled(false);

    GroupBox1 = group(page, "GroupBox1", 6, 238, 304, 132);
    // Three parallel arrays of six: captions, the member each value label is stored in, and its
    // object name; row i sits at y 20 + 18i, so the last is at 110 inside the 132-high group.
    const char* infoCaptions[] = {"Label7", "Label8", "Label10", "Label11", "Label12", "Label13"};
    QLabel** infoValues[] = {&info_meno, &info_offset, &info_velkost, &info_rozb_velkost, &info_adresar, &info_verzia};
    const char* infoNames[] = {"info_meno", "info_offset", "info_velkost", "info_rozb_velkost", "info_adresar",
                               "info_verzia"};
    for (int i = 0; i < 6; ++i) {
        caption(GroupBox1, infoCaptions[i], 10, 20 + i * 18, 110);
        *infoValues[i] = value(GroupBox1, infoNames[i], 124, 20 + i * 18, 172);
    }

    tl_extrahuj_vybrane = button(page, "tl_extrahuj_vybrane", 6, 378, 149, 28);
    tl_extrahuj_vsetko = button(page, "tl_extrahuj_vsetko", 161, 378, 149, 28);
    // Both start off; kde_ulozitClick turns them on once an output folder is chosen.
    tl_extrahuj_vybrane->setEnabled(false);
    tl_extrahuj_vsetko->setEnabled(false);

    skupina_zoznam = group(page, "skupina_zoznam", 316, 58, 310, 266);
    zoznam_suborov = place(new QListView(skupina_zoznam), "zoznam_suborov", 8, 18, 294, 190);
    zoznam_suborov->setUniformItemSizes(true);
    // Several entries can be selected at once; none can be edited in place.
    zoznam_suborov->setSelectionMode(QAbstractItemView::ExtendedSelection);
    zoznam_suborov->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The model is parented to the view, which deletes it with itself.
    listModel_ = new dravik::ui::FileListModel(zoznam_suborov);
    zoznam_suborov->setModel(listModel_);
    Label14 = caption(skupina_zoznam, "Label14", 8, 214, 120);
    hladat_text = place(new QLineEdit(skupina_zoznam), "hladat_text", 8, 232, 124, 24);
    tl_hladat = button(skupina_zoznam, "tl_hladat", 138, 231, 74, 26);
    tl_hladat_dalej = button(skupina_zoznam, "tl_hladat_dalej", 216, 231, 86, 26);
    tl_hladat_dalej->setEnabled(false);

    txt_priebeh = group(page, "txt_priebeh", 316, 328, 310, 40);
    priebeh = gauge(txt_priebeh, "priebeh", 8, 17, 294);
    GroupBox3 = group(page, "GroupBox3", 316, 370, 310, 40);
    priebeh_suboru = gauge(GroupBox3, "priebeh_suboru", 8, 17, 294);
}

void TForm1::buildBuildTab(QWidget* page) {
    sk_zdroje = group(page, "sk_zdroje", 6, 4, 620, 50);
    cesta_k_suborom = readOnlyEdit(sk_zdroje, "cesta_k_suborom", 10, 19, 456);
    Button2 = button(sk_zdroje, "Button2", 474, 17, 136, 26);

    sk_vyber_vystupu = group(page, "sk_vyber_vystupu", 6, 58, 304, 50);
    vyber_vystupu = place(new QComboBox(sk_vyber_vystupu), "vyber_vystupu", 10, 19, 284, 24);
    // The order is relied on: the build code treats index 1 as Chaser and every other index as
    // Battle Isle.
    vyber_vystupu->addItems({"Battle Isle - The Andosia War", "Chaser"});
    // No game chosen and the box disabled until Button2Click has scanned a folder.
    vyber_vystupu->setCurrentIndex(-1);
    vyber_vystupu->setEnabled(false);

    GroupBox2 = group(page, "GroupBox2", 316, 58, 310, 50);
    vystupny_fs_subor = readOnlyEdit(GroupBox2, "vystupny_fs_subor", 10, 19, 206);
    Button3 = button(GroupBox2, "Button3", 222, 17, 78, 26);
    // The target field and its button stay off until vyber_vystupuChange runs.
    vystupny_fs_subor->setEnabled(false);
    Button3->setEnabled(false);

    sk_adresare = group(page, "sk_adresare", 6, 112, 304, 262);
    zoznam_adresarov = place(new QListWidget(sk_adresare), "zoznam_adresarov", 8, 18, 288, 236);
    sk_subory = group(page, "sk_subory", 316, 112, 310, 262);
    zoznam_sub_vytorenia = place(new QListWidget(sk_subory), "zoznam_sub_vytorenia", 8, 18, 294, 236);

    Button4 = button(page, "Button4", 246, 380, 140, 28);
    // Off until Button3Click sets a target.
    Button4->setEnabled(false);
}
