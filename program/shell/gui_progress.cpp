#include "shell/gui_progress.h"

#include "common/text_encoding.h"
#include "shell/TForm1.h"

#include <QCoreApplication>
#include <QProgressBar>

namespace dravik::ui {

namespace {
constexpr int kBreathEveryMs = 30;
}

GuiProgress::GuiProgress(TForm1& form) : form_(form) { sinceEvents_.start(); }

void GuiProgress::started() {
    if (!start_) return;
    auto start = std::move(start_);
    start_ = nullptr;
    start();
}

void GuiProgress::gauge(Gauge which, std::uint64_t done, std::uint64_t total) {
    started();
    form_.setGauge(which == Gauge::Entry ? form_.priebeh_suboru : form_.priebeh, done, total);
}

void GuiProgress::title(const std::string& tag) {
    started();
    form_.SetTitleText(form_.tr_tag(tag.c_str()));
}

void GuiProgress::title_with_detail(const std::string& tag, const std::string& detail) {
    started();
    form_.SetTitleText(form_.tr_tag(tag.c_str()) + QString::fromStdString(cp1250_to_utf8(detail)));
}

void GuiProgress::status(int panel, const std::string& tag, const std::string& detail) {
    started();
    QString text = tag.empty() ? QString() : form_.tr_tag(tag.c_str());
    form_.setPanel(panel, text + QString::fromStdString(cp1250_to_utf8(detail)));
}

bool GuiProgress::breathe() {
    started();
    if (sinceEvents_.elapsed() >= kBreathEveryMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        sinceEvents_.restart();
    }
    return form_.exitRequested();
}

}  // namespace dravik::ui
