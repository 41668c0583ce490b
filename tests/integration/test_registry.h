// Several QtTest classes in one program: each file registers its class, main runs them all.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace dravik::test {

using TestFactory = std::function<std::unique_ptr<QObject>()>;

inline std::vector<TestFactory>& testClasses() {
    static std::vector<TestFactory> classes;
    return classes;
}

template <class T>
struct RegisterTest {
    RegisterTest() { testClasses().push_back([] { return std::make_unique<T>(); }); }
};

}  // namespace dravik::test
