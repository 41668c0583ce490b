// A mount's write-back after a one-line edit of a large archive: the time it takes and the
// most room it takes in the staging folder, read in place (the write-back as it is) against
// the shown tree first copied into the staging folder and built from there (as the write-back
// once did, rebuilt here from the same parts).
//
//   build/bench/bench_write_back [MEGABYTES]       (default 200; Battle Isle, mixed data)
//
// The archive is built once from generated files of 1 MiB in 20 folders under $TMPDIR (or
// /tmp); each way then stages the same edit (the first line of one text file) and writes it
// back on two threads, taking every unchanged piece from the old archive. The staging folder's
// use is sampled after every packed file (bytes allocated on disk, as du counts them).
#include "archive/archive_builder.h"
#include "archive/folder_source.h"
#include "archive/source_scan.h"
#include "bench_support.h"
#include "common/file_io.h"
#include "mount/staged_archive.h"
#include "mount/tree_source.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

namespace fsys = std::filesystem;
using dravik::bench::Kind;

constexpr std::size_t kFileSize = 1 << 20;
constexpr int kFolders = 20;

// Bytes the folder takes on disk, as du counts them.
std::uint64_t used_by(const std::string& folder) {
    std::uint64_t total = 0;
    std::error_code ec;
    for (auto it = fsys::recursive_directory_iterator(folder, ec); !ec && it != fsys::recursive_directory_iterator();
         it.increment(ec)) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) == 0) total += static_cast<std::uint64_t>(st.st_blocks) * 512;
    }
    return total;
}

// Samples the staging folder's use after every packed file.
struct PeakOfFolder : dravik::Progress {
    std::string folder;
    std::uint64_t peak = 0;
    void sample() { peak = std::max(peak, used_by(folder)); }
    void item_done(dravik::Position) override { sample(); }
    void phase(dravik::Phase, const std::string&) override { sample(); }
};

// The edit: the first line of one text file.
void stage_edit(dravik::mount::MountTree& tree) {
    std::uint64_t h = 0;
    if (tree.open("/D7/f7.txt", O_RDWR, h) != 0 || tree.write(h, 0, "EDITED", 6) != 6 || tree.release(h) != 0)
        throw std::runtime_error("cannot edit the mounted file");
}

// The way it was: every shown file copied into the staging folder, then a build of that folder.
void through_a_copy(const dravik::mount::StagedArchive& staged, PeakOfFolder& peak) {
    const std::string copy = staged.staging_folder() + "/tree";
    const dravik::mount::TreeSource source(staged.tree(), staged.archive());
    dravik::ScanSkips skips;
    std::vector<std::uint8_t> piece(dravik::fs::kPieceSize);
    for (const dravik::SourceDir& d : source.dirs()) {
        fsys::create_directories(copy + "/" + d.disk_path);
        for (const dravik::SourceFile& f : source.files(d, skips)) {
            const auto packed = dravik::CollectFiles(source.folder(), {dravik::ListedDir{d, {f}}});
            auto reader = source.open(packed.at(0));
            dravik::OutputFile out(copy + "/" + d.disk_path + "/" + f.disk_name, dravik::OutputFile::Mode::CreateNew);
            for (std::uint64_t at = 0; at < reader->size(); at += piece.size()) {
                const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), reader->size() - at));
                reader->read_at(at, piece.data(), n);
                out.write(piece.data(), n);
            }
            out.close();
        }
        peak.sample();
    }
    dravik::BuildRequest r;
    r.source_folder = copy;
    r.dirs = dravik::scan_source_folder(copy);
    r.game = staged.game();
    r.target = staged.archive();
    r.reuse_target = true;
    dravik::build_archive_in_memory(r, 2, peak);
    fsys::remove_all(staged.staging_folder());
}

void run(const char* label, const std::string& archive, const std::string& staging, bool in_place) {
    PeakOfFolder peak;
    peak.folder = staging;
    dravik::mount::StagedArchive staged(dravik::mount::ArchiveView::open(archive), archive, staging, false);
    stage_edit(staged.tree());
    peak.sample();
    const std::uint64_t staged_bytes = peak.peak;
    const auto t0 = std::chrono::steady_clock::now();
    if (in_place) {
        const dravik::mount::WriteBackResult r = staged.write_back(2, peak);
        if (r.outcome != dravik::mount::WriteBackResult::Outcome::Written) throw std::runtime_error(r.message);
    } else {
        through_a_copy(staged, peak);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%-34s %7.2f s   staging folder: %7.1f MB staged, %7.1f MB at most\n", label, seconds,
                static_cast<double>(staged_bytes) / 1048576, static_cast<double>(peak.peak) / 1048576);
}

}  // namespace

int main(int argc, char** argv) {
    const int megabytes = argc > 1 ? std::stoi(argv[1]) : 200;
    dravik::bench::ScratchFolder scratch("write-back");
    const std::string source = scratch.file("src");
    for (int i = 0; i < megabytes; ++i) {
        const std::string name = i % 4 == 3 ? ".txt" : ".dat";
        dravik::bench::write_file(source + "/D" + std::to_string(i % kFolders) + "/f" + std::to_string(i) + name,
                                  dravik::bench::make(i % 4 == 3 ? Kind::Text : Kind::Mixed, kFileSize,
                                                      1000u + static_cast<std::uint32_t>(i)));
    }
    dravik::BuildRequest r;
    r.source_folder = source;
    r.dirs = dravik::scan_source_folder(source);
    r.game = dravik::fs::Game::BattleIsle;
    r.target = scratch.file("game.fs");
    dravik::build_archive_in_memory(r, 2);
    fsys::remove_all(source);
    std::printf("archive: %d MB in files of 1 MiB, %.1f MB packed (Battle Isle); one line of D7/f7.txt edited\n",
                megabytes, static_cast<double>(fsys::file_size(r.target)) / 1048576);
    run("copied into the staging folder", r.target, scratch.file("staging-copy"), false);
    run("read in place (write_back)", r.target, scratch.file("staging-in-place"), true);
    return 0;
}
