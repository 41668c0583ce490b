// What the preview window makes of an entry's bytes: which kind of view fits them, and the
// lines of the text and hex views, made only when a line is drawn so that 64 MiB open at once.
#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <vector>

namespace dravik::ui {

enum class PreviewKind { Picture, Text, Hex };

// The bytes looked at to tell text from binary data.
inline constexpr qsizetype kTextProbeSize = 4096;

// Whether at least 95% of the first kTextProbeSize bytes are printable in Windows-1250 (tab,
// CR and LF count as printable; the C0 controls, DEL and the five unassigned bytes 0x81, 0x83,
// 0x88, 0x90 and 0x98 do not). No bytes at all count as text.
bool looksLikeText(const QByteArray& bytes);

// The picture in `bytes` when an image reader of Qt (its own formats and the installed
// plugins) tells its format from the content and decodes it; a null image otherwise. Formats
// without a signature (TGA, WBMP), which random data can pass for, count only when `name`
// carries their extension.
QImage readPicture(const QByteArray& bytes, const QString& name);

// Picture when readPicture gives one, else Text when looksLikeText, else Hex.
PreviewKind previewKindOf(const QByteArray& bytes, const QString& name);

// Line `row` of a hex dump: the offset in 8 hex digits, up to 16 bytes in hex, and those
// bytes as characters (printable ASCII as it is, anything else as '.'). An empty string past
// the end.
QString hexDumpLine(const QByteArray& bytes, qsizetype row);

// The lines of a text view or a hex dump, as a list model for a QListView with uniform items.
// The bytes are shared, not copied; each line is formatted when the view asks for it. Every
// row reports the same size hint (the widest line in `charWidth` x `lineHeight` cells), so the
// view scrolls across the longest line without measuring them all.
class PreviewLinesModel final : public QAbstractListModel {
    Q_OBJECT

public:
    // Text: lines end at LF, CR LF or a lone CR (as found in the bytes, none is changed into
    // another); the text is decoded from Windows-1250 and a tab advances to the next multiple
    // of 8 columns; a line longer than 64 KiB shows its first 64 KiB. Hex: 16 bytes per line.
    PreviewLinesModel(const QByteArray& bytes, PreviewKind kind, int charWidth, int lineHeight,
                      QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The text of line `row` as shown.
    QString line(int row) const;

private:
    QByteArray bytes_;
    PreviewKind kind_;
    std::vector<std::uint32_t> starts_;  // text: where each line begins; one more entry: the end
    QSize cell_;
};

}  // namespace dravik::ui
