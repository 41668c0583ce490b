// The work folder of the desktop program and the fixed names of the files that building and
// extracting keep there. Nothing else in the program names these files.
//
// One build or extraction at a time per work folder: the names are fixed.
#pragma once

#include <string>
#include <string_view>

namespace dravik {

// Building: the plain piece and its stream, around `zakoduj`.
inline constexpr std::string_view kWorkPlainPiece = "fs_kusok.tmp";
inline constexpr std::string_view kWorkEncodedPiece = "fs_kusok.lzs";
// Building: one file's EntryData, and the header block collected for the end of the archive.
inline constexpr std::string_view kWorkEntryData = "fs_jeden.tmp";
inline constexpr std::string_view kWorkHeaderBlock = "fs_vystup_hl.tmp";
// Extracting: the entry's whole EntryData, one stored piece and its plain bytes, around `odkoduj`.
inline constexpr std::string_view kWorkWholeEntry = "fs_komplet.lzs";
inline constexpr std::string_view kWorkStoredPiece = "cast_fs.lzs";
inline constexpr std::string_view kWorkExpandedPiece = "cast_fs.tmp";

class WorkFolder {
public:
    // `path` with or without its trailing '/'; the folder need not exist yet (the first work
    // file written there reports it missing).
    explicit WorkFolder(std::string path);

    const std::string& path() const { return path_; }  // ends in '/'
    std::string file(std::string_view name) const { return path_ + std::string(name); }

    // Deletes every plain file directly inside the folder (hidden and read-only ones too; a
    // symbolic link is removed, never followed). Failures are ignored and the walk goes on;
    // sub-folders and the folder itself stay, and a missing folder is left alone.
    void clear() const noexcept;

private:
    std::string path_;
};

}  // namespace dravik
