// Where the program keeps the files that live beside it: langs/, man/, the error log and the
// staging list of the last opened archive.
#pragma once

#include <string>

namespace dravik {

// The folder of the running executable, ending in '/'. A build runs from build/ with
// langs/ and man/ beside it. Falls back to "./" when /proc/self/exe cannot be read.
std::string program_folder();

// Folder for the files the program writes beside itself ("error_log.txt", "fs_subor.sub"),
// ending in '/'. It is program_folder() when that folder is writable; otherwise
// $XDG_STATE_HOME/dravik/ (~/.local/state/dravik/ when unset), created on demand.
std::string writable_program_folder();

}  // namespace dravik
