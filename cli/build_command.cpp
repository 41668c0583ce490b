// dravik-cli build --game bi|chaser SOURCE_DIR TARGET [--jobs N] [--reuse ARCHIVE]... [--no-reuse]
#include "commands.h"
#include "printable.h"
#include "progress_bar.h"

#include "archive/archive_builder.h"
#include "archive/source_scan.h"
#include "common/progress.h"

#include <CLI/CLI.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace dravik::cli {
namespace {

// Options that CLI11 fills while parsing; add_build_command shares one instance with the callback,
// and `jobs` starts at default_jobs() before any --jobs overrides it.
struct BuildOptions {
    std::string game;
    std::string source;
    std::string target;
    unsigned jobs = 1;
    std::vector<std::string> reuse;
    bool no_reuse = false;
};

// The words for `count` entries of one kind, between "left out " and the first item.
std::string left_out_words(SkipKind kind, std::uint64_t count, const std::string& source) {
    // Any count but 1 reads as plural, zero included, though report_left_out never asks for a zero
    // count.
    const bool many = count != 1;
    const std::string n = std::to_string(count) + " ";
    switch (kind) {
    case SkipKind::TopLevelFile:
        return n + (many ? "files" : "file") + " lying directly in " + source + " (only the folders inside it are packed)";
    case SkipKind::DotFolder:
        return n + (many ? R"(folders whose names begin with "." and what they hold)"
                         : R"(folder whose name begins with "." and what it holds)");
    case SkipKind::SymbolicLink:
        return n + (many ? "symbolic links" : "symbolic link");
    case SkipKind::NotRegularFile:
        return n + (many ? "devices, pipes or sockets" : "device, pipe or socket");
    case SkipKind::NamesakeFolder:
        return n + (many ? "folders named like the first-level folders they lie in, and what they hold"
                         : "folder named like the first-level folder it lies in, and what it holds");
    case SkipKind::Unlistable:
        // Unlistable puts the count inside the phrase, e.g. count 2 gives "what 2 folders hold, as
        // they cannot be listed".
        return "what " + n + (many ? "folders hold, as they cannot be listed" : "folder holds, as it cannot be listed");
    case SkipKind::Unexamined:
        return n + (many ? "entries whose type cannot be read" : "entry whose type cannot be read");
    case SkipKind::OwnTarget:
        return n + (many ? "files that are the archive being built or temporaries of it"
                         : "file that is the archive being built or a temporary of it");
    case SkipKind::EmptyFolder:
        return n + (many ? "folders" : "folder") + " with no file to pack, as Chaser archives keep only folders with files";
    }
    // Reached only by a SkipKind value outside the enumerators above.
    return n + "entries";
}

// One line for each kind left out. The first item is named where the line does not already
// say where to look: the files lying in SOURCE_DIR are all in the one folder it names.
void report_left_out(std::ostream& err, const std::string& source, const ScanSkips& skips) {
    // Walks every kind by its index, so the lines come out in SkipKind order, one per kind with a
    // nonzero count.
    for (std::size_t k = 0; k < kSkipKindCount; ++k) {
        const auto kind = static_cast<SkipKind>(k);
        const ScanSkips::Tally& t = skips[kind];
        if (t.count == 0) continue;
        err << "dravik-cli: left out " << printable(left_out_words(kind, t.count, source));
        // A count of 1 gives " (NAME)" and a count of 3 gives " (first: NAME)"; TopLevelFile gets
        // no item, as its words already name SOURCE_DIR.
        if (kind != SkipKind::TopLevelFile) err << " (" << (t.count == 1 ? "" : "first: ") << printable(t.first) << ")";
        err << '\n';
    }
    err.flush();
}

// Scans first, then builds from the scanned folders; the summary goes to out, and the left-out
// report goes to err only after the build returns.
void run_build(const BuildOptions& o, Console& console) {
    TerminalProgress progress(console.err, console.err_is_terminal, "building");
    BuildRequest request;
    request.source_folder = o.source;
    ScanSkips skips;
    request.dirs = scan_source_folder(o.source, progress, &skips);
    // Anything but "chaser" means Battle Isle; the IsMember check on --game lets only "bi" or
    // "chaser" through.
    request.game = o.game == "chaser" ? fs::Game::Chaser : fs::Game::BattleIsle;
    request.target = o.target;
    // With --no-reuse, reuse_target stays false and reuse_from stays empty; CLI11 refuses --reuse
    // beside --no-reuse, so no --reuse list is dropped here.
    if (!o.no_reuse) {
        request.reuse_target = true;
        request.reuse_from = o.reuse;
    }
    BuildSummary s = build_archive_in_memory(request, o.jobs, progress);
    progress.finish();
    console.out << o.target << ": " << s.dir_count << (s.dir_count == 1 ? " folder, " : " folders, ") << s.file_count
                << (s.file_count == 1 ? " file, " : " files, ") << s.bytes << " bytes packed into " << s.archive_size
                << " bytes (" << s.pieces_reused << (s.pieces_reused == 1 ? " piece" : " pieces") << " reused, "
                << s.pieces_encoded << " encoded)" << std::endl;
    // The build reports skips of its own; adding them to the scan's gives one line per kind with
    // the combined count.
    skips.add(s.skips);
    report_left_out(console.err, o.source, skips);
}

}  // namespace

void add_build_command(CLI::App& app, Console& console) {
    // Held by a shared_ptr because the callback runs after this function returns, when parsing is
    // done.
    auto opts = std::make_shared<BuildOptions>();
    opts->jobs = default_jobs();
    auto* cmd = app.add_subcommand("build", "Builds an archive from the subfolders of SOURCE_DIR (files lying "
                                            "directly in SOURCE_DIR are not packed).");
    cmd->add_option("--game", opts->game, "the game the archive is for: bi (Battle Isle) or chaser")
        ->required()
        ->check(CLI::IsMember({"bi", "chaser"}));
    cmd->add_option("SOURCE_DIR", opts->source, "the folder whose subfolders are packed")->required();
    cmd->add_option("TARGET", opts->target, "the archive to write; an existing file is replaced when the build "
                                            "succeeds")
        ->required();
    cmd->add_option("--jobs", opts->jobs, "threads that compress (default: one per processor)")
        ->check(CLI::Range(1u, 256u));
    auto* reuse = cmd->add_option("--reuse", opts->reuse, "a further archive whose pieces may be taken instead of "
                                                          "encoding them (repeatable); it must open as an archive")
                      ->allow_extra_args(false);
    // excludes() makes CLI11 treat --no-reuse together with --reuse as a usage error.
    cmd->add_flag("--no-reuse", opts->no_reuse, "encode every piece: take nothing from TARGET or any --reuse archive")
        ->excludes(reuse);
    // `console` is captured by reference, so it must outlive the app.
    cmd->callback([opts, &console] { run_build(*opts, console); });
}

}  // namespace dravik::cli
