// The one error type of the core. Its message is complete and meant for the user: it names
// the file concerned and the reason ("demo.fs: header lies beyond the end of the file").
//
// Besides the message an Error carries what a face needs to word it in the user's language:
// its kind (which refusal or failure this is), the file it concerns, the reason on its own
// (the system's error text, or the detail of a damaged archive) and, for the kinds that say
// so, a number. A face words an error by one switch on kind(). An Error made from a message
// alone has the kind Other, no file, and the message as its reason; one made from a kind and
// a message has no file and the message as its reason.
#pragma once

#include <cstdint>
#include <exception>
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
    UnknownArchiveType,   // the record length worked out from the header is neither 16 nor 20;
                          // value() holds it
    ArchiveTooShort,      // the file is empty or shorter than an empty archive
    ArchiveHeader,        // the header contradicts the file (offsets, sizes, counts)
    ArchiveNames,         // a name table does not hold its names with their terminators
    ArchiveRecords,       // the file records overrun the file or name a directory that is not there
    ArchiveVersionCode,   // a record holds a VersionCode the game does not use; value() holds it
    EntryDamaged,         // an entry's data contradicts itself (bounds, piece table, expansion)
    UnsafeName,           // a name would be written outside the output folder
    NameNotStorable,      // a file or folder to be packed has a name that an archive cannot hold
    // Refusals of a command before it wrote anything; the message names the folder or target.
    DirectoryNotFound,    // the output folder of an extraction does not exist (or is not a folder)
    NotEnoughSpace,       // the bytes to write exceed the space available (or it is unknown)
    ReplaceDeclined,      // files an extraction would replace exist, and the face declined
    NoDirectory,          // a build has no folder to pack
    Unwritable,           // a build's count or size that the archive format cannot hold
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
    // A refusal worded as a whole, without a file of its own.
    Error(ErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind), reason_(message) {}
    // A refusal that carries a number (value()); the message is "FILE: REASON".
    Error(ErrorKind kind, std::int64_t value, const std::string& file, const std::string& reason)
        : std::runtime_error(file + ": " + reason), kind_(kind), file_(file), reason_(reason), value_(value) {}

    ErrorKind kind() const { return kind_; }
    const std::string& file() const { return file_; }      // disk path (UTF-8); may be empty
    const std::string& reason() const { return reason_; }  // English detail or the system's text
    // The number of the kinds above that hold one (a record length, a VersionCode); 0 otherwise.
    std::int64_t value() const { return value_; }

private:
    ErrorKind kind_ = ErrorKind::Other;
    std::string file_;
    std::string reason_;
    std::int64_t value_ = 0;
};

// The kind of `error` when it is an Error, Other for any other exception.
inline ErrorKind kind_of(const std::exception& error) {
    const auto* e = dynamic_cast<const Error*>(&error);
    return e ? e->kind() : ErrorKind::Other;
}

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
