// The manual view replacing the tab pages and back, and the manual that ships with the program.
#include "fixtures.h"
#include "test_registry.h"
#include "windows.h"

#include <QFileInfo>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>

using namespace dravik;
using namespace dravik::test;

class ManualViewTest : public QObject {
    Q_OBJECT
private slots:
    void manualReplacesTheTabsAndKeepsItsPage() {
        World world;
        write_text(world.file("other.htm"), "<html><body><p>another page</p></body></html>");
        Windows w;
        w.main.show();
        auto* tabs = w.main.findChild<QTabWidget*>("PageControl1");
        auto* browser = w.main.findChild<QTextBrowser*>("www");
        auto* close = w.main.findChild<QPushButton*>("Button5");
        QVERIFY(tabs && browser && close);
        tabs->setCurrentIndex(1);

        w.main.manualView().showManual();
        w.main.manualView().showManual();  // a second time changes nothing
        QVERIFY(tabs->isHidden());
        QVERIFY(close->isVisible());
        QVERIFY(browser->isVisible());

        const QUrl other = QUrl::fromLocalFile(QString::fromStdString(world.file("other.htm")));
        browser->setSource(other);
        close->click();
        QVERIFY(tabs->isVisible());
        QCOMPARE(tabs->currentIndex(), 1);
        QVERIFY(close->isHidden());

        w.main.manualView().showManual();
        QCOMPARE(browser->source(), other);
        QVERIFY(browser->toPlainText().contains(QStringLiteral("another page")));
    }

    // The manual beside the program opens, and every page and picture it links to is there.
    void shippedManualIsComplete() {
        const QString manual = QStringLiteral(DRAVIK_BUILD_DIR "/man/manual.htm");
        QVERIFY2(QFileInfo::exists(manual), qPrintable(manual));
        QTextBrowser browser;
        browser.setSource(QUrl::fromLocalFile(manual));
        QVERIFY(browser.toPlainText().contains(QStringLiteral("dravik-cli")));
        QFile file(manual);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(file.readAll());
        static const QRegularExpression reference(QStringLiteral("(?:src|href)=\"([^\"#:]+)\""));
        for (auto match = reference.globalMatch(html); match.hasNext();) {
            const QString target = match.next().captured(1);
            QVERIFY2(QFileInfo::exists(QFileInfo(manual).absolutePath() + '/' + target), qPrintable(target));
        }
        // Screenshots are shown at their own size: a scaled one drops pixel rows from its texts.
        static const QRegularExpression scaled(QStringLiteral("<img[^>]*\\b(?:width|height)\\s*="),
                                               QRegularExpression::CaseInsensitiveOption);
        QVERIFY2(!scaled.match(html).hasMatch(), qPrintable(scaled.match(html).captured(0)));
    }
};

static RegisterTest<ManualViewTest> registerManualViewTest;

#include "manual_view_test.moc"
