// The FUSE face of a mount: every call of the kernel goes to a MountTree, whose base is an
// ArchiveView. This file alone knows libfuse; it is linked into dravik-cli only.
#pragma once

#include "mount/archive_view.h"
#include "mount/mount_tree.h"

#include <string>

namespace dravik::cli {

struct FuseMount {
    std::string mountpoint;  // absolute
    std::string fs_name;     // shown by mount(8) and df: the archive's path
    bool read_only = false;
    bool foreground = false;
    // Called once the folder answers and, unless foreground, the process has detached (its
    // own pid is the one that serves); the mount records itself here.
    void (*on_ready)(void* context) = nullptr;
    void* context = nullptr;
};

// Mounts `tree` at `m.mountpoint`, detaches unless `m.foreground`, and serves calls on several
// threads until the folder is unmounted (fusermount3 -u) or the process is told to stop
// (SIGINT, SIGTERM, SIGHUP: it then unmounts itself). Returns only in the process that served
// (the detached one); the starting process exits 0 once the folder answers, with _exit(), so
// no destructor of its own runs and what it held through shared descriptions (a staging
// lock) stays held by the detached one. Throws Error when the folder cannot be mounted
// (nothing was detached then).
void serve_fuse(mount::MountTree& tree, const mount::ArchiveView& view, const FuseMount& m);

}  // namespace dravik::cli
