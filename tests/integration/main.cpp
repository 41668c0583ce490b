/*
 * Creates the QApplication, runs every registered test class in turn, and exits with 1 if any test
 * failed.
 */
#include "test_registry.h"

#include <QApplication>
#include <QTest>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int failed = 0;
    for (const auto& make : dravik::test::testClasses()) {
        auto test = make();
        failed += QTest::qExec(test.get(), argc, argv);
    }
    return failed == 0 ? 0 : 1;
}
