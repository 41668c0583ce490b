/*
 * Builds the language chooser and turns a pick into the program's language. The constructor lays
 * out a two-column tree and buttons, then FormCreate fills the tree from read_language_list: index
 * 0 of vlajky is a drawn question mark used by any entry whose flag is missing or unreadable, each
 * item stores its picture index under kPictureRole, and LangFiles gets one path per item in the
 * same order. openChooser disables the main window; a click records LangPicked and LangIndex,
 * which showEvent clears on each showing. Use applies the file and saves its name; Cancel or
 * closing enables the main window and hides the chooser.
 */
#include "shell/TForm3.h"

#include "common/error.h"
#include "lang/flag.h"
#include "lang/language_list.h"
#include "lang/lang_file.h"
#include "lang/settings_store.h"
#include "lang/translation_table.h"
#include "shell/TForm1.h"
#include "shell/dialogs.h"
#include "shell/translate_ui.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>

namespace {

// Item data role holding the index into vlajky of the picture shown for that entry; pictureOfEntry
// reads it back.
constexpr int kPictureRole = Qt::UserRole + 1;

// Returns the English text of a TForm3 control from kTranslationTable: column 0 takes the first
// row for the control whatever its index, any other column needs a row with that index. No match
// gives an empty string.
QString builtin(std::string_view control, int column = 0) {
    for (const auto& row : dravik::kTranslationTable)
        if (row.window == "TForm3" && row.control == control && (column == 0 || row.index == column))
            return dravik::ui::langTextToQString(std::string(row.english));
    return {};
}

// Error box with a fixed English title and one Ok button.
void showError(QWidget* owner, const QString& text) {
    dravik::ui::dialogs().messageBox(owner, QStringLiteral("Error"), text, dravik::ui::BoxIcon::Error,
                                     dravik::ui::BoxButtons::Ok);
}

}  // namespace

TForm3::TForm3(TForm1& main)
    // Owned by the main window: the window manager keeps it above the main window, so a click
    // on the disabled main window cannot bury it.
    : QWidget(&main, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      main_(main) {
    setObjectName("Form3");
    setWindowTitle(builtin("Form3"));
    setFixedSize(540, 230);
    QFont font = this->font();
    font.setPixelSize(11);
    setFont(font);

    jazyk = new QTreeWidget(this);
    jazyk->setObjectName("jazyk");
    jazyk->setGeometry(8, 8, 513, 185);
    QFont listFont = font;
    listFont.setPixelSize(13);
    jazyk->setFont(listFont);
    jazyk->setColumnCount(2);
    // Headers come from the "jazyk" rows with index 1 and 2.
    jazyk->setHeaderLabels({builtin("jazyk", 1), builtin("jazyk", 2)});
    jazyk->setRootIsDecorated(false);
    jazyk->setSortingEnabled(false);
    jazyk->setIconSize(QSize(dravik::kFlagSize, dravik::kFlagSize));
    jazyk->setSelectionMode(QAbstractItemView::SingleSelection);
    jazyk->header()->setStretchLastSection(false);
    jazyk->header()->setSectionsMovable(false);
    // Fixed widths of 150 and 350 pixels fit inside the 513-pixel-wide view, and the user cannot
    // resize or move them.
    jazyk->header()->setSectionResizeMode(QHeaderView::Fixed);
    jazyk->header()->resizeSection(0, 150);
    jazyk->header()->resizeSection(1, 350);
    connect(jazyk, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) { jazykClick(item); });

    tl_pouzit = new QPushButton(builtin("tl_pouzit"), this);
    tl_pouzit->setObjectName("tl_pouzit");
    tl_pouzit->setGeometry(40, 200, 75, 25);
    connect(tl_pouzit, &QPushButton::clicked, this, &TForm3::tl_pouzitClick);

    tl_zrusit = new QPushButton(builtin("tl_zrusit"), this);
    tl_zrusit->setObjectName("tl_zrusit");
    tl_zrusit->setGeometry(416, 200, 75, 25);
    connect(tl_zrusit, &QPushButton::clicked, this, &TForm3::tl_zrusitClick);

    // Runs last because it fills jazyk, which must exist by then.
    FormCreate();
}

QPixmap TForm3::questionMarkPicture() {
    const int size = dravik::kFlagSize;
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(QColor(220, 0, 0));
    QPainter painter(&image);
    painter.setPen(Qt::black);
    painter.drawRect(0, 0, size - 1, size - 1);
    QFont font;
    font.setPixelSize(12);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(1, 1, size - 2, size - 2), Qt::AlignCenter, QStringLiteral("?"));
    painter.end();
    return QPixmap::fromImage(image);
}

void TForm3::FormCreate() {
    QCoreApplication::processEvents();
    // Picture 0 is the fallback that every entry without a usable flag points to.
    vlajky.push_back(questionMarkPicture());

    // The flags are decoded in memory: no temporary picture file is left anywhere.
    const dravik::LanguageList list = dravik::read_language_list(dravik::lang_folder());
    QStringList badFlags;
    for (const dravik::LanguageEntry& entry : list.entries) {
        // Starts at 0, so an empty or undecodable flag falls back to the question mark.
        int picture = 0;
        if (!entry.flag.empty()) {
            QImage flag;
            flag.loadFromData(reinterpret_cast<const uchar*>(entry.flag.data()), qsizetype(entry.flag.size()), "BMP");
            if (flag.isNull()) {
                // Bad flags are gathered so that they are reported in one box after the loop.
                badFlags << QString::fromStdString(entry.path);
            } else {
                // Flags of any other size are stretched to a kFlagSize square, ignoring their
                // proportions.
                if (flag.size() != QSize(dravik::kFlagSize, dravik::kFlagSize))
                    flag = flag.scaled(dravik::kFlagSize, dravik::kFlagSize, Qt::IgnoreAspectRatio,
                                       Qt::SmoothTransformation);
                vlajky.push_back(QPixmap::fromImage(flag));
                // Index of the picture just added. For example, the first good flag gets 1,
                // because 0 is the question mark.
                picture = int(vlajky.size()) - 1;
            }
        }
        auto* item = new QTreeWidgetItem(jazyk);
        item->setIcon(0, QIcon(vlajky[std::size_t(picture)]));
        item->setData(0, kPictureRole, picture);
        item->setText(0, dravik::ui::langTextToQString(entry.name));
        item->setText(1, dravik::ui::langTextToQString(entry.author));
        // One path is pushed for every entry, including entries with a bad flag, so LangFiles[i]
        // stays aligned with top-level item i.
        LangFiles.push_back(entry.path);
    }
    // Errors are owned by the main window because the chooser is not shown yet. When both occur,
    // the list error comes first.
    if (!list.error.empty()) showError(&main_, QString::fromStdString(list.error));
    if (!badFlags.isEmpty())
        showError(&main_, QStringLiteral("The flag picture of these language files is not a valid BMP picture; "
                                         "they are listed with a question mark:\n")
                              + badFlags.join('\n'));
}

// Returns the picture index of top-level item entry, or -1 when there is no such item.
int TForm3::pictureOfEntry(int entry) const {
    const QTreeWidgetItem* item = jazyk->topLevelItem(entry);
    return item ? item->data(0, kPictureRole).toInt() : -1;
}

void TForm3::openChooser() {
    main_.setEnabled(false);
    setEnabled(true);  // disabling the owner disables its owned windows too
    // Centres the chooser over the main window. For example, main at x 100 and width 800 with the
    // chooser 540 wide gives 100 + 400 - 270 = 230.
    move(main_.x() + main_.width() / 2 - width() / 2, main_.y() + main_.height() / 2 - height() / 2);
    show();
    raise();
    activateWindow();
}

void TForm3::jazykClick(QTreeWidgetItem* item) {
    if (!item) return;  // a click below the entries keeps the previous pick
    LangPicked = 1;
    // The position among top-level items, which is also the index into LangFiles.
    LangIndex = jazyk->indexOfTopLevelItem(item);
}

void TForm3::tl_pouzitClick() {
    // Does nothing unless an item was clicked since the last showing and its index falls inside
    // LangFiles.
    if (LangPicked != 1 || LangIndex < 0 || std::size_t(LangIndex) >= LangFiles.size()) return;
    const std::string& path = LangFiles[std::size_t(LangIndex)];
    try {
        dravik::ui::ApplyLanguage(main_, path);
    } catch (const dravik::Error& error) {
        showError(this, main_.errorText(error));
        // If applying fails, the error is shown, and neither jazjaz nor the settings are changed.
        return;
    }
    // Keeps the text after the last '/'; with no '/', npos + 1 wraps to 0 and the whole path is
    // kept. For example, "langs/x.jazyk" becomes "x.jazyk".
    const std::string fileName = path.substr(path.find_last_of('/') + 1);
    main_.setJazjaz(QString::fromStdString(fileName));
    try {
        // A failed settings write is reported, but the language stays applied. The chooser remains
        // open either way.
        dravik::SettingsStore().write_value(dravik::kLanguageValueName, fileName);
    } catch (const dravik::Error& error) {
        showError(this, main_.errorText(error));
    }
}

void TForm3::tl_zrusitClick() {
    main_.setEnabled(true);
    hide();
}

void TForm3::showEvent(QShowEvent* event) {
    // Each showing forgets the previous pick, so Use does nothing until an item is clicked again;
    // LangIndex keeps its old value but is guarded by this flag.
    LangPicked = 0;
    QWidget::showEvent(event);
}

void TForm3::closeEvent(QCloseEvent* event) {
    main_.setEnabled(true);
    event->accept();  // hides the window; it lives until the program ends
}
