// Every file the core reads or writes for an archive goes through these classes. They turn
// each failure into an Error that names the file and the reason, check every read against
// the file's size before it is made, and give tests one seam (FaultHook) to make opens and
// writes fail as a full disk or a vanished file would.
#pragma once

#include "common/unique_fd.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dravik {

class OutputFolder;

// A file opened for reading, with positional reads that never go past its end.
class InputFile {
public:
    // Throws Error ("PATH: cannot open: REASON") when the file cannot be opened or is not a
    // regular file.
    explicit InputFile(const std::string& path);
    // The file `name` inside `folder`, without following a symbolic link there; path() is the
    // full path.
    InputFile(const OutputFolder& folder, const std::string& name);
    InputFile(InputFile&& other) noexcept = default;
    InputFile& operator=(InputFile&& other) noexcept = default;

    const std::string& path() const { return path_; }
    // The size seen when the file was opened.
    std::uint64_t size() const { return size_; }

    // Reads exactly `n` bytes at `offset`. Throws Error when [offset, offset + n) does not lie
    // inside size(), or when the file yields fewer bytes (it was truncated while open).
    void read_at(std::uint64_t offset, void* buffer, std::size_t n) const;
    std::vector<std::uint8_t> read_at(std::uint64_t offset, std::size_t n) const;

    // Reads up to `n` bytes from the current sequential position; returns the count read
    // (0 at the end). For streaming a source file of unknown length.
    std::size_t read_some(void* buffer, std::size_t n);

private:
    void open_at(int dir_fd, const std::string& name, int extra_flags);

    std::string path_;
    UniqueFd fd_;
    std::uint64_t size_ = 0;
};

// The whole of the regular file at `path`, read to its end (not to the size it had when it
// was opened: a file that grows meanwhile is read whole). For small text files: language
// files and the settings. Throws Error (CannotOpen) "PATH: cannot open: REASON" with the
// system's text when the file cannot be opened or is not a regular file (for a folder the
// text of EISDIR, for a named pipe or device that of EINVAL; such a file is never read, so a
// pipe without a writer does not block), and Error (CannotRead) naming it when a read fails.
std::string read_whole_file(const std::string& path);

// read_whole_file, or nothing when no file is at `path` (ENOENT); every other failure throws
// as read_whole_file does.
std::optional<std::string> read_whole_file_if_there(const std::string& path);

// A file being written. Every short or failed write throws Error naming the file.
class OutputFile {
public:
    // Update: an existing file, written in place (write_at) without truncating it.
    enum class Mode { Truncate, Append, CreateNew, Update };

    // Opens `path` for writing without following a symbolic link in its last component.
    // Throws Error when it cannot be opened or created (CreateNew: also when it exists;
    // Update: also when it does not exist).
    OutputFile(const std::string& path, Mode mode);
    // The file `name` inside `folder` (never through a symbolic link there); path() and every
    // message name the full path.
    OutputFile(const OutputFolder& folder, const std::string& name, Mode mode);
    // Going away closes without reporting; call close() to learn of a failure.
    OutputFile(OutputFile&& other) noexcept = default;
    OutputFile& operator=(OutputFile&& other) noexcept = default;

    const std::string& path() const { return path_; }
    std::uint64_t position() const { return position_; }
    // The open descriptor (-1 after close()), still owned by this object: for a caller that
    // must lock the file or learn which file it is.
    int fd() const { return fd_.get(); }

    void write(const void* data, std::size_t n);
    void write(const std::vector<std::uint8_t>& bytes) { write(bytes.data(), bytes.size()); }
    // Writes `data` at `offset` without moving position() (for patching a table in place).
    void write_at(std::uint64_t offset, const void* data, std::size_t n);
    // Flushes and closes; throws Error when the data could not be stored.
    void close();

private:
    void open_at(int dir_fd, const std::string& name, Mode mode);
    void write_all(const void* data, std::size_t n, std::uint64_t offset, bool positional);

    std::string path_;
    UniqueFd fd_;
    std::uint64_t position_ = 0;
};

// Tests install a hook to make file operations fail. Each method returns 0 to let the
// operation proceed, or an errno value (ENOSPC, ENOENT, EACCES...) to make it fail with.
// Besides these classes, the mount's data files pass it (mount/file_content.h): their writes
// ask fault_write_room, so that one write may store part of its bytes.
class FaultHook {
public:
    virtual ~FaultHook() = default;
    virtual int on_open_read(const std::string& /*path*/) { return 0; }
    virtual int on_open_write(const std::string& /*path*/) { return 0; }
    // `position` is where the write would start; a hook may fail a write part-way by
    // returning an errno once position reaches a limit.
    virtual int on_write(const std::string& /*path*/, std::uint64_t /*position*/, std::size_t /*n*/) { return 0; }
    virtual int on_read(const std::string& /*path*/, std::uint64_t /*offset*/, std::size_t /*n*/) { return 0; }
    virtual int on_make_directory(const std::string& /*path*/) { return 0; }
};

// Installs `hook` (nullptr removes it). Not for production use; not thread-safe to change
// while file operations run.
void set_fault_hook(FaultHook* hook);
FaultHook* fault_hook();

// How many of `n` bytes written at `position` into `path` the installed hook lets through: all
// of them without a hook, or when it passes the whole write; else, asked again for each block
// of the file (4096 bytes) the write touches, those before the first block it refuses, as a
// disk filling up block by block would store them. `refused` receives the hook's errno for
// the rest (0 when all pass).
std::size_t fault_write_room(const std::string& path, std::uint64_t position, std::size_t n, int& refused);

// A folder held open while files are written below it. Everything below is reached from the
// descriptor, one component at a time, and a symbolic link on the way is refused: swapping a
// folder for a link after it was opened cannot move where the writes land. Messages and
// FaultHook calls name full paths (path() + "/" + name).
class OutputFolder {
public:
    // Opens the folder at `path`, following links on the way to it (the folder the user chose
    // may be reached through them). Throws Error ("PATH: cannot open folder: REASON").
    explicit OutputFolder(const std::string& path);
    OutputFolder(OutputFolder&& other) noexcept = default;
    OutputFolder& operator=(OutputFolder&& other) noexcept = default;

    const std::string& path() const { return path_; }
    int fd() const { return fd_.get(); }
    // The full path of `name` inside this folder.
    std::string path_of(const std::string& name) const;

    // Creates the folder `name` here (an existing folder is fine) and opens it. An existing
    // symbolic link or non-folder there is an Error naming the full path, never followed.
    OutputFolder make_subfolder(const std::string& name) const;
    // Opens the existing folder `name` here; a symbolic link there is an Error, not followed.
    OutputFolder open_subfolder(const std::string& name) const;
    // Opens `relative` ('/' between components; "" is this folder again) one component at a
    // time, each as open_subfolder.
    OutputFolder open_below(const std::string& relative) const;
    // Removes the file (or link) `name` here, ignoring a failure.
    void remove(const std::string& name) const noexcept;

private:
    OutputFolder(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}

    std::string path_;
    UniqueFd fd_;
};

// Creates one directory (its parent must exist). An existing directory is fine; an existing
// non-directory, or a symbolic link, is an Error naming the path.
void make_directory(const std::string& path);

// Creates every missing folder of the absolute path `dir` with `mode` (before the umask), like
// `mkdir -p`. An existing entry on the way is passed over (a later write into it reports what it
// is). Returns 0, or the errno of the first folder that could not be made, whose path is then
// stored in `failed` when given.
int make_folder_path(const std::string& dir, unsigned mode, std::string* failed = nullptr);

// The folder part of a path ("." when it has none, "/" for a name in the top folder) and the
// bare name after the last '/'.
std::string folder_of(const std::string& path);
std::string bare_name_of(const std::string& path);

// The absolute path of what `path` names, every link on the way resolved. Throws Error
// (CannotOpen) "PATH: cannot find: REASON" when it is not there.
std::string real_path(const std::string& path);

// `folder` + "/" + `relative`, without doubling a trailing '/'; either part may be empty.
std::string join_path(const std::string& folder, const std::string& relative);

// Removes a file, ignoring a failure (used to clean up after a failed write).
void remove_file_quietly(const std::string& path) noexcept;

}  // namespace dravik
