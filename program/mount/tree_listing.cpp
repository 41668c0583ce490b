#include "mount/tree_listing.h"

#include "common/ascii_text.h"
#include "common/error.h"
#include "common/text_encoding.h"
#include "mount/staging_manifest.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <utility>

namespace dravik::mount {

namespace {

struct Named {
    std::string utf8;
    std::string bytes;  // Windows-1250
};

std::string archive_bytes(const std::string& utf8) {
    std::optional<std::string> bytes = utf8_to_cp1250(utf8);
    if (!bytes) throw Error(ErrorKind::NameNotStorable, utf8, "the name has no Windows-1250 form");
    return *bytes;
}

void sort_listing(std::vector<Named>& names) {
    std::sort(names.begin(), names.end(),
              [](const Named& a, const Named& b) { return listing_order_less(a.bytes, b.bytes); });
}

std::string join(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

}  // namespace

std::size_t TreeListing::changes() const {
    std::size_t n = files_removed + folders_changed;
    for (const ListedFile& f : files) n += f.changed ? 1 : 0;
    return n;
}

TreeListing list_tree(const MountTree& tree, const ArchiveView& view, fs::Game game, const std::string& manifest) {
    // Which shown paths are the archive's own files, unchanged: the staging list says so; with
    // no list the tree is the archive itself.
    std::unordered_map<std::string, std::size_t> base_of;
    if (manifest.empty()) {
        for (const ViewFile& f : view.files()) base_of.emplace(f.path, f.entry);
    } else {
        const Manifest parsed = parse_manifest(manifest, "manifest");
        for (const ManifestLine& line : parsed.lines)
            if (line.kind == ManifestLine::Kind::BaseFile) base_of.emplace(line.path, static_cast<std::size_t>(line.number));
    }
    std::unordered_map<std::size_t, std::string> view_path;
    for (const ViewFile& f : view.files()) view_path.emplace(f.entry, f.path);

    // Breadth first, a queue of folders: each one's subfolders join the end in listing order,
    // so a level comes grouped by parent in its parents' order.
    struct Folder {
        Named path;  // relative
        std::vector<Named> files;
    };
    std::vector<Folder> folders;
    auto list = [&](const std::string& parent, const std::string& parent_bytes, std::vector<Named>* files) {
        std::vector<std::string> names;
        if (tree.readdir(parent.empty() ? "/" : "/" + parent, names) != 0) return;
        std::vector<Named> subfolders, plain;
        for (const std::string& name : names) {
            NodeInfo info;
            if (tree.getattr("/" + join(parent, name), info) != 0) continue;
            (info.folder ? subfolders : plain).push_back({name, archive_bytes(name)});
        }
        sort_listing(subfolders);
        sort_listing(plain);
        if (files) *files = std::move(plain);
        for (const Named& sub : subfolders)
            folders.push_back({{join(parent, sub.utf8), parent_bytes.empty() ? sub.bytes : parent_bytes + "\\" + sub.bytes}, {}});
    };
    list("", "", nullptr);
    for (std::size_t i = 0; i < folders.size(); ++i) {
        std::vector<Named> files;
        const Named path = folders[i].path;
        list(path.utf8, path.bytes, &files);
        folders[i].files = std::move(files);
    }

    TreeListing out;
    const bool keep_empty = fs::game_format(game).keeps_empty_folders;
    std::set<std::string> shown_folders;
    for (const Folder& folder : folders) {
        shown_folders.insert(folder.path.utf8);
        if (!keep_empty && folder.files.empty()) continue;
        const auto dir_index = static_cast<std::uint32_t>(out.dir_names.size());
        out.folders.push_back(folder.path.utf8);
        out.dir_names.push_back(folder.path.bytes);
        for (const Named& name : folder.files) {
            ListedFile f;
            f.path = join(folder.path.utf8, name.utf8);
            f.archive_name = folder.path.bytes + "\\" + name.bytes;
            f.dir_index = dir_index;
            NodeInfo info;
            if (tree.getattr("/" + f.path, info) == 0) f.size = info.size;
            if (auto base = base_of.find(f.path); base != base_of.end()) {
                f.base_entry = base->second;
                auto original = view_path.find(base->second);
                f.changed = original == view_path.end() || original->second != f.path;
            } else {
                f.changed = true;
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
    for (const ViewFile& f : view.files())
        if (!kept.count(f.entry) && !shown_files.count(f.path) && f.path.find('/') != std::string::npos)
            ++out.files_removed;
    const std::set<std::string> original_folders(view.folders().begin(), view.folders().end());
    for (const std::string& f : shown_folders) out.folders_changed += original_folders.count(f) ? 0 : 1;
    for (const std::string& f : original_folders) out.folders_changed += shown_folders.count(f) ? 0 : 1;
    return out;
}

}  // namespace dravik::mount
