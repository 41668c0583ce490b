// extract and verify: the whole archive, or the entries that --match picks, decoded in memory
// on --jobs threads. Sizes that differ from the archive's list are warnings for extract (as in
// the desktop program, whose log they would go to) and failures for verify; names ending in
// "JPG" are excepted from both, as in the desktop program.
//
// extract creates OUTDIR when it is missing and its parent exists (one level only); an
// existing OUTDIR is used as it is.
#include "commands.h"
#include "printable.h"

#include "archive/open_archive.h"
#include "common/ascii_text.h"
#include "common/error.h"
#include "common/file_io.h"
#include "common/text_encoding.h"
#include "common/worker_pool.h"
#include "extract/extract_commands.h"
#include "extract/output_paths.h"
#include "progress_bar.h"

#include <CLI/CLI.hpp>

#include <sys/stat.h>

#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace dravik::cli {

unsigned default_jobs() { return default_thread_count(); }

namespace {

struct ExtractArgs {
    std::string archive, outdir;
    unsigned jobs = default_jobs();
    std::vector<std::string> matches;
};

void add_jobs_option(CLI::App* sub, unsigned& jobs) {
    sub->add_option("--jobs", jobs, "threads that decode (default: one per processor)")->check(CLI::Range(1u, 256u));
}

// Creates OUTDIR when only its last level is missing. Anything else is left for the
// extraction's own refusal ("the output folder does not exist").
void make_outdir(const std::string& outdir) {
    const std::string root = output_root(outdir);
    struct stat st{};
    if (::lstat(root.c_str(), &st) == 0) return;
    const std::string parent = root.find('/') == std::string::npos ? "." : root.substr(0, root.rfind('/'));
    if (::stat(parent.empty() ? "/" : parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) make_directory(root);
}

// Entries whose names contain any of the texts (the file list's search rule). A text that has
// no Windows-1250 form can match no archive name.
std::vector<bool> matching(const Catalogue& cat, const std::vector<std::string>& texts) {
    std::vector<std::string> needles;
    for (const auto& t : texts)
        if (auto n = utf8_to_cp1250(t)) needles.push_back(*n);
    std::vector<bool> checked(cat.entries.size(), false);
    for (std::size_t i = 0; i < cat.entries.size(); ++i)
        for (const auto& n : needles)
            if (contains_ignoring_ascii_case(cat.entries[i].name, n)) {
                checked[i] = true;
                break;
            }
    return checked;
}

void report_mismatches(const Catalogue& cat, const ExtractResult& r, const char* kind, std::ostream& err) {
    for (const auto& m : r.mismatches)
        err << "dravik-cli: " << kind << ": " << cat.path << ": " << printable(cp1250_to_utf8(m.name)) << ": " << m.written
            << " bytes, the archive lists " << m.expected << '\n';
}

void run_extract(const ExtractArgs& args, Console& console) {
    Catalogue cat = open_archive(args.archive);
    make_outdir(args.outdir);
    ExtractSettings settings;
    settings.output_folder = args.outdir;
    settings.jobs = args.jobs;
    TerminalProgress bar(console.err, console.err_is_terminal, "extracting");
    ExtractResult r = args.matches.empty() ? extract_all(cat, settings, bar)
                                           : extract_selected(cat, matching(cat, args.matches), settings, bar);
    bar.finish();
    report_mismatches(cat, r, "warning", console.err);
    console.out << "extracted " << r.entries << (r.entries == 1 ? " file" : " files") << " (" << r.bytes
                << " bytes) into " << args.outdir << '\n';
}

void run_verify(const ExtractArgs& args, Console& console) {
    Catalogue cat = open_archive(args.archive);
    TerminalProgress bar(console.err, console.err_is_terminal, "verifying");
    ExtractResult r = verify_entries(cat, args.jobs, bar);
    bar.finish();
    report_mismatches(cat, r, "size differs", console.err);
    if (!r.mismatches.empty())
        throw Error(cat.path + ": " + std::to_string(r.mismatches.size()) + " of " + std::to_string(r.entries) +
                    " entries decode to another size than the archive lists");
    console.out << cat.path << ": all " << r.entries << " entries decode to their listed sizes\n";
}

}  // namespace

void add_extract_commands(CLI::App& app, Console& console) {
    auto ex = std::make_shared<ExtractArgs>();
    CLI::App* extract = app.add_subcommand("extract", "Extract every entry, or those that --match picks, into OUTDIR.");
    extract->add_option("ARCHIVE", ex->archive, "the .fs or .addon archive")->required();
    extract->add_option("OUTDIR", ex->outdir, "the output folder (created when only its last level is missing)")
        ->required();
    add_jobs_option(extract, ex->jobs);
    extract->add_option("--match", ex->matches,
                        "extract only entries whose name (folder part included) contains TEXT, ignoring ASCII case; "
                        "may be given several times")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    extract->callback([ex, &console] { run_extract(*ex, console); });

    auto ve = std::make_shared<ExtractArgs>();
    CLI::App* verify = app.add_subcommand("verify", "Decode every entry without writing and check its size.");
    verify->add_option("ARCHIVE", ve->archive, "the .fs or .addon archive")->required();
    add_jobs_option(verify, ve->jobs);
    verify->callback([ve, &console] { run_verify(*ve, console); });
}

}  // namespace dravik::cli
