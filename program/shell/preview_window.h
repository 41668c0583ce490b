// A look at one entry of the open archive without extracting it: a window of its own, owned by
// the main window (it stays above it and goes with it), never modal, several at once. It shows
// a picture at its own size (scaled down only to fit the screen) with its size in pixels, a
// text in a fixed font, or a hex dump; or, for an entry that cannot be read, the error text.
// Escape closes it; a closed window deletes itself.
//
// objectName        <->  C++ name
//   PreviewWindow         PreviewWindow
//   preview_info          infoLabel_    (what is shown: kind, size, notes)
//   preview_picture       pictureLabel_ (in a scroll area)
//   preview_lines         linesView_    (text lines or hex dump lines)
//   preview_error         errorLabel_
#pragma once

#include "shell/preview_content.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QListView;

namespace dravik::ui {

// What was read of an entry: its first bytes (at most the preview's cap) and whether there is
// more, or the error text that reading it gave.
struct PreviewContent {
    QByteArray bytes;
    bool cut = false;
    QString error;  // not empty: the entry could not be read
};

// The most bytes of an entry that a preview reads.
inline constexpr std::size_t kPreviewCap = std::size_t(64) << 20;

class PreviewWindow final : public QWidget {
    Q_OBJECT

public:
    // `entryName` as the file list shows it; `text` gives the window's captions (the lenient
    // lookup with built-in English).
    PreviewWindow(QWidget& owner, const QString& entryName, const PreviewContent& content,
                  const std::function<QString(const char*)>& text);

    // The kind shown; none for an entry that could not be read.
    std::optional<PreviewKind> kind() const { return kind_; }

protected:
    // Escape closes the window, whichever of its views has the focus.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showPicture(const QImage& picture, const std::function<QString(const char*)>& text, QString& info);
    void showLines(const PreviewContent& content, PreviewKind kind);
    void copySelectedLines();
    // Centred on the main window, inside the screen.
    void placeOverOwner();

    std::optional<PreviewKind> kind_;
    QLabel* infoLabel_ = nullptr;
    QLabel* pictureLabel_ = nullptr;
    QListView* linesView_ = nullptr;
    QLabel* errorLabel_ = nullptr;
};

}  // namespace dravik::ui
