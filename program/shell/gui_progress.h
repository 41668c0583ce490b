// The desktop program's side of a long operation: titles by language tag in the window title,
// the two status-bar panels, the two gauges, and breathing, which lets pending events run at
// most every ~30 ms and answers true once an exit has been asked for.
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
    virtual void setGauge(Gauge which, std::uint64_t done, std::uint64_t total) = 0;
    virtual bool exitRequested() const = 0;
};

class GuiProgress final : public Progress {
public:
    explicit GuiProgress(ProgressView& view);

    // Runs `start` once, just before the operation's first report or breath: a command that
    // is refused before it begins (its checks come first) then leaves the window untouched.
    void beforeFirstReport(std::function<void()> start) { start_ = std::move(start); }

    void gauge(Gauge which, std::uint64_t done, std::uint64_t total) override;
    void title(const std::string& tag) override;
    void title_with_detail(const std::string& tag, const std::string& detail) override;
    void status(int panel, const std::string& tag, const std::string& detail) override;
    bool breathe() override;

private:
    void started();

    ProgressView& view_;
    std::function<void()> start_;
    QElapsedTimer sinceEvents_;
};

}  // namespace dravik::ui
