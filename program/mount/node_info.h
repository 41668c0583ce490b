// What a mount's tree answers about its folders and files: the number that names a node for
// as long as anyone knows it, and what getattr and readdir give.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <time.h>

namespace dravik::mount {

// Stays with its folder or file through renames and is never given to another node.
using NodeId = std::uint64_t;
inline constexpr NodeId kTopNode = 1;

struct DirEntry {
    std::string name;
    NodeId id = 0;
    bool folder = false;
};

// The time a change stamps on what it changed: now, by the wall clock.
inline struct timespec change_time() {
    struct timespec t {};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return t;
}

struct NodeInfo {
    NodeId id = 0;
    bool folder = false;
    bool linked = true;  // false: unlinked or renamed over, still open
    std::uint64_t size = 0;
    struct timespec mtime {};
};

}  // namespace dravik::mount
