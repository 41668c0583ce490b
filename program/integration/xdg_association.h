// The per-user freedesktop.org entries that make the program the handler of ".fs" and
// ".addon" files. Each file-type group is written in turn:
//   - a shared-mime-info package  DATA/mime/packages/dravik-<class>.xml  declaring the glob,
//     the type's description and "dravik" as its icon; the type name carries the group's
//     class name (application/x-dravik-filesystemfile for FileSystemFile,
//     application/x-dravik-battleisleaddon for BattleIsleAddon; MIME type names are compared
//     without regard to case, so they are written in lower case; the package also names the
//     class in a leading comment);
//   - the icon  DATA/icons/hicolor/48x48/apps/dravik.png;
//   - the desktop entry  DATA/applications/dravik.desktop, whose Exec quotes the program path
//     and passes the file as "%f" (one argument, blanks and all);
//   - the default handler line  "<type>=dravik.desktop;"  in the [Default Applications]
//     section of CONFIG/mimeapps.list; every other line of that file stays.
// DATA is $XDG_DATA_HOME (~/.local/share), CONFIG is $XDG_CONFIG_HOME (~/.config).
// Writing again overwrites the program's own entries, so running it after the program moved
// brings the paths up to date. Every file is replaced whole through a temporary name, so a
// failure never leaves a half-written mimeapps.list.
#pragma once

#include <QImage>
#include <QString>

#include <array>

namespace dravik::integration {

struct FileTypeGroup {
    const char* extension;    // ".fs"
    const char* className;    // "FileSystemFile"
    const char* description;  // "File System File"
    const char* mimeType;     // "application/x-dravik-filesystemfile"
};

// The ".fs" group first, then the ".addon" group: the order they are written in.
const std::array<FileTypeGroup, 2>& fileTypeGroups();

inline constexpr const char* kDesktopFileName = "dravik.desktop";
inline constexpr const char* kIconName = "dravik";

struct XdgPlaces {
    QString dataHome;    // no trailing '/'
    QString configHome;  // no trailing '/'
    // From XDG_DATA_HOME / XDG_CONFIG_HOME; an unset, empty or relative value gives the
    // default under $HOME.
    static XdgPlaces fromEnvironment();
};

// The Exec value of the desktop entry: the program path as one quoted argument, then %f.
// Inside the quotes '"', '`', '$' and '\' get a backslash, '%' is doubled, and the whole
// value is then escaped as a desktop-entry string (each '\' doubled). Throws dravik::Error
// for a path holding a control character (a line break would end the entry's line).
QString desktopExecValue(const QString& programPath);

// Writes the entries of one group (see above). Throws dravik::Error naming the file that
// could not be written; what was written before stays.
void writeFileTypeGroup(const FileTypeGroup& group, const QString& programPath, const QImage& icon,
                        const XdgPlaces& places);

// Runs update-mime-database and update-desktop-database on the user's folders when they are
// installed. Throws dravik::Error when one of them runs and fails.
void refreshDesktopCaches(const XdgPlaces& places);

}  // namespace dravik::integration
