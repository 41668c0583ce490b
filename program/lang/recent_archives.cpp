/*
 * Keeps the recent-archive list as numbered settings values: slot_name maps index 0 to "Recent1",
 * and keepable accepts only absolute paths without line breaks. Reading drops paths that no longer
 * name a regular file, while writing replaces every slot in one call.
 */
#include "lang/recent_archives.h"

#include "common/error.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <utility>

namespace dravik {

namespace {

std::string slot_name(std::size_t i) { return "Recent" + std::to_string(i + 1); }

bool keepable(const std::string& path) {
    return !path.empty() && path.front() == '/' && path.find_first_of("\r\n") == std::string::npos;
}

bool names_regular_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::vector<std::string> with_recent_archive(std::vector<std::string> list, const std::string& path) {
    if (!keepable(path)) return list;
    // Removing before inserting keeps a single copy: putting C into [A, C, B] gives [C, A, B].
    list.erase(std::remove(list.begin(), list.end(), path), list.end());
    list.insert(list.begin(), path);
    if (list.size() > kRecentArchiveCount) list.resize(kRecentArchiveCount);
    return list;
}

std::vector<std::string> read_recent_archives(const SettingsStore& store) {
    std::vector<std::string> list;
    for (std::size_t i = 0; i < kRecentArchiveCount; ++i) {
        const std::string path = store.read_value(slot_name(i));
        // A missing slot reads as "" and fails keepable, so a gap is skipped without ending the
        // loop.
        if (!keepable(path) || !names_regular_file(path)) continue;
        if (std::find(list.begin(), list.end(), path) == list.end()) list.push_back(path);
    }
    return list;
}

bool write_recent_archives(SettingsStore& store, const std::vector<std::string>& list) {
    if (!store.key_exists()) return false;
    std::vector<std::pair<std::string, std::optional<std::string>>> changes;
    std::size_t slot = 0;
    for (const std::string& path : list) {
        if (slot == kRecentArchiveCount) break;
        // An unkeepable path takes no slot, so later paths move up and the numbering has no gaps.
        if (keepable(path)) changes.emplace_back(slot_name(slot++), path);
    }
    // Unfilled slots get no value, which drops their lines from the store.
    for (; slot < kRecentArchiveCount; ++slot) changes.emplace_back(slot_name(slot), std::nullopt);
    try {
        store.write_values(changes);
    } catch (const Error&) {
        return false;
    }
    return true;
}

}  // namespace dravik
