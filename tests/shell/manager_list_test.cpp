// The file list as an archive manager: columns with readable sizes, sorting by a header, the
// filter, ticks that belong to entries (hidden ones still extracted, in catalogue order), Find
// over the catalogue whatever the view shows, the context menu, the 7000-entry rule, and Test
// archive.
#include "fixtures.h"

#include "shell/file_list_model.h"
#include "shell/file_list_view.h"
#include "shell/preview_window.h"
#include "shell/soundness_summary.h"
#include "test_archive.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>

using namespace shelltest;
using dravik::test::bytes_of;
using dravik::test::entry;
using dravik::ui::FileListModel;
using dravik::ui::FileListView;

namespace {

// A file to put in an archive: name joins folder and file with a backslash, and content is the
// bytes it stores.
struct Named {
    std::string name;  // DIR\NAME
    std::string content;
};

// Folders are indexed in the order they first appear, and no code is set. The same name may appear
// twice and gives two separate entries.
dravik::test::TestArchive archiveOf(const std::vector<Named>& files) {
    dravik::test::TestArchive a;
    for (const Named& f : files) {
        const auto slash = f.name.find('\\');
        const std::string dir = f.name.substr(0, slash);
        auto it = std::find(a.dirs.begin(), a.dirs.end(), dir);
        if (it == a.dirs.end()) it = a.dirs.insert(a.dirs.end(), dir);
        a.entries.push_back(
            entry(f.name.substr(slash + 1), bytes_of(f.content), static_cast<std::int32_t>(it - a.dirs.begin())));
    }
    return a;
}

// Tests that open a second archive pass another file name, so each write gets its own file.
void openArchive(MainWindow& form, Surroundings& s, const dravik::test::TestArchive& a, const char* file = "list.fs") {
    s.dialogs.openFiles.enqueue(q(a.write(s.files.file(file))));
    form.extractTab().browseForArchive();
}

FileListView* listOf(MainWindow& form) { return child<FileListView>(form, "zoznam_suborov"); }

// The entries in the order the view shows them.
QList<int> shownEntries(MainWindow& form) {
    FileListView* view = listOf(form);
    QList<int> entries;
    // entryAt turns each view row into its catalogue index. After sorting or filtering, the list
    // therefore gives catalogue positions in the order shown.
    for (int row = 0; row < view->model()->rowCount(); ++row) entries << view->entryAt(view->model()->index(row, 0));
    return entries;
}

void clickHeader(MainWindow& form, int column) {
    QHeaderView* header = listOf(form)->header();
    // The click lands 4 pixels into the section and halfway down, inside the header's viewport, so
    // the header's own click handling does the sorting.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 4, header->height() / 2));
}

QString readFile(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as "<missing>", so a failed comparison shows that the
    // file is absent rather than an empty text.
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString("<missing>");
}

}  // namespace

class ManagerListTest : public QObject {
    Q_OBJECT

private slots:
    void columnsShowSizesAndTheFolder() {
        Surroundings s;
        MainWindow form;
        openArchive(form, s, archiveOf({{"MAPS\\B.MAP", std::string(3000, 'b')}, {"DATA\\A.TXT", "abc"}}));
        QAbstractItemModel* m = listOf(form)->model();
        QCOMPARE(m->columnCount(), 4);
        const char* headings[] = {"List_Name", "List_Unpacked", "List_Packed", "List_Folder"};
        for (int c = 0; c < 4; ++c) QCOMPARE(m->headerData(c, Qt::Horizontal).toString(), en(headings[c]));
        QCOMPARE(m->index(0, FileListModel::NameColumn).data().toString(), QString("MAPS\\B.MAP"));
        // 3000 bytes are 3000 / 1024 = 2.93 KiB, shown with one decimal as 2.9 KiB, while the
        // tooltip keeps the exact count with a lower-case b. Three bytes stay "3 B".
        QCOMPARE(m->index(0, FileListModel::UnpackedColumn).data().toString(), QString("2.9 KiB"));
        QCOMPARE(m->index(0, FileListModel::UnpackedColumn).data(Qt::ToolTipRole).toString(), QString("3000 b"));
        QCOMPARE(m->index(1, FileListModel::UnpackedColumn).data().toString(), QString("3 B"));
        // The packed size depends on how the archive was written, so the expected tooltip is built
        // from the catalogue.
        const qint64 packed = form.extractTab().catalogue().entries[0].packed_size;
        QCOMPARE(m->index(0, FileListModel::PackedColumn).data(Qt::ToolTipRole).toString(), QString::number(packed) + " b");
        QCOMPARE(m->index(1, FileListModel::FolderColumn).data().toString(), QString("DATA"));
        // Only the name carries the tick.
        QVERIFY(m->index(0, FileListModel::NameColumn).flags() & Qt::ItemIsUserCheckable);
        QVERIFY(!(m->index(0, FileListModel::PackedColumn).flags() & Qt::ItemIsUserCheckable));
    }

    void headersSortAndASecondClickReverses() {
        Surroundings s;
        MainWindow form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Two entries of one size keep catalogue order in both directions.
        openArchive(form, s,
                    archiveOf({{"MAPS\\B.MAP", "12345"}, {"DATA\\C.TXT", "1"}, {"MAPS\\a.MAP", "123"},
                               {"DATA\\D.TXT", "1"}}));
        // The catalogue is 0 MAPS\B.MAP (5 bytes), 1 DATA\C.TXT (1), 2 MAPS\a.MAP (3) and 3
        // DATA\D.TXT (1). Names ascending give 1, 3, 2, 0, and descending give 0, 2, 3, 1.
        QCOMPARE(shownEntries(form), (QList<int>{0, 1, 2, 3}));
        clickHeader(form, FileListModel::NameColumn);  // a..z folded: "MAPS\a.MAP" before "MAPS\B.MAP"
        QCOMPARE(shownEntries(form), (QList<int>{1, 3, 2, 0}));
        clickHeader(form, FileListModel::NameColumn);
        QCOMPARE(shownEntries(form), (QList<int>{0, 2, 3, 1}));
        clickHeader(form, FileListModel::UnpackedColumn);
        // Sizes ascending, 1, 1, 3, 5, give 1, 3, 2, 0. Descending gives 0, 2, 1, 3, where the
        // equal entries 1 and 3 keep catalogue order instead of swapping.
        QCOMPARE(shownEntries(form), (QList<int>{1, 3, 2, 0}));
        clickHeader(form, FileListModel::UnpackedColumn);
        QCOMPARE(shownEntries(form), (QList<int>{0, 2, 1, 3}));
        clickHeader(form, FileListModel::FolderColumn);
        // Folders give the two DATA entries, then the two MAPS entries, each pair in catalogue
        // order.
        QCOMPARE(shownEntries(form), (QList<int>{1, 3, 0, 2}));
        // A new archive shows in catalogue order again.
        openArchive(form, s, archiveOf({{"Z\\Z", "z"}, {"A\\A", "a"}}), "second.fs");
        // Opening another archive drops the sort order and hides the indicator.
        QCOMPARE(shownEntries(form), (QList<int>{0, 1}));
        QVERIFY(!listOf(form)->header()->isSortIndicatorShown());
    }

    // The sort indicator does not cut a size column's heading where the list has room to spare;
    // at the designed size the names keep their room.
    void aSortedHeadingReadsWholeInAWideList() {
        Surroundings s;
        MainWindow form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        openArchive(form, s, archiveOf({{"MAPS\\B.MAP", "12345"}, {"DATA\\C.TXT", "1"}}));
        QHeaderView* head = listOf(form)->header();
        // At the designed size the first click leaves the column width alone. Only after the
        // window is 400 pixels wider may the column reach its size hint, so both the heading and
        // the indicator fit.
        const int designed = head->sectionSize(FileListModel::UnpackedColumn);
        clickHeader(form, FileListModel::UnpackedColumn);
        QCOMPARE(head->sectionSize(FileListModel::UnpackedColumn), designed);
        form.resize(form.width() + 400, form.height());
        // Lets the resize reach the layout before the next click.
        QCoreApplication::processEvents();
        clickHeader(form, FileListModel::UnpackedColumn);
        QVERIFY(head->sectionSize(FileListModel::UnpackedColumn) >= head->sectionSizeHint(FileListModel::UnpackedColumn));
    }

    void ticksBelongToEntriesAndHiddenOnesAreExtractedInCatalogueOrder() {
        Surroundings s;
        MainWindow form;
        // Entries 3 and 4 write one file: the later one must be the file that stays.
        openArchive(form, s,
                    archiveOf({{"MAPS\\B.MAP", "bmap"}, {"DATA\\A.TXT", "atxt"}, {"MAPS\\A.MAP", "amap"},
                               {"DATA\\DUP.DAT", "first"}, {"DATA\\DUP.DAT", "second"}, {"DATA\\ZED.BIN", "zed"}}));
        FileListView* view = listOf(form);
        auto& tab = form.extractTab();
        // Entries 1, 3 and 4 are ticked before sorting by name descending: MAPS\B.MAP, MAPS\A.MAP,
        // DATA\ZED.BIN, DATA\DUP.DAT twice, DATA\A.TXT.
        tab.setTicked(1, true);
        tab.setTicked(3, true);
        tab.setTicked(4, true);
        view->sortEntries(FileListModel::NameColumn, Qt::DescendingOrder);

        child<QLineEdit>(form, "filter_zoznamu")->setText("map");
        // "map" leaves only MAPS\B.MAP (0) and MAPS\A.MAP (2). All three ticked entries are
        // hidden, and the status counts them.
        QCOMPARE(shownEntries(form), (QList<int>{0, 2}));
        QCOMPARE(child<QLabel>(form, "statistiky_panel1")->text(), builtinText("List_HiddenTicks").arg(3));

        // Space over the selected shown rows: entry 0 is ticked, the current one (2) flips on.
        view->selectAll();
        view->selectionModel()->setCurrentIndex(view->viewIndexOf(2), QItemSelectionModel::NoUpdate);
        QTest::keyClick(view, Qt::Key_Space);
        QVERIFY(tab.isTicked(0));
        QVERIFY(tab.isTicked(2));
        // Entry 5 is neither shown nor selected, so Space leaves it unticked, and the hidden ticks
        // still number 3.
        QVERIFY(!tab.isTicked(5));
        QCOMPARE(child<QLabel>(form, "statistiky_panel1")->text(), builtinText("List_HiddenTicks").arg(3));

        s.dialogs.folders.enqueue(q(s.files.slash()));
        tab.chooseOutputFolder();
        // The ticked entries 0 to 4 are written in catalogue order whatever the view shows. Entry
        // 4's "second" therefore overwrites entry 3's "first", and the unticked ZED.BIN is never
        // written.
        tab.extractSelected();
        const QString out = q(s.files.slash());
        QCOMPARE(readFile(out + "MAPS/B.MAP"), QString("bmap"));
        QCOMPARE(readFile(out + "MAPS/A.MAP"), QString("amap"));
        QCOMPARE(readFile(out + "DATA/A.TXT"), QString("atxt"));
        QCOMPARE(readFile(out + "DATA/DUP.DAT"), QString("second"));
        QVERIFY(!QFile::exists(out + "DATA/ZED.BIN"));
        // Emptying the filter shows every entry, and the status says nothing is hidden.
        child<QLineEdit>(form, "filter_zoznamu")->clear();
        QCOMPARE(view->model()->rowCount(), 6);
        QCOMPARE(child<QLabel>(form, "statistiky_panel1")->text(), QString());
    }

    void findScansTheCatalogueAndShowsAMatchTheFilterHides() {
        Surroundings s;
        MainWindow form;
        openArchive(form, s, archiveOf({{"MAPS\\A.MAP", "1"}, {"DATA\\MAPA.TXT", "2"}, {"DATA\\B.MAP", "3"}}));
        FileListView* view = listOf(form);
        view->sortEntries(FileListModel::NameColumn, Qt::AscendingOrder);  // DATA\B.MAP, DATA\MAPA.TXT, MAPS\A.MAP
        auto* filter = child<QLineEdit>(form, "filter_zoznamu");
        // "data" hides MAPS\A.MAP, which is entry 0.
        filter->setText("data");
        child<QLineEdit>(form, "hladat_text")->setText("map");
        // Find walks the catalogue, not the view. Entry 0 matches first, so the filter is cleared
        // to show it even though it sorts last.
        form.extractTab().find();
        // Entry 0 comes first in the catalogue although it is shown last and was hidden.
        QCOMPARE(view->currentEntry(), 0);
        QCOMPARE(filter->text(), QString());
        QCOMPARE(child<QLabel>(form, "info_meno")->text(), QString("A.MAP"));
        form.extractTab().findNext();
        // Find Next goes on in catalogue order, 1 then 2, each becoming the only selected entry. A
        // further step finds nothing and raises the not-found box.
        QCOMPARE(view->currentEntry(), 1);
        QCOMPARE(view->selectedEntries(), (std::vector<int>{1}));
        form.extractTab().findNext();
        QCOMPARE(view->currentEntry(), 2);
        form.extractTab().findNext();
        QCOMPARE(s.dialogs.boxes.size(), size_t(1));
        QCOMPARE(s.dialogs.boxes[0].text, en("Dialog_NotFound"));
    }

    void contextMenuOffersTheEntriesCommands() {
        Surroundings s;
        MainWindow form;
        openArchive(form, s, archiveOf({{"MAPS\\A.MAP", "1"}, {"DATA\\B.TXT", "2"}, {"DATA\\C.TXT", "3"}}));
        FileListView* view = listOf(form);
        // Row 2 is selected and current, then row 0 is added. With no sort, rows and entries
        // coincide.
        view->selectionModel()->setCurrentIndex(view->viewIndexOf(2), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        view->selectionModel()->select(view->viewIndexOf(0), QItemSelectionModel::Select | QItemSelectionModel::Rows);

        // The returned menu is owned here. After an output folder is chosen it is built again
        // before the extract entry is checked.
        std::unique_ptr<QMenu> menu(form.extractTab().buildListMenu());
        // The commands, separators left out; the editor's are the Edit menu's own actions.
        auto commands = [&] {
            QList<QAction*> out;
            for (QAction* a : menu->actions())
                if (!a->isSeparator()) out << a;
            return out;
        };
        QStringList names, texts;
        for (QAction* a : commands()) names << a->objectName(), texts << a->text();
        QCOMPARE(names, (QStringList{"list_preview", "edit_open", "list_extract_selected", "edit_rename", "edit_replace",
                                     "edit_delete", "list_copy_name"}));
        QCOMPARE(texts[0], builtinText("List_MenuPreview"));
        QCOMPARE(texts[2], builtinText("List_MenuExtract"));
        QCOMPARE(texts[6], builtinText("List_MenuCopy"));
        // The editor commands are the very action objects found by name on the window.
        for (int editor : {1, 3, 4, 5}) QCOMPARE(commands()[editor], child<QAction>(form, qPrintable(names[editor])));
        QVERIFY(commands()[0]->isEnabled());
        QVERIFY(!commands()[2]->isEnabled());  // no output folder yet, as the button
        commands()[6]->trigger();
        // The names come out entry 0 before entry 2, one per line, although row 2 was selected
        // first.
        QCOMPARE(QApplication::clipboard()->text(), QString("MAPS\\A.MAP\nDATA\\C.TXT"));

        s.dialogs.folders.enqueue(q(s.files.slash()));
        form.extractTab().chooseOutputFolder();
        menu.reset(form.extractTab().buildListMenu());
        QVERIFY(commands()[2]->isEnabled());
    }

    void overSevenThousandEntriesSortingAndFilterStayOff() {
        Surroundings s;
        dravik::test::TestArchive a;
        a.dirs = {"D"};
        // 7001 empty entries, one more than 7000, all in folder D.
        for (int i = 0; i < 7001; ++i) a.entries.push_back(entry("F" + std::to_string(i), {}, 0).code(2));
        MainWindow form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        openArchive(form, s, a, "many.fs");
        FileListView* view = listOf(form);
        QVERIFY(!view->isEnabled());
        QVERIFY(!child<QLineEdit>(form, "filter_zoznamu")->isEnabled());
        // Above the limit, the list, the filter field and the header clicks are all disabled.
        QVERIFY(!view->header()->sectionsClickable());
        // Calls made anyway are ignored: no sort, no filter, all 7001 rows stay, and focusFilter
        // leaves the focus alone.
        view->sortEntries(-1, Qt::AscendingOrder);
        view->setFilterText("F1");  // not applied while not allowed
        QCOMPARE(view->model()->rowCount(), 7001);
        form.extractTab().focusFilter();
        QVERIFY(!child<QLineEdit>(form, "filter_zoznamu")->hasFocus());
        // Search still works on the entries, as it always has for a disabled list.
        child<QLineEdit>(form, "hladat_text")->setText("F7000");
        // The highest name is F7000, so no other name contains "F7000" and the only match is entry
        // 7000.
        form.extractTab().find();
        QCOMPARE(view->currentEntry(), 7000);
    }

    void viewRowsMapToEntriesForDragAndPreview() {
        Surroundings s;
        MainWindow form;
        openArchive(form, s, archiveOf({{"A\\FIRST.TXT", "1"}, {"B\\SECOND.TXT", "22"}, {"C\\THIRD.TXT", "333"}}));
        FileListView* view = listOf(form);
        view->sortEntries(FileListModel::UnpackedColumn, Qt::DescendingOrder);  // THIRD, SECOND, FIRST
        child<QLineEdit>(form, "filter_zoznamu")->setText("ir");  // FIRST and THIRD
        // Sizes descending give THIRD (3 bytes), SECOND (2), FIRST (1). "ir" keeps FIRST and
        // THIRD, so the view shows entries 2 and 0.
        QCOMPARE(shownEntries(form), (QList<int>{2, 0}));

        // The drag carries the entries of the rows dragged, whatever their places in the view.
        const QModelIndex top = view->model()->index(0, FileListModel::NameColumn);
        // Two cells of the same row give one URL: the folder C, holding THIRD.TXT on disk.
        std::unique_ptr<QMimeData> dragged(view->model()->mimeData({top, top.siblingAtColumn(FileListModel::PackedColumn)}));
        QVERIFY(dragged);
        QCOMPARE(dragged->urls().size(), 1);
        QCOMPARE(dragged->urls()[0].fileName(), QString("C"));
        QVERIFY(QFile::exists(dragged->urls()[0].toLocalFile() + "/THIRD.TXT"));

        // A double-click previews the entry of the row.
        emit view->doubleClicked(view->model()->index(1, FileListModel::FolderColumn));
        const auto previews = form.findChildren<dravik::ui::PreviewWindow*>("PreviewWindow");
        QCOMPARE(previews.size(), 1);
        QCOMPARE(previews[0]->windowTitle(), en("Preview_Caption") + "A\\FIRST.TXT");
    }

    void testArchiveSaysAllSoundOrListsTheDamagedEntries() {
        Surroundings s;
        MainWindow form;
        openArchive(form, s, archiveOf({{"D\\A.TXT", std::string(20000, 'a')}, {"D\\B.TXT", "b"}}));
        // Two sound entries give one information box carrying the count 2.
        form.extractTab().testArchive();
        QCOMPARE(s.dialogs.boxes.size(), size_t(1));
        QCOMPARE(s.dialogs.boxes[0].caption, builtinText("Test_Caption"));
        QCOMPARE(s.dialogs.boxes[0].text, builtinText("Test_AllSound").arg(2));
        QCOMPARE(s.dialogs.boxes[0].icon, BoxIcon::Information);

        // Entries 1 and 3 are damaged (a piece table that does not fit, a size that differs).
        auto a = archiveOf({{"D\\A.TXT", std::string(20000, 'a')}, {"D\\B.TXT", std::string(20000, 'b')},
                            {"D\\C.TXT", "c"}, {"D\\E.TXT", "eee"}});
        // Entry 1's data is rebuilt as pieces, and its first 32-bit value is overwritten with -16.
        // Entry 3 claims 9 unpacked bytes against the 3 it holds.
        a.entries[1].data = dravik::test::make_piece_data(bytes_of(std::string(20000, 'b')), 3);
        dravik::fs::put_i32(&(*a.entries[1].data)[0], -16);
        a.entries[3].unpacked_size = 9;
        openArchive(form, s, a, "damaged.fs");
        form.extractTab().testArchive();
        // The box count stays 1 because the damage goes to the summary widget, not to another box.
        // It reports 2 damaged of 4, and the size line reads 3 against 9.
        QCOMPARE(s.dialogs.boxes.size(), size_t(1));
        auto* summary = child<dravik::ui::SoundnessSummary>(form, "test_summary");
        QCOMPARE(child<QLabel>(*summary, "test_summary_text")->text(), builtinText("Test_Damaged").arg(2).arg(4));
        auto* lines = child<QListWidget>(*summary, "test_damaged");
        QCOMPARE(lines->count(), 2);
        QVERIFY(lines->item(0)->text().startsWith("D\\B.TXT"));
        QVERIFY(lines->item(0)->text().contains("does not fit"));
        QVERIFY(lines->item(1)->text().endsWith(builtinText("Test_SizeDiffers").arg(3).arg(9)));
        // A filter that hides the entry does not keep it from being selected.
        child<QLineEdit>(form, "filter_zoznamu")->setText("A.TXT");
        summary->choose(1);
        QCOMPARE(listOf(form)->currentEntry(), 3);
        QCOMPARE(listOf(form)->selectedEntries(), (std::vector<int>{3}));
        QCOMPARE(child<QLabel>(form, "info_meno")->text(), QString("E.TXT"));
        summary->choose(0);
        QCOMPARE(listOf(form)->currentEntry(), 1);
    }
};

static Register<ManagerListTest> registered;

#include "manager_list_test.moc"
