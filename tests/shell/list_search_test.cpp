// The file list of an opened archive: details of the current entry, Space over a selection,
// Find and Find Next, Enter in the search field.
#include "fixtures.h"

#include "test_archive.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

using namespace shelltest;
using dravik::test::bytes_of;
using dravik::test::entry;

namespace {

// Opens an archive of `names` (dir\name pairs are made from the part before the backslash).
void openNames(MainWindow& form, Surroundings& s, const std::vector<std::string>& names) {
    // Each name is split at its first backslash. A folder joins a.dirs the first time it appears,
    // and each entry stores that folder's index, so {"MAPS\\A.MAP", "DATA\\MAPA.TXT"} gives MAPS 0
    // and DATA 1. Without a backslash, slash is npos, dir is the whole name, and npos + 1 wraps to
    // 0, so bare is the whole name too.
    dravik::test::TestArchive a;
    for (const std::string& n : names) {
        auto slash = n.find('\\');
        std::string dir = n.substr(0, slash), bare = n.substr(slash + 1);
        auto it = std::find(a.dirs.begin(), a.dirs.end(), dir);
        // insert returns an iterator to the added folder, so the index taken below is right
        // whether the folder was found or added.
        if (it == a.dirs.end()) it = a.dirs.insert(a.dirs.end(), dir);
        const bool empty = bare == "EMPTY.DAT";  // stored as the builder stores empty files
        // Empty files get code 2 and the rest code 3; detailsOfAnEmptyFile reads that 2 back from
        // the info_verzia label.
        a.entries.push_back(entry(bare, bytes_of(empty ? "" : "content of " + bare),
                                  static_cast<std::int32_t>(it - a.dirs.begin()))
                                .code(empty ? 2 : 3));
    }
    // browseForArchive takes its file from the dialog queue, so the written path must be queued
    // before the call.
    s.dialogs.openFiles.enqueue(q(a.write(s.files.file("list.fs"))));
    form.extractTab().browseForArchive();
}

QList<int> selectedRows(MainWindow& form) {
    // Rows are sorted so the comparison does not depend on the order in which the selection model
    // reports them.
    QList<int> rows;
    for (const QModelIndex& i : child<QAbstractItemView>(form, "zoznam_suborov")->selectionModel()->selectedRows())
        rows << i.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

// An invalid current index gives row -1, which is what a miss leaves in matchingRules.
int currentRow(MainWindow& form) { return child<QAbstractItemView>(form, "zoznam_suborov")->currentIndex().row(); }

void findText(MainWindow& form, const QString& text) {
    child<QLineEdit>(form, "hladat_text")->setText(text);
    form.extractTab().find();
}

}  // namespace

class ListSearchTest : public QObject {
    Q_OBJECT

private slots:
    void findThenFindNextWithoutWrapAround() {
        Surroundings s;
        MainWindow form;
        openNames(form, s, {"MAPS\\A.MAP", "DATA\\MAPA.TXT"});
        auto* next = child<QPushButton>(form, "tl_hladat_dalej");

        // "map" matches both names, A.MAP in row 0 and MAPA.TXT in row 1. Each step moves the
        // current row and a single selected row together.
        findText(form, "map");
        QCOMPARE(currentRow(form), 0);
        QCOMPARE(selectedRows(form), QList<int>{0});
        QCOMPARE(child<QLabel>(form, "info_meno")->text(), QString("A.MAP"));
        QVERIFY(next->isEnabled());
        QCOMPARE(form.windowTitle(), en("Caption_Dravik"));

        form.extractTab().findNext();
        QCOMPARE(currentRow(form), 1);
        QCOMPARE(selectedRows(form), QList<int>{1});
        QCOMPARE(child<QLabel>(form, "info_meno")->text(), QString("MAPA.TXT"));

        // Nothing matches after row 1, and the search does not wrap to row 0. One information box
        // appears, and Find Next is disabled while Find and the text field stay usable.
        form.extractTab().findNext();
        QCOMPARE(s.dialogs.boxes.size(), size_t(1));
        QCOMPARE(s.dialogs.boxes[0].caption, en("Dialog_Find"));
        QCOMPARE(s.dialogs.boxes[0].text, en("Dialog_NotFound"));
        QCOMPARE(s.dialogs.boxes[0].icon, BoxIcon::Information);
        QVERIFY(!next->isEnabled());
        QCOMPARE(currentRow(form), 1);
        QVERIFY(child<QPushButton>(form, "tl_hladat")->isEnabled());
        QVERIFY(child<QLineEdit>(form, "hladat_text")->isEnabled());
    }

    void matchingRules_data() {
        QTest::addColumn<QString>("needle");
        QTest::addColumn<int>("found");  // -1: the not-found box
        // The needle is matched against the whole DIR\NAME text, so "maps\a" matches row 0 only
        // through its folder part.
        QTest::newRow("across the folder part") << "maps\\a" << 0;
        QTest::newRow("ascii folded") << "mApA.t" << 1;
        // ASCII letters match in any case, but an accented letter must match in the same case, so
        // the lower-case needle misses row 2 and the upper-case one finds it.
        QTest::newRow("accent in another case") << QString::fromUtf8("čaj") << -1;
        QTest::newRow("accent in the same case") << QString::fromUtf8("ČAJ") << 2;
        QTest::newRow("empty text takes the first item") << "" << 0;
        QTest::newRow("nothing like it") << "zzz" << -1;
        // The needle cannot be matched at all, although its plain "a" alone would match row 0.
        QTest::newRow("no Windows-1250 form") << QString::fromUtf8("a\u2192") << -1;
    }
    void matchingRules() {
        QFETCH(QString, needle);
        QFETCH(int, found);
        Surroundings s;
        MainWindow form;
        // The third name's first letter is one raw byte. The literal is split so the hex escape
        // does not also swallow the following "A", itself a hex digit.
        openNames(form, s, {"MAPS\\A.MAP", "DATA\\MAPA.TXT", "DATA\\\xC8" "AJ.TXT"});
        findText(form, needle);
        if (found < 0) {
            QCOMPARE(s.dialogs.boxes.size(), size_t(1));
            QCOMPARE(currentRow(form), -1);
        } else {
            QVERIFY(s.dialogs.boxes.empty());
            QCOMPARE(currentRow(form), found);
        }
    }

    void emptyTextFindNextTakesTheFollowingItem() {
        Surroundings s;
        MainWindow form;
        openNames(form, s, {"A\\1.DAT", "A\\2.DAT", "A\\3.DAT"});
        // Empty text matches every name, so Find takes row 0 and Find Next the row after it.
        findText(form, "");
        form.extractTab().findNext();
        QCOMPARE(currentRow(form), 1);
        QCOMPARE(selectedRows(form), QList<int>{1});
    }

    void emptyListReportsNoMatch() {
        Surroundings s;
        MainWindow form;
        // With no archive open, even empty text matches nothing, so Find and Find Next each raise
        // a box.
        findText(form, "");
        form.extractTab().findNext();
        QCOMPARE(s.dialogs.boxes.size(), size_t(2));
    }

    void enterInTheSearchFieldRunsFindAndFocusesFindNext() {
        Surroundings s;
        MainWindow form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        s.dialogs.boxes.clear();
        openNames(form, s, {"MAPS\\A.MAP", "DATA\\B.TXT"});
        auto* field = child<QLineEdit>(form, "hladat_text");
        field->setText("b.t");
        field->setFocus();
        // Return runs Find ("b.t" matches DATA\B.TXT in row 1) and passes focus to the Find Next
        // button.
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(currentRow(form), 1);
        QCOMPARE(QApplication::focusWidget(), child<QWidget>(form, "tl_hladat_dalej"));
    }

    void detailsOfAnEmptyFile() {
        Surroundings s;
        MainWindow form;
        openNames(form, s, {"MAPS\\A.MAP", "MAPS\\EMPTY.DAT"});
        auto* list = child<QAbstractItemView>(form, "zoznam_suborov");
        list->setCurrentIndex(list->model()->index(1, 0));
        QCOMPARE(child<QLabel>(form, "info_meno")->text(), QString("EMPTY.DAT"));
        QCOMPARE(child<QLabel>(form, "info_offset")->text(), QString("1"));
        QCOMPARE(child<QLabel>(form, "info_velkost")->text(), QString("0 b"));
        QCOMPARE(child<QLabel>(form, "info_rozb_velkost")->text(), QString("0 b"));
        QCOMPARE(child<QLabel>(form, "info_adresar")->text(), QString("0"));
        QCOMPARE(child<QLabel>(form, "info_verzia")->text(), QString("2"));
    }

    void spaceTicksTheSelectionAndFlipsTheCurrentItem() {
        Surroundings s;
        MainWindow form;
        openNames(form, s, {"A\\1.DAT", "A\\2.DAT", "A\\3.DAT", "A\\4.DAT"});
        auto* list = child<QAbstractItemView>(form, "zoznam_suborov");
        auto* model = list->model();
        // Before Space, rows 0 to 2 are selected and row 2 is ticked. NoUpdate makes row 2 current
        // without changing the selection.
        form.extractTab().setTicked(2, true);
        list->selectionModel()->select(QItemSelection(model->index(0, 0), model->index(2, 0)),
                                       QItemSelectionModel::Select);
        list->selectionModel()->setCurrentIndex(model->index(2, 0), QItemSelectionModel::NoUpdate);
        // Space ticks the selected rows and flips the current one, so 0 and 1 become ticked, 2 is
        // cleared and the unselected 3 is untouched.
        QTest::keyClick(list, Qt::Key_Space);
        QVERIFY(form.extractTab().isTicked(0));
        QVERIFY(form.extractTab().isTicked(1));
        QVERIFY(!form.extractTab().isTicked(2));
        QVERIFY(!form.extractTab().isTicked(3));
        QTest::keyClick(list, Qt::Key_Space);  // again: the current one flips back alone
        QVERIFY(form.extractTab().isTicked(0) && form.extractTab().isTicked(1) && form.extractTab().isTicked(2));
    }
};

static Register<ListSearchTest> registered;

#include "list_search_test.moc"
