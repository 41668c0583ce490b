// Any byte sequence as an archive, extracted whole into a fresh folder: the command either
// completes or stops with an Error naming the archive, and nothing is created beside the
// output folder. When it completes, a verification of the same archive must agree with it.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <set>
#include <string>

#include "archive/open_archive.h"
#include "extract/extract_commands.h"
#include "fuzz_scratch.h"

namespace stdfs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const dravik::fuzz::Scratch scratch("extract");
    const std::string archive = scratch.file("input.fs");
    const std::string out = scratch.file("out");
    std::error_code ec;
    stdfs::remove_all(out, ec);
    stdfs::create_directory(out);
    scratch.write(archive, data, size);

    dravik::ExtractSettings settings;
    settings.output_folder = out;
    settings.free_space = [](const std::string&) { return std::numeric_limits<std::int64_t>::max(); };
    dravik::Catalogue c;
    try {
        c = dravik::open_archive(archive);
    } catch (const dravik::Error&) {
        return 0;
    }
    try {
        dravik::ExtractResult r = dravik::extract_all(c, settings, dravik::silent_progress());
        dravik::ExtractResult v = dravik::verify_entries(c, 1, dravik::silent_progress());
        if (r.entries != v.entries || r.bytes != v.bytes || r.mismatches.size() != v.mismatches.size()) std::abort();
    } catch (const dravik::Error& e) {
        if (std::string(e.what()).find(archive) == std::string::npos &&
            std::string(e.what()).find(out) == std::string::npos)
            std::abort();  // every refusal names the archive or the output
    }

    // Only the archive and the output folder may be in the scratch folder, and nothing in
    // the output may be a link.
    std::set<std::string> beside;
    for (const auto& d : stdfs::directory_iterator(scratch.path())) beside.insert(d.path().filename().string());
    if (beside != std::set<std::string>{"input.fs", "out"}) std::abort();
    for (const auto& d : stdfs::recursive_directory_iterator(out))
        if (d.is_symlink()) std::abort();
    return 0;
}
