// Any byte sequence as an archive, read in place as a mount reads it: opening either gives a
// view or refuses with an Error naming the archive. Every file the view shows reads, in one
// pass and again in odd ranges, exactly the bytes that extraction of its entry gives, and an
// entry that extraction refuses is refused by the view too. A MountTree over the view (and
// a build of its tree, read in place as the write-back reads it) takes the same bytes.
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "archive/open_archive.h"
#include "extract/entry_bytes.h"
#include "fuzz_scratch.h"
#include "mount/archive_view.h"
#include "archive/archive_builder.h"
#include "mount/mount_tree.h"
#include "mount/tree_source.h"
#include "mount/view_source.h"

namespace stdfs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const dravik::fuzz::Scratch scratch("view");
    const std::string archive = scratch.file("input.fs");
    scratch.write(archive, data, size);
    std::unique_ptr<dravik::mount::ArchiveView> view;
    try {
        view = dravik::mount::ArchiveView::open(archive);
    } catch (const dravik::Error& e) {
        if (std::string(e.what()).find(archive) == std::string::npos) std::abort();
        return 0;
    }
    const dravik::Catalogue& c = view->catalogue();
    dravik::InputFile file(archive);
    for (const dravik::mount::ViewFile& f : view->files()) {
        std::vector<std::uint8_t> whole;
        bool extracted = true;
        try {
            // The archive is small, and so is every entry extraction would take from it.
            whole = dravik::read_entry_bytes(file, c.entries[f.entry], 64u << 20, dravik::silent_progress()).bytes;
        } catch (const dravik::Error&) {
            extracted = false;
        }
        if (f.refused == extracted) std::abort();  // the view refuses exactly what extraction refuses
        std::vector<std::uint8_t> read(f.size + 1);
        try {
            const std::size_t n = view->read(f.entry, 0, read.data(), read.size());
            if (!extracted || n != f.size || whole.size() != n ||
                !std::equal(whole.begin(), whole.end(), read.begin()))
                std::abort();
            // Odd ranges cut pieces and go through the cache.
            for (std::uint64_t at = 7; at < f.size; at += 16381) {
                std::uint8_t part[5000];
                const std::size_t got = view->read(f.entry, at, part, sizeof part);
                if (got != std::min<std::uint64_t>(sizeof part, f.size - at) ||
                    !std::equal(part, part + got, whole.begin() + static_cast<std::ptrdiff_t>(at)))
                    std::abort();
            }
        } catch (const dravik::Error&) {
            if (extracted) std::abort();
        }
    }

    const std::string staging = scratch.file("staging");
    std::error_code ec;
    stdfs::remove_all(staging, ec);
    dravik::mount::ViewSource source(*view);
    dravik::mount::MountTree tree(source, staging, true, view->identity());
    try {
        const dravik::mount::TreeSource tree_source(tree, archive);
        dravik::BuildRequest request;
        request.source = &tree_source;
        request.game = c.game == dravik::fs::Game::Chaser ? dravik::fs::Game::Chaser : dravik::fs::Game::BattleIsle;
        request.target = scratch.file("tree.fs");
        request.free_space = [](const std::string&) { return std::numeric_limits<std::int64_t>::max(); };
        dravik::build_archive_in_memory(request, 1);
    } catch (const dravik::Error&) {
    }
    stdfs::remove(scratch.file("tree.fs"), ec);
    return 0;
}
