// How a long operation (opening, extracting, building, scanning) talks to the face that
// started it. The core never calls a window: the GUI implements this by updating its
// widgets and letting pending events run; the CLI draws a progress bar on a terminal.
#pragma once

#include <cstdint>
#include <string>

namespace dravik {

// Which of the progress bars a report is for. The GUI has two gauges: the upper one for the
// entry at hand, the lower one for the whole command; the CLI shows the overall one only.
enum class Gauge { Entry, Overall };

class Progress {
public:
    virtual ~Progress() = default;

    // A position on one of the gauges, `done` out of `total` (total 0 means nothing to do).
    virtual void gauge(Gauge /*which*/, std::uint64_t /*done*/, std::uint64_t /*total*/) {}

    // The window title text that marks the phase of the operation (the GUI shows it in its
    // title; the CLI ignores it or logs it when verbose).
    virtual void title(const std::string& /*text*/) {}

    // One of the status-bar panels (0 or 1), with the text as it is to be shown.
    virtual void status(int /*panel*/, const std::string& /*text*/) {}

    // Called often (after every entry, piece or directory): the face may let pending events
    // run. Returns true when the operation must stop; the operation then throws Cancelled.
    virtual bool breathe() { return false; }
};

// A Progress that shows nothing and never stops.
inline Progress& silent_progress() {
    static Progress p;
    return p;
}

}  // namespace dravik
