/*
 * Works out where an archive's staged changes live. mount_id hashes the real path to sixteen hex
 * digits and appends the bare file name, with '/' and line breaks turned into '_'. staging_folder
 * joins that id below mounts_folder, which throws when state_home() gives nothing.
 */
#include "mount/staging_place.h"

#include "common/error.h"
#include "common/file_io.h"
#include "common/program_folder.h"

#include <cstdint>
#include <cstdio>

namespace dravik::mount {

std::string mounts_folder() {
    const std::string state = state_home();
    if (state.empty())
        throw Error("cannot find a folder for the staged changes: neither XDG_STATE_HOME nor HOME is set");
    return state + "/dravik/mounts";
}

std::string mount_id(const std::string& real_archive) {
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : real_archive) h = (h ^ c) * 1099511628211ull;
    char hex[17];
    // %016llx always pads the 64-bit hash to sixteen digits, so hex[17] holds them and the
    // terminator.
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    std::string name;
    for (char c : bare_name_of(real_archive)) name += (c == '/' || c == '\n') ? '_' : c;
    return std::string(hex) + "-" + name;
}

std::string staging_folder(const std::string& id) { return mounts_folder() + "/" + id; }

std::string staging_folder_of(const std::string& archive) { return staging_folder(mount_id(real_path(archive))); }

}  // namespace dravik::mount
