#include "archive/source_scan.h"

#include "format/name_rule.h"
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

// What one entry is to a listing: taken, left out (and counted as `kind`), or not this
// listing's business (the other listing's share, or an entry that vanished meanwhile).
struct Verdict {
    enum { Take, LeaveOut, Pass } what = Pass;
    SkipKind kind = SkipKind::TopLevelFile;
};
constexpr Verdict kTake{Verdict::Take};
constexpr Verdict kPass{Verdict::Pass};
constexpr Verdict leave_out(SkipKind kind) { return {Verdict::LeaveOut, kind}; }

bool leads_to_directory(int dir_fd, const char* name) {
    struct stat st {};
    return ::fstatat(dir_fd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

// Whether the scan may rely on d_type alone: only a directory, or an entry of unknown type,
// needs a stat to tell whether it is a real directory.
bool may_be_directory(unsigned char type) { return type == DT_DIR || type == DT_UNKNOWN; }

// The scan's view of one entry. `top`: the entry lies directly in the chosen folder, where no
// file listing follows, so every entry not taken is counted here. Without a tally, d_type
// spares the stat of every entry that cannot be a directory, as ever.
Verdict scan_entry(int dir_fd, const std::string& n, unsigned char type, bool top, bool counting, struct stat& st) {
    if (!counting && (n[0] == '.' || !may_be_directory(type))) return kPass;
    if (top) {
        if (type == DT_REG) return leave_out(SkipKind::TopLevelFile);
        if (type == DT_LNK) return leave_out(SkipKind::SymbolicLink);
        if (type == DT_FIFO || type == DT_CHR || type == DT_BLK || type == DT_SOCK)
            return leave_out(SkipKind::NotRegularFile);
    } else if (type == DT_LNK) {
        return leads_to_directory(dir_fd, n.c_str()) ? leave_out(SkipKind::SymbolicLink) : kPass;
    } else if (!may_be_directory(type)) {
        return kPass;
    }
    if (::fstatat(dir_fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return counting && errno != ENOENT ? leave_out(SkipKind::Unexamined) : kPass;
    if (S_ISDIR(st.st_mode)) return n[0] == '.' ? leave_out(SkipKind::DotFolder) : kTake;
    if (!counting) return kPass;
    if (S_ISLNK(st.st_mode))
        return top || leads_to_directory(dir_fd, n.c_str()) ? leave_out(SkipKind::SymbolicLink) : kPass;
    if (!top) return kPass;
    return leave_out(S_ISREG(st.st_mode) ? SkipKind::TopLevelFile : SkipKind::NotRegularFile);
}

// The file listing's view of one entry of a collected directory (never the chosen folder).
Verdict file_entry(int dir_fd, const std::string& n, unsigned char type, bool counting, struct stat& st) {
    if (::fstatat(dir_fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return counting && errno != ENOENT && !may_be_directory(type) ? leave_out(SkipKind::Unexamined) : kPass;
    if (S_ISREG(st.st_mode)) return kTake;
    if (S_ISDIR(st.st_mode) || !counting) return kPass;
    if (S_ISLNK(st.st_mode))
        return leads_to_directory(dir_fd, n.c_str()) ? kPass : leave_out(SkipKind::SymbolicLink);
    return leave_out(SkipKind::NotRegularFile);
}

// Lists one directory once; a directory that cannot be opened yields nothing. `top`: the
// chosen folder itself.
std::vector<Listed> list_dir(const std::string& path, Want want, bool top, Progress* progress, ScanSkips* skips) {
    std::vector<Listed> out;
    DIR* d = ::opendir(path.c_str());
    if (!d) {
        if (skips && want == Want::Directories) skips->add(SkipKind::Unlistable, path);
        return out;
    }
    int fd = ::dirfd(d);
    std::vector<std::pair<std::string, SkipKind>> left_out;  // bare name on disk, why
    try {
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n == "." || n == "..") continue;
            struct stat st {};
            const Verdict v = want == Want::Directories ? scan_entry(fd, n, e->d_type, top, skips != nullptr, st)
                                                        : file_entry(fd, n, e->d_type, skips != nullptr, st);
            if (v.what == Verdict::LeaveOut) left_out.emplace_back(n, v.kind);
            if (v.what != Verdict::Take) continue;
            std::string full = join_path(path, n);
            out.push_back({archive_name_of(n, full, top), n, static_cast<std::uint64_t>(st.st_size), st.st_dev, st.st_ino});
            if (progress) progress->checkpoint();
        }
    } catch (...) {
        ::closedir(d);
        throw;
    }
    ::closedir(d);
    std::sort(out.begin(), out.end(), [](const Listed& a, const Listed& b) { return listing_order_less(a.name, b.name); });
    if (skips) {
        // Sorted, so the first of a kind does not depend on the order the file system lists in.
        std::sort(left_out.begin(), left_out.end(),
                  [](const auto& a, const auto& b) { return listing_order_less(a.first, b.first); });
        for (const auto& [name, kind] : left_out) skips->add(kind, join_path(path, name));
    }
    return out;
}

}  // namespace

void ScanSkips::add(SkipKind kind, const std::string& path) {
    Tally& t = tally[static_cast<std::size_t>(kind)];
    if (t.count++ == 0) t.first = path;
}

void ScanSkips::add(const ScanSkips& other) {
    for (std::size_t k = 0; k < kSkipKindCount; ++k) {
        if (tally[k].count == 0) tally[k].first = other.tally[k].first;
        tally[k].count += other.tally[k].count;
    }
}

bool ScanSkips::empty() const {
    return std::all_of(tally.begin(), tally.end(), [](const Tally& t) { return t.count == 0; });
}

namespace {

// Collects the lines breadth first from `listing(disk_path, top)`, which gives the folders
// directly in one folder, named and sorted as list_dir names and sorts them (the chosen
// folder: "", top). The one place of the order, the duplicate rule and the namesake rule, for
// a folder on disk and for a tree that is not.
template <class Listing>
std::vector<SourceDir> collect_lines(const std::string& folder, Listing&& listing, Progress& progress, ScanSkips* skips) {
    progress.phase(Phase::ListingFolders);
    progress.checkpoint();

    std::vector<SourceDir> lines;
    std::unordered_set<std::string> known;  // every line's text, for the exact-text duplicate rule
    for (auto& d : listing(std::string(), true)) {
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
        for (auto& d : listing(parent_disk, false)) {
            if (d.name == parent) {  // X inside X (only a first-level line can match a bare name)
                if (skips) skips->add(SkipKind::NamesakeFolder, join_path(folder, parent_disk + "/" + d.disk_name));
                continue;
            }
            std::string line = parent + "\\" + d.name;
            if (!known.insert(line).second) continue;
            progress.phase(Phase::ListingFolder, d.name);
            lines.push_back({std::move(line), parent_disk + "/" + d.disk_name});
        }
    }
    progress.idle();
    return lines;
}

// The counted names of one listing that is not on disk, in archive bytes and sorted as list_dir
// sorts them.
std::vector<Listed> named_and_sorted(const std::string& folder, const std::string& disk_path,
                                     const std::vector<std::string>& disk_names, bool top) {
    std::vector<Listed> out;
    out.reserve(disk_names.size());
    const std::string where = top ? folder : join_path(folder, disk_path);
    for (const std::string& n : disk_names)
        out.push_back({archive_name_of(n, join_path(where, n), top), n, 0, 0, 0});
    std::sort(out.begin(), out.end(), [](const Listed& a, const Listed& b) { return listing_order_less(a.name, b.name); });
    return out;
}

}  // namespace

std::vector<SourceDir> scan_source_folder(const std::string& folder, Progress& progress, ScanSkips* skips) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) throw_errno(ErrorKind::CannotRead, folder, "cannot read the folder", errno);
    if (!S_ISDIR(st.st_mode)) throw Error(folder + ": not a folder");
    if (::access(folder.c_str(), R_OK | X_OK) != 0) throw_errno(ErrorKind::CannotRead, folder, "cannot list the folder", errno);
    return collect_lines(
        folder,
        [&](const std::string& disk_path, bool top) {
            return list_dir(top ? folder : join_path(folder, disk_path), Want::Directories, top, &progress, skips);
        },
        progress, skips);
}

std::vector<SourceDir> scan_folder_names(const std::string& folder, const FolderNames& folders_in, Progress& progress) {
    return collect_lines(
        folder,
        [&](const std::string& disk_path, bool top) {
            std::vector<std::string> names = folders_in(disk_path);
            std::erase_if(names, [](const std::string& n) { return n.empty() || n[0] == '.'; });
            return named_and_sorted(folder, disk_path, names, top);
        },
        progress, nullptr);
}

std::vector<SourceFile> name_source_files(const std::string& folder, const SourceDir& dir, std::vector<SourceFile> files) {
    const std::string where = join_path(folder, dir.disk_path);
    for (SourceFile& f : files) f.name = archive_name_of(f.disk_name, join_path(where, f.disk_name), false);
    std::sort(files.begin(), files.end(),
              [](const SourceFile& a, const SourceFile& b) { return listing_order_less(a.name, b.name); });
    return files;
}

std::vector<SourceFile> list_source_files(const std::string& folder, const SourceDir& dir, ScanSkips* skips) {
    std::vector<SourceFile> out;
    for (auto& f : list_dir(join_path(folder, dir.disk_path), Want::Files, false, nullptr, skips))
        out.push_back({std::move(f.name), std::move(f.disk_name), f.size, f.device, f.inode, 0});
    return out;
}

}  // namespace dravik
