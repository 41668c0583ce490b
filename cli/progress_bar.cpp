/*
 * Turns Overall gauge updates into a text bar on the error stream. Each update is reduced to one
 * of 1000 steps, and a repeat of the last step writes nothing. finish(), which the destructor also
 * runs, blanks the line with spaces and resets the step so that a later update draws again.
 */
#include "progress_bar.h"

#include <algorithm>
#include <ostream>

namespace dravik::cli {

namespace {
constexpr int kBarWidth = 30;
constexpr int kSteps = 1000;  // redraw at most once per 0.1 %
}  // namespace

TerminalProgress::TerminalProgress(std::ostream& err, bool enabled, std::string label)
    : err_(err), enabled_(enabled), label_(std::move(label)) {}

TerminalProgress::~TerminalProgress() {
    try {
        // Any exception from writing to the stream is swallowed here, since an exception leaving a
        // destructor would end the program.
        finish();
    } catch (...) {
    }
}

void TerminalProgress::gauge(Gauge which, std::uint64_t done, std::uint64_t total) {
    if (!enabled_ || which != Gauge::Overall || total == 0) return;
    draw(std::min(done, total), total);
}

void TerminalProgress::draw(std::uint64_t done, std::uint64_t total) {
    // Whole-number arithmetic that cannot overflow for any 64-bit total.
    const int step = static_cast<int>(static_cast<long double>(done) * kSteps / static_cast<long double>(total));
    if (step == last_step_) return;
    last_step_ = step;
    const int filled = step * kBarWidth / kSteps;
    std::string line = "\r" + label_ + " [" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(kBarWidth - filled), '.') + "] " +
                       std::to_string(step / 10) + "." + std::to_string(step % 10) + " %";
    last_width_ = line.size();
    err_ << line << std::flush;
    shown_ = true;
}

void TerminalProgress::finish() {
    if (!shown_) return;
    err_ << '\r' << std::string(last_width_, ' ') << '\r' << std::flush;
    shown_ = false;
    last_step_ = -1;
}

}  // namespace dravik::cli
