// Shared by the extraction tests: archives written by the test archive writer and opened with
// the real reader, a Progress that records what it is told, and a listing of a folder tree.
#pragma once

#include "archive/open_archive.h"
#include "common/progress.h"
#include "extract/extract_entry.h"
#include "progress_log.h"
#include "temp_dir.h"
#include "test_archive.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace dravik::test {

// ExtractEntry as the product calls it: the archive opened for this one call, the target
// reached through its folder.
inline std::uint64_t extract_to(const std::string& archive, const FileEntry& entry, const std::string& target,
                                EntryPieces& pieces, Progress& progress) {
    return ExtractEntry(InputFile(archive), entry, EntryTarget::at_path(target), pieces, progress);
}

inline Catalogue write_and_open(const TestArchive& a, const std::string& path) {
    a.write(path);
    return open_archive(path);
}

// Every path below `root` (relative, '/' separated) with its size, or -1 for a folder and -2
// for a symbolic link; links are not followed.
inline std::map<std::string, long long> tree(const std::string& root) {
    std::map<std::string, long long> out;
    namespace fsys = std::filesystem;
    std::error_code ec;
    for (auto it = fsys::recursive_directory_iterator(root, ec); it != fsys::recursive_directory_iterator();
         it.increment(ec)) {
        std::string rel = fsys::relative(it->path(), root).string();
        if (it->is_symlink())
            out[rel] = -2;
        else if (it->is_directory())
            out[rel] = -1;
        else
            out[rel] = static_cast<long long>(it->file_size());
    }
    return out;
}

}  // namespace dravik::test
