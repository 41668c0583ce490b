#include "archive/source_scan.h"

#include "archive/name_rule.h"
#include "common/ascii_text.h"
#include "common/error.h"
#include "common/file_io.h"
#include "common/text_encoding.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <unordered_set>

namespace dravik {
namespace {

// The archive bytes of a counted name; refuses what an archive cannot hold, so that a build
// never writes an archive that its own extraction would refuse. `first`: a first-level folder.
std::string archive_name_of(const std::string& disk_name, const std::string& where, bool first) {
    std::string bytes;
    const NameFault fault = disk_component_fault(disk_name, first, &bytes);
    if (fault != NameFault::None)
        throw Error(ErrorKind::NameNotStorable, where,
                    std::string("the name has ") + describe(fault) + ", which an archive cannot hold");
    return bytes;
}

struct Listed {
    std::string name;
    std::string disk_name;
    std::uint64_t size;
    dev_t device;
    ino_t inode;
};

enum class Want { Directories, Files };

// Lists one directory once; a directory that cannot be opened yields nothing.
std::vector<Listed> list_dir(const std::string& path, Want want, bool first_level, Progress* progress) {
    std::vector<Listed> out;
    DIR* d = ::opendir(path.c_str());
    if (!d) return out;
    int fd = ::dirfd(d);
    try {
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n == "." || n == "..") continue;
            if (want == Want::Directories && n[0] == '.') continue;
            if (want == Want::Directories && e->d_type != DT_DIR && e->d_type != DT_UNKNOWN) continue;
            struct stat st {};
            if (::fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            bool counts = want == Want::Directories ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
            if (!counts) continue;
            std::string full = join_path(path, n);
            out.push_back({archive_name_of(n, full, first_level), n, static_cast<std::uint64_t>(st.st_size), st.st_dev, st.st_ino});
            if (progress) progress->checkpoint();
        }
    } catch (...) {
        ::closedir(d);
        throw;
    }
    ::closedir(d);
    std::sort(out.begin(), out.end(), [](const Listed& a, const Listed& b) { return listing_order_less(a.name, b.name); });
    return out;
}

}  // namespace

std::vector<SourceDir> scan_source_folder(const std::string& folder, Progress& progress) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) throw_errno(ErrorKind::CannotRead, folder, "cannot read the folder", errno);
    if (!S_ISDIR(st.st_mode)) throw Error(folder + ": not a folder");
    if (::access(folder.c_str(), R_OK | X_OK) != 0) throw_errno(ErrorKind::CannotRead, folder, "cannot list the folder", errno);

    progress.phase(Phase::ListingFolders);
    progress.checkpoint();

    std::vector<SourceDir> lines;
    std::unordered_set<std::string> known;  // every line's text, for the exact-text duplicate rule
    for (auto& d : list_dir(folder, Want::Directories, true, &progress)) {
        if (!known.insert(d.name).second) continue;
        progress.phase(Phase::ListingFolder, d.name);
        lines.push_back({d.name, d.disk_name});
        progress.checkpoint();
    }
    // Breadth first: each line is listed once, its subdirectories join the end of the list,
    // so a level's lines come grouped by parent in the order of their parents.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string parent = lines[i].name;
        const std::string parent_disk = lines[i].disk_path;
        for (auto& d : list_dir(join_path(folder, parent_disk), Want::Directories, false, &progress)) {
            if (d.name == parent) continue;  // X inside X (only a first-level line can match a bare name)
            std::string line = parent + "\\" + d.name;
            if (!known.insert(line).second) continue;
            progress.phase(Phase::ListingFolder, d.name);
            lines.push_back({std::move(line), parent_disk + "/" + d.disk_name});
        }
    }
    progress.rest();
    return lines;
}

std::vector<SourceFile> list_source_files(const std::string& folder, const SourceDir& dir) {
    std::vector<SourceFile> out;
    for (auto& f : list_dir(join_path(folder, dir.disk_path), Want::Files, false, nullptr))
        out.push_back({std::move(f.name), std::move(f.disk_name), f.size, f.device, f.inode});
    return out;
}

}  // namespace dravik
