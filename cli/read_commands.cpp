// info and list: what an archive holds, as aligned text or as JSON for scripts. Names are
// shown in UTF-8, with the archive's backslashes.
#include "commands.h"
#include "printable.h"

#include "archive/needed_space_text.h"
#include "archive/open_archive.h"
#include "common/text_encoding.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <memory>
#include <ostream>
#include <string>

namespace dravik::cli {
namespace {

// Options of one read subcommand. CLI11 writes into them while parsing and the callback reads them
// later, so they are shared rather than local.
struct ReadArgs {
    std::string archive;
    bool json = false;
};

// Short key for the JSON output; Unknown and any value the switch does not name give "unknown".
const char* game_key(fs::Game g) {
    switch (g) {
        case fs::Game::BattleIsle: return "bi";
        case fs::Game::Chaser: return "chaser";
        case fs::Game::Unknown: break;
    }
    return "unknown";
}

const char* game_text(fs::Game g) {
    switch (g) {
        case fs::Game::BattleIsle: return "Battle Isle - The Andosia War";
        case fs::Game::Chaser: return "Chaser";
        case fs::Game::Unknown: break;
    }
    return "unknown (the archive holds no files)";
}

// Prints the summary either as a two-space-indented JSON object whose keys keep their insertion
// order or as labelled lines, both with the same needed_space_text rendering.
void print_info(const Catalogue& cat, bool json, std::ostream& out) {
    const std::string needed_text = needed_space_text(cat.needed_space);
    if (json) {
        nlohmann::ordered_json j;
        j["game"] = game_key(cat.game);
        j["dirs"] = cat.dir_count();
        j["files"] = cat.file_count();
        j["size"] = cat.file_size;
        j["needed"] = cat.needed_space;
        j["needed_text"] = needed_text;
        out << j.dump(2) << '\n';
        return;
    }
    out << "Archive:      " << cat.path << '\n'
        << "Game:         " << game_text(cat.game) << '\n'
        << "Size:         " << cat.file_size << " b\n"
        << "Directories:  " << cat.dir_count() << '\n'
        << "Files:        " << cat.file_count() << '\n'
        << "Needed space: " << needed_text << " (" << cat.needed_space << " bytes)\n";
}

void print_list(const Catalogue& cat, bool json, std::ostream& out) {
    if (json) {
        auto array = nlohmann::ordered_json::array();
        for (std::size_t i = 0; i < cat.entries.size(); ++i) {
            const FileEntry& e = cat.entries[i];
            nlohmann::ordered_json j;
            j["index"] = i;
            // Names are converted to UTF-8 but not run through printable(), because the JSON
            // encoder itself escapes control characters below 0x20.
            j["name"] = cp1250_to_utf8(e.name);
            j["offset"] = e.offset;
            j["packed"] = e.packed_size;
            j["unpacked"] = e.unpacked_size;
            j["dir"] = e.dir_index;
            j["version"] = e.version;
            array.push_back(std::move(j));
        }
        out << array.dump(2) << '\n';
        return;
    }
    // Right-aligned number columns as wide as their widest value, then the name.
    constexpr std::array<const char*, 6> heads = {"INDEX", "OFFSET", "PACKED", "UNPACKED", "DIR", "VER"};
    // Builds the six cells of entry i. It is called twice per row, once to measure widths and once
    // to print, so no table of rows is kept.
    auto cells = [&cat](std::size_t i) {
        const FileEntry& e = cat.entries[i];
        return std::array<std::string, 6>{std::to_string(i),
                                          std::to_string(e.offset),
                                          std::to_string(e.packed_size),
                                          std::to_string(e.unpacked_size),
                                          std::to_string(e.dir_index),
                                          std::to_string(static_cast<int>(e.version))};
    };
    // Widths start at the header lengths and grow to the longest cell; a packed size of 1048576
    // has 7 digits and widens PACKED from 6 to 7.
    std::array<std::size_t, 6> width{};
    for (std::size_t c = 0; c < heads.size(); ++c) width[c] = std::string(heads[c]).size();
    for (std::size_t i = 0; i < cat.entries.size(); ++i) {
        auto row = cells(i);
        for (std::size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], row[c].size());
    }
    auto line = [&](const std::array<std::string, 6>& row, const std::string& name) {
        std::string s;
        for (std::size_t c = 0; c < row.size(); ++c) {
            // Left padding right-aligns the cell. Widths were measured on these same cells, so
            // width[c] is never smaller than the cell and the subtraction cannot wrap.
            s.append(width[c] - row[c].size(), ' ');
            s += row[c];
            s += "  ";
        }
        s += name;
        s += '\n';
        out << s;
    };
    // The header row goes through the same formatter, so each header aligns with its column; NAME
    // comes last without padding, so long names never shift the columns.
    line({heads[0], heads[1], heads[2], heads[3], heads[4], heads[5]}, "NAME");
    // Names are converted from CP-1250 and then escaped, since they are archive text printed
    // straight to the terminal.
    for (std::size_t i = 0; i < cat.entries.size(); ++i) line(cells(i), printable(cp1250_to_utf8(cat.entries[i].name)));
}

// Registers one subcommand with a required ARCHIVE positional and a --json flag. CLI11 runs the
// callback after parsing the subcommand; it opens the archive and passes the catalogue to the
// given printer. Errors from opening propagate to run().
void add_read_command(CLI::App& app, Console& console, const char* name, const char* description,
                      void (*print)(const Catalogue&, bool, std::ostream&)) {
    // The options must outlive this function, because both the parser and the callback still refer
    // to them after it returns.
    auto args = std::make_shared<ReadArgs>();
    CLI::App* sub = app.add_subcommand(name, description);
    sub->add_option("ARCHIVE", args->archive, "the .fs or .addon archive")->required();
    sub->add_flag("--json", args->json, "print JSON for scripts");
    sub->callback([args, &console, print] {
        // The command line opens without the opening lists: they belong to the desktop program.
        Catalogue cat = open_archive(args->archive);
        print(cat, args->json, console.out);
    });
}

}  // namespace

// info and list differ only in the printer function they pass.
void add_read_commands(CLI::App& app, Console& console) {
    add_read_command(app, console, "info", "Show the game, counts, size and the space extracting everything needs.",
                     print_info);
    add_read_command(app, console, "list", "List every entry: index, offset, sizes, directory index, version, name.",
                     print_list);
}

}  // namespace dravik::cli
