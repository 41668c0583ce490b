// The preview window: the kind of view chosen from the bytes (picture, text, hex dump), the
// lines each view shows, the 64 MiB cap, a damaged entry shown as its error, and the ways it
// opens (Enter, double-click) and closes (Escape), beside a main window it never blocks.
#include "fixtures.h"

#include "shell/preview_content.h"
#include "shell/preview_window.h"
#include "test_archive.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPointer>

using namespace shelltest;
using dravik::test::Bytes;
using dravik::test::bytes_of;
using dravik::test::entry;
using dravik::ui::PreviewKind;
using dravik::ui::PreviewWindow;

// Registers PreviewKind with Qt's meta-type system, which QTest::addColumn<PreviewKind> and QFETCH
// need in order to store the enum in a data table and read it back.
Q_DECLARE_METATYPE(dravik::ui::PreviewKind)

namespace {

// Encodes a solid darkCyan picture of the given size into memory with Qt's writer for the named
// format, so each row tests real encoded content. qFatal ends the run when Qt cannot write that
// format, because a row without a picture would test nothing.
Bytes imageBytes(const char* format, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format)) qFatal("cannot write a %s picture", format);
    return Bytes(out.begin(), out.end());
}

// A 1 x 1 GIF (Qt reads GIF but does not write it).
Bytes tinyGif() {
    const unsigned char gif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0,
                                 0x21, 0xF9, 4, 1, 0, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0,
                                 0x3B};
    return Bytes(std::begin(gif), std::end(gif));
}

// `n` bytes of letters with `controls` control bytes (0x01) spread among the first 4 KiB.
Bytes lettersWithControls(std::size_t n, std::size_t controls) {
    Bytes b(n, 'a');
    // Because 19 and 4096 share no factor, k * 19 % 4096 gives a different position for each k
    // below 4096. So exactly `controls` bytes become 0x01, all within the first 4096 bytes; with 3
    // controls they sit at 0, 19 and 38.
    for (std::size_t k = 0; k < controls; ++k) b[k * 19 % 4096] = 0x01;
    return b;
}

// Copies the bytes into a QByteArray, the column type the data tables use; the size is cast to
// qsizetype, Qt's signed length type.
QByteArray qbytes(const Bytes& b) { return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size())); }

// Opens `a` in a main window; entry i of `a` is list row i.
void openArchive(Surroundings& s, MainWindow& form, const dravik::test::TestArchive& a) {
    // The written archive's path is queued in s.dialogs.openFiles before browseForArchive is
    // called, so the queue is filled when the browse asks for a file.
    s.dialogs.openFiles.enqueue(q(a.write(s.files.file("preview.fs"))));
    form.extractTab().browseForArchive();
    // The callers' previewEntry(i) calls rely on this check that every entry became exactly one
    // row.
    QCOMPARE(child<QAbstractItemView>(form, "zoznam_suborov")->model()->rowCount(), static_cast<int>(a.entries.size()));
}

// Finds windows by the object name "PreviewWindow" among the main window's descendants; this works
// because each preview is parented to the main window, as the Enter test checks.
QList<PreviewWindow*> previews(MainWindow& form) { return form.findChildren<PreviewWindow*>("PreviewWindow"); }

QStringList shownLines(PreviewWindow& w, int first, int count) {
    QAbstractItemModel* model = child<QListView>(w, "preview_lines")->model();
    QStringList out;
    // Stops at rowCount as well as at first + count, so asking for five lines of a one-line file
    // returns just that line.
    for (int i = first; i < first + count && i < model->rowCount(); ++i) out << model->index(i, 0).data().toString();
    return out;
}

}  // namespace

// Qt Test case whose private slots each run as a test; a slot ending in _data supplies the rows
// for the slot of the same name without the suffix.
class PreviewTest : public QObject {
    Q_OBJECT

private slots:
    void kindFollowsTheContent_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<PreviewKind>("kind");
        // This row and the next hold the same PNG under .PNG and .DAT names; both being Picture
        // shows that the bytes, not the extension, choose the view.
        QTest::newRow("PNG") << "MAP.PNG" << qbytes(imageBytes("PNG", {40, 30})) << PreviewKind::Picture;
        QTest::newRow("PNG under another name") << "MAP.DAT" << qbytes(imageBytes("PNG", {40, 30})) << PreviewKind::Picture;
        QTest::newRow("BMP") << "PIC.BMP" << qbytes(imageBytes("BMP", {7, 5})) << PreviewKind::Picture;
        QTest::newRow("JPEG") << "PIC.JPG" << qbytes(imageBytes("JPG", {16, 16})) << PreviewKind::Picture;
        QTest::newRow("GIF") << "PIC.GIF" << qbytes(tinyGif()) << PreviewKind::Picture;
        // Only the first 30 bytes of the PNG are kept, too few to decode, so the view falls back
        // to Hex though the name ends in .PNG.
        QTest::newRow("a PNG cut short") << "MAP.PNG" << qbytes(imageBytes("PNG", {40, 30})).left(30) << PreviewKind::Hex;
        QTest::newRow("Windows-1250 text, CR LF and tabs")
            << "README.TXT" << QByteArray("Mapa\t1\r\nVe\xe8\xe8r \x9a\x9e\r\n") << PreviewKind::Text;
        // Of the first 4096 bytes, 204 are 0x01 and 3892 printable; 95 % of 4096 is 3891.2, so
        // 3892 gives Text. With 205 controls on the next row, 3891 remain, just below, so Hex.
        QTest::newRow("95% printable") << "A.DAT" << qbytes(lettersWithControls(8000, 204)) << PreviewKind::Text;
        QTest::newRow("just below 95%") << "A.DAT" << qbytes(lettersWithControls(8000, 205)) << PreviewKind::Hex;
        // The first 4096 bytes are all letters and the 4096 bytes of 0x01 after them are never
        // looked at, so the row is Text though half the content is control bytes.
        QTest::newRow("only the first 4 KiB count")
            << "A.DAT" << qbytes(lettersWithControls(4096, 0)) + QByteArray(4096, '\x01') << PreviewKind::Text;
        // 3800 + 150 + 150 = 4100 bytes; the first 4096 hold 3800 letters, 150 bytes 0x81 and 146
        // bytes 0x98, so only 3800 / 4096, about 92.8 %, count and the row is Hex.
        QTest::newRow("unassigned Windows-1250 bytes")
            << "A.DAT" << QByteArray(3800, 'a') + QByteArray(150, '\x81') + QByteArray(150, '\x98') << PreviewKind::Hex;
        QTest::newRow("binary") << "UNIT.BIN" << qbytes(dravik::test::noise(3000)) << PreviewKind::Hex;
        QTest::newRow("empty") << "EMPTY.DAT" << QByteArray() << PreviewKind::Text;
    }
    void kindFollowsTheContent() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(PreviewKind, kind);
        // The free function previewKindOf decides from the bytes and name alone; then the same
        // bytes go through an archive and a window.
        QCOMPARE(dravik::ui::previewKindOf(bytes, name), kind);

        // The window decides alike on the bytes read from an archive.
        Surroundings s;
        MainWindow form;
        dravik::test::TestArchive a;
        a.dirs = {"DATA"};
        // The only entry, in the DATA folder, so it is row 0 and the title shows it as "DATA\"
        // followed by its name.
        a.entries = {entry(name.toStdString(), Bytes(bytes.begin(), bytes.end()))};
        openArchive(s, form, a);
        PreviewWindow* w = form.extractTab().previewEntry(0);
        QVERIFY(w);
        // kind() returns an optional; matching a filled optional also shows the entry was read,
        // since a damaged entry leaves it empty.
        QCOMPARE(w->kind(), std::optional<PreviewKind>(kind));
        QCOMPARE(w->windowTitle(), en("Preview_Caption") + "DATA\\" + name);
        QVERIFY(s.dialogs.boxes.empty());
    }

    void pictureIsShownAtItsOwnSizeWithItsSizeInPixels() {
        Surroundings s;
        MainWindow form;
        dravik::test::TestArchive a;
        a.dirs = {"GFX"};
        a.entries = {entry("TITLE.BMP", imageBytes("BMP", {321, 123}))};
        openArchive(s, form, a);
        PreviewWindow* w = form.extractTab().previewEntry(0);
        QVERIFY(w);
        // The pixmap keeps the picture's own 321 x 123 pixels, and the info label repeats that
        // size after the Preview_Picture text.
        QCOMPARE(child<QLabel>(*w, "preview_picture")->pixmap().size(), QSize(321, 123));
        QCOMPARE(child<QLabel>(*w, "preview_info")->text(), en("Preview_Picture") + "321 x 123");
    }

    void pictureLargerThanTheScreenIsScaledDownToFit() {
        Surroundings s;
        MainWindow form;
        dravik::test::TestArchive a;
        a.dirs = {"GFX"};
        const QSize screen = form.screen()->availableGeometry().size();
        // Twice the available width but half the height, so the width alone forces scaling.
        const QSize big(screen.width() * 2, screen.height() / 2);
        a.entries = {entry("WIDE.PNG", imageBytes("PNG", big))};
        openArchive(s, form, a);
        PreviewWindow* w = form.extractTab().previewEntry(0);
        QVERIFY(w);
        const QSize shown = child<QLabel>(*w, "preview_picture")->pixmap().size();
        QVERIFY(shown.width() < screen.width());
        // Cross-multiplying compares shapes without division: one pixel of height changes
        // shown.height() * big.width() by big.width(). For 3840 x 540 shown 1800 wide the exact
        // height is 253.125, and 253 and 254 both pass.
        QVERIFY(qAbs(shown.width() * big.height() - shown.height() * big.width()) <= big.width());  // same shape
        // The info gives the picture's own size, not the shown one, and adds the Preview_Scaled
        // note on a second line.
        QCOMPARE(child<QLabel>(*w, "preview_info")->text(),
                 en("Preview_Picture") + QString("%1 x %2").arg(big.width()).arg(big.height()) + '\n' + en("Preview_Scaled"));
    }

    void textLinesEndWhereTheFileEndsThem_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("CR LF") << QByteArray("one\r\ntwo\r\n") << QStringList{"one", "two"};
        QTest::newRow("LF, last line without an end") << QByteArray("one\ntwo") << QStringList{"one", "two"};
        // A lone CR ends a line, so "\r\r" makes the empty line between "two" and "three".
        QTest::newRow("lone CR") << QByteArray("one\rtwo\r\rthree") << QStringList{"one", "two", "", "three"};
        // LF then CR is not one pair: the LF ends "one" and the CR ends an empty line.
        QTest::newRow("LF CR is two ends") << QByteArray("one\n\rtwo") << QStringList{"one", "", "two"};
        // Text bytes are read as Windows-1250, so these six bytes become the six letters on the
        // right.
        QTest::newRow("Windows-1250 letters") << QByteArray("\x8a\x9d\xe8\xec\xf8\xfd") << QStringList{QString::fromUtf8("Šťčěřý")};
        // Tab stops fall every 8 columns: "a" plus seven spaces reaches column 8, and a tab at the
        // start of a line gives eight spaces.
        QTest::newRow("tabs to columns of 8") << QByteArray("a\tb\r\n\tc") << QStringList{"a       b", "        c"};
        // Empty bytes give no rows at all, not one empty line.
        QTest::newRow("empty") << QByteArray() << QStringList{};
    }
    void textLinesEndWhereTheFileEndsThem() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        // The model is built directly, without a window or archive, with the same 8 and 16 the hex
        // dump test passes.
        dravik::ui::PreviewLinesModel model(bytes, PreviewKind::Text, 8, 16);
        QStringList got;
        for (int i = 0; i < model.rowCount(); ++i) got << model.line(i);
        QCOMPARE(got, lines);
    }

    void hexDumpShowsOffsetsBytesAndCharacters() {
        QByteArray bytes("Dravik\x00\x01\xff map data, and more", 32);
        bytes += "XY";
        dravik::ui::PreviewLinesModel model(bytes, PreviewKind::Hex, 8, 16);
        // The bytes plus "XY" make 34, which at 16 per row gives rows of 16, 16 and 2.
        QCOMPARE(model.rowCount(), 3);
        // Each row: an eight-digit hex offset, two spaces, eight bytes, one extra space, eight
        // bytes, then the characters, with 00, 01 and FF shown as dots.
        QCOMPARE(model.line(0), QString("00000000  44 72 61 76 69 6B 00 01  FF 20 6D 61 70 20 64 61  Dravik... map da"));
        // Row 2 starts at 0x20 = 32; its 14 missing bytes are padded with 3 spaces each plus the
        // middle-gap space, so "XY" lines up with the character column of full rows.
        QCOMPARE(model.line(2), QString("00000020  58 59 ") + QString(14 * 3 + 1, ' ') + " XY");
        // A row past the end gives an empty string.
        QCOMPARE(model.line(3), QString());
    }

    void entryAbove64MiBShowsItsFirst64MiBWithANote() {
        Surroundings s;
        MainWindow form;
        // 4097 slots naming one piece of zeros: 64 MiB and one piece, from a few KB of archive.
        const std::size_t pieces = 4097;
        dravik::test::TestArchive a;
        a.game = dravik::fs::Game::Chaser;
        a.dirs = {"DATA"};
        auto big = entry("BIG.DAT", {}).stored(dravik::test::one_piece_in_every_slot(a.game, pieces));
        // 4097 * 16384 = 67,125,248 bytes, one 16,384-byte piece over the 64 MiB of 4096 pieces;
        // the value still fits the int32 field.
        big.unpacked_size = static_cast<std::int32_t>(pieces * 16384);
        a.entries = {big};
        openArchive(s, form, a);
        PreviewWindow* w = form.extractTab().previewEntry(0);
        QVERIFY(w);
        QCOMPARE(w->kind(), std::optional<PreviewKind>(PreviewKind::Hex));
        // Only the first 64 MiB is listed: 67,108,864 / 16 = 4,194,304 rows, not the 4,195,328 the
        // whole entry would need.
        QCOMPARE(child<QListView>(*w, "preview_lines")->model()->rowCount(), 64 * 1024 * 1024 / 16);
        // The info states the size shown, 67108864 b, followed by the Preview_Cut note, rather
        // than the entry's full size.
        QCOMPARE(child<QLabel>(*w, "preview_info")->text(),
                 en("Preview_HexDump") + ", " + QString::number(64 * 1024 * 1024) + " b\n" + en("Preview_Cut"));
        QVERIFY(s.dialogs.boxes.empty());
    }

    void damagedEntryShowsItsErrorInsteadOfItsContent() {
        Surroundings s;
        MainWindow form;
        dravik::test::TestArchive a;
        a.dirs = {"MAPS"};
        Bytes data = dravik::test::make_piece_data(dravik::test::repetitive(20000), dravik::fs::kVersionPiecesXor);
        // The bytes at offset 4 of the piece data become -5, which the error text below must
        // quote.
        dravik::fs::put_i32(&data[4], -5);  // an impossible stored length
        a.entries = {entry("GOOD.DAT", bytes_of("fine")), entry("BAD.DAT", dravik::test::repetitive(20000)).stored(data)};
        openArchive(s, form, a);
        PreviewWindow* w = form.extractTab().previewEntry(1);
        QVERIFY(w);
        QCOMPARE(w->kind(), std::optional<PreviewKind>());
        const QString error = child<QLabel>(*w, "preview_error")->text();
        QVERIFY2(error.startsWith(en("Err_EntryDamaged")), qPrintable(error));
        // The error names the entry by folder and name and quotes the bad length.
        QVERIFY2(error.contains("MAPS\\BAD.DAT") && error.contains("impossible stored length -5"), qPrintable(error));
        QCOMPARE(child<QLabel>(*w, "preview_info")->text(), en("Preview_Unreadable"));
        QVERIFY(s.dialogs.boxes.empty());  // in the window, not in a box
        // A damaged entry gets no line list, only the error and info labels.
        QVERIFY(w->findChildren<QListView*>().isEmpty());
        // The window is ready for the next command.
        QVERIFY(!form.isBusy());
        // Previewing the good entry right after shows the failure left the main window free for
        // the next command.
        QVERIFY(form.extractTab().previewEntry(0));
    }

    void opensByEnterAndDoubleClickAndClosesByEscape() {
        Surroundings s;
        MainWindow form;
        // The main window is shown and exposed because the key and mouse events below go to real
        // widgets.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        dravik::test::TestArchive a;
        a.dirs = {"DATA"};
        a.entries = {entry("A.TXT", bytes_of("alpha\r\n")), entry("B.TXT", bytes_of("bravo\r\n"))};
        openArchive(s, form, a);
        auto* list = child<QAbstractItemView>(form, "zoznam_suborov");
        // The list needs focus and a current row before Return, since the key acts on the current
        // row, here B.TXT.
        list->setFocus();
        list->setCurrentIndex(list->model()->index(1, 0));

        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(previews(form).size(), 1);
        QPointer<PreviewWindow> first = previews(form).front();
        QCOMPARE(first->windowTitle(), en("Preview_Caption") + "DATA\\B.TXT");
        // The CR LF is not shown, so B.TXT gives one line, "bravo".
        QCOMPARE(shownLines(*first, 0, 5), QStringList{"bravo"});
        // A window of its own above the main window, which stays usable.
        QVERIFY(first->isWindow());
        QCOMPARE(first->parentWidget(), &form);
        // Only dialog types are made transient for their owner; a plain window went behind the
        // main window as soon as the main window was clicked.
        QCOMPARE(first->windowType(), Qt::Dialog);
        QVERIFY(!first->isModal());
        QVERIFY(form.isEnabled());
        // Space keeps its meaning.
        QTest::keyClick(list, Qt::Key_Space);
        // Space ticks row 1 and opens no second preview.
        QVERIFY(form.extractTab().isTicked(1));
        QCOMPARE(previews(form).size(), 1);

        const QRect item = list->visualRect(list->model()->index(0, 0));
        // A double-click is a click and then a second press that the system calls a double-click.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, item.center() + QPoint(20, 0));
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, item.center() + QPoint(20, 0));
        // The double-click on row 0, A.TXT, opens a second window while the first stays open.
        QCOMPARE(previews(form).size(), 2);

        QTest::keyClick(child<QListView>(*first, "preview_lines"), Qt::Key_Escape);
        // The window is deleted later rather than at once; flushing DeferredDelete events lets the
        // QPointer turn null before it is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first.isNull());
        QCOMPARE(previews(form).size(), 1);
        // The window that remains is the one for A.TXT.
        QCOMPARE(previews(form).front()->windowTitle(), en("Preview_Caption") + "DATA\\A.TXT");
    }
};

static Register<PreviewTest> registered;

#include "preview_test.moc"
