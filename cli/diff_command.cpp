// diff: which entries were added, removed or changed between two archives, by their decoded
// contents (extract/archive_diff.h). Exit status as diff(1): 0 the same, 1 different, 2 trouble;
// so this command reports its own failures instead of leaving them to run().
#include "commands.h"
#include "printable.h"

#include "common/error.h"
#include "common/text_encoding.h"
#include "extract/archive_diff.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <exception>
#include <memory>
#include <new>
#include <ostream>
#include <string>

namespace dravik::cli {
namespace {

// Filled by CLI11 and shared with the callback through a shared_ptr.
struct DiffArgs {
    std::string first, second;
    bool json = false;
};

// Changed, and any value outside the enumerators, falls out of the switch and gets 'M'.
char status_letter(DiffStatus s) {
    switch (s) {
        case DiffStatus::Added: return 'A';
        case DiffStatus::Removed: return 'D';
        case DiffStatus::Changed: break;
    }
    return 'M';
}

const char* status_word(DiffStatus s) {
    switch (s) {
        case DiffStatus::Added: return "added";
        case DiffStatus::Removed: return "removed";
        case DiffStatus::Changed: break;
    }
    return "changed";
}

// Names are CP1250 in the archive and are turned into UTF-8 for both forms; ordered_json keeps
// "name" before "status", and dump(2) indents by two spaces.
void print_diff(const std::vector<DiffLine>& lines, bool json, std::ostream& out) {
    if (json) {
        auto array = nlohmann::ordered_json::array();
        for (const DiffLine& l : lines) {
            nlohmann::ordered_json j;
            j["name"] = cp1250_to_utf8(l.name);
            j["status"] = status_word(l.status);
            array.push_back(std::move(j));
        }
        out << array.dump(2) << '\n';
        return;
    }
    // The whole listing is built in one string and written with a single insertion.
    std::string text;
    for (const DiffLine& l : lines) {
        text += status_letter(l.status);
        text += '\t';
        text += printable(cp1250_to_utf8(l.name));
        text += '\n';
    }
    out << text;
}

// Gives the exit status itself: 0 with no lines, 1 with any line, and 2 for any exception, which
// is caught here instead of reaching run().
int run_diff(const DiffArgs& args, Console& console) {
    try {
        const std::vector<DiffLine> lines = diff_archives(args.first, args.second);
        print_diff(lines, args.json, console.out);
        console.out.flush();
        return lines.empty() ? 0 : 1;
    } catch (const std::bad_alloc&) {
        console.err << "dravik-cli: out of memory" << std::endl;
    } catch (const std::exception& e) {
        console.err << "dravik-cli: " << printable(e.what()) << std::endl;
    }
    return 2;
}

}  // namespace

void add_diff_command(CLI::App& app, Console& console, int& status) {
    auto args = std::make_shared<DiffArgs>();
    CLI::App* sub = app.add_subcommand(
        "diff", "Show which entries were added (A), removed (D) or changed (M) from archive A to archive B, "
                "by their decoded contents. Exit status 0 same, 1 different, 2 trouble.");
    sub->add_option("A", args->first, "the older archive")->required();
    sub->add_option("B", args->second, "the newer archive")->required();
    sub->add_flag("--json", args->json, "print a JSON array of {\"name\", \"status\"} for scripts");
    // The callback stores the result in the caller's `status`, which must outlive the app.
    sub->callback([args, &console, &status] { status = run_diff(*args, console); });
}

}  // namespace dravik::cli
