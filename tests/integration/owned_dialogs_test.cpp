// The chooser and the about box belong to the main window: the window manager keeps them above
// it, so a click on the disabled main window cannot bury them, and they still take input while
// their owner is disabled.
#include "fixtures.h"
#include "test_registry.h"
#include "windows.h"

#include <QPushButton>
#include <QTest>
#include <QWindow>

using namespace dravik;
using namespace dravik::test;

class OwnedDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void dialogsStayAboveTheirDisabledOwner_data() {
        QTest::addColumn<bool>("about");
        QTest::addColumn<QString>("button");
        QTest::newRow("language chooser") << false << "tl_zrusit";
        QTest::newRow("about box") << true << "SpeedButton1";
    }
    void dialogsStayAboveTheirDisabledOwner() {
        QFETCH(bool, about);
        QFETCH(QString, button);
        World world;
        RecordingDialogs dialogs;
        Windows w;
        w.main.show();
        QWidget* dialog = about ? static_cast<QWidget*>(w.about.get()) : w.chooser.get();
        if (about)
            w.main.showAbout();
        else
            w.main.chooseLanguage();

        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->isWindow());
        QCOMPARE(dialog->parentWidget(), &w.main);
        QCOMPARE(dialog->windowType(), Qt::Dialog);
        QVERIFY(dialog->windowHandle());
        QCOMPARE(dialog->windowHandle()->transientParent(), w.main.windowHandle());
        QCOMPARE(bool(dialog->windowFlags() & Qt::FramelessWindowHint), about);

        // The owner is disabled, its dialog is not: a real click reaches the dialog's button.
        QVERIFY(!w.main.isEnabled());
        QVERIFY(dialog->isEnabled());
        auto* close = dialog->findChild<QPushButton*>(button);
        QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
        QVERIFY(!dialog->isVisible());
        QVERIFY(w.main.isEnabled());
    }
};

static RegisterTest<OwnedDialogsTest> registerOwnedDialogsTest;

#include "owned_dialogs_test.moc"
