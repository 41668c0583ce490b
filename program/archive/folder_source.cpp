/*
 * Adapts a folder on disk to BuildSource. The constructor stats the target and its folder once.
 * Each files() call lists one directory again and drops the target itself, matched by device and
 * inode. It also drops files with the target's temporary names, but only in a directory that is
 * the target's own folder. open() reads a listed file through InputFile.
 */
#include "archive/folder_source.h"

#include "common/atomic_target.h"
#include "common/file_io.h"

namespace dravik {
namespace {

class FileReader final : public SourceReader {
public:
    explicit FileReader(const std::string& path) : file_(path) {}
    std::uint64_t size() const override { return file_.size(); }
    void read_at(std::uint64_t offset, void* buffer, std::size_t n) override { file_.read_at(offset, buffer, n); }

private:
    InputFile file_;
};

}  // namespace

FolderSource::FolderSource(const std::string& folder, const std::vector<SourceDir>& dirs, const std::string& target)
    : folder_(folder), dirs_(dirs), target_bare_(bare_name_of(target)) {
    // The target is matched by device and inode, not by path, so the same file reached through
    // another path is still left out; a target that does not exist yet is never matched.
    target_exists_ = ::stat(target.c_str(), &target_stat_) == 0;
    target_folder_known_ = ::stat(folder_of(target).c_str(), &target_folder_stat_) == 0;
}

std::vector<SourceFile> FolderSource::files(const SourceDir& dir, ScanSkips& skips) const {
    const std::string disk_dir = join_path(folder_, dir.disk_path);
    struct stat dir_stat {};
    // A directory counts as the target's folder only when both stats succeed and give the same
    // device and inode; a temporary-looking name anywhere else is packed.
    const bool in_target_folder = target_folder_known_ && ::stat(disk_dir.c_str(), &dir_stat) == 0 &&
                                  dir_stat.st_dev == target_folder_stat_.st_dev &&
                                  dir_stat.st_ino == target_folder_stat_.st_ino;
    std::vector<SourceFile> out;
    for (auto& f : list_source_files(folder_, dir, &skips)) {
        if ((target_exists_ && f.device == target_stat_.st_dev && f.inode == target_stat_.st_ino) ||
            (in_target_folder && AtomicTarget::is_temporary_name(f.disk_name, target_bare_))) {
            skips.add(SkipKind::OwnTarget, join_path(disk_dir, f.disk_name));
            continue;
        }
        out.push_back(std::move(f));
    }
    return out;
}

std::unique_ptr<SourceReader> FolderSource::open(const FileToPack& file) const {
    // Opening fails for a file that vanished since the listing: the build stops rather than
    // write counts that no longer match the tables.
    return std::make_unique<FileReader>(file.disk_path);
}

}  // namespace dravik
