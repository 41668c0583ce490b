#include "lang/lang_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/error.h"
#include "common/program_folder.h"

namespace dravik {

namespace {

constexpr char kCtrlZ = '\x1A';

// One line's content: CRs are not part of it (a CR before LF belongs to the line end, a lone
// CR is dropped) and a Ctrl-Z cuts it. Most lines hold no CR, so the raw bytes are used
// as they are and only the others are copied.
std::string_view line_content(std::string_view raw, std::string& scratch) {
    if (auto z = raw.find(kCtrlZ); z != std::string_view::npos) raw = raw.substr(0, z);
    if (raw.find('\r') == std::string_view::npos) return raw;
    scratch.clear();
    for (char c : raw)
        if (c != '\r') scratch.push_back(c);
    return scratch;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

enum class OpenResult { Ok, CannotOpen };

// The whole file in one read where the size allows. A file that cannot be opened (or is
// not a regular file) gives CannotOpen with `err` set; a failing read throws Error.
OpenResult read_whole_file(const std::string& path, std::string& bytes, int& err) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        err = errno;
        return OpenResult::CannotOpen;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        err = errno;
        return OpenResult::CannotOpen;
    }
    if (!S_ISREG(st.st_mode)) {
        err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return OpenResult::CannotOpen;
    }
    bytes.clear();
    // The size may change while we read: read until the end, whatever fstat said.
    std::size_t capacity = static_cast<std::size_t>(st.st_size) + 1;
    bytes.resize(capacity);
    std::size_t have = 0;
    for (;;) {
        if (have == bytes.size()) bytes.resize(bytes.size() * 2);
        ssize_t n = ::read(fd.get(), bytes.data() + have, bytes.size() - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw_errno(ErrorKind::CannotRead, path, "cannot read", errno);
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    bytes.resize(have);
    return OpenResult::Ok;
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
        pos = lf == std::string_view::npos ? file_bytes.size() : lf + 1;

        if (line.starts_with(tag)) {
            std::size_t open = line.find(';', tag.size());
            if (open == std::string_view::npos) return std::string();
            std::size_t close = line.find(';', open + 1);
            std::size_t stop = close == std::string_view::npos ? line.size() : close;
            return std::string(line.substr(open + 1, stop - open - 1));
        }
        if (line.starts_with("#END")) return std::nullopt;
    }
    return std::nullopt;
}

std::string ReadLangTag(const std::string& path, const std::string& tag) {
    std::string bytes;
    int err = 0;
    if (read_whole_file(path, bytes, err) != OpenResult::Ok) throw_errno(ErrorKind::CannotOpen, path, "cannot open", err);
    return find_lang_text(bytes, tag).value_or(std::string());
}

std::string language_file_fault(const std::string& path, const std::vector<std::string_view>& needed) {
    std::string bytes;
    int err = 0;
    try {
        if (read_whole_file(path, bytes, err) != OpenResult::Ok) return std::strerror(err);
    } catch (const Error& e) {
        return e.reason();
    }
    for (std::string_view tag : needed) {
        const std::optional<std::string> text = find_lang_text(bytes, tag);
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
    int err = 0;
    if (read_whole_file(lang_folder() + file_name, bytes, err) != OpenResult::Ok)
        fail(std::string(kLangFileMissingText));
    std::optional<std::string> text = find_lang_text(bytes, tag);
    if (!text || text->empty()) fail(lang_tag_missing_text(tag));
    return std::move(*text);
}

}  // namespace dravik
