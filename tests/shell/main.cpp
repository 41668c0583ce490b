// Runs every registered main-window test class in one QApplication.
#include "fixtures.h"

#include <QApplication>

namespace shelltest {
std::vector<std::function<std::unique_ptr<QObject>()>>& registry() {
    static std::vector<std::function<std::unique_ptr<QObject>()>> all;
    return all;
}
}  // namespace shelltest

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int failures = 0;
    for (auto& make : shelltest::registry()) {
        std::unique_ptr<QObject> test = make();
        failures += QTest::qExec(test.get(), argc, argv);
    }
    return failures == 0 ? 0 : 1;
}
