// A mount's tree as what a build reads (archive/build_source.h), in place: the write-back packs
// the shown tree without making it real anywhere. A staged file is read from its data file, an
// unchanged one from the archive through the tree's BaseSource, a piece at a time, so the
// write-back needs room only for the new archive beside the old one, and none in the staging
// folder.
//
// The listing is the one a folder on disk holding the shown tree would give (scan_source_folder,
// list_source_files): the same directories in the same order, the same names in archive bytes,
// the same files, so the archive is byte for byte the one `dravik-cli build` makes of that
// folder. Names the mount already refuses are refused here too, should an archive hold them:
// a folder beginning with "." is left out with what it holds, a first-level X inside X is left
// out, a name an archive cannot hold is refused with an Error naming it.
//
// Threads: the tree must not change while the source is made and while a build reads it (a
// mount that stopped taking calls). One build reads it at a time.
#pragma once

#include "archive/build_source.h"
#include "mount/mount_tree.h"

#include <map>
#include <string>
#include <vector>

namespace dravik::mount {

class TreeSource final : public BuildSource {
public:
    // The tree as `tree` shows it now. Paths in messages begin with `where` (the archive, say,
    // as files inside it). Throws Error as scan_source_folder does for a folder name an archive
    // cannot hold.
    TreeSource(const MountTree& tree, std::string where);

    const std::string& folder() const override { return where_; }
    const std::vector<SourceDir>& dirs() const override { return dirs_; }
    // Also throws Error (EntryDamaged) naming a file whose archive copy extraction refuses: it
    // cannot be packed until it is replaced or deleted.
    std::vector<SourceFile> files(const SourceDir& dir, ScanSkips& skips) const override;
    // The files of `dir` as files() names and orders them, a file whose archive copy is damaged
    // included; key() tells what each one is.
    std::vector<SourceFile> listed_files(const SourceDir& dir) const;
    const MountTree::ShownFile& shown(std::uint64_t key) const { return shown_.at(static_cast<std::size_t>(key)); }
    // A staged file is opened as its data file (an Error names it when it is gone); an archive
    // file reads through the BaseSource, and a range it cannot read is an Error naming the file.
    std::unique_ptr<SourceReader> open(const FileToPack& file) const override;

private:
    const BaseSource& base_;
    const std::string where_;
    std::vector<MountTree::ShownFile> shown_;                 // SourceFile::key indexes it
    std::map<std::string, std::vector<std::size_t>> in_folder_;  // folder path -> its files in shown_
    std::vector<SourceDir> dirs_;
};

}  // namespace dravik::mount
