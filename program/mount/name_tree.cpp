/*
 * Keeps a mount's tree of folder and file nodes, each owned through its parent's children map,
 * together with a table from node numbers to what each number leads to. Path lookups split the
 * path into components and walk down from top_. new_node hands out the next number and registers
 * it in the table; attach then places the node under a parent, and detach gives ownership back to
 * the caller. retire clears the table entries of a node and everything below it, and keeps only
 * entries whose lookups count_lookup and forget still hold above zero.
 */
#include "mount/name_tree.h"

#include "common/ascii_text.h"
#include "common/text_encoding.h"
#include "format/name_rule.h"

#include <algorithm>
#include <cerrno>

namespace dravik::mount {

// The `<=` bound lets a last component with no trailing slash be taken, and the `slash > start`
// test drops empty components. For "/A//B/" the result is {"A","B"}; for "/" or "" it is empty.
std::vector<std::string> path_components(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        if (slash > start) parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

// When the conversion fails, the UTF-8 length is used instead.
std::size_t archive_name_bytes(const std::string& name) {
    auto converted = utf8_to_cp1250(name);
    return converted ? converted->size() : name.size();
}

NameTree::NameTree(struct timespec top_mtime) {
    top_.folder = true;
    top_.id = kTopNode;
    top_.mtime = top_mtime;
    // The top starts known, with zero lookups; forget refuses kTopNode, so this entry is never
    // erased.
    known_[kTopNode] = Known{&top_, nullptr, true, {}, 0};
}

// ---- finding

int NameTree::find(const std::string& path, Node*& out) const {
    Node* node = const_cast<Node*>(&top_);
    for (const auto& part : path_components(path)) {
        // The folder test comes before each step, so a file as the last component is found, while
        // "/file/x" gives -ENOTDIR.
        if (!node->folder) return -ENOTDIR;
        auto it = node->children.find(part);
        if (it == node->children.end()) return -ENOENT;
        node = it->second.get();
    }
    out = node;
    return 0;
}

int NameTree::find_parent(const std::string& path, Node*& parent, std::string& name) const {
    auto parts = path_components(path);
    // An empty list means the path names the top itself.
    if (parts.empty()) return -EINVAL;
    name = parts.back();
    parts.pop_back();
    Node* node = const_cast<Node*>(&top_);
    for (const auto& part : parts) {
        auto it = node->children.find(part);
        if (it == node->children.end()) return -ENOENT;
        node = it->second.get();
        // Each folder on the way must be a folder; the last name is not looked up, so it may or
        // may not exist.
        if (!node->folder) return -ENOTDIR;
    }
    parent = node;
    return 0;
}

int NameTree::folder_of(NodeId id, Node*& out) const {
    auto it = known_.find(id);
    // A number still known but already retired (node null) counts as missing.
    if (it == known_.end() || !it->second.node) return -ENOENT;
    if (!it->second.node->folder) return -ENOTDIR;
    out = it->second.node;
    return 0;
}

Node* NameTree::child(const Node* parent, const std::string& name) {
    auto it = parent->children.find(name);
    return it == parent->children.end() ? nullptr : it->second.get();
}

std::string NameTree::path_of(const Node* node) {
    std::string path;
    // Names are prepended while climbing, and the loop stops at the top because the top has no
    // parent. For B inside A, the result is "A/B"; for the top, it is "".
    for (; node && node->parent; node = node->parent) path = path.empty() ? node->name : node->name + "/" + path;
    return path;
}

std::int64_t NameTree::archive_path_bytes(const Node* folder) {
    std::int64_t bytes = 0;
    for (; folder && folder->parent; folder = folder->parent)
        bytes += static_cast<std::int64_t>(folder->name_bytes) + (folder->parent->parent ? 1 : 0);
    return bytes;
}

// ---- the known numbers

Known* NameTree::known(NodeId id) {
    auto it = known_.find(id);
    return it == known_.end() ? nullptr : &it->second;
}

// operator[] creates an entry (null node, lookups 1) for a number the table does not hold.
void NameTree::count_lookup(NodeId id) { ++known_[id].lookups; }

void NameTree::forget(NodeId id, std::uint64_t lookups) {
    auto it = known_.find(id);
    if (it == known_.end() || id == kTopNode) return;
    Known& k = it->second;
    // Taking at most the current count keeps it from wrapping. With 2 lookups, forgetting 5 leaves
    // 0.
    k.lookups -= std::min(k.lookups, lookups);
    // A number whose node is still in the tree stays known at zero lookups.
    if (k.lookups == 0 && !k.node) known_.erase(it);
}

// ---- the rule for a new name

int NameTree::check_name(const Node* parent, const std::string& name, bool folder, const Node* moving) const {
    switch (disk_component_fault(name, parent == &top_)) {
        case NameFault::None: break;
        case NameFault::TooLong: return -ENAMETOOLONG;
        default: return -EINVAL;
    }
    if (folder) {
        if (name[0] == '.') return -EPERM;
        if (parent->parent == &top_ && parent->name == name) return -EPERM;  // X inside first-level X
        // A folder moved into the top becomes first-level, so an inner folder of the same name
        // would become X inside first-level X.
        if (parent == &top_ && moving) {
            auto inner = moving->children.find(name);
            if (inner != moving->children.end() && inner->second->folder) return -EPERM;
        }
    } else if (parent == &top_) {
        return -EPERM;  // builds pack no file of the top folder
    }
    // The archive would hold two entries that extraction and mounts show as one.
    const std::string key = ascii_upper(name);
    // Only names that differ yet fold to the same upper case clash, and the node being moved is
    // skipped. So "README" refuses a new "Readme", while renaming "a" to "A" passes.
    for (const auto& [child_name, node] : parent->children)
        if (node.get() != moving && child_name != name && ascii_upper(child_name) == key) return -EEXIST;
    return 0;
}

// ---- changes of shape

std::unique_ptr<Node> NameTree::new_node(bool folder, const std::string& name, struct timespec mtime,
                                         std::shared_ptr<FileContent> content) {
    auto node = std::make_unique<Node>();
    // next_id_ only grows, so no number is handed out twice.
    node->id = next_id_++;
    node->folder = folder;
    node->name = name;
    node->name_bytes = archive_name_bytes(name);
    node->mtime = mtime;
    node->content = std::move(content);
    Known& k = known_[node->id];
    k.node = node.get();
    // The table keeps its own share of the content, so the content outlives the node once it is
    // retired.
    k.content = node->content;
    k.folder = folder;
    return node;
}

Node* NameTree::attach(Node* parent, std::unique_ptr<Node> node) {
    node->parent = parent;
    Node* raw = node.get();
    parent->children[node->name] = std::move(node);
    return raw;
}

std::unique_ptr<Node> NameTree::detach(Node* node) {
    // The node must be in the tree under its own name; its table entry still points at it.
    auto it = node->parent->children.find(node->name);
    std::unique_ptr<Node> owned = std::move(it->second);
    node->parent->children.erase(it);
    return owned;
}

void NameTree::retire(Node* node) {
    auto it = known_.find(node->id);
    if (it != known_.end()) {
        it->second.node = nullptr;
        it->second.mtime = node->mtime;
        // An entry the kernel still counts keeps its content, folder flag and last time, with no
        // node.
        if (it->second.lookups == 0) known_.erase(it);
    }
    for (auto& [name, inner] : node->children) retire(inner.get());
}

Node* NameTree::add_folder(Node* parent, const std::string& name, struct timespec mtime) {
    if (Node* existing = child(parent, name); existing && existing->folder) return existing;
    return attach(parent, new_node(true, name, mtime));
}

Node* NameTree::folder_path(const std::vector<std::string>& parts, std::size_t count, struct timespec mtime) {
    Node* node = &top_;
    // For parts {"A","B","C"} and count 2, this finds or makes A, then A/B, and returns B. A count
    // of 0 returns the top.
    for (std::size_t i = 0; i < count; ++i) node = add_folder(node, parts[i], mtime);
    return node;
}

Node* NameTree::add_file(Node* parent, const std::string& name, std::shared_ptr<FileContent> content,
                         struct timespec mtime) {
    auto old = parent->children.find(name);
    // Replacing a file of the same name takes one off before adding one, so the count stays the
    // same.
    if (old != parent->children.end() && !old->second->folder) --parent->files;
    ++parent->files;
    return attach(parent, new_node(false, name, mtime, std::move(content)));
}

void NameTree::clear() {
    // Each first-level subtree is retired before the map frees it, so no table entry keeps a
    // pointer to a freed node.
    for (auto& [name, node] : top_.children) retire(node.get());
    top_.children.clear();
    top_.files = 0;
}

}  // namespace dravik::mount
