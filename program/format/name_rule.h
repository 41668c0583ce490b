// The one rule for the names an archive may hold. Extraction refuses an entry whose name
// breaks it; a build refuses a source file or folder whose name would break it, and the mount
// refuses to create one, so nothing Dravik writes is an archive its own extraction rejects.
//
// A name is a list of components joined by '\'. A component may not be:
//  * empty (a leading, trailing or doubled backslash), "." or "..";
//  * holding a '/' or a control byte (0x00-0x1F, 0x7F);
//  * a drive ("C:", "c:foo"), when it is the first component.
// Names made on disk or through the mount (UTF-8) must moreover have a Windows-1250 form, hold
// no backslash (it would split the component) and be at most 255 bytes long in UTF-8 (what
// extraction must create on disk).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dravik {

// The longest name component a file system takes, in bytes of its UTF-8 form.
inline constexpr std::size_t kLongestNameComponent = 255;

enum class NameFault {
    None,
    Empty,
    Dots,
    Slash,
    ControlByte,
    Drive,
    NoWindows1250Form,
    Backslash,
    TooLong,
};

// The fault of `component` as a component of an archive name (archive bytes; every byte the
// rule refuses is ASCII, so UTF-8 is checked the same way). `first`: the name's first component.
NameFault archive_component_fault(std::string_view component, bool first);

// The fault of a component named on disk or through the mount (UTF-8). On NameFault::None,
// `archive_bytes` (when given) receives its Windows-1250 form.
NameFault disk_component_fault(const std::string& utf8, bool first, std::string* archive_bytes = nullptr);

// What the fault is, as a phrase that follows "has" ("a control character"); "" for None.
const char* describe(NameFault fault);

}  // namespace dravik
