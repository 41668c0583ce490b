/*
 * Turns archive names into relative UTF-8 paths, checked component by component, and makes the
 * folders of such a path below an open output folder, opening each level from the handle of the
 * one before.
 */
#include "extract/output_paths.h"

#include "common/file_io.h"
#include "format/name_rule.h"
#include "common/text_encoding.h"
#include "common/error.h"

namespace dravik {

std::string output_relative_path(const std::string& archive, const std::string& archive_name) {
    std::string out;
    std::size_t start = 0;
    bool first = true;
    for (;;) {
        // "DATA\MAP.DAT" splits into "DATA" and "MAP.DAT" and gives "DATA/MAP.DAT"; only the first
        // component is checked as the first one.
        std::size_t end = archive_name.find('\\', start);
        std::string component = archive_name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // The message quotes the whole name, not only the faulty component.
        if (const NameFault fault = archive_component_fault(component, first); fault != NameFault::None)
            throw Error(ErrorKind::UnsafeName, archive,
                        "the name \"" + cp1250_to_utf8(archive_name) + "\" has " + describe(fault) +
                            "; refusing to write it");
        if (!first) out += '/';
        out += cp1250_to_utf8(component);
        first = false;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

std::string parent_of(const std::string& relative) {
    std::size_t slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

std::string output_root(const std::string& folder) {
    std::string root = folder;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

std::string join_below(const std::string& root, const std::string& relative) {
    if (relative.empty()) return root;
    // Avoids "//" when the root is "/".
    return root == "/" ? root + relative : root + "/" + relative;
}

void make_folders_below(const OutputFolder& root, const std::string& relative) {
    if (relative.empty()) return;
    std::size_t start = 0;
    std::size_t slash = relative.find('/');
    OutputFolder at = root.make_subfolder(relative.substr(0, slash));
    while (slash != std::string::npos) {
        start = slash + 1;
        slash = relative.find('/', start);
        // Each level is made from the previous handle, never from a path string.
        at = at.make_subfolder(relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    }
}

}  // namespace dravik
