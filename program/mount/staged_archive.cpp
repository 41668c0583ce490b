/*
 * Members are built in declaration order: view_ first, then source_ over *view_, then tree_ over
 * source_ and staging_folder_. write_back passes the tree and the archive's identity, game and
 * path to mount::write_back.
 */
#include "mount/staged_archive.h"

namespace dravik::mount {

StagedArchive::StagedArchive(std::unique_ptr<ArchiveView> view, std::string archive, std::string staging_folder,
                             bool read_only)
    : view_(std::move(view)), archive_(std::move(archive)), staging_folder_(std::move(staging_folder)),
      source_(*view_), tree_(source_, staging_folder_, read_only, view_->identity()) {}

WriteBackResult StagedArchive::write_back(unsigned jobs, Progress& progress) const {
    return mount::write_back(tree_, archive_, identity(), game(), staging_folder_, jobs, progress);
}

}  // namespace dravik::mount
