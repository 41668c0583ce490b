// Marks the main window busy for the life of one long operation (open, extract, scan,
// build), also when the operation ends with an exception.
#pragma once

namespace dravik::ui {

class BusyScope {
public:
    explicit BusyScope(bool& busy) : busy_(busy) { busy_ = true; }
    ~BusyScope() { busy_ = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& busy_;
};

}  // namespace dravik::ui
