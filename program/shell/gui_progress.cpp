#include "shell/gui_progress.h"

#include "shell/cp1250_text.h"

#include <QCoreApplication>

namespace dravik::ui {

namespace {
constexpr int kBreathEveryMs = 30;
}

GuiProgress::GuiProgress(ProgressView& view) : view_(view) { sinceEvents_.start(); }

void GuiProgress::started() {
    if (!start_) return;
    auto start = std::move(start_);
    start_ = nullptr;
    start();
}

void GuiProgress::gauge(Gauge which, std::uint64_t done, std::uint64_t total) {
    started();
    view_.setGauge(which, done, total);
}

void GuiProgress::title(const std::string& tag) {
    started();
    view_.SetTitleText(view_.langText(tag.c_str()));
}

void GuiProgress::title_with_detail(const std::string& tag, const std::string& detail) {
    started();
    view_.SetTitleText(view_.langText(tag.c_str()) + fromCp1250(detail));
}

void GuiProgress::status(int panel, const std::string& tag, const std::string& detail) {
    started();
    QString text = tag.empty() ? QString() : view_.langText(tag.c_str());
    view_.setPanel(panel, text + fromCp1250(detail));
}

bool GuiProgress::breathe() {
    started();
    if (sinceEvents_.elapsed() >= kBreathEveryMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        sinceEvents_.restart();
    }
    return view_.exitRequested();
}

}  // namespace dravik::ui
