/*
 * Builds the list a window shows for an edited tree, by walking a TreeSource in the order a build
 * reads it and comparing the result with the ArchiveView the tree started from. A listed file is
 * changed when it is staged, or when its archive entry now sits at another path. Files of the view
 * that are gone, and folders added or removed, are counted on their own, and changes() adds all
 * three together.
 */
#include "mount/tree_listing.h"

#include "mount/tree_source.h"

#include <set>
#include <unordered_map>
#include <utility>

namespace dravik::mount {

std::size_t TreeListing::changes() const {
    std::size_t n = files_removed + folders_changed;
    // Removed files and folder changes are counts already; each changed listed file adds one more.
    for (const ListedFile& f : files) n += f.changed ? 1 : 0;
    return n;
}

TreeListing list_tree(const MountTree& tree, const ArchiveView& view, fs::Game game) {
    // What a build of the tree reads, read the way the build reads it, so that the list and
    // the archive a save writes cannot disagree (folders a build leaves out included).
    const TreeSource source(tree, view.catalogue().path);
    std::unordered_map<std::size_t, std::string> view_path;
    // Maps each original entry to its path, so a file still holding that entry can be tested for a
    // move.
    for (const ViewFile& f : view.files()) view_path.emplace(f.entry, f.path);

    TreeListing out;
    const bool keep_empty = fs::game_format(game).keeps_empty_folders;
    std::set<std::string> shown_folders;
    for (const SourceDir& dir : source.dirs()) {
        // Every scanned folder counts as shown for the folder comparison, even one that is skipped
        // below for holding no files.
        shown_folders.insert(dir.disk_path);
        const std::vector<SourceFile> files = source.listed_files(dir);
        // Formats that drop empty folders leave them out of the DirTable, so they get no dir_index
        // and no line in `folders`.
        if (!keep_empty && files.empty()) continue;
        const auto dir_index = static_cast<std::uint32_t>(out.dir_names.size());
        out.folders.push_back(dir.disk_path);
        out.dir_names.push_back(dir.name);
        for (const SourceFile& file : files) {
            const MountTree::ShownFile& shown = source.shown(file.key);
            ListedFile f;
            f.path = shown.path;
            // The entry name is the folder's archive line, a backslash, then the bare name.
            f.archive_name = dir.name + "\\" + file.name;
            f.dir_index = dir_index;
            f.size = shown.size;
            if (shown.in == MountTree::ShownFile::In::Staged) {
                f.changed = true;
            } else {
                f.base_entry = static_cast<std::size_t>(shown.base_id);
                auto original = view_path.find(*f.base_entry);
                // An archive file counts as unchanged only while its entry stays at its original
                // path. Example: entry 5 moved from MAPS/A.DAT to MAPS/B.DAT is changed.
                f.changed = original == view_path.end() || original->second != f.path;
            }
            out.files.push_back(std::move(f));
        }
    }

    // A file of the archive that is neither shown elsewhere (moved) nor replaced where it was.
    std::set<std::size_t> kept;
    std::set<std::string> shown_files;
    for (const ListedFile& f : out.files) {
        if (f.base_entry) kept.insert(*f.base_entry);
        shown_files.insert(f.path);
    }
    // A view file counts as removed only when three things hold: no listed file holds its entry,
    // nothing now sits at its path (a file replaced in place was already counted as changed), and
    // it lies inside a folder. Top-level files are skipped, since a build does not pack them.
    for (const ViewFile& f : view.files())
        if (!kept.count(f.entry) && !shown_files.count(f.path) && f.path.find('/') != std::string::npos)
            ++out.files_removed;
    const std::set<std::string> original_folders(view.folders().begin(), view.folders().end());
    // The two loops count the symmetric difference: folders now shown but not in the archive, then
    // archive folders no longer shown.
    for (const std::string& f : shown_folders) out.folders_changed += original_folders.count(f) ? 0 : 1;
    for (const std::string& f : original_folders) out.folders_changed += shown_folders.count(f) ? 0 : 1;
    return out;
}

}  // namespace dravik::mount
