// Any byte sequence as an old archive whose pieces a build may take: the build over a small
// fixed tree either refuses the old archive with an Error naming it or succeeds, and what it
// writes always extracts to exactly that tree, whatever the old archive held.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "archive/archive_builder.h"
#include "archive/open_archive.h"
#include "archive/source_scan.h"
#include "extract/entry_bytes.h"
#include "fuzz_scratch.h"

namespace stdfs = std::filesystem;

namespace {

// Pieces that an old archive may well hold: zeros, text, short and exact-size runs.
const std::map<std::string, std::vector<std::uint8_t>>& tree_files() {
    static const std::map<std::string, std::vector<std::uint8_t>> files = [] {
        std::map<std::string, std::vector<std::uint8_t>> f;
        f["D/zeros.bin"] = std::vector<std::uint8_t>(16384 * 2 + 5, 0);
        std::vector<std::uint8_t> text;
        for (int i = 0; i < 3000; ++i) text.push_back(static_cast<std::uint8_t>("FS archive "[i % 11]));
        f["D/text.txt"] = text;
        f["D/one.bin"] = {0};
        f["E/ab.bin"] = {'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b'};
        return f;
    }();
    return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const dravik::fuzz::Scratch scratch("reuse");
    static const std::string source = [] {
        const std::string root = scratch.file("src");
        for (const auto& [name, bytes] : tree_files()) {
            stdfs::create_directories(stdfs::path(root + "/" + name).parent_path());
            dravik::fuzz::Scratch::write(root + "/" + name, bytes.data(), bytes.size());
        }
        return root;
    }();
    const std::string old = scratch.file("old.fs");
    scratch.write(old, data, size);
    for (dravik::fs::Game game : {dravik::fs::Game::BattleIsle, dravik::fs::Game::Chaser}) {
        const std::string target = scratch.file("new.fs");
        dravik::BuildRequest request;
        request.source_folder = source;
        request.dirs = dravik::scan_source_folder(source);
        request.game = game;
        request.target = target;
        request.reuse_from = {old};
        request.free_space = [](const std::string&) { return std::numeric_limits<std::int64_t>::max(); };
        try {
            dravik::build_archive_in_memory(request, 1);
        } catch (const dravik::Error& e) {
            if (std::string(e.what()).find(old) == std::string::npos) std::abort();
            continue;
        }
        const dravik::Catalogue c = dravik::open_archive(target);
        dravik::InputFile file(target);
        if (c.entries.size() != tree_files().size()) std::abort();
        for (const auto& e : c.entries) {
            std::string name = e.name;
            std::replace(name.begin(), name.end(), '\\', '/');
            const auto expected = tree_files().find(name);
            if (expected == tree_files().end()) std::abort();
            if (dravik::read_entry_bytes(file, e, 1 << 20, dravik::silent_progress()).bytes != expected->second)
                std::abort();
        }
    }
    return 0;
}
