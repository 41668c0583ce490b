// The one error type of the core. Its message is complete and meant for the user: it names
// the file concerned and the reason ("demo.fs: header lies beyond the end of the file").
//
// Besides the message an Error carries what a face needs to word it in the user's language:
// its kind (which refusal or failure this is), the file it concerns and the reason on its own
// (the system's error text, or the detail of a damaged archive). An Error made from a message
// alone has the kind Other, no file, and the message as its reason.
#pragma once

#include <stdexcept>
#include <string>

namespace dravik {

enum class ErrorKind {
    Other,                // no kind of its own; the message says everything
    CannotOpen,           // a file or folder cannot be opened; the reason is the system's
    CannotRead,           // reading a file or folder failed; the reason is the system's (or "became shorter")
    CannotWrite,          // creating, writing or finishing a file failed; the reason is the system's
    CannotCreateFolder,   // a folder cannot be made; the reason is the system's
    NotAnArchive,         // the first byte of the file is not 0x00
    UnknownArchiveType,   // the record length worked out from the header is neither 16 nor 20
    ArchiveTooShort,      // the file is empty or shorter than an empty archive
    ArchiveHeader,        // the header contradicts the file (offsets, sizes, counts)
    ArchiveNames,         // a name table does not hold its names with their terminators
    ArchiveRecords,       // the file records overrun the file or name a directory that is not there
    ArchiveVersionCode,   // a record holds a VersionCode the game does not use
    EntryDamaged,         // an entry's data contradicts itself (bounds, piece table, expansion)
    UnsafeName,           // a name would be written outside the output folder
    NameNotStorable,      // a file or folder to be packed has a name that an archive cannot hold
};

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message), reason_(message) {}
    // The message is "FILE: REASON".
    Error(ErrorKind kind, const std::string& file, const std::string& reason)
        : std::runtime_error(file + ": " + reason), kind_(kind), file_(file), reason_(reason) {}
    // A message worded apart from the reason (the reason is then usually the system's text).
    Error(ErrorKind kind, const std::string& file, const std::string& reason, const std::string& message)
        : std::runtime_error(message), kind_(kind), file_(file), reason_(reason) {}

    ErrorKind kind() const { return kind_; }
    const std::string& file() const { return file_; }      // disk path (UTF-8); may be empty
    const std::string& reason() const { return reason_; }  // English detail or the system's text

private:
    ErrorKind kind_ = ErrorKind::Other;
    std::string file_;
    std::string reason_;
};

// Raised by a long operation when its callback asked it to stop. Nothing is half-done
// from the user's point of view: whatever the operation promises on failure also holds here.
class Cancelled : public Error {
public:
    Cancelled() : Error("stopped by the user") {}
};

// Throws Error(kind) with the message "PATH: WHAT: SYSTEM TEXT" ("PATH: WHAT" when err is 0);
// the reason is the system's text for err (WHAT when err is 0).
[[noreturn]] void throw_errno(ErrorKind kind, const std::string& path, const std::string& what, int err);

}  // namespace dravik
