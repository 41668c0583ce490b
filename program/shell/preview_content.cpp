/*
 * Decides how an entry's bytes are previewed and serves the text or hex lines to a list view on
 * demand. previewKindOf first tries to decode a picture, then applies the printable-byte ratio.
 * PreviewLinesModel indexes the line starts once in its constructor and formats a row only when
 * data is asked for its DisplayRole. Every row reports one fixed size hint, derived from the
 * widest line.
 */
#include "shell/preview_content.h"

#include "shell/cp1250_text.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>

namespace dravik::ui {

namespace {

constexpr int kTabWidth = 8;
// A line is shown up to this many bytes: one line of many MiB must not be decoded at every paint.
constexpr std::uint32_t kLongestLine = 1u << 16;

// Tab, LF and CR are printable. Other C0 controls and DEL are not, and neither are the five listed
// high bytes. Everything else is printable, including every byte from 0xA0 up.
bool printableInCp1250(unsigned char c) {
    if (c == '\t' || c == '\n' || c == '\r') return true;
    if (c < 0x20 || c == 0x7F) return false;
    return c != 0x81 && c != 0x83 && c != 0x88 && c != 0x90 && c != 0x98;
}

QString expandTabs(const QString& text) {
    if (!text.contains('\t')) return text;
    QString out;
    out.reserve(text.size() + kTabWidth);
    for (QChar c : text) {
        if (c == '\t') {
            // Pads to the next multiple of 8 in output columns: after "ab" a tab adds 6 spaces, so
            // the next character lands in column 8.
            out += QString(kTabWidth - out.size() % kTabWidth, ' ');
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

bool looksLikeText(const QByteArray& bytes) {
    const qsizetype n = std::min(bytes.size(), kTextProbeSize);
    qsizetype printable = 0;
    for (qsizetype i = 0; i < n; ++i) printable += printableInCp1250(static_cast<unsigned char>(bytes[i]));
    // The integer form of printable / n >= 0.95: for n = 4096 at least 3892 bytes must be
    // printable. For n = 0 it gives 0 >= 0, so an empty input counts as text.
    return printable * 100 >= n * 95;
}

QImage readPicture(const QByteArray& bytes, const QString& name) {
    if (bytes.isEmpty()) return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // With the format decided from content, an empty result means no installed reader recognised
    // the bytes.
    const QByteArray format = reader.format().toLower();
    if (format.isEmpty()) return {};
    if (format == "tga" || format == "wbmp") {
        // A TGA match, for example, counts only when the name ends in ".tga", compared
        // case-insensitively.
        if (!name.toLower().endsWith('.' + QString::fromLatin1(format))) return {};
    }
    return reader.read();
}

PreviewKind previewKindOf(const QByteArray& bytes, const QString& name) {
    if (!readPicture(bytes, name).isNull()) return PreviewKind::Picture;
    return looksLikeText(bytes) ? PreviewKind::Text : PreviewKind::Hex;
}

QString hexDumpLine(const QByteArray& bytes, qsizetype row) {
    const qsizetype at = row * 16;
    if (row < 0 || at >= bytes.size()) return {};
    const qsizetype n = std::min<qsizetype>(16, bytes.size() - at);
    static const char digits[] = "0123456789ABCDEF";
    // Row 2 starts at offset 32 and begins "00000020  ".
    QString line = QString::number(at, 16).toUpper().rightJustified(8, '0') + "  ";
    QString chars;
    for (qsizetype i = 0; i < 16; ++i) {
        // An extra space between the 8th and 9th bytes.
        if (i == 8) line += ' ';
        if (i < n) {
            const auto b = static_cast<unsigned char>(bytes[at + i]);
            line += QChar(digits[b >> 4]);
            line += QChar(digits[b & 15]);
            line += ' ';
            chars += b >= 0x20 && b < 0x7F ? QChar(b) : QChar('.');
        } else {
            // A short last row gets three spaces per missing byte, so its character column lines
            // up with the full rows.
            line += "   ";
        }
    }
    return line + ' ' + chars;
}

PreviewLinesModel::PreviewLinesModel(const QByteArray& bytes, PreviewKind kind, int charWidth, int lineHeight,
                                     QObject* parent)
    : QAbstractListModel(parent), bytes_(bytes), kind_(kind) {
    // 8 offset digits, 2 spaces, 16 times "XX ", the middle gap, 1 separator and 16 characters
    // make 76 columns.
    int widest = 8 + 2 + 16 * 3 + 1 + 1 + 16;  // a hex line
    if (kind_ != PreviewKind::Hex) {
        widest = 0;
        const char* p = bytes_.constData();
        const auto size = static_cast<std::uint32_t>(bytes_.size());
        starts_.push_back(0);
        for (std::uint32_t i = 0; i < size; ++i) {
            if (p[i] != '\n' && p[i] != '\r') continue;
            // CR LF ends one line: i moves onto the LF, so the next line starts after it.
            if (p[i] == '\r' && i + 1 < size && p[i + 1] == '\n') ++i;
            widest = std::max<int>(widest, static_cast<int>(std::min(i - starts_.back(), kLongestLine)));
            starts_.push_back(i + 1);
        }
        widest = std::max<int>(widest, static_cast<int>(std::min(size - starts_.back(), kLongestLine)));
        // A last line without its line end is a line too; after a final line end nothing is.
        if (starts_.back() != size) starts_.push_back(size);
        widest += kTabWidth;  // room for tabs to push a line a little further
    }
    // Two extra characters of width as margin.
    cell_ = QSize(widest * charWidth + 2 * charWidth, lineHeight);
}

int PreviewLinesModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    // Rounds up: 17 bytes make 2 rows.
    if (kind_ == PreviewKind::Hex) return static_cast<int>((bytes_.size() + 15) / 16);
    return static_cast<int>(starts_.size()) - 1;
}

QString PreviewLinesModel::line(int row) const {
    if (row < 0 || row >= rowCount()) return {};
    if (kind_ == PreviewKind::Hex) return hexDumpLine(bytes_, row);
    std::uint32_t begin = starts_[static_cast<std::size_t>(row)];
    std::uint32_t end = starts_[static_cast<std::size_t>(row) + 1];
    // The line end itself is not drawn.
    while (end > begin && (bytes_[end - 1] == '\n' || bytes_[end - 1] == '\r')) {
        --end;
        if (bytes_[end] == '\r') break;
    }
    // Only the first kLongestLine bytes are decoded, whatever the line's length.
    end = std::min(end, begin + kLongestLine);
    return expandTabs(fromCp1250(std::string(bytes_.constData() + begin, end - begin)));
}

QVariant PreviewLinesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == Qt::DisplayRole) return line(index.row());
    // Every row gets the same size, so the view never measures lines one by one.
    if (role == Qt::SizeHintRole) return cell_;
    return {};
}

}  // namespace dravik::ui
