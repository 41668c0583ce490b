// An archive's tree held in memory as a BaseSource, and small helpers that drive a MountTree
// the way the FUSE face does.
#pragma once

#include "common/error.h"
#include "mount/mount_tree.h"
#include "temp_dir.h"
#include "test_archive.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <atomic>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace dravik::test {

// Feeds a MountTree its base archive from vectors that the chained folder() and file() calls fill.
// A file's id is its index in files_, so read() finds contents by position, and files() must
// report them in that same order.
class MemoryBase : public mount::BaseSource {
public:
    fs::Game game_ = fs::Game::BattleIsle;
    std::vector<std::string> folders_;
    std::vector<std::pair<std::string, Bytes>> files_;
    // Keyed by path; when a path has an entry, files() reports this size instead of the length of
    // its contents.
    std::map<std::string, std::uint64_t> declared_;  // a size without contents (never read)
    std::set<std::uint64_t> damaged_;                // ids whose reads fail
    std::set<std::string> refused_;                  // paths extraction refuses (their reads fail too)
    // Counts every read() call, failing ones included; it is atomic and mutable so const reads on
    // several threads can each bump it.
    mutable std::atomic<int> reads{0};

    MemoryBase& folder(std::string path) {
        folders_.push_back(std::move(path));
        return *this;
    }
    MemoryBase& file(std::string path, Bytes content) {
        files_.emplace_back(std::move(path), std::move(content));
        return *this;
    }

    std::vector<std::string> folders() const override { return folders_; }
    std::vector<File> files() const override {
        std::vector<File> out;
        for (std::size_t i = 0; i < files_.size(); ++i) {
            auto declared = declared_.find(files_[i].first);
            // A declared size overrides the real length, and the last field marks a path listed in
            // refused_.
            out.push_back({files_[i].first, i, declared != declared_.end() ? declared->second : files_[i].second.size(),
                           refused_.count(files_[i].first) > 0});
        }
        return out;
    }
    fs::Game game() const override { return game_; }
    struct timespec mtime() const override { return {1000000, 0}; }
    // Damaged ids and refused paths throw before anything is copied. Otherwise the count is
    // clamped to the contents: with 5 bytes, offset 3 and n 10, it copies 2 and returns 2. An
    // offset at or past the end returns 0.
    std::size_t read(std::uint64_t id, std::uint64_t offset, void* buffer, std::size_t n) const override {
        ++reads;
        if (damaged_.count(id) || refused_.count(files_.at(id).first)) throw Error("damaged entry");
        const Bytes& b = files_.at(id).second;
        if (offset >= b.size()) return 0;
        n = std::min<std::size_t>(n, b.size() - offset);
        std::copy(b.begin() + static_cast<std::ptrdiff_t>(offset), b.begin() + static_cast<std::ptrdiff_t>(offset + n),
                  static_cast<std::uint8_t*>(buffer));
        return n;
    }
};

// Gives the same values on every call, so trees built from it in one test agree on their archive's
// identity.
inline mount::FileIdentity some_identity() {
    mount::FileIdentity id;
    id.device = 7;
    id.inode = 42;
    id.size = 1234;
    id.mtime = {1000000, 5};
    return id;
}

// Creates `path` with `content`, closing it as a program would; fails the test on a refusal.
inline void put(mount::MountTree& tree, const std::string& path, const Bytes& content) {
    std::uint64_t h = 0;
    // ASSERT_* in a void helper returns only from put itself, so the calling test carries on after
    // a failure.
    ASSERT_EQ(tree.create(path, 0644, h), 0) << path;
    // Empty content skips the write, so an empty file is only created and released.
    if (!content.empty()) {
        ASSERT_EQ(tree.write(h, 0, content.data(), content.size()), static_cast<int>(content.size()));
    }
    ASSERT_EQ(tree.release(h), 0);
}

// The whole file as the tree shows it.
inline Bytes get(mount::MountTree& tree, const std::string& path) {
    std::uint64_t h = 0;
    if (tree.open(path, O_RDONLY, h) != 0) throw std::runtime_error("cannot open " + path);
    Bytes out;
    std::uint8_t buffer[5000];
    while (true) {
        // Each read starts at the length gathered so far and continues where the last one stopped.
        // A zero return ends the loop, and files larger than the 5000-byte buffer take several
        // reads.
        int n = tree.read(h, out.size(), buffer, sizeof buffer);
        if (n < 0) throw std::runtime_error("cannot read " + path);
        if (n == 0) break;
        out.insert(out.end(), buffer, buffer + n);
    }
    tree.release(h);
    return out;
}

// Every folder ("A/") and file ("A/x.dat=contents") below the top, sorted.
inline std::vector<std::string> listing(mount::MountTree& tree, const std::string& folder = "") {
    std::vector<std::string> out, names;
    // Tree paths get a leading slash while listed lines have none, e.g. "A/x.dat=hello". Each
    // folder's line comes just before the lines of everything inside it.
    if (tree.readdir("/" + folder, names) != 0) throw std::runtime_error("cannot list " + folder);
    for (const auto& name : names) {
        const std::string rel = folder.empty() ? name : folder + "/" + name;
        mount::NodeInfo info;
        if (tree.getattr("/" + rel, info) != 0) throw std::runtime_error("cannot examine " + rel);
        if (info.folder) {
            out.push_back(rel + "/");
            for (auto& inner : listing(tree, rel)) out.push_back(inner);
        } else {
            // Reads the whole file through get, so any open or read failure surfaces here as
            // runtime_error.
            Bytes b = get(tree, "/" + rel);
            out.push_back(rel + "=" + std::string(b.begin(), b.end()));
        }
    }
    return out;
}

}  // namespace dravik::test
