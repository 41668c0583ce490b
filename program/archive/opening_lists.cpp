/*
 * Builds the two opening lists from a Catalogue and writes them. Each entry's bare name is
 * computed once, in catalogue order, and feeds both the CR LF-joined names text and the six-line
 * record list. Only the list stays on disk afterwards.
 */
#include "archive/opening_lists.h"

#include "common/file_io.h"

namespace dravik {
namespace {

// The entry's name without the directory name and backslash the catalogue put before it.
std::string bare_name(const Catalogue& c, const FileEntry& e) {
    // Skips the directory name and the single backslash after it. For example, directory "MAPS"
    // and name "MAPS\A.DAT" start the substring at 4 + 1 = 5, giving "A.DAT".
    return e.name.substr(c.dir_names[e.dir_index].size() + 1);
}

}  // namespace

std::string opening_names_text(const std::vector<std::string>& bare_names) {
    std::string out;
    for (std::size_t i = 0; i < bare_names.size(); ++i) {
        // The separator goes before every name but the first, so no line end follows the last
        // name, and an empty list gives an empty string.
        if (i > 0) out += "\r\n";
        out += bare_names[i];
    }
    return out;
}

void append_opening_record(std::string& out, const std::string& bare_name, const FileEntry& e) {
    auto line = [&out](const std::string& s) {
        out += s;
        out += "\r\n";
    };
    line(bare_name);
    line(std::to_string(e.offset));
    line(std::to_string(e.packed_size));
    line(std::to_string(e.unpacked_size));
    line(std::to_string(e.dir_index));
    // Written as the version's integer value, not as a character.
    line(std::to_string(static_cast<int>(e.version)));
}


void write_opening_list_file(const std::string& folder, const std::string& name, const std::string& text) {
    OutputFile out(join_path(folder, name), OutputFile::Mode::Truncate);
    out.write(text.data(), text.size());
    out.close();
}

void write_opening_lists(const std::string& folder, const Catalogue& catalogue) {
    // One pass fills both outputs: `bare` keeps the names for the names file while `list_text`
    // grows record by record.
    std::vector<std::string> bare;
    bare.reserve(catalogue.entries.size());
    std::string list_text;
    for (const FileEntry& e : catalogue.entries) {
        bare.push_back(bare_name(catalogue, e));
        append_opening_record(list_text, bare.back(), e);
    }
    try {
        write_opening_list_file(folder, kOpeningNamesFile, opening_names_text(bare));
        write_opening_list_file(folder, kOpeningListFile, list_text);
    } catch (...) {
        remove_file_quietly(join_path(folder, kOpeningNamesFile));
        throw;
    }
    // Removed only after the list has been written.
    remove_file_quietly(join_path(folder, kOpeningNamesFile));
}

}  // namespace dravik
