// Helpers shared by the builder's tests: a tree writer, the three ways of building, a
// progress recorder, a stand-in for another build's lock and little-endian readers for
// checking archive bytes.
#pragma once

#include "archive/archive_builder.h"
#include "format/format.h"
#include "progress_log.h"
#include "temp_dir.h"
#include "test_archive.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace dravik::test {

namespace fsys = std::filesystem;

inline void put_file(const TempDir& t, const std::string& rel, const Bytes& bytes) {
    fsys::create_directories(fsys::path(t.file(rel)).parent_path());
    write_bytes(t.file(rel), bytes);
}

// One thread, or pieces encoded ahead on three.
enum class Way { Memory1, Memory3 };
inline const char* way_name(Way w) { return w == Way::Memory1 ? "jobs1" : "jobs3"; }

// Scans `source` and builds `target` the chosen way.
inline BuildSummary build_tree(const std::string& source, const std::string& target, fs::Game game, Way way,
                               Progress& progress = silent_progress()) {
    BuildRequest r;
    r.source_folder = source;
    r.dirs = scan_source_folder(source);
    r.game = game;
    r.target = target;
    return build_archive_in_memory(r, way == Way::Memory1 ? 1 : 3, progress);
}

// Stands for a build still writing `path`: its own open file description holding the
// exclusive lock, as long as the object lives.
class HeldLock {
public:
    explicit HeldLock(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) ::close(std::exchange(fd_, -1));
    }
    ~HeldLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    bool locked() const { return fd_ >= 0; }

private:
    int fd_;
};

inline void le32(Bytes& b, std::int32_t v) {
    b.resize(b.size() + 4);
    fs::put_i32(b.data() + b.size() - 4, v);
}
inline void le16(Bytes& b, std::uint16_t v) {
    b.resize(b.size() + 2);
    fs::put_u16(b.data() + b.size() - 2, v);
}
inline void text0(Bytes& b, const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
}
inline std::int32_t i32_at(const Bytes& b, std::size_t at) { return fs::get_i32(b.data() + at); }

// The record of file `i` and the header fields, read straight from the archive bytes.
struct Parsed {
    std::int32_t header_offset, block, constant, dir_size, dir_count, name_size, file_count;
    int record_length;
    Bytes bytes;
    std::size_t record_at(std::size_t i) const {
        return static_cast<std::size_t>(header_offset) + 24 + dir_size + name_size + i * record_length;
    }
    std::int32_t offset(std::size_t i) const { return i32_at(bytes, record_at(i)); }
    std::int32_t packed(std::size_t i) const { return i32_at(bytes, record_at(i) + 4); }
    std::int32_t unpacked(std::size_t i) const { return i32_at(bytes, record_at(i) + 8); }
    // Slot k of file i: PieceOffset and StoredLength in the game's layout.
    std::int32_t piece_offset(std::size_t i, std::size_t k) const { return i32_at(bytes, offset(i) + 8 * k); }
    std::int32_t stored_length(std::size_t i, std::size_t k) const {
        std::size_t at = offset(i) + 8 * k;
        return record_length == 20 ? i32_at(bytes, at + 4) : fs::get_u16(bytes.data() + at + 6);
    }
};

inline Parsed parse(const std::string& path, fs::Game game) {
    Parsed p{};
    p.bytes = read_bytes(path);
    p.header_offset = i32_at(p.bytes, p.bytes.size() - 4);
    std::size_t h = static_cast<std::size_t>(p.header_offset);
    p.block = i32_at(p.bytes, h);
    p.constant = i32_at(p.bytes, h + 4);
    p.dir_size = i32_at(p.bytes, h + 8);
    p.dir_count = i32_at(p.bytes, h + 12);
    p.name_size = i32_at(p.bytes, h + 16);
    p.file_count = i32_at(p.bytes, h + 20);
    p.record_length = fs::record_length(game);
    return p;
}

}  // namespace dravik::test
