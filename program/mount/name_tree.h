// The names a mount shows: its folders and files as nodes, found by path or by number, and
// the rule a new name must pass. It holds no bytes: a file node points at its FileContent
// (file_content.h), which outlives the node while open handles or known numbers need it.
//
// Numbers: every node gets a number when it is made (the top being kTopNode), kept through
// renames and never given to another node. The known-numbers table says what a number leads
// to: a node in the tree, or, for a node taken out of it, what is left of it (a file's content,
// a folder's last time) for as long as the kernel still counts lookups of the number.
//
// Threads: nothing here locks. The owner (MountTree) makes every call, the reading ones
// included, under its one lock of names.
#pragma once

#include "mount/node_info.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace dravik::mount {

struct FileContent;

struct Node {
    NodeId id = 0;
    bool folder = false;
    std::string name;            // UTF-8, as shown
    std::size_t name_bytes = 0;  // its length in the archive (Windows-1250)
    Node* parent = nullptr;      // null for the top only
    std::map<std::string, std::unique_ptr<Node>> children;  // by name bytes, so listings are sorted
    std::size_t files = 0;       // files directly inside
    struct timespec mtime {};
    std::shared_ptr<FileContent> content;  // files only
};

// What a node number leads to.
struct Known {
    Node* node = nullptr;  // null once out of the tree
    std::shared_ptr<FileContent> content;
    bool folder = false;
    struct timespec mtime {};  // a removed folder's last time
    std::uint64_t lookups = 0;
};

class NameTree {
public:
    explicit NameTree(struct timespec top_mtime);
    NameTree(const NameTree&) = delete;
    NameTree& operator=(const NameTree&) = delete;

    Node& top() { return top_; }
    const Node& top() const { return top_; }

    // ---- finding ("/A/B", UTF-8; "/" or "" is the top)

    // 0, -ENOENT, or -ENOTDIR when a file stands where a folder is needed on the way.
    int find(const std::string& path, Node*& out) const;
    // The folder that would hold `path` and the last name; -EINVAL for the top itself.
    int find_parent(const std::string& path, Node*& parent, std::string& name) const;
    // The folder numbered `id`, still in the tree: 0, -ENOENT or -ENOTDIR.
    int folder_of(NodeId id, Node*& out) const;
    static Node* child(const Node* parent, const std::string& name);
    // The path relative to the top, '/'-joined ("" for the top).
    static std::string path_of(const Node* node);
    // The bytes of a folder's path in the archive: its names with one separator between them.
    static std::int64_t archive_path_bytes(const Node* folder);

    // Calls visit(node) for everything below `folder`, each folder before what it holds.
    template <typename Visit>
    static void walk(Node* folder, const Visit& visit) {
        for (auto& [name, node] : folder->children) {
            visit(node.get());
            if (node->folder) walk(node.get(), visit);
        }
    }

    // ---- the known numbers

    // What `id` leads to; null when no one knows it.
    Known* known(NodeId id);
    // The kernel learnt `id` once more (lookup, create, mkdir).
    void count_lookup(NodeId id);
    // The kernel forgot `lookups` of its lookups; a number out of the tree is dropped once none
    // are left. The top is never dropped.
    void forget(NodeId id, std::uint64_t lookups);

    // ---- the rule for a new name

    // 0, or why `name` may not be given to a node (a folder when `folder`) inside `parent`:
    // -ENAMETOOLONG or -EINVAL by the archive name rule (format/name_rule.h); -EPERM for a
    // folder beginning with ".", a file directly in the top folder, or a first-level folder X
    // inside a folder X; -EEXIST when another name in `parent` equals it once ASCII case is
    // folded. `moving` is the node being renamed (null for a new one); it does not clash with
    // itself.
    int check_name(const Node* parent, const std::string& name, bool folder, const Node* moving) const;

    // ---- changes of shape

    // A fresh node with the next number, known from now on.
    std::unique_ptr<Node> new_node(bool folder, const std::string& name, struct timespec mtime,
                                   std::shared_ptr<FileContent> content = nullptr);
    // Puts `node` into `parent` under its name (replacing nothing: the name must be free).
    Node* attach(Node* parent, std::unique_ptr<Node> node);
    // Takes `node` out of its parent; the caller owns it, and its number still leads to it.
    std::unique_ptr<Node> detach(Node* node);
    // `node` and everything below it left the tree for good: numbers the kernel no longer
    // counts are dropped, the others keep what they lead to.
    void retire(Node* node);
    // The folder `name` in `parent`, made when missing.
    Node* add_folder(Node* parent, const std::string& name, struct timespec mtime);
    // The folders `parts[0..count)` below the top, made when missing; the last of them.
    Node* folder_path(const std::vector<std::string>& parts, std::size_t count, struct timespec mtime);
    // A new file node in `parent`, counted in its files.
    Node* add_file(Node* parent, const std::string& name, std::shared_ptr<FileContent> content,
                   struct timespec mtime);
    // Empties the tree below the top, retiring everything.
    void clear();

private:
    Node top_;
    std::unordered_map<NodeId, Known> known_;
    NodeId next_id_ = kTopNode + 1;
};

// The names of `path` between its slashes, empty ones left out.
std::vector<std::string> path_components(const std::string& path);

// The length of a shown name in the archive; every name in a tree has a Windows-1250 form.
std::size_t archive_name_bytes(const std::string& name);

}  // namespace dravik::mount
