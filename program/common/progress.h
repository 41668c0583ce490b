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

    // The phase of the operation, as the language tag of its title ("Caption_ReadingFiles").
    // The core knows no language file: the GUI looks the tag up and shows it in the window
    // title; the CLI ignores it.
    virtual void title(const std::string& /*tag*/) {}

    // A title made of a tag's text followed directly by `detail` (archive bytes, Windows-1250),
    // such as "Caption_ReadingDir" + "MAPS" + ")...". By default the tag's text is shown alone.
    virtual void title_with_detail(const std::string& tag, const std::string& /*detail*/) { title(tag); }

    // One of the status-bar panels (0 or 1): the text of language tag `tag` (may be empty for
    // no text) followed directly by `detail` (a file name, a count; archive bytes, Windows-1250).
    virtual void status(int /*panel*/, const std::string& /*tag*/, const std::string& /*detail*/ = {}) {}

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
