// The main window's file list with the largest archive the format allows (65,535 entries):
// filling the model, and scrolling the list view from top to bottom while it paints. Runs on
// the offscreen platform unless a display is chosen.
#include "archive/catalogue.h"
#include "shell/file_list_model.h"

#include <QApplication>
#include <QListView>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

std::vector<dravik::FileEntry> entries(int n) {
    std::vector<dravik::FileEntry> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) out[static_cast<size_t>(i)].name = "MAPS\\LEVEL" + std::to_string(i) + ".MAP";
    return out;
}

void BM_FillFileList(benchmark::State& state) {
    const auto list = entries(static_cast<int>(state.range(0)));
    dravik::ui::FileListModel model;
    QListView view;
    view.setUniformItemSizes(true);
    view.setModel(&model);
    view.resize(294, 190);
    for (auto _ : state) {
        model.fill(list);
        view.grab();  // the first paint of the filled list
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FillFileList)->Arg(65535)->Unit(benchmark::kMillisecond);

// One page down and a paint, repeated over the whole list: the cost of scrolling.
void BM_ScrollFileList(benchmark::State& state) {
    dravik::ui::FileListModel model;
    model.fill(entries(65535));
    QListView view;
    view.setUniformItemSizes(true);
    view.setModel(&model);
    view.resize(294, 190);
    view.grab();
    QScrollBar* bar = view.verticalScrollBar();
    for (auto _ : state) {
        bar->setValue((bar->value() + bar->pageStep()) % (bar->maximum() + 1));
        view.grab();
    }
}
BENCHMARK(BM_ScrollFileList)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
