/*
 * Saves a mount's name tree as the staging folder's manifest and rebuilds the tree from that text.
 * save walks the tree depth first, writing each folder's line before its contents, and replaces
 * the file durably. resume parses the text and checks that it belongs to the same archive
 * identity. It then recreates folders and files in the listed order, taking archive files from the
 * given map and staged ones from the ContentStore. Last, it hands the store the data numbers in
 * use.
 */
#include "mount/tree_manifest.h"

#include "common/durable_files.h"
#include "common/error.h"
#include "common/file_io.h"
#include "mount/staging_manifest.h"

#include <unordered_set>

namespace dravik::mount {
namespace {

// Under the tree's lock of names; each file's fields under its own `meta`.
void add_lines(Node* folder, Manifest& m) {
    // Recursing right after each folder's line keeps every path listed after its parent folder,
    // which resume requires.
    for (auto& [name, node] : folder->children) {
        ManifestLine line;
        line.path = NameTree::path_of(node.get());
        if (node->folder) {
            line.kind = ManifestLine::Kind::Folder;
            line.mtime = node->mtime;
            m.lines.push_back(line);
            add_lines(node.get(), m);
            continue;
        }
        FileContent& c = *node->content;
        // The content's own lock keeps its state, number and time consistent within one line.
        std::lock_guard meta(c.meta);
        if (c.state == ContentState::Staged) {
            line.kind = ManifestLine::Kind::StagedFile;
            // A staged line names its data file by number; a base line names the archive's file id
            // and its time.
            line.number = c.data_no;
        } else {
            line.kind = ManifestLine::Kind::BaseFile;
            line.number = c.base_id;
            line.mtime = c.mtime;
        }
        m.lines.push_back(line);
    }
}

}  // namespace

TreeManifest::TreeManifest(std::string staging_folder, const FileIdentity& archive)
    : staging_(std::move(staging_folder)), path_(staging_ + "/manifest"), archive_(archive) {}

std::optional<std::string> TreeManifest::read() const { return read_whole_file_if_there(path_); }

int TreeManifest::save(const NameTree& tree, std::uint64_t next_number) const {
    Manifest m;
    m.archive = archive_;
    m.next_data = next_number;
    // add_lines only reads the nodes, so removing const from the top node changes nothing.
    add_lines(const_cast<Node*>(&tree.top()), m);
    // The sign flip turns replace_file_durably's errno into the 0 or -errno this returns.
    return -replace_file_durably(path_, manifest_text(m));
}

void TreeManifest::resume(const std::string& text, NameTree& tree, ContentStore& store,
                          const ArchiveFiles& archive_files, bool tidy) const {
    const Manifest m = parse_manifest(text, path_);
    // The identity check rejects a list written for another archive, or for this one after it
    // changed, before any line is read.
    if (!(m.archive == archive_))
        throw Error(ErrorKind::Other, staging_,
                    "the staged changes here belong to another archive, or to this one before it was changed; "
                    "they are left as they are and not applied");
    auto damaged = [&](const std::string& what) { return Error(ErrorKind::CannotRead, path_, what); };
    tree.clear();
    std::unordered_set<std::uint64_t> numbers;
    for (const auto& line : m.lines) {
        // Empty paths, "." and ".." are rejected, so a line can neither climb out of the tree nor
        // loop inside it.
        auto parts = path_components(line.path);
        if (parts.empty()) throw damaged("an empty path in the staged changes' list");
        for (const auto& p : parts)
            if (p == "." || p == "..") throw damaged("a path with . or .. in the staged changes' list");
        Node* parent = &tree.top();
        // Every component but the last must already be a folder. save lists folders before their
        // contents, so a line out of that order means damage.
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            Node* next_folder = NameTree::child(parent, parts[i]);
            if (!next_folder || !next_folder->folder) throw damaged(line.path + ": listed before its folder");
            parent = next_folder;
        }
        // A second line for the same name is damage, not a replacement.
        if (parent->children.count(parts.back())) throw damaged(line.path + ": listed twice");
        if (line.kind == ManifestLine::Kind::Folder) {
            tree.add_folder(parent, parts.back(), line.mtime);
            continue;
        }
        std::shared_ptr<FileContent> content;
        if (line.kind == ManifestLine::Kind::BaseFile) {
            auto file = archive_files.find(line.number);
            if (file == archive_files.end()) throw damaged(line.path + ": names a file the archive does not hold");
            content = ContentStore::archive_file(*file->second, line.mtime);
        } else {
            content = store.listed_data_file(line.number, line.path);
            // Each data file number may back only one file. The set of numbers is also what the
            // store later keeps.
            if (!numbers.insert(line.number).second) throw damaged(line.path + ": shares its data file");
        }
        tree.add_file(parent, parts.back(), std::move(content), line.mtime);
    }
    // This runs only after every line was placed, so a damaged line throws before the store's
    // numbering changes.
    store.resume_numbers(m.next_data, numbers, tidy);
}

}  // namespace dravik::mount
