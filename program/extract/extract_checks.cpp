/*
 * Runs the checks made before extraction writes anything: that the output folder exists, that
 * there is enough free space, and that the face agrees to replace existing files. Each check
 * throws an Error of its own kind, naming the path the user gave.
 */
#include "extract/extract_checks.h"

#include "common/error.h"

#include <sys/stat.h>

#include <set>

namespace dravik {

namespace {

bool is_folder(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link to a folder counts as a folder.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

void check_output_folder(const std::string& root, const std::string& given) {
    if (!is_folder(root))
        throw Error(ErrorKind::DirectoryNotFound, given + ": the output folder does not exist");
}

void check_space(const std::string& given, std::int64_t total, std::int64_t free) {
    // A negative `free` means it is unknown, so any nonnegative total fails, with the message
    // saying so.
    if (total > free)
        throw Error(ErrorKind::NotEnoughSpace,
                    given + ": not enough free space: " + std::to_string(total) + " bytes needed, " +
                        (free < 0 ? std::string("the free space cannot be determined")
                                  : std::to_string(free) + " bytes available"));
}

// Existing files at the targets are replaced only when the face agrees.
void confirm_replacing(const ExtractSettings& settings, const std::vector<std::string>& targets) {
    if (!settings.confirm_replace) return;
    // A set counts each repeated target once.
    std::set<std::string> existing;
    for (const std::string& target : targets) {
        struct stat st {};
        // lstat does not follow links, so a link at a target counts as an existing file; folders
        // are not counted.
        if (::lstat(target.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) existing.insert(target);
    }
    if (!existing.empty() && !settings.confirm_replace(existing.size()))
        throw Error(ErrorKind::ReplaceDeclined,
                    settings.output_folder + ": " + std::to_string(existing.size()) +
                        " existing files were not replaced; nothing was written");
}

}  // namespace dravik
