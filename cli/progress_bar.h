// A progress bar on a terminal for the long commands of dravik-cli (extract, verify, build).
// It follows the Overall gauge only, whatever the phase, and redraws one line of stderr in
// place, at most once per visible step, so it costs nothing noticeable. Disabled, it draws nothing at all.
#pragma once

#include "common/progress.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace dravik::cli {

class TerminalProgress : public Progress {
public:
    // `label` starts the line ("extracting"). Not for use from several threads at once.
    TerminalProgress(std::ostream& err, bool enabled, std::string label);
    ~TerminalProgress() override;  // erases the bar when one is shown

    void gauge(Gauge which, std::uint64_t done, std::uint64_t total) override;

    // Erases the bar so that the next line of output starts on a clean line.
    void finish();

private:
    void draw(std::uint64_t done, std::uint64_t total);

    std::ostream& err_;
    bool enabled_;
    std::string label_;
    bool shown_ = false;
    int last_step_ = -1;
    std::size_t last_width_ = 0;
};

}  // namespace dravik::cli
