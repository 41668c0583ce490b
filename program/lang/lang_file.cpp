/*
 * Implements the language-file lookups: find_lang_text scans raw bytes line by line, and the
 * strict, lenient and fault-finding readers each read the whole file and run that scan over it.
 * Failures of the strict lookup go to a process-wide handler pointer that starts at a stderr
 * printer and falls back to it on nullptr, so it is never null. The language folder is a global
 * string whose empty value means langs/ beside the program.
 */
#include "lang/lang_file.h"

#include <cstdio>
#include <cstdlib>

#include "common/error.h"
#include "common/file_io.h"
#include "common/program_folder.h"

namespace dravik {

namespace {

constexpr char kCtrlZ = '\x1A';

// One line's content: CRs are not part of it (a CR before LF belongs to the line end, a lone
// CR is dropped) and a Ctrl-Z cuts it. Most lines hold no CR, so the raw bytes are used
// as they are and only the others are copied.
std::string_view line_content(std::string_view raw, std::string& scratch) {
    // The Ctrl-Z cut comes first, so a CR after it cannot force a copy.
    if (auto z = raw.find(kCtrlZ); z != std::string_view::npos) raw = raw.substr(0, z);
    if (raw.find('\r') == std::string_view::npos) return raw;
    scratch.clear();
    for (char c : raw)
        if (c != '\r') scratch.push_back(c);
    // The returned view points into scratch, so it stays valid only until the next call reuses it.
    return scratch;
}

class StderrFailureHandler final : public LangFailureHandler {
public:
    void show_error(const std::string& caption, const std::string& text) override {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        std::fflush(stderr);
    }
    [[noreturn]] void terminate(int exit_code) override { std::exit(exit_code); }
};

StderrFailureHandler g_default_handler;
LangFailureHandler* g_handler = &g_default_handler;
std::string g_lang_folder;  // "" = beside the program

[[noreturn]] void fail(const std::string& text) {
    LangFailureHandler& handler = lang_failure_handler();
    handler.show_error(std::string(kLangFailureCaption), text);
    handler.terminate(0);
    // A handler that returns from terminate() must not let the caller run on without a text.
    std::_Exit(0);
}

}  // namespace

std::optional<std::string> find_lang_text(std::string_view file_bytes, std::string_view tag) {
    std::string scratch;
    std::size_t pos = 0;
    while (pos < file_bytes.size()) {
        std::size_t lf = file_bytes.find('\n', pos);
        std::size_t end = lf == std::string_view::npos ? file_bytes.size() : lf;
        std::string_view line = line_content(file_bytes.substr(pos, end - pos), scratch);
        // Example: the bytes "A;x;\r\nB;y;" give the lines "A;x;" and "B;y;"; the second has no
        // LF, so pos jumps to the end and the loop stops after it.
        pos = lf == std::string_view::npos ? file_bytes.size() : lf + 1;

        if (line.starts_with(tag)) {
            // The search starts after the tag, so with tag "Tab1" and line "Tab1_Source;abc;def;"
            // the text is "abc".
            std::size_t open = line.find(';', tag.size());
            // A line holding the tag but no ';' still answers, with an empty text.
            if (open == std::string_view::npos) return std::string();
            std::size_t close = line.find(';', open + 1);
            std::size_t stop = close == std::string_view::npos ? line.size() : close;
            return std::string(line.substr(open + 1, stop - open - 1));
        }
        // Tested after the tag test, so a tag that itself begins with #END is still found.
        if (line.starts_with("#END")) return std::nullopt;
    }
    return std::nullopt;
}

std::string ReadLangTag(const std::string& path, const std::string& tag) {
    return find_lang_text(read_whole_file(path), tag).value_or(std::string());
}

std::string language_file_fault(const std::string& path, const std::vector<std::string_view>& needed) {
    std::string bytes;
    try {
        bytes = read_whole_file(path);
    } catch (const Error& e) {
        return e.reason();
    }
    for (std::string_view tag : needed) {
        const std::optional<std::string> text = find_lang_text(bytes, tag);
        // Stops at the first failing tag, in the order of needed; an empty text counts as missing.
        if (!text || text->empty()) return "the tag \"" + std::string(tag) + "\" is missing";
    }
    return {};
}

std::string lang_folder() {
    if (!g_lang_folder.empty()) return g_lang_folder;
    return program_folder() + "langs/";
}

void set_lang_folder(const std::string& folder) { g_lang_folder = folder; }

std::string lang_tag_missing_text(std::string_view tag) {
    std::string text = "Unable to load String Tag \"";
    text.append(tag);
    text += "\". Please reinstall program!";
    return text;
}

LangFailureHandler& lang_failure_handler() { return *g_handler; }

void set_lang_failure_handler(LangFailureHandler* handler) {
    g_handler = handler ? handler : &g_default_handler;
}

std::string GetLangText(const std::string& file_name, const std::string& tag) {
    std::string bytes;
    try {
        bytes = read_whole_file(lang_folder() + file_name);
    } catch (const Error& e) {
        if (e.kind() != ErrorKind::CannotOpen) throw;  // opened, then a read failed
        fail(std::string(kLangFileMissingText));
    }
    std::optional<std::string> text = find_lang_text(bytes, tag);
    // fail never returns, so *text is reached only when it holds a non-empty text.
    if (!text || text->empty()) fail(lang_tag_missing_text(tag));
    return std::move(*text);
}

}  // namespace dravik
