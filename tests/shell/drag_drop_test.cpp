// Drag and drop in both directions: an archive dropped on the window opens as Browse opens it
// (with Browse's refusals, and refused like a second command while one runs), a folder dropped
// on the building tab becomes the source folder, and entries dragged out of the file list are
// extracted by Extract Selected's command into a private temporary folder that the drag carries.
#include "fixtures.h"

#include "common/file_io.h"
#include "hook_guard.h"
#include "lang/extra_texts.h"
#include "test_archive.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMimeData>
#include <QTabWidget>

using namespace shelltest;
using dravik::test::bytes_of;
using dravik::test::entry;

namespace {

// MAPS\A.DAT, MAPS\B.DAT (whose record claims a byte more than it holds: a size mismatch),
// DATA\C.DAT and a file in no folder, TOP.DAT.
dravik::test::TestArchive dragArchive() {
    dravik::test::TestArchive a;
    a.dirs = {"MAPS", "DATA"};
    a.entries.push_back(entry("A.DAT", dravik::test::repetitive(40000), 0));
    auto b = entry("B.DAT", bytes_of("bravo"), 0);
    b.unpacked_size = 6;
    a.entries.push_back(b);
    a.entries.push_back(entry("C.DAT", bytes_of("charlie"), 1));
    return a;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Whether dragging `path` onto `target` would be taken.
bool dragEnterTaken(QWidget& target, const QString& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent event(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    event.ignore();
    QApplication::sendEvent(&target, &event);
    return event.isAccepted();
}

// Drags `path` (a local file or folder) onto `target` and, as the system does, drops it only
// when the drag was taken (the drop then goes to the widget that took it). Returns whether
// it was dropped.
bool drop(QWidget& target, const QString& path) {
    if (!dragEnterTaken(target, path)) return false;
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDropEvent event(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &event);
    return event.isAccepted();
}

int listRows(MainWindow& form) { return child<QAbstractItemView>(form, "zoznam_suborov")->model()->rowCount(); }

QStringList entriesBelow(const QString& folder) {
    QStringList out;
    QDir dir(folder);
    for (const QFileInfo& info : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
        out << info.fileName() + (info.isDir() ? "/" : "");
        if (info.isDir())
            for (const QString& inner : entriesBelow(info.filePath())) out << info.fileName() + "/" + inner;
    }
    return out;
}

}  // namespace

class DragDropTest : public QObject {
    Q_OBJECT

private slots:
    void droppedArchiveOpensAsBrowseWould_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("archive");  // write an archive (otherwise text)
        QTest::addColumn<bool>("opens");
        QTest::newRow("an .fs file") << "game.fs" << true << true;
        QTest::newRow("an .ADDON file") << "pack.ADDON" << true << true;
        QTest::newRow("an archive without the extension") << "game.bin" << true << false;
        QTest::newRow("a text file") << "notes.txt" << false << false;
        QTest::newRow("a text file named .fs") << "fake.fs" << false << false;
    }
    void droppedArchiveOpensAsBrowseWould() {
        QFETCH(QString, name);
        QFETCH(bool, archive);
        QFETCH(bool, opens);
        Surroundings s;
        const QString path = q(s.files.file(name.toStdString()));
        if (archive)
            dragArchive().write(path.toStdString());
        else
            dravik::test::write_text(path.toStdString(), "not an archive\n");

        // What Browse makes of the file...
        MainWindow browsed;
        s.dialogs.openFiles.enqueue(path);
        browsed.extractTab().browseForArchive();
        const std::vector<ShownBox> browseBoxes = s.dialogs.boxes;
        s.dialogs.boxes.clear();

        // ...a drop makes of it too, from either tab.
        MainWindow form;
        child<QTabWidget>(form, "PageControl1")->setCurrentIndex(1);
        QCOMPARE(drop(form, path), dravik::ui::ExtractTab::isArchivePath(path));
        QCOMPARE(listRows(form), opens ? 3 : 0);
        QCOMPARE(listRows(form), listRows(browsed));
        QCOMPARE(child<QLineEdit>(form, "cesta_k_fs")->text(), child<QLineEdit>(browsed, "cesta_k_fs")->text());
        QCOMPARE(s.dialogs.boxes.size(), browseBoxes.size());
        for (std::size_t i = 0; i < browseBoxes.size(); ++i) QCOMPARE(s.dialogs.boxes[i].text, browseBoxes[i].text);
        QVERIFY(s.dialogs.opens.size() == 1);  // the drop asked no dialog
        if (dravik::ui::ExtractTab::isArchivePath(path)) QCOMPARE(child<QTabWidget>(form, "PageControl1")->currentIndex(), 0);
    }

    void dropWhileACommandRunsIsRefused() {
        Surroundings s;
        const QString first = q(dragArchive().write(s.files.file("first.fs")));
        const QString second = q(dragArchive().write(s.files.file("second.fs")));
        MainWindow form;
        s.dialogs.openFiles.enqueue(first);
        form.extractTab().browseForArchive();
        const QString out = q(s.files.file("out/"));
        QDir().mkpath(out);
        s.dialogs.folders.enqueue(out);
        form.extractTab().chooseOutputFolder();

        struct DropWhileWriting : dravik::FaultHook {
            MainWindow* form = nullptr;
            QString path;
            bool busySeen = false, dropped = true;
            int on_open_write(const std::string& target) override {
                if (busySeen || target.find("A.DAT") == std::string::npos || !form->isBusy()) return 0;
                busySeen = true;
                // The cursor refuses the drop; a drop that comes anyway is refused too.
                dropped = drop(*form, path);
                form->extractTab().openDroppedArchive(path);
                return 0;
            }
        } dropper;
        dropper.form = &form;
        dropper.path = second;
        {
            dravik::test::HookGuard guard(&dropper);
            form.extractTab().extractAll();
        }
        QVERIFY(dropper.busySeen);
        QVERIFY(!dropper.dropped);
        QCOMPARE(child<QLineEdit>(form, "cesta_k_fs")->text(), first);
        QVERIFY(s.dialogs.boxes.empty());
        QCOMPARE(readAll(out + "DATA/C.DAT"), QByteArray("charlie"));  // the running command went on
        // Once it is over, the same drop opens the archive.
        drop(form, second);
        QCOMPARE(child<QLineEdit>(form, "cesta_k_fs")->text(), second);
    }

    void folderDroppedOnTheBuildingTabBecomesTheSourceFolder() {
        Surroundings s;
        const QString root = q(s.files.file("tree"));
        QDir().mkpath(root + "/A/B");
        dravik::test::write_text((root + "/A/one.txt").toStdString(), "one\n");
        MainWindow form;
        QWidget& tab = *child<QWidget>(form, "tab_kreator");
        QVERIFY(!drop(tab, root + "/A/one.txt"));  // left to the window, which takes archives only
        QVERIFY(drop(tab, root));
        QVERIFY(s.dialogs.folderTitles.isEmpty());  // no picker
        QCOMPARE(child<QLineEdit>(form, "cesta_k_suborom")->text(), root + "/");
        auto* dirs = child<QListWidget>(form, "zoznam_adresarov");
        QStringList lines;
        for (int i = 0; i < dirs->count(); ++i) lines << dirs->item(i)->text();
        QCOMPARE(lines, (QStringList{"A", "A\\B"}));
        QVERIFY(child<QWidget>(form, "vyber_vystupu")->isEnabled());
        QCOMPARE(form.windowTitle(), en("Caption_Dravik"));
    }

    void dragOutExtractsTheRowsWithTheirFoldersAndCarriesTheTopLevel() {
        Surroundings s;
        auto owned = std::make_unique<MainWindow>();
        MainWindow& form = *owned;
        s.dialogs.openFiles.enqueue(q(dragArchive().write(s.files.file("drag.fs"))));
        form.extractTab().browseForArchive();
        form.extractTab().setTicked(2, true);  // ticks are not what a drag takes

        const QList<QUrl> urls = form.extractTab().extractForDrag({0, 1});
        QCOMPARE(urls.size(), 1);
        const QString maps = urls.front().toLocalFile();
        QCOMPARE(QFileInfo(maps).fileName(), QString("MAPS"));
        QVERIFY(maps.startsWith(q(s.temp.path())));  // the private temporary folder
        const QString folder = QFileInfo(maps).path() + '/';
        QCOMPARE(entriesBelow(folder), (QStringList{"MAPS/", "MAPS/A.DAT", "MAPS/B.DAT"}));
        QCOMPARE(readAll(folder + "MAPS/B.DAT"), QByteArray("bravo"));
        QCOMPARE(readAll(folder + "MAPS/A.DAT").size(), 40000);
        // Nothing else is written: no size log for B.DAT's mismatch, the output folder unset.
        QVERIFY(!QFile::exists(q(s.state.file("error_log.txt"))));
        QVERIFY(child<QLineEdit>(form, "cesta_vystupu")->text().isEmpty());
        QVERIFY(!child<QWidget>(form, "tl_extrahuj_vsetko")->isEnabled());
        QVERIFY(child<QWidget>(form, "Button1")->isEnabled());
        QCOMPARE(form.windowTitle(), en("Caption_Dravik"));
        QVERIFY(s.dialogs.boxes.empty());

        // A second drag gets a folder of its own; files in two folders give two items.
        const QList<QUrl> again = form.extractTab().extractForDrag({2, 0});
        QCOMPARE(again.size(), 2);
        QCOMPARE(QFileInfo(again[0].toLocalFile()).fileName(), QString("MAPS"));
        QCOMPARE(QFileInfo(again[1].toLocalFile()).fileName(), QString("DATA"));
        QVERIFY(QFileInfo(again[0].toLocalFile()).path() != QFileInfo(maps).path());
        QVERIFY(QFile::exists(maps));  // a file manager may still copy from the first

        // The whole private folder goes with the program.
        const QString privateFolder = QFileInfo(QFileInfo(maps).path()).path();
        QVERIFY(QFileInfo(privateFolder).isDir());
        owned.reset();
        QVERIFY(!QFileInfo::exists(privateFolder));
    }

    void dragOutIsRefusedAsExtractSelectedRefuses() {
        Surroundings s;
        MainWindow form;
        dravik::test::TestArchive a = dragArchive();
        a.entries.push_back(entry("..\\EVIL.DAT", bytes_of("evil"), 1));
        s.dialogs.openFiles.enqueue(q(a.write(s.files.file("evil.fs"))));
        form.extractTab().browseForArchive();
        QCOMPARE(listRows(form), 4);
        QVERIFY(form.extractTab().extractForDrag({0, 3}).isEmpty());
        QCOMPARE(s.dialogs.boxes.size(), std::size_t(1));
        QVERIFY2(s.dialogs.boxes[0].text.startsWith(QString::fromLatin1(dravik::extra_text_english("Err_UnsafeName"))),
                 qPrintable(s.dialogs.boxes[0].text));
        QVERIFY(child<QWidget>(form, "Button1")->isEnabled());
    }

    void largeDragAsksFirst() {
        Surroundings s;
        MainWindow form;
        dravik::test::TestArchive a = dragArchive();
        a.entries[0].unpacked_size = 300 << 20;  // a record that claims 300 MiB
        s.dialogs.openFiles.enqueue(q(a.write(s.files.file("big.fs"))));
        form.extractTab().browseForArchive();
        s.dialogs.answers.enqueue(BoxAnswer::No);
        QVERIFY(form.extractTab().extractForDrag({0}).isEmpty());
        QCOMPARE(s.dialogs.boxes.size(), std::size_t(1));
        QCOMPARE(s.dialogs.boxes[0].caption, en("Dialog_ContinueQ"));
        QCOMPARE(s.dialogs.boxes[0].text, en("Drag_AskLarge"));
        QCOMPARE(s.dialogs.boxes[0].buttons, BoxButtons::YesNo);
        // Below the bound nothing is asked.
        QCOMPARE(form.extractTab().extractForDrag({2}).size(), 1);
        QCOMPARE(s.dialogs.boxes.size(), std::size_t(1));
    }
};

static Register<DragDropTest> registered;

#include "drag_drop_test.moc"
