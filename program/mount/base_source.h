// The unchanged archive as a mount's tree starts from it: its folders and files, and reads of
// a file's bytes. ViewSource (view_source.h) serves it from an ArchiveView; tests serve it from
// memory.
#pragma once

#include "format/format.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace dravik::mount {

// Every function may be called from several threads at once.
class BaseSource {
public:
    virtual ~BaseSource() = default;
    struct File {
        std::string path;  // UTF-8, '/'-joined, relative to the top
        std::uint64_t id;  // passed back to read()
        std::uint64_t size;
        bool refused = false;  // extraction refuses it: it cannot be opened for reading
    };
    virtual std::vector<std::string> folders() const = 0;  // parents before children
    virtual std::vector<File> files() const = 0;
    virtual fs::Game game() const = 0;
    virtual struct timespec mtime() const = 0;  // the archive's modification time
    // As ArchiveView::read: bytes copied, throws Error on a damaged range.
    virtual std::size_t read(std::uint64_t id, std::uint64_t offset, void* buffer, std::size_t n) const = 0;
};

}  // namespace dravik::mount
