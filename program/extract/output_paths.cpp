#include "extract/output_paths.h"

#include "common/file_io.h"
#include "common/text_encoding.h"
#include "extract/extract_error.h"

namespace dravik {

namespace {

const char* component_fault(const std::string& c, bool first) {
    if (c.empty()) return "an empty path component (a leading, trailing or doubled backslash)";
    if (c == "." || c == "..") return "a \".\" or \"..\" component";
    if (first && c.size() >= 2 && c[1] == ':' &&
        ((c[0] >= 'A' && c[0] <= 'Z') || (c[0] >= 'a' && c[0] <= 'z')))
        return "a drive prefix";
    for (unsigned char ch : c) {
        if (ch == '/') return "a '/' inside a component";
        if (ch < 0x20 || ch == 0x7F) return "a control character";
    }
    return nullptr;
}

}  // namespace

std::string output_relative_path(const std::string& archive, const std::string& archive_name) {
    std::string out;
    std::size_t start = 0;
    bool first = true;
    for (;;) {
        std::size_t end = archive_name.find('\\', start);
        std::string component = archive_name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (const char* fault = component_fault(component, first))
            throw ExtractError(ExtractError::Kind::UnsafeName, archive,
                               "the name \"" + cp1250_to_utf8(archive_name) + "\" has " + fault +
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
        at = at.make_subfolder(relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    }
}

}  // namespace dravik
