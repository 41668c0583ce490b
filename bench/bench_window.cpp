// The desktop window's Build and Extract All next to `dravik-cli build` and `dravik-cli extract`
// on one generated tree (~150 MB in 24 files of text, noise, zero runs and mixtures) and one
// archive, in one run: the best wall seconds of N runs, the CPU seconds (user + sys) of that
// run, and window / CLI. The window is driven offscreen the way the shell tests drive it, with
// its dialogs answered by the bench. Every command starts from nothing (no old target, a fresh
// empty output folder), and the window's archive and tree must equal the CLI's byte for byte.
//
//   bench_window [--runs N] [--build-dir DIR] [--window-only]
//
// DIR holds dravik-cli and langs/ (default: $DRAVIK_BUILD_DIR, else the build this was made in).
// --window-only runs the window's two commands alone (its own archive is extracted), so that a
// profiler sees little else.
#include "bench_support.h"
#include "common/program_folder.h"
#include "lang/lang_file.h"
#include "shell/build_tab.h"
#include "shell/dialogs.h"
#include "shell/extract_tab.h"
#include "shell/main_window.h"

#include <QApplication>
#include <QComboBox>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace fsys = std::filesystem;
using dravik::ui::BoxAnswer;
using dravik::ui::BoxButtons;

namespace {

// Text, noise, sparse data and mixtures (bench_support.h) in sizes from a few KB to 30 MB.
using enum dravik::bench::Kind;
struct TreeFile { const char* path; std::size_t kb; dravik::bench::Kind kind; };
constexpr TreeFile kTree[] = {
    {"DATA/SCRIPT1.TXT", 4, Text},      {"DATA/STRINGS.TXT", 60, Text},     {"DATA/UNITS.DAT", 900, Mixed},
    {"DATA/MISSION.TXT", 6144, Text},   {"DATA/WORLD.TXT", 30720, Text},    {"DATA/SAVE.DAT", 2048, Sparse},
    {"DATA/KEY.BIN", 300, Noise},       {"DATA/TABLES.DAT", 8192, Mixed},   {"GFX/ICON.PCX", 12, Noise},
    {"GFX/TILES.PCX", 1536, Noise},     {"GFX/INTRO.FLC", 20480, Noise},    {"GFX/SPRITES.LIB", 16384, Sparse},
    {"GFX/PALETTE.DAT", 3, Mixed},      {"GFX/FONT.DAT", 250, Sparse},      {"SOUND/MUSIC.RAW", 25600, Noise},
    {"SOUND/CLICK.WAV", 700, Noise},    {"SOUND/SPEECH.RAW", 5120, Sparse}, {"SOUND/EFFECTS.LIB", 10240, Mixed},
    {"MAPS/LIST.TXT", 7, Text},         {"MAPS/LEVEL1.MAP", 90, Mixed},     {"MAPS/LEVEL2.MAP", 2560, Sparse},
    {"MAPS/BIG.MAP", 15360, Mixed},     {"MAPS/LEVEL3.MAP", 400, Text},     {"MAPS/NOTES.TXT", 3000, Text},
};

std::uint64_t writeTree(const fsys::path& root) {
    std::uint64_t total = 0;
    std::uint32_t seed = 0;
    for (const TreeFile& file : kTree) {
        ++seed;
        const std::size_t size = file.kb * 1024 + seed * 37;  // most last pieces not full
        const dravik::bench::Bytes bytes = dravik::bench::make(file.kind, size, seed);
        dravik::bench::write_file((root / file.path).string(), bytes);
        total += bytes.size();
    }
    return total;
}

std::string readAll(const fsys::path& path) {
    std::string bytes(fsys::file_size(path), '\0');
    std::ifstream(path, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

bool sameTree(const fsys::path& a, const fsys::path& b) {
    auto listing = [](const fsys::path& root) {
        std::map<std::string, bool> out;  // relative path -> is a folder
        for (const auto& e : fsys::recursive_directory_iterator(root))
            out[fsys::relative(e.path(), root).string()] = e.is_directory();
        return out;
    };
    const auto la = listing(a);
    return la == listing(b) && std::all_of(la.begin(), la.end(), [&](const auto& e) {
               return e.second || readAll(a / e.first) == readAll(b / e.first);
           });
}

struct Timing {
    double wall = 0, cpu = 0;  // the best run's wall seconds and its user + sys seconds
};

double cpuSeconds(int who) {
    rusage use{};
    getrusage(who, &use);
    const timeval& u = use.ru_utime;
    const timeval& s = use.ru_stime;
    return double(u.tv_sec + s.tv_sec) + double(u.tv_usec + s.tv_usec) / 1e6;
}

// `who`: RUSAGE_SELF for the window, RUSAGE_CHILDREN for the CLI run as a child process.
template <class Command>
void measure(Timing& best, int who, Command command) {
    ::sync();  // the previous command's writing must not be flushed during this one
    const double cpu = cpuSeconds(who);
    const auto start = std::chrono::steady_clock::now();
    command();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (best.wall == 0 || wall < best.wall) best = {wall, cpuSeconds(who) - cpu};
}

void runCli(const std::string& cli, std::vector<std::string> args) {
    args.insert(args.begin(), cli);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = 0;
    const bool ran = posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ) == 0 &&
                     waitpid(pid, &status, 0) == pid && status == 0;
    posix_spawn_file_actions_destroy(&quiet);
    if (!ran) throw std::runtime_error(cli + " " + args[1] + " failed");
}

// The folder picker and the save dialog give what the bench set; every Yes/No question ("this
// may take long", a later "replace existing files?") is answered Yes; any other box fails the run.
class Answers : public dravik::ui::Dialogs {
public:
    QString folder, target, failure;
    BoxAnswer messageBox(QWidget*, const QString& caption, const QString& text, dravik::ui::BoxIcon,
                         BoxButtons buttons) override {
        if (buttons == BoxButtons::YesNo) return BoxAnswer::Yes;
        failure = caption + ": " + text;
        return BoxAnswer::Ok;
    }
    QString browseForFolder(QWidget*, const QString&) override { return std::exchange(folder, {}); }
    QString openFile(QWidget*, const QString&, const QStringList&, int) override { return {}; }
    QString saveFile(QWidget*, const QString&, const QStringList&, int, const QString&) override {
        return std::exchange(target, {});
    }
    QStringList chooseFiles(QWidget*, const QString&) override { return {}; }
    QString askText(QWidget*, const QString&, const QString&, const QString&, const QStringList&) override { return {}; }
    bool openUrl(const QString&) override { return false; }
    void check(const char* command) const {
        if (!failure.isEmpty()) throw std::runtime_error(std::string(command) + ": " + failure.toStdString());
    }
};

QString q(const fsys::path& p) { return QString::fromStdString(p.string()); }

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    bool windowOnly = false;
    std::string buildDir = std::getenv("DRAVIK_BUILD_DIR") ? std::getenv("DRAVIK_BUILD_DIR") : DRAVIK_BUILD_DIR;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--build-dir" && i + 1 < argc) buildDir = argv[++i];
        else if (a == "--window-only") windowOnly = true;
        else return std::fprintf(stderr, "usage: %s [--runs N] [--build-dir DIR] [--window-only]\n", argv[0]), 2;
    }
    const std::string cli = buildDir + "/dravik-cli";

    // The window's work folder lies under TMPDIR: the scratch folder is chosen before it changes.
    const dravik::bench::ScratchFolder scratchFolder("bench-window");
    const fsys::path scratch = scratchFolder.path();
    const fsys::path tree = scratch / "tree", out = scratch / "out";
    for (const char* sub : {"config", "runtime", "tmp", "state"}) fsys::create_directories(scratch / sub);
    fsys::permissions(scratch / "runtime", fsys::perms::owner_all);
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((scratch / "config").string()));
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString((scratch / "runtime").string()));
    qputenv("TMPDIR", QByteArray::fromStdString((scratch / "tmp").string()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Answers answers;
    dravik::ui::setDialogs(&answers);
    dravik::set_lang_folder(buildDir + "/langs/");
    dravik::set_writable_folder_override((scratch / "state").string() + "/");

    int status = 0;
    try {
        const std::uint64_t treeBytes = writeTree(tree);
        dravik::ui::MainWindow form;
        form.show();  // shown, so that the window's stop checks paint as they would on a desktop
        QApplication::processEvents();
        Timing cliBuild, windowBuild, cliExtract, windowExtract;
        for (int run = 0; run < runs; ++run) {
            fsys::remove_all(out);
            fsys::create_directories(out / "window");
            const fsys::path archive = out / (windowOnly ? "window.fs" : "cli.fs");
            if (!windowOnly)
                measure(cliBuild, RUSAGE_CHILDREN, [&] { runCli(cli, {"build", "--game", "bi", tree, archive}); });
            answers.folder = q(tree) + "/";
            form.buildTab().chooseSourceFolder();
            form.findChild<QComboBox*>("vyber_vystupu")->setCurrentIndex(0);  // Battle Isle
            answers.target = q(out / "window.fs");
            form.buildTab().chooseTarget();
            measure(windowBuild, RUSAGE_SELF, [&] { form.buildTab().startBuild(); });
            answers.check("the window's build");
            if (!windowOnly && readAll(archive) != readAll(out / "window.fs"))
                throw std::runtime_error("the window's archive differs from the CLI's");

            if (!windowOnly)
                measure(cliExtract, RUSAGE_CHILDREN, [&] { runCli(cli, {"extract", archive, out / "cli"}); });
            form.extractTab().OpenCommandLineArgument(q(archive));
            answers.folder = q(out / "window") + "/";
            form.extractTab().chooseOutputFolder();
            measure(windowExtract, RUSAGE_SELF, [&] { form.extractTab().extractAll(); });
            answers.check("the window's Extract All");
            if (!windowOnly && !sameTree(out / "cli", out / "window"))
                throw std::runtime_error("the window's extracted tree differs from the CLI's");
        }
        std::printf("tree: %zu files, %.1f MB; archive %.1f MB; best of %d runs; %ld processors\n", std::size(kTree),
                    double(treeBytes) / 1e6, double(fsys::file_size(out / "window.fs")) / 1e6, runs,
                    sysconf(_SC_NPROCESSORS_ONLN));
        std::printf("%-12s %8s %9s %11s %10s %13s\n", "command", "CLI s", "window s", "window/CLI", "CLI cpu s",
                    "window cpu s");
        const auto rows = {std::tuple{"build", cliBuild, windowBuild}, {"extract all", cliExtract, windowExtract}};
        for (auto [name, c, w] : rows)
            std::printf("%-12s %8.2f %9.2f %10.2fx %10.2f %13.2f\n", name, c.wall, w.wall,
                        c.wall > 0 ? w.wall / c.wall : 0, c.cpu, w.cpu);
        std::printf("goal: window <= 1.3 x CLI for both\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_window: %s\n", e.what());
        status = 1;
    }
    dravik::ui::setDialogs(nullptr);
    return status;
}
