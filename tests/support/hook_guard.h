// Installs a FaultHook for one scope: every way out of the scope, a failed assertion or an
// exception included, leaves no hook behind for the next test.
#pragma once

#include "common/file_io.h"

namespace dravik::test {

class HookGuard {
public:
    explicit HookGuard(FaultHook* hook) { set_fault_hook(hook); }
    ~HookGuard() { set_fault_hook(nullptr); }
    HookGuard(const HookGuard&) = delete;
    HookGuard& operator=(const HookGuard&) = delete;
};

}  // namespace dravik::test
