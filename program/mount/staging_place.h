// Where the staged changes of an archive live, so that a mount and a window editing the same
// archive find the same folder: $XDG_STATE_HOME/dravik/mounts/<id>/, <id> naming the archive by
// its real path. Beside the folder lie small files named after it (<id>.lock, staging_lock.h;
// and those of `dravik-cli mount`: <id>.mount, <id>.status, <id>.discard).
//
// Nothing here touches the disk but the real path of an archive. The functions read the
// environment, so they may run on several threads at once as long as nothing changes it.
#pragma once

#include <string>

namespace dravik::mount {

// state_home()/dravik/mounts (common/program_folder.h). Throws Error when there is no state
// folder (neither XDG_STATE_HOME nor HOME gives an absolute path).
std::string mounts_folder();

// The name of an archive's staging folder: a hash of `real_archive` (its real path: links
// resolved, absolute) and its file name, so that the same archive always gets the same id and
// two archives of one name in different folders do not. Holds no '/' nor line break.
std::string mount_id(const std::string& real_archive);

// The staging folder of the id: mounts_folder()/id.
std::string staging_folder(const std::string& id);

// The staging folder of the archive at `archive` (any path to it). Throws Error naming the
// archive when its real path cannot be found, and as mounts_folder().
std::string staging_folder_of(const std::string& archive);

}  // namespace dravik::mount
