/*
 * Builds and runs the language chooser window. The constructor lays out the list and the two
 * buttons with captions from the built-in table, then fillList reads the language folder once.
 * fillList decodes each flag into flags_ and adds one row per file, so row i matches LangFiles[i].
 * A click records the row in LangPicked and LangIndex, and applyChoice uses them to apply that
 * file through the main window and store its name. openChooser disables the main window; Close, or
 * the title-bar close, enables it again, and each showing clears the pick.
 */
#include "shell/language_chooser.h"

#include "common/error.h"
#include "lang/flag.h"
#include "lang/language_list.h"
#include "lang/lang_file.h"
#include "lang/settings_store.h"
#include "lang/translation_table.h"
#include "shell/cp1250_text.h"
#include "shell/dialogs.h"
#include "shell/window_services.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>

namespace dravik::ui {

namespace {

// Each row keeps the index of its picture in flags_ under this role, which lies above Qt's own
// roles.
constexpr int kPictureRole = Qt::UserRole + 1;

// Column 0 takes the first row for the control, whatever its index; any other column needs a
// matching index, so builtin("jazyk", 2) gives the second header. Returns an empty string when
// nothing matches.
QString builtin(std::string_view control, int column = 0) {
    for (const auto& row : dravik::kTranslationTable)
        if (row.window == "TForm3" && row.control == control && (column == 0 || row.index == column))
            return fromCp1250(std::string(row.english));
    return {};
}

// The caption is fixed English text, not a lookup in the current language.
void showError(QWidget* owner, const QString& text) {
    dialogs().messageBox(owner, QStringLiteral("Error"), text, BoxIcon::Error,
                                     BoxButtons::Ok);
}

}  // namespace

LanguageChooser::LanguageChooser(WindowServices& main)
    // Owned by the main window: the window manager keeps it above the main window, so a click
    // on the disabled main window cannot bury it.
    : QWidget(&main.window(), Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      main_(main) {
    setObjectName("Form3");
    setWindowTitle(builtin("Form3"));
    setFixedSize(540, 230);
    QFont font = this->font();
    font.setPixelSize(11);
    setFont(font);

    languageList_ = new QTreeWidget(this);
    languageList_->setObjectName("jazyk");
    languageList_->setGeometry(8, 8, 513, 185);
    QFont listFont = font;
    listFont.setPixelSize(13);
    languageList_->setFont(listFont);
    languageList_->setColumnCount(2);
    languageList_->setHeaderLabels({builtin("jazyk", 1), builtin("jazyk", 2)});
    languageList_->setRootIsDecorated(false);
    languageList_->setSortingEnabled(false);
    languageList_->setIconSize(QSize(dravik::kFlagSize, dravik::kFlagSize));
    languageList_->setSelectionMode(QAbstractItemView::SingleSelection);
    languageList_->header()->setStretchLastSection(false);
    languageList_->header()->setSectionsMovable(false);
    languageList_->header()->setSectionResizeMode(QHeaderView::Fixed);
    languageList_->header()->resizeSection(0, 150);
    languageList_->header()->resizeSection(1, 350);
    connect(languageList_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) { pickEntry(item); });

    applyButton_ = new QPushButton(builtin("tl_pouzit"), this);
    applyButton_->setObjectName("tl_pouzit");
    applyButton_->setGeometry(40, 200, 75, 25);
    connect(applyButton_, &QPushButton::clicked, this, &LanguageChooser::applyChoice);

    closeButton_ = new QPushButton(builtin("tl_zrusit"), this);
    closeButton_->setObjectName("tl_zrusit");
    closeButton_->setGeometry(416, 200, 75, 25);
    connect(closeButton_, &QPushButton::clicked, this, &LanguageChooser::closeChooser);

    fillList();
}

// The black border takes the outermost pixels, so the question mark is centred in the square
// inside it.
QPixmap LanguageChooser::questionMarkPicture() {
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

void LanguageChooser::fillList() {
    QCoreApplication::processEvents();
    // Pushed first so that index 0 is always the question mark, which rows with no usable flag
    // fall back to.
    flags_.push_back(questionMarkPicture());

    // The flags are decoded in memory: no temporary picture file is left anywhere.
    const dravik::LanguageList list = dravik::read_language_list(dravik::lang_folder());
    QStringList badFlags;
    for (const dravik::LanguageEntry& entry : list.entries) {
        // Stays 0 when the entry has no flag data or the data is not a decodable BMP.
        int picture = 0;
        if (!entry.flag.empty()) {
            QImage flag;
            flag.loadFromData(reinterpret_cast<const uchar*>(entry.flag.data()), qsizetype(entry.flag.size()), "BMP");
            if (flag.isNull()) {
                badFlags << QString::fromStdString(entry.path);
            } else {
                // Stretched, not padded, so a 32 x 16 flag fills the whole square.
                if (flag.size() != QSize(dravik::kFlagSize, dravik::kFlagSize))
                    flag = flag.scaled(dravik::kFlagSize, dravik::kFlagSize, Qt::IgnoreAspectRatio,
                                       Qt::SmoothTransformation);
                flags_.push_back(QPixmap::fromImage(flag));
                // The picture just pushed; the first valid flag gets 1, because 0 is taken.
                picture = int(flags_.size()) - 1;
            }
        }
        auto* item = new QTreeWidgetItem(languageList_);
        item->setIcon(0, QIcon(flags_[std::size_t(picture)]));
        item->setData(0, kPictureRole, picture);
        item->setText(0, fromCp1250(entry.name));
        item->setText(1, fromCp1250(entry.author));
        // One path per row, whether or not its flag loaded, so row and path indices stay equal.
        LangFiles.push_back(entry.path);
    }
    // Shown after the rows are added, so the entries read before the failure remain listed.
    if (!list.error.empty()) showError(&main_.window(), QString::fromStdString(list.error));
    if (!badFlags.isEmpty())
        showError(&main_.window(), QStringLiteral("The flag picture of these language files is not a valid BMP picture; "
                                         "they are listed with a question mark:\n")
                              + badFlags.join('\n'));
}

int LanguageChooser::pictureOfEntry(int entry) const {
    const QTreeWidgetItem* item = languageList_->topLevelItem(entry);
    // An out-of-range row has no item and gives -1.
    return item ? item->data(0, kPictureRole).toInt() : -1;
}

void LanguageChooser::openChooser() {
    main_.window().setEnabled(false);
    setEnabled(true);  // disabling the owner disables its owned windows too
    const QWidget& owner = main_.window();
    // Centres on the owner. For example, an owner at x = 100 with width 638 and a chooser 540 wide
    // gives x = 100 + 319 - 270 = 149.
    move(owner.x() + owner.width() / 2 - width() / 2, owner.y() + owner.height() / 2 - height() / 2);
    show();
    raise();
    activateWindow();
}

void LanguageChooser::pickEntry(QTreeWidgetItem* item) {
    if (!item) return;  // a click below the entries keeps the previous pick
    LangPicked = 1;
    // The row number indexes LangFiles, because both were filled in the same order.
    LangIndex = languageList_->indexOfTopLevelItem(item);
}

void LanguageChooser::applyChoice() {
    // Nothing happens without a click since the last showing, or when the row lies outside
    // LangFiles.
    if (LangPicked != 1 || LangIndex < 0 || std::size_t(LangIndex) >= LangFiles.size()) return;
    const std::string& path = LangFiles[std::size_t(LangIndex)];
    try {
        // When applying throws, the stored choice is left as it was.
        main_.applyLanguage(path);
    } catch (const dravik::Error& error) {
        showError(this, main_.errorText(error));
        return;
    }
    // find_last_of returns npos when there is no '/', and npos + 1 wraps to 0, so the whole path
    // is stored.
    const std::string fileName = path.substr(path.find_last_of('/') + 1);
    try {
        // A failed write leaves the newly applied captions in place; only a box reports it.
        dravik::SettingsStore().write_value(dravik::kLanguageValueName, fileName);
    } catch (const dravik::Error& error) {
        showError(this, main_.errorText(error));
    }
}

void LanguageChooser::closeChooser() {
    main_.window().setEnabled(true);
    hide();
}

void LanguageChooser::showEvent(QShowEvent* event) {
    // Applies to every showing, so Apply needs a fresh click each time the chooser opens.
    LangPicked = 0;
    QWidget::showEvent(event);
}

void LanguageChooser::closeEvent(QCloseEvent* event) {
    main_.window().setEnabled(true);
    event->accept();  // hides the window; it lives until the program ends
}

}  // namespace dravik::ui
