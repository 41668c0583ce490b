/*
 * Builds a window that previews one archive entry from bytes that were already read. The
 * constructor picks what to show: the error text, a picture, a text listing or a hex dump. It
 * builds that view into one vertical layout under an info label, sizes the window and centres it
 * over its owner. showPicture and showLines add their views to the layout the constructor made, so
 * they only run after it exists. showLines also binds Ctrl+C on the list to copySelectedLines,
 * which reads the selected rows back from the list's model. kind_ stays empty only when the entry
 * could not be read.
 */
#include "shell/preview_window.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace dravik::ui {

namespace {

// The starting size for text and hex views; unlike a picture, their window size does not follow
// the content.
constexpr QSize kLinesWindowSize(760, 520);
// The margin around the layout, also used below in the picture's screen allowance and in its
// minimum width.
constexpr int kMargin = 8;

}  // namespace

PreviewWindow::PreviewWindow(QWidget& owner, const QString& entryName, const PreviewContent& content,
                             const std::function<QString(const char*)>& text)
    // A dialog type, not a plain window: only dialogs are made transient for their owner, and
    // window managers keep a transient above its owner when the owner is clicked. It is never
    // modal, so the main window stays usable.
    : QWidget(&owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName("PreviewWindow");
    // Closing deletes the window, and through Qt's parent ownership every label, view and model
    // created under it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(text("Preview_Caption") + entryName);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    infoLabel_ = new QLabel(this);
    infoLabel_->setObjectName("preview_info");
    infoLabel_->setWordWrap(true);
    infoLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(infoLabel_);

    // An unreadable entry shows only the error text: no bytes are inspected, kind_ stays empty and
    // the window keeps a small fixed size.
    if (!content.error.isEmpty()) {
        infoLabel_->setText(text("Preview_Unreadable"));
        errorLabel_ = new QLabel(content.error, this);
        errorLabel_->setObjectName("preview_error");
        errorLabel_->setWordWrap(true);
        errorLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        errorLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        layout->addWidget(errorLabel_, 1);
        resize(480, 160);
        placeOverOwner();
        return;
    }

    QString info;
    // The bytes are tried as a picture first; only when that gives a null image are they classed
    // as text or hex.
    const QImage picture = readPicture(content.bytes, entryName);
    if (!picture.isNull()) {
        kind_ = PreviewKind::Picture;
        showPicture(picture, text, info);
    } else {
        kind_ = looksLikeText(content.bytes) ? PreviewKind::Text : PreviewKind::Hex;
        // info becomes the kind's caption plus, for 2048 bytes read, ", 2048 b"; when content.cut
        // is set, that is the count that was read.
        info = text(*kind_ == PreviewKind::Text ? "Preview_PlainText" : "Preview_HexDump") + QStringLiteral(", ") +
               QString::number(content.bytes.size()) + QStringLiteral(" b");
        showLines(content, *kind_);
        resize(kLinesWindowSize);
    }
    // The note goes on its own line after whichever caption the branch built.
    if (content.cut) info += '\n' + text("Preview_Cut");
    infoLabel_->setText(info);
    if (kind_ == PreviewKind::Picture) {
        // Wide enough for its caption on one line, however small the picture.
        setMinimumWidth(std::max(minimumSizeHint().width(), infoLabel_->fontMetrics().horizontalAdvance(info) + 3 * kMargin));
        // adjustSize runs after the minimum width is set, so the window takes the scroll area's
        // minimum and the caption's width rather than a default size.
        adjustSize();
    }
    placeOverOwner();
}

// Centres the current size on the owner's frame, then pulls the window back inside the available
// area of the owner's screen. Example: a room spanning x 0..1919 and an 800-wide window centred at
// x 1800 give left 1400, which is clamped to 1119. The std::max keeps clamp's upper bound from
// falling below its lower one when the window is wider than the room, so such a window sits at the
// room's left edge.
void PreviewWindow::placeOverOwner() {
    QWidget* owner = parentWidget();
    // Without a parent there is nothing to centre on.
    if (!owner) return;
    QRect frame(QPoint(), size());
    frame.moveCenter(owner->frameGeometry().center());
    if (QScreen* screen = owner->screen()) {
        const QRect room = screen->availableGeometry();
        frame.moveLeft(std::clamp(frame.left(), room.left(), std::max(room.left(), room.right() - frame.width())));
        frame.moveTop(std::clamp(frame.top(), room.top(), std::max(room.top(), room.bottom() - frame.height())));
    }
    move(frame.topLeft());
}

void PreviewWindow::showPicture(const QImage& picture, const std::function<QString(const char*)>& text,
                                QString& info) {
    // info holds the picture's full pixel size, for example 4000 x 3000, even when a smaller copy
    // is shown.
    info = text("Preview_Picture") + QString::number(picture.width()) + QStringLiteral(" x ") +
           QString::number(picture.height());
    // Room on the screen for the picture: the screen less the window's frame and caption.
    QSize room(1024, 768);
    // Falls back to the primary screen, and keeps 1024x768 when there is no screen at all.
    if (QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen())
        room = screen->availableGeometry().size();
    const int frame = style()->pixelMetric(QStyle::PM_TitleBarHeight) + 4 * kMargin;
    // The allowance also keeps three text lines' height for the info label. Example: 1920x1040
    // available, a 30-pixel title bar and a 16-pixel font give a room of 1888 x 930.
    room -= QSize(4 * kMargin, frame + 3 * fontMetrics().height());
    QImage shown = picture;
    // Only a picture larger than the room in either direction is scaled, keeping its aspect ratio:
    // 4000 x 3000 shows as 1240 x 930 in a 1888 x 930 room. A smaller picture is never enlarged.
    if (picture.width() > room.width() || picture.height() > room.height()) {
        shown = picture.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        info += '\n' + text("Preview_Scaled");
    }
    pictureLabel_ = new QLabel(this);
    pictureLabel_->setObjectName("preview_picture");
    pictureLabel_->setPixmap(QPixmap::fromImage(shown));
    pictureLabel_->setAlignment(Qt::AlignCenter);
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(pictureLabel_);
    scroll->setWidgetResizable(true);
    scroll->setAlignment(Qt::AlignCenter);
    // The picture decides the window's size: no scroll bars for what fits.
    scroll->setMinimumSize(shown.size() + QSize(2 * scroll->frameWidth(), 2 * scroll->frameWidth()));
    // layout() is the QVBoxLayout the constructor set on this widget, which is what makes this
    // cast hold.
    static_cast<QVBoxLayout*>(layout())->addWidget(scroll, 1);
}

void PreviewWindow::showLines(const PreviewContent& content, PreviewKind kind) {
    linesView_ = new QListView(this);
    linesView_->setObjectName("preview_lines");
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    linesView_->setFont(fixed);
    const QFontMetrics metrics(fixed);
    // The model gets the bytes, the kind, the fixed font's digit width and its line spacing plus
    // one; the view is its parent, so the model goes with the view.
    linesView_->setModel(new PreviewLinesModel(content.bytes, kind, metrics.horizontalAdvance('0'),
                                               metrics.lineSpacing() + 1, linesView_));
    // Every line has the same height: the view never measures millions of them.
    linesView_->setUniformItemSizes(true);
    linesView_->setTextElideMode(Qt::ElideNone);
    // Extended selection lets several lines be picked for copying, and editing is off because the
    // lines are only shown.
    linesView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    linesView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    linesView_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    static_cast<QVBoxLayout*>(layout())->addWidget(linesView_, 1);
    auto* copy = new QShortcut(QKeySequence::Copy, linesView_);
    // With WidgetShortcut the copy key fires only while the list has the focus, not while the info
    // label holds a mouse selection.
    copy->setContext(Qt::WidgetShortcut);
    connect(copy, &QShortcut::activated, this, &PreviewWindow::copySelectedLines);
    // Keys reach the list at once, without a click first.
    linesView_->setFocus();
}

void PreviewWindow::keyPressEvent(QKeyEvent* event) {
    // Only a bare Escape closes; Shift+Escape and every other key go on to QWidget's handling.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PreviewWindow::copySelectedLines() {
    // selectedIndexes need not come in row order, so the rows are sorted to copy lines as they
    // appear. This slot is connected only in showLines, so linesView_ exists whenever it runs.
    QModelIndexList rows = linesView_->selectionModel()->selectedIndexes();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    const auto* model = static_cast<const PreviewLinesModel*>(linesView_->model());
    QStringList lines;
    for (const QModelIndex& index : rows) lines << model->line(index.row());
    // Lines are joined with '\n' and get no trailing newline; an empty selection puts an empty
    // string on the clipboard.
    QApplication::clipboard()->setText(lines.join('\n'));
}

}  // namespace dravik::ui
