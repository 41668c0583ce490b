/*
 * Checks one path component against the archive name rule, reports the first fault found, and
 * turns a fault into a phrase for messages. archive_component_fault holds the byte rules.
 * disk_component_fault adds the length limit before those rules and the Windows-1250 conversion
 * and backslash test after them, so describe can word whatever either one returns.
 */
#include "format/name_rule.h"

#include "common/text_encoding.h"

namespace dravik {

NameFault archive_component_fault(std::string_view c, bool first) {
    if (c.empty()) return NameFault::Empty;
    if (c == "." || c == "..") return NameFault::Dots;
    // Only the second byte is tested after the letter, so "C:" and "c:foo" both count as drives,
    // while a later component such as "c:" does not.
    if (first && c.size() >= 2 && c[1] == ':' && ((c[0] >= 'A' && c[0] <= 'Z') || (c[0] >= 'a' && c[0] <= 'z')))
        return NameFault::Drive;
    for (unsigned char ch : c) {
        if (ch == '/') return NameFault::Slash;
        if (ch < 0x20 || ch == 0x7F) return NameFault::ControlByte;
    }
    return NameFault::None;
}

NameFault disk_component_fault(const std::string& utf8, bool first, std::string* archive_bytes) {
    if (utf8.size() > kLongestNameComponent) return NameFault::TooLong;
    // The byte rules come before the conversion: a control byte is the clearer reason.
    if (NameFault fault = archive_component_fault(utf8, first); fault != NameFault::None) return fault;
    auto converted = utf8_to_cp1250(utf8);
    if (!converted) return NameFault::NoWindows1250Form;
    // Tested on the converted bytes, because the stored component is what an archive splits at
    // '\'.
    if (converted->find('\\') != std::string::npos) return NameFault::Backslash;
    // Written only on success, so the caller's string is left alone whenever a fault is returned.
    if (archive_bytes) *archive_bytes = std::move(*converted);
    return NameFault::None;
}

const char* describe(NameFault fault) {
    switch (fault) {
        case NameFault::None: return "";
        case NameFault::Empty: return "an empty path component (a leading, trailing or doubled backslash)";
        case NameFault::Dots: return "a \".\" or \"..\" component";
        case NameFault::Slash: return "a '/' inside a component";
        case NameFault::ControlByte: return "a control character";
        case NameFault::Drive: return "a drive prefix";
        case NameFault::NoWindows1250Form: return "a character without a Windows-1250 form";
        case NameFault::Backslash: return "a backslash, which an archive uses to separate folders";
        case NameFault::TooLong: return "more than 255 bytes";
    }
    return "";
}

}  // namespace dravik
