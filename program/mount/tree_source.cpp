/*
 * Presents a MountTree's shown files as a BuildSource, so a build packs the edited tree directly.
 * The constructor takes a snapshot of the shown files and folders, groups the files by parent
 * folder, and lets scan_folder_names order the folders through a callback that returns children.
 * listed_files names and orders one folder's files through name_source_files. open returns a
 * reader for each file: StagedReader over its data file, ArchiveReader over the BaseSource. Each
 * SourceFile's key is its index in the snapshot, which shown() and open() read back.
 */
#include "mount/tree_source.h"

#include "common/error.h"
#include "common/file_io.h"
#include "extract/output_paths.h"

#include <algorithm>

namespace dravik::mount {
namespace {

using ShownFile = MountTree::ShownFile;

class StagedReader final : public SourceReader {
public:
    explicit StagedReader(const std::string& data_file) : file_(data_file) {}
    std::uint64_t size() const override { return file_.size(); }
    // Reads go straight to the data file; any error it raises passes through unchanged.
    void read_at(std::uint64_t offset, void* buffer, std::size_t n) override { file_.read_at(offset, buffer, n); }

private:
    InputFile file_;
};

class ArchiveReader final : public SourceReader {
public:
    ArchiveReader(const BaseSource& base, std::uint64_t id, std::uint64_t size, std::string where)
        : base_(base), id_(id), size_(size), where_(std::move(where)) {}
    std::uint64_t size() const override { return size_; }
    void read_at(std::uint64_t offset, void* buffer, std::size_t n) override {
        auto* out = static_cast<std::uint8_t*>(buffer);
        // base_.read may return fewer bytes than asked for, so the loop continues until all n
        // bytes are filled.
        while (n > 0) {
            std::size_t got = 0;
            try {
                got = base_.read(id_, offset, out, n);
            } catch (const Error& e) {
                // The error is raised again under the entry's path, so the message names the file
                // being packed while keeping the original reason and text.
                throw Error(ErrorKind::CannotRead, where_, e.reason(), where_ + ": " + e.what());
            }
            // The archive's file is as long as the view measured it; less is damage.
            if (got == 0)
                throw Error(ErrorKind::CannotRead, where_, "the archive holds fewer bytes than it lists");
            out += got;
            offset += got;
            n -= got;
        }
    }

private:
    const BaseSource& base_;
    const std::uint64_t id_;
    const std::uint64_t size_;
    const std::string where_;
};

}  // namespace

TreeSource::TreeSource(const MountTree& tree, std::string where)
    : base_(tree.base()), where_(std::move(where)) {
    MountTree::Shown shown = tree.shown();
    shown_ = std::move(shown.files);
    std::map<std::string, std::vector<std::string>> children;  // folder path -> bare names
    // Grouping folder names by parent lets the callback below hand out a folder's children without
    // walking the tree again.
    for (const std::string& f : shown.folders) children[parent_of(f)].push_back(bare_name_of(f));
    // Files are grouped by their index in shown_, not by name, so their keys stay stable while
    // name_source_files sorts them.
    for (std::size_t i = 0; i < shown_.size(); ++i) in_folder_[parent_of(shown_[i].path)].push_back(i);
    dirs_ = scan_folder_names(where_, [&](const std::string& path) {
        const auto it = children.find(path);
        // A folder with no subfolders gets an empty list.
        return it == children.end() ? std::vector<std::string>() : it->second;
    });
}

std::vector<SourceFile> TreeSource::listed_files(const SourceDir& dir) const {
    std::vector<SourceFile> files;
    const auto it = in_folder_.find(dir.disk_path);
    if (it == in_folder_.end()) return files;
    // Index i becomes the file's key, which shown() and open() read back; the size comes from the
    // snapshot.
    for (const std::size_t i : it->second) files.push_back({{}, bare_name_of(shown_[i].path), shown_[i].size, 0, 0, i});
    return name_source_files(where_, dir, std::move(files));
}

// The tree holds nothing that a listing leaves out (no links, no devices, no own target), so
// nothing is added to the skips.
std::vector<SourceFile> TreeSource::files(const SourceDir& dir, ScanSkips&) const {
    std::vector<SourceFile> files = listed_files(dir);
    // listed_files keeps refused files so the window can show them, but a build stops at the first
    // one with an error.
    for (const SourceFile& file : files)
        if (const ShownFile& f = shown(file.key); f.in == ShownFile::In::Refused)
            throw Error(ErrorKind::EntryDamaged, join_path(where_, f.path),
                        "the archive's own copy of this file is damaged; delete it or replace it whole");
    return files;
}

std::unique_ptr<SourceReader> TreeSource::open(const FileToPack& file) const {
    // at() throws for a key that is not an index of the snapshot.
    const ShownFile& f = shown_.at(static_cast<std::size_t>(file.key));
    if (f.in == ShownFile::In::Staged) return std::make_unique<StagedReader>(f.data_file);
    // The ArchiveReader takes the listed size as given; an archive copy that turns out shorter
    // fails inside read_at.
    return std::make_unique<ArchiveReader>(base_, f.base_id, f.size, file.disk_path);
}

}  // namespace dravik::mount
