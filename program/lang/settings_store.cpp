/*
 * Keeps named values in a file of NAME=VALUE lines under XDG_CONFIG_HOME or ~/.config. Every read
 * or write first opens the file for reading and writing, so a missing or read-only file reads as
 * empty and refuses writes. A write reads the whole text and rebuilds it with with_changes. It
 * then either rewrites the open file in place and syncs it (one value) or replaces it through
 * write_file_durably (several). Since no write creates the file, create_key must run before the
 * first one.
 */
#include "lang/settings_store.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/descriptor_io.h"
#include "common/durable_files.h"
#include "common/error.h"
#include "common/file_io.h"
#include "common/unique_fd.h"

namespace dravik {

namespace {

// Read and write: a store the user may only read is refused here, as a key opened for full
// access would be.
int open_full_access(const std::string& path) {
    return ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
}

struct Line {
    std::string_view name;
    std::string_view value;
};

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t lf = text.find('\n', pos);
        std::size_t end = lf == std::string_view::npos ? text.size() : lf;
        std::string_view line = text.substr(pos, end - pos);
        // Only one trailing CR goes, so "A=1\r\r\n" keeps the value "1\r".
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        pos = lf == std::string_view::npos ? text.size() : lf + 1;
    }
    return lines;
}

Line parse_line(std::string_view line) {
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return {line, {}};
    return {line.substr(0, eq), line.substr(eq + 1)};
}

bool has_line_break(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

void make_parents(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // A bare name, or a file directly under /, needs no folder made.
    if (slash == std::string::npos || slash == 0) return;
    std::string failed;
    if (int e = make_folder_path(path.substr(0, slash), 0755, &failed))
        throw_errno(ErrorKind::CannotCreateFolder, failed, "cannot create the settings folder", e);
}

}  // namespace

std::string SettingsStore::default_path() {
    std::string base;
    // Only an absolute XDG_CONFIG_HOME is used; a relative or empty one falls back to the home
    // folder.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            const passwd* pw = ::getpwuid(::getuid());
            // With no usable HOME the user database is asked, and "." is the last resort.
            home = pw && pw->pw_dir ? pw->pw_dir : ".";
        }
        base = std::string(home) + "/.config";
    }
    return base + "/Morlenta/Dravik.ini";
}

SettingsStore::SettingsStore(std::string path) : path_(std::move(path)) {}

bool SettingsStore::key_exists() const {
    struct stat st {};
    // lstat, so a dangling symbolic link counts as an existing key.
    return ::lstat(path_.c_str(), &st) == 0;
}

void SettingsStore::create_key() {
    if (key_exists()) return;
    make_parents(path_);
    // There is no O_TRUNC, so a file that appears between the test and this open keeps its
    // contents.
    UniqueFd fd(::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    if (!fd) throw_errno(ErrorKind::CannotWrite, path_, "cannot create the settings", errno);
}

bool SettingsStore::can_open_full_access() const {
    UniqueFd fd(open_full_access(path_));
    return static_cast<bool>(fd);
}

std::string SettingsStore::read_value(std::string_view name) const {
    // A file the user cannot both read and write reads as having no values, like a missing one.
    if (!can_open_full_access()) return {};
    std::string text;
    try {
        text = read_whole_file(path_);
    } catch (const Error&) {
        return {};
    }
    for (std::string_view line : split_lines(text)) {
        Line parsed = parse_line(line);
        if (parsed.name == name) return std::string(parsed.value);
    }
    return {};
}

namespace {

// A name and value that fit on one "NAME=VALUE" line, or the refusal naming the store.
void check_storable(const std::string& store, std::string_view name, std::string_view value) {
    if (has_line_break(name) || has_line_break(value) || name.find('=') != std::string_view::npos || name.empty())
        throw Error(store + ": cannot store the value \"" + std::string(name) + "\": it holds a line break or '='");
}

// `text` with each named value set (or its line dropped, for no value) where the name's first
// line stands, or added at the end; later lines of a changed name go, every other line stays.
std::string with_changes(std::string_view text, const SettingsStore::Changes& changes) {
    std::vector<bool> done(changes.size(), false);
    std::string out;
    for (std::string_view line : split_lines(text)) {
        const std::string_view name = parse_line(line).name;
        std::size_t which = changes.size();
        for (std::size_t i = 0; i < changes.size(); ++i)
            if (changes[i].first == name) which = i;
        if (which == changes.size()) {
            out.append(line).append("\n");
        } else if (!done[which]) {
            done[which] = true;
            if (changes[which].second) out.append(name).append("=").append(*changes[which].second).append("\n");
        }
    }
    for (std::size_t i = 0; i < changes.size(); ++i)
        if (!done[i] && changes[i].second) out.append(changes[i].first).append("=").append(*changes[i].second).append("\n");
    return out;
}

}  // namespace

std::string SettingsStore::read_for_writing() const {
    // The same test as every full-access opening: a missing key or one the user may only read
    // is refused, and nothing is created.
    UniqueFd fd(open_full_access(path_));
    if (!fd) throw_errno(ErrorKind::CannotOpen, path_, "cannot open the settings for writing", errno);
    try {
        return read_whole_file(path_);
    } catch (const Error& e) {
        throw Error(ErrorKind::CannotRead, path_, e.reason(), path_ + ": cannot read the settings: " + e.reason());
    }
}

void SettingsStore::write_value(std::string_view name, std::string_view value) {
    check_storable(path_, name, value);
    UniqueFd fd(open_full_access(path_));
    if (!fd) throw_errno(ErrorKind::CannotOpen, path_, "cannot open the settings for writing", errno);
    const std::string out = with_changes(read_for_writing(), {{std::string(name), std::string(value)}});
    if (int e = write_fully_at(fd.get(), out.data(), out.size(), 0).error)
        throw_errno(ErrorKind::CannotWrite, path_, "cannot write the settings", e);
    // Cutting after the write drops the old tail when the new text is shorter.
    if (::ftruncate(fd.get(), static_cast<off_t>(out.size())) != 0) throw_errno(ErrorKind::CannotWrite, path_, "cannot write the settings", errno);
    // The sync means the value is on disk once the call returns.
    if (::fsync(fd.get()) != 0) throw_errno(ErrorKind::CannotWrite, path_, "cannot write the settings", errno);
}

void SettingsStore::write_values(const Changes& changes) {
    // Every name is checked before anything is read, so one bad name leaves the file untouched; a
    // removal is checked with an empty value.
    for (const auto& [name, value] : changes) check_storable(path_, name, value.value_or(std::string()));
    write_file_durably(path_, with_changes(read_for_writing(), changes));
}

bool SettingsStore::delete_key() {
    // A key that is already gone counts as deleted.
    return ::unlink(path_.c_str()) == 0 || errno == ENOENT;
}

}  // namespace dravik
