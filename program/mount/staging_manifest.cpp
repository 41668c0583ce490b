/*
 * Writes and reads the staging manifest and the commit record, and uses both to judge what a
 * staging folder holds. escape and unescape keep each path one space-free field. fields_of,
 * number_of and time_of parse strictly, so any malformed field fails its line. parse_manifest
 * requires the magic, archive and next lines in that order, then entries, then "end" as the last
 * line. inspect_staging first compares the manifest's archive with the current one, then the
 * commit record.
 */
#include "mount/staging_manifest.h"

#include "common/durable_files.h"
#include "common/error.h"
#include "common/file_io.h"

#include <charconv>
#include <sstream>

namespace dravik::mount {
namespace {

constexpr const char* kMagic = "dravik-staging 1";

// Example: "a b%" becomes "a%20b%25". Bytes from 0x80 upward pass unchanged, so UTF-8 names stay
// as they are.
std::string escape(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (unsigned char c : path) {
        if (c <= 0x20 || c == '%' || c == 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Only upper-case digits are accepted, matching what escape writes; "%2f" fails.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool unescape(const std::string& text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // A '%' needs two more characters, so "%4" at the end fails.
        if (i + 2 >= text.size()) return false;
        int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    // An empty path is refused, so every entry line names something below the top.
    return !out.empty();
}

// Splits a line at single spaces.
std::vector<std::string> fields_of(const std::string& line) {
    // There is always at least one field, so f[0] can be read on any line. Double or trailing
    // spaces give empty fields, which fail the number and path checks.
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        std::size_t space = line.find(' ', start);
        fields.push_back(line.substr(start, space - start));
        if (space == std::string::npos) break;
        start = space + 1;
    }
    return fields;
}

template <typename T>
bool number_of(const std::string& text, T& value) {
    // The whole text must be consumed: "12x", "" and, for unsigned types, "-1" all fail.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

bool time_of(const std::string& sec, const std::string& nsec, struct timespec& t) {
    long long s = 0;
    long ns = 0;
    if (!number_of(sec, s) || !number_of(nsec, ns) || ns < 0 || ns > 999999999) return false;
    t.tv_sec = static_cast<time_t>(s);
    t.tv_nsec = ns;
    return true;
}

// Five space-separated numbers, the form identity_of_fields reads back.
std::string identity_text(const FileIdentity& id) {
    return std::to_string(id.device) + ' ' + std::to_string(id.inode) + ' ' + std::to_string(id.size) + ' ' +
           std::to_string(static_cast<long long>(id.mtime.tv_sec)) + ' ' + std::to_string(id.mtime.tv_nsec);
}

// Exactly five fields must follow `first`, so extra or missing fields fail.
bool identity_of_fields(const std::vector<std::string>& f, std::size_t first, FileIdentity& id) {
    return f.size() == first + 5 && number_of(f[first], id.device) && number_of(f[first + 1], id.inode) &&
           number_of(f[first + 2], id.size) && time_of(f[first + 3], f[first + 4], id.mtime);
}

constexpr const char* kCommitMagic = "dravik-commit 1";
constexpr const char* kCommitName = "committed";

}  // namespace

void record_commit(const std::string& staging_folder, const FileIdentity& next) {
    const std::string text = std::string(kCommitMagic) + "\n" + identity_text(next) + "\n";
    if (int err = replace_file_durably(staging_folder + "/" + kCommitName, text))
        throw_errno(ErrorKind::CannotWrite, staging_folder + "/" + kCommitName,
                    "cannot record that the archive is being replaced", err);
}

StagingState inspect_staging(const std::string& staging_folder, const FileIdentity& current) {
    const std::string manifest_path = staging_folder + "/manifest";
    const auto manifest = read_whole_file_if_there(manifest_path);
    if (!manifest) return StagingState::Empty;
    // A damaged manifest throws here instead of being judged.
    if (parse_manifest(*manifest, manifest_path).archive == current) return StagingState::Resumable;
    // A record that does not parse was cut short before the rename it announced.
    if (const auto record = read_whole_file_if_there(staging_folder + "/" + kCommitName)) {
        // The record must be the magic line, then one identity line ending in '\n'. For "M\nX\n",
        // newline is 1 and the substring taken is "X".
        const std::size_t newline = record->find('\n');
        FileIdentity committed;
        if (newline != std::string::npos && record->substr(0, newline) == kCommitMagic && record->back() == '\n' &&
            identity_of_fields(fields_of(record->substr(newline + 1, record->size() - newline - 2)), 0, committed) &&
            committed == current)
            return StagingState::AlreadyWritten;
    }
    // Reached when there is a manifest but neither it nor a commit record matches the archive as
    // it is now.
    return StagingState::OfAnotherArchive;
}

std::string manifest_text(const Manifest& m) {
    std::ostringstream out;
    out << kMagic << '\n';
    out << "archive " << identity_text(m.archive) << '\n';
    out << "next " << m.next_data << '\n';
    for (const auto& l : m.lines) {
        switch (l.kind) {
        case ManifestLine::Kind::Folder:
            out << "d " << static_cast<long long>(l.mtime.tv_sec) << ' ' << l.mtime.tv_nsec;
            break;
        case ManifestLine::Kind::BaseFile:
            out << "b " << l.number << ' ' << static_cast<long long>(l.mtime.tv_sec) << ' ' << l.mtime.tv_nsec;
            break;
        case ManifestLine::Kind::StagedFile:
            out << "s " << l.number;
            break;
        }
        out << ' ' << escape(l.path) << '\n';
    }
    out << "end\n";
    return out.str();
}

Manifest parse_manifest(const std::string& text, const std::string& path) {
    // Builds the error to throw, naming the 1-based line.
    auto damaged = [&](std::size_t line_number) {
        return Error(ErrorKind::CannotRead, path,
                     "the staged changes' list is damaged at line " + std::to_string(line_number));
    };
    Manifest m;
    std::size_t line_number = 0;
    std::size_t start = 0;
    bool ended = false;
    while (start < text.size()) {
        std::size_t newline = text.find('\n', start);
        // A last line with no newline counts as cut short.
        if (newline == std::string::npos) throw damaged(line_number + 1);  // cut short
        std::string line = text.substr(start, newline - start);
        start = newline + 1;
        ++line_number;
        // Any line after "end", an empty one included, is damaged.
        if (ended) throw damaged(line_number);
        if (line_number == 1) {
            if (line != kMagic) throw damaged(line_number);
            continue;
        }
        std::vector<std::string> f = fields_of(line);
        if (line_number == 2) {
            if (f[0] != "archive" || !identity_of_fields(f, 1, m.archive)) throw damaged(line_number);
            continue;
        }
        if (line_number == 3) {
            if (f.size() != 2 || f[0] != "next" || !number_of(f[1], m.next_data)) throw damaged(line_number);
            continue;
        }
        if (line == "end") {
            ended = true;
            continue;
        }
        ManifestLine l;
        bool ok = false;
        if (f[0] == "d" && f.size() == 4) {
            l.kind = ManifestLine::Kind::Folder;
            ok = time_of(f[1], f[2], l.mtime) && unescape(f[3], l.path);
        } else if (f[0] == "b" && f.size() == 5) {
            l.kind = ManifestLine::Kind::BaseFile;
            ok = number_of(f[1], l.number) && time_of(f[2], f[3], l.mtime) && unescape(f[4], l.path);
        } else if (f[0] == "s" && f.size() == 3) {
            l.kind = ManifestLine::Kind::StagedFile;
            ok = number_of(f[1], l.number) && unescape(f[2], l.path);
        }
        // An unknown kind or a wrong field count leaves ok false.
        if (!ok) throw damaged(line_number);
        m.lines.push_back(std::move(l));
    }
    // Empty text and text with no "end" line are damaged at the line after the last one read.
    if (!ended) throw damaged(line_number + 1);
    return m;
}

}  // namespace dravik::mount
