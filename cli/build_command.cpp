// dravik-cli build --game bi|chaser SOURCE_DIR TARGET [--jobs N] [--reuse ARCHIVE]... [--no-reuse]
#include "commands.h"
#include "progress_bar.h"

#include "archive/archive_builder.h"
#include "archive/source_scan.h"
#include "common/progress.h"

#include <CLI/CLI.hpp>

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace dravik::cli {
namespace {

struct BuildOptions {
    std::string game;
    std::string source;
    std::string target;
    unsigned jobs = 1;
    std::vector<std::string> reuse;
    bool no_reuse = false;
};

void run_build(const BuildOptions& o, Console& console) {
    TerminalProgress progress(console.err, console.err_is_terminal, "building");
    BuildRequest request;
    request.source_folder = o.source;
    request.dirs = scan_source_folder(o.source, progress);
    request.game = o.game == "chaser" ? fs::Game::Chaser : fs::Game::BattleIsle;
    request.target = o.target;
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
}

}  // namespace

void add_build_command(CLI::App& app, Console& console) {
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
    cmd->add_flag("--no-reuse", opts->no_reuse, "encode every piece: take nothing from TARGET or any --reuse archive")
        ->excludes(reuse);
    cmd->callback([opts, &console] { run_build(*opts, console); });
}

}  // namespace dravik::cli
