/*
 * Carries out the extraction commands in two stages: a Plan of folders and entry jobs is built,
 * and every name, record, space and replace check is made first; only then does a Command make the
 * folders and run the jobs. A Command holds the catalogue, settings and Progress for one run.
 * extract() passes per-entry callbacks to run_entries, and those callbacks build the
 * ExtractResult. finish() must be called on success, or the destructor resets the face as it does
 * after a failure. Verification uses the same Command with jobs that have no target.
 */
#include "extract/extract_commands.h"

#include "common/ascii_text.h"
#include "common/file_io.h"
#include "common/text_encoding.h"
#include "extract/entry_runner.h"
#include "extract/extract_checks.h"
#include "extract/extract_entry.h"
#include "extract/output_paths.h"
#include "pieces/entry_pieces.h"

#include <algorithm>
#include <memory>
#include <set>

namespace dravik {

namespace {

// A negative UnpackedSize counts as 0, so it cannot lower the sum of the selected bytes.
std::uint64_t size_counted(const FileEntry& e) {
    return e.unpacked_size > 0 ? static_cast<std::uint64_t>(e.unpacked_size) : 0;
}

// A jobs setting of 0 still runs one thread.
unsigned threads_for(const ExtractSettings& s) { return std::max(1u, s.jobs); }

// What a command will write, worked out (and checked) before anything is written.
struct Plan {
    std::vector<std::string> folders;  // relative, in the order they are made
    std::vector<EntryJob> jobs;
};

// Adds `relative` after all its parents, so "a/b/c" with nothing seen yields "a", "a/b", "a/b/c"
// in that order. A path already seen stops the recursion, because its parents were added when it
// was. The empty path, the output folder itself, is never added.
void add_folder_chain(Plan& plan, std::set<std::string>& seen, const std::string& relative) {
    if (relative.empty() || !seen.insert(relative).second) return;
    add_folder_chain(plan, seen, parent_of(relative));
    plan.folders.push_back(relative);
}

// Checks the names and records of the entries `indices` and plans their targets.
void plan_entries(Plan& plan, std::set<std::string>& seen, const Catalogue& catalogue, const OutputFolder& root,
                  const std::vector<std::size_t>& indices) {
    for (std::size_t i : indices) {
        const FileEntry& e = catalogue.entries[i];
        std::string relative = output_relative_path(catalogue.path, e.name);
        // The record is checked while planning, so a damaged entry refuses the whole command
        // before anything is written rather than part-way through.
        check_entry_bounds(catalogue.path, catalogue.file_size, e);
        add_folder_chain(plan, seen, parent_of(relative));
        // The job keeps the full path, which the replace question uses, as well as the folder
        // handle and the relative path.
        plan.jobs.push_back({i, join_below(root.path(), relative), &root, relative});
    }
}

void confirm_replacing(const ExtractSettings& settings, const Plan& plan) {
    std::vector<std::string> targets;
    for (const EntryJob& job : plan.jobs) targets.push_back(job.target);
    confirm_replacing(settings, targets);
}

class Command {
public:
    Command(const Catalogue& catalogue, const ExtractSettings& settings, Progress& progress)
        : catalogue_(catalogue), settings_(settings), progress_(progress) {}

    ~Command() {
        // Only finish() sets finished_, so every other exit gets here with it false, including an
        // exception unwinding through the caller.
        if (finished_) return;
        // A failed or stopped command still gives the window back its normal title.
        try {
            // Errors from the face are swallowed, because a destructor that throws while an
            // exception unwinds would end the program.
            progress_.idle();
            progress_.gauge(Gauge::Overall, 0, 0);
            progress_.gauge(Gauge::Entry, 0, 0);
        } catch (...) {
        }
    }

    void make_folders(const OutputFolder& root, const std::vector<std::string>& folders, bool step_gauge) {
        progress_.phase(Phase::MakingFolders);
        for (std::size_t i = 0; i < folders.size(); ++i) {
            // Only Extract All steps the Overall gauge through the folders; with 5 folders it
            // shows 1/5 up to 5/5, and then extract() resets it to 0 of the byte total.
            if (step_gauge) progress_.gauge(Gauge::Overall, i + 1, folders.size());
            make_folders_below(root, folders[i]);
            // A stop request here ends the command with a plain Cancelled before any entry is
            // written.
            progress_.checkpoint();
        }
    }

    ExtractResult extract(EntryPieces& codec, const std::vector<EntryJob>& jobs, std::uint64_t total, Phase phase) {
        progress_.phase(phase);
        progress_.gauge(Gauge::Overall, 0, total);
        ExtractResult result;
        InputFile archive(catalogue_.path);
        EntryReports reports;
        reports.before = [&](std::size_t j) {
            // The overall gauge's position: entries may write more than they declare, and the
            // face must not show more than its gauge can.
            progress_.item(catalogue_.entries[jobs[j].index].name, {std::min(result.bytes, total), total});
        };
        // Called once per finished entry, on the calling thread and in catalogue order, so
        // `result` needs no lock and the mismatches stay in catalogue order.
        reports.after = [&](std::size_t j, std::uint64_t size) {
            const FileEntry& e = catalogue_.entries[jobs[j].index];
            result.entries++;
            result.bytes += size;
            // With a total of 100 and 130 bytes written so far, the gauge shows 100 of 100.
            progress_.gauge(Gauge::Overall, std::min(result.bytes, total), total);
            // The sizes are compared as signed numbers, so a negative UnpackedSize never matches a
            // written size and is always recorded unless the name is exempt.
            if (!size_check_exempt(e.name) && static_cast<std::int64_t>(size) != e.unpacked_size) {
                SizeMismatch m{jobs[j].index, e.name, e.unpacked_size, size};
                if (!settings_.error_log_folder.empty()) append_error_log(settings_.error_log_folder, m);
                result.mismatches.push_back(std::move(m));
            }
            progress_.item_done({std::min(result.bytes, total), total});
            progress_.checkpoint();
        };
        // run_entries fills this with the entries complete on disk, so a stop can report them.
        std::size_t complete = 0;
        try {
            run_entries(archive, catalogue_, jobs, codec, threads_for(settings_), progress_, reports, &complete);
        } catch (const Cancelled&) {
            // Only a stop is converted; any other error passes through unchanged.
            throw ExtractionStopped(complete);
        }
        return result;
    }

    void finish() {
        progress_.finished();
        progress_.gauge(Gauge::Overall, 0, 0);
        progress_.gauge(Gauge::Entry, 0, 0);
        finished_ = true;
    }

private:
    const Catalogue& catalogue_;
    const ExtractSettings& settings_;
    Progress& progress_;
    bool finished_ = false;
};

}  // namespace

ExtractResult extract_all(const Catalogue& catalogue, const ExtractSettings& settings, Progress& progress) {
    const std::string root = output_root(settings.output_folder);
    const std::int64_t free = settings.free_space(root);
    check_output_folder(root, settings.output_folder);
    // The catalogue's needed_space is checked against the space available, and an equal amount
    // passes.
    check_space(settings.output_folder, catalogue.needed_space, free);
    // Everything below is reached from this handle: a folder inside swapped for a link later
    // cannot send a write elsewhere.
    const OutputFolder out(root);

    Plan plan;
    std::set<std::string> seen;
    // The DirNames are planned first, in their own order, so folders without files are made too;
    // `seen` is shared with the entries so their parents are not listed twice.
    for (const std::string& dir : catalogue.dir_names) add_folder_chain(plan, seen, output_relative_path(catalogue.path, dir));
    std::vector<std::size_t> all(catalogue.entries.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    plan_entries(plan, seen, catalogue, out, all);
    // Asked only after every name and record has passed, so a declined or refused command writes
    // nothing.
    confirm_replacing(settings, plan);

    MemoryPieces pieces;
    Command command(catalogue, settings, progress);
    command.make_folders(out, plan.folders, true);
    // A negative needed_space gives a total of 0, and the gauge then stays at 0.
    std::uint64_t total = catalogue.needed_space > 0 ? static_cast<std::uint64_t>(catalogue.needed_space) : 0;
    ExtractResult result = command.extract(pieces, plan.jobs, total, Phase::ExtractingAll);
    command.finish();
    return result;
}

ExtractResult extract_selected(const Catalogue& catalogue, const std::vector<bool>& checked,
                               const ExtractSettings& settings, Progress& progress) {
    const std::string root = output_root(settings.output_folder);
    const std::int64_t free = settings.free_space(root);
    check_output_folder(root, settings.output_folder);
    const OutputFolder out(root);

    std::vector<std::size_t> picked;
    // Flags past the catalogue's end are ignored, and missing flags count as unchecked; for
    // example, 3 entries with the flags {true, false} pick only entry 0.
    for (std::size_t i = 0; i < catalogue.entries.size() && i < checked.size(); ++i)
        if (checked[i]) picked.push_back(i);
    Plan plan;
    std::set<std::string> seen;
    plan_entries(plan, seen, catalogue, out, picked);

    MemoryPieces pieces;
    std::int64_t selected = 0;
    for (std::size_t i : picked) {
        selected += static_cast<std::int64_t>(size_counted(catalogue.entries[i]));
        // A stop during a long selection ends the command before anything is written.
        progress.checkpoint();
    }
    check_space(settings.output_folder, selected, free);
    confirm_replacing(settings, plan);

    Command command(catalogue, settings, progress);
    // false: the Overall gauge is not stepped through the folders here.
    command.make_folders(out, plan.folders, false);
    ExtractResult result = command.extract(pieces, plan.jobs, static_cast<std::uint64_t>(selected), Phase::ExtractingSelected);
    command.finish();
    return result;
}

ExtractResult verify_entries(const Catalogue& catalogue, unsigned jobs, Progress& progress) {
    Plan plan;
    for (std::size_t i = 0; i < catalogue.entries.size(); ++i) {
        // No name is converted here, so only damaged records refuse a verification.
        check_entry_bounds(catalogue.path, catalogue.file_size, catalogue.entries[i]);
        // An empty target with a null folder makes ExtractEntry decode without writing.
        plan.jobs.push_back({i, std::string(), nullptr, std::string()});
    }
    // The default settings give no log folder, so mismatches are only returned, and no replace
    // question is asked.
    ExtractSettings settings;
    settings.jobs = jobs;
    MemoryPieces codec;
    Command command(catalogue, settings, progress);
    std::uint64_t total = catalogue.needed_space > 0 ? static_cast<std::uint64_t>(catalogue.needed_space) : 0;
    ExtractResult result = command.extract(codec, plan.jobs, total, Phase::ExtractingAll);
    command.finish();
    return result;
}

bool size_check_exempt(const std::string& name) {
    // "photo.jpg" gives "jpg", which upper-cases to "JPG" and is exempt; for "jp" the whole name
    // is compared, so it is not exempt.
    return ascii_upper(std::string_view(name).substr(name.size() > 3 ? name.size() - 3 : 0)) == "JPG";
}

void append_error_log(const std::string& folder, const SizeMismatch& m) {
    const std::string crlf = "\r\n";
    std::string record = "File:" + crlf + m.name + crlf + "Real Size:" + crlf + std::to_string(m.expected) + crlf +
                         "Size:" + crlf + std::to_string(m.written) + crlf + std::string(40, '-') + crlf;
    // The folder is prefixed as given, so it must already end in '/'.
    OutputFile log(folder + "error_log.txt", OutputFile::Mode::Append);
    log.write(record.data(), record.size());
    log.close();
}

}  // namespace dravik
