// What a build reads: the directories it packs, the files of each, and each file's bytes. The
// builder (archive_builder.h) takes the listing from a source and applies one set of checks to
// it (the format's limits, the free space, Chaser's empty folders), so that every source is
// packed into the same bytes for the same tree. A folder on disk is one source
// (folder_source.h); a mount's tree, read in place, is another (mount/tree_source.h).
//
// A source lists by the rules of source_scan.h: directories in list order, the files of one
// directory sorted by their archive names, every name one that an archive can hold.
//
// Threads: the builder calls a source, and reads what it opened, on its calling thread only.
#pragma once

#include "archive/source_scan.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dravik {

// A collected directory with its files (already without the build's own target).
struct ListedDir {
    SourceDir dir;
    std::vector<SourceFile> files;
};

struct FileToPack {
    std::string disk_path;      // where the file is, for messages: the source's folder() joined
                                // with its directory's disk_path and its disk_name
    std::string relative;       // directory line + "\" + name, archive bytes
    std::string name;           // bare name, archive bytes
    std::uint32_t dir_index = 0;
    std::uint64_t listed_size = 0;
    std::uint64_t key = 0;      // SourceFile::key
};

// One file's bytes, opened for the build.
class SourceReader {
public:
    virtual ~SourceReader() = default;
    // The length when opened: the build packs exactly this many bytes.
    virtual std::uint64_t size() const = 0;
    // Reads exactly `n` bytes at `offset`, inside size(). Throws Error naming the file when it
    // cannot (it shrank, its bytes cannot be read).
    virtual void read_at(std::uint64_t offset, void* buffer, std::size_t n) = 0;
};

class BuildSource {
public:
    virtual ~BuildSource() = default;
    // What every path the build names begins with (FileToPack::disk_path, ScanSkips, the
    // message for a source without directories): the chosen folder for a folder on disk.
    virtual const std::string& folder() const = 0;
    // The directories to pack, in list order (as scan_source_folder collects them).
    virtual const std::vector<SourceDir>& dirs() const = 0;
    // The files of one of dirs(), sorted, with their archive names and listed sizes; what the
    // listing leaves out is added to `skips`. Throws Error naming a file whose name an archive
    // cannot hold, or whose bytes the source knows it cannot give.
    virtual std::vector<SourceFile> files(const SourceDir& dir, ScanSkips& skips) const = 0;
    // Opens a file that files() gave. Throws Error naming it when it is gone or unreadable.
    virtual std::unique_ptr<SourceReader> open(const FileToPack& file) const = 0;
};

}  // namespace dravik
