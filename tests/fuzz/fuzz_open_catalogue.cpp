// Any byte sequence as an archive file: opening it must either give a catalogue whose every
// entry points at a directory it has, or refuse it with an Error, never read outside the file.
// The staging lists are written from every catalogue that opens, as the window does.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "archive/open_archive.h"
#include "archive/opening_lists.h"
#include "fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const dravik::fuzz::Scratch scratch("open");
    const std::string archive = scratch.file("input.fs");
    scratch.write(archive, data, size);
    try {
        dravik::Catalogue c = dravik::open_archive(archive);
        dravik::write_opening_lists(scratch.slash(), c);
        if (c.file_size != size) std::abort();
        if (c.entries.size() != static_cast<std::size_t>(c.file_count())) std::abort();
        if (!c.entries.empty() && c.record_length != 16 && c.record_length != 20) std::abort();
        for (const auto& e : c.entries) {
            if (e.dir_index >= c.dir_names.size()) std::abort();
            if (e.version != 1 && e.version != 2 && e.version != 3) std::abort();
        }
    } catch (const dravik::Error& e) {
        if (std::string(e.what()).find(archive) == std::string::npos) std::abort();  // must name the file
    }
    return 0;
}
