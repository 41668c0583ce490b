// The desktop program's side of a long operation. Each phase of the core becomes a title from
// the language file, each item and position the texts of the two status-bar panels and the two
// gauges; checking for a stop lets pending events run at most every ~30 ms and answers true once an exit
// or a stop has been asked for. This is the only code that sets or restores the window title during an
// operation.
#pragma once

#include "common/progress.h"

#include <QElapsedTimer>
#include <QString>

#include <cstdint>
#include <functional>

namespace dravik::ui {

// What a long operation may change on the window while it runs, and nothing more.
class ProgressView {
public:
    virtual ~ProgressView() = default;
    // The current language's text of `tag` (the strict lookup).
    virtual QString langText(const char* tag) const = 0;
    virtual void SetTitleText(const QString& text) = 0;
    // Status-bar panel 0 or 1.
    virtual void setPanel(int panel, const QString& text) = 0;
    // What panel 0 says at rest: "Ready", or what the window has to say while nothing runs
    // (unsaved edits).
    virtual QString readyText() const = 0;
    virtual void setGauge(Gauge which, std::uint64_t done, std::uint64_t total) = 0;
    virtual bool exitRequested() const = 0;
    // The user asked the operation to stop (Stop, Escape).
    virtual bool stopRequested() const = 0;
};

class GuiProgress final : public Progress {
public:
    explicit GuiProgress(ProgressView& view);

    // Runs `start` once, just before the operation's first report or stop check: a command that
    // is refused before it begins (its checks come first) then leaves the window untouched.
    void beforeFirstReport(std::function<void()> start) { start_ = std::move(start); }

    void phase(Phase which, const std::string& item) override;
    void gauge(Gauge which, std::uint64_t done, std::uint64_t total) override;
    void item(const std::string& name, Position overall) override;
    void item_done(Position overall) override;
    void idle() override;
    void finished() override;
    bool stop_requested() override;

    // The status text of a build's position: "N %" of the bytes packed, truncated; "100 %"
    // when nothing is to be packed.
    static QString donePercentText(std::uint64_t done, std::uint64_t needed);

private:
    void started();
    void readyPanels();

    ProgressView& view_;
    std::function<void()> start_;
    QElapsedTimer sinceEvents_;
    Phase phase_ = Phase::ReadingInfo;
};

}  // namespace dravik::ui
