// Writing a file so that it appears complete or not at all: the data goes to a temporary
// file beside the target (".NAME.XXXXXX.part", created exclusively), which is flushed to
// disk and renamed over the target only by commit(). A failed or abandoned write removes the
// temporary and leaves any earlier file of the target's name untouched.
#pragma once

#include "common/file_io.h"

#include <string>

namespace dravik {

class AtomicTarget {
public:
    // Creates the temporary in the target's folder. Throws Error naming the target when the
    // folder does not exist or cannot be written, or the target is a folder.
    explicit AtomicTarget(const std::string& target);
    ~AtomicTarget();  // not committed: closes and removes the temporary
    AtomicTarget(const AtomicTarget&) = delete;
    AtomicTarget& operator=(const AtomicTarget&) = delete;

    OutputFile& file() { return file_; }
    const std::string& temp_path() const { return temp_; }
    const std::string& target_path() const { return target_; }

    // Flushes the temporary to disk, renames it over the target and flushes the folder.
    // Throws Error (and removes the temporary) when any step fails.
    void commit();

    // Whether `bare_name` looks like a temporary of a target named `target_bare_name`, so
    // that a temporary left by an interrupted build is never packed as a source file.
    static bool is_temporary_name(const std::string& bare_name, const std::string& target_bare_name);

private:
    std::string target_;
    std::string temp_;
    OutputFile file_;
    bool committed_ = false;
};

// The folder part of a path ("." when it has none) and the bare name.
std::string folder_of(const std::string& path);
std::string bare_name_of(const std::string& path);

}  // namespace dravik
