// Where the program keeps the files that live beside it: langs/, man/, the error log and the
// opening lists of the last opened archive.
#pragma once

#include <string>

namespace dravik {

// The folder of the running executable, ending in '/'. A build runs from build/ with
// langs/ and man/ beside it. Falls back to "./" when /proc/self/exe cannot be read.
std::string program_folder();

// A program folder holding this file belongs to the package manager (an installed program
// under /usr): the program never writes there, not even when it runs as root, so that
// removing the package leaves nothing behind.
inline constexpr const char* kInstalledMarkerFile = "installed.txt";

// Folder for the files the program writes beside itself ("error_log.txt", "fs_subor.sub"),
// ending in '/'. It is program_folder() when that folder is writable and carries no
// kInstalledMarkerFile (a build or an unpacked portable folder); otherwise
// $XDG_STATE_HOME/dravik/ ($HOME/.local/state/dravik/ when XDG_STATE_HOME is unset or not an
// absolute path), created on demand with mode 0700. When neither variable gives an absolute
// path the program folder is returned as it is, and writing there fails with a clear error.
std::string writable_program_folder();

// The same choice for a given program folder (ending in '/').
std::string writable_folder_for(const std::string& program_dir);

// The user's state folder, without a trailing '/': $XDG_STATE_HOME, or $HOME/.local/state when
// XDG_STATE_HOME is unset or not an absolute path; "" when neither variable gives an absolute
// path. Relative values would make the files depend on the current folder, so they count as
// unset. The program's own files (above) and the mounts' staged changes live below it.
std::string state_home();

// Makes writable_program_folder() return `folder` (ending in '/') instead of choosing; ""
// restores the choice. For tests, so that a test run leaves no log or opening list beside the
// built program. Not to be changed while another thread asks for the folder.
void set_writable_folder_override(const std::string& folder);

}  // namespace dravik
