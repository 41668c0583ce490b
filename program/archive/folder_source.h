// A folder on disk as what a build reads (build_source.h): the directories a scan collected
// (scan_source_folder), listed again when the build runs (list_source_files), read through
// InputFile. The build's own target, and temporaries of it (AtomicTarget), are left out
// (SkipKind::OwnTarget) when they lie in the tree, so a build never packs itself.
#pragma once

#include "archive/build_source.h"

#include <sys/stat.h>

#include <string>
#include <vector>

namespace dravik {

class FolderSource final : public BuildSource {
public:
    // `dirs`: scan_source_folder(folder), which must outlive the source. `target`: the archive
    // the build writes, looked at once, here.
    FolderSource(const std::string& folder, const std::vector<SourceDir>& dirs, const std::string& target);

    const std::string& folder() const override { return folder_; }
    const std::vector<SourceDir>& dirs() const override { return dirs_; }
    std::vector<SourceFile> files(const SourceDir& dir, ScanSkips& skips) const override;
    std::unique_ptr<SourceReader> open(const FileToPack& file) const override;

private:
    const std::string folder_;
    const std::vector<SourceDir>& dirs_;
    const std::string target_bare_;
    struct stat target_stat_ {};
    bool target_exists_ = false;
    struct stat target_folder_stat_ {};
    bool target_folder_known_ = false;
};

}  // namespace dravik
