#include "mount/write_back.h"

#include "archive/archive_builder.h"
#include "common/error.h"
#include "mount/staging_manifest.h"
#include "mount/tree_source.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace dravik::mount {
namespace {

void remove_quietly(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

// Empty when `archive` is still the file that was mounted; otherwise why not, and whether it
// was changed (rather than gone or unreadable).
std::string changed_since(const std::string& archive, const FileIdentity& before, bool& changed) {
    changed = false;
    FileIdentity now;
    try {
        now = identity_of(archive);
    } catch (const Error& e) {
        return e.what();
    }
    if (now == before) return {};
    changed = true;
    return archive + ": the archive was changed or replaced while it was mounted; it was not overwritten";
}

// Thrown from the commit step when the archive changed while the build ran.
struct ChangedMeanwhile : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace

WriteBackResult write_back(const MountTree& tree, const std::string& archive, const FileIdentity& identity_before,
                           fs::Game game, const std::string& staging_folder, unsigned jobs, Progress& progress) {
    WriteBackResult result;
    const std::string kept = "; the changes are kept in " + staging_folder;
    // Earlier versions made the shown tree real here; what an interrupted one left is no change.
    remove_quietly(staging_folder + "/tree");
    try {
        if (!tree.changed()) {
            remove_quietly(staging_folder);
            result.outcome = WriteBackResult::Outcome::Unchanged;
            result.message = archive + ": nothing changed; the archive was left as it was";
            return result;
        }
        bool replaced = false;
        const std::string reason = changed_since(archive, identity_before, replaced);
        if (!reason.empty()) {
            result.outcome = replaced ? WriteBackResult::Outcome::ArchiveChanged : WriteBackResult::Outcome::Failed;
            result.message = replaced ? reason + kept : archive + ": not written back (" + reason + ")" + kept;
            return result;
        }
        // The tree is read in place: unchanged files from the archive, staged ones from their
        // data files. Paths in messages read as files inside the archive.
        const TreeSource source(tree, archive);
        BuildRequest request;
        request.source = &source;
        request.game = game;
        request.target = archive;
        request.reuse_target = true;
        request.before_commit = [&](const std::string& temporary) {
            // The build read the archive it replaces; one that changed meanwhile is not overwritten.
            bool changed = false;
            std::string why = changed_since(archive, identity_before, changed);
            if (changed) throw ChangedMeanwhile(why);
            if (!why.empty()) throw Error(why);
            // Whoever finds this folder after a crash between the rename and its removal can
            // tell that the archive on disk is this write-back's, and not apply the changes twice.
            record_commit(staging_folder, identity_of(temporary));
        };
        const BuildSummary s = build_archive_in_memory(request, std::max(1u, jobs), progress);
        remove_quietly(staging_folder);
        result.outcome = WriteBackResult::Outcome::Written;
        result.message = archive + ": written back, " + std::to_string(s.dir_count) +
                         (s.dir_count == 1 ? " folder, " : " folders, ") + std::to_string(s.file_count) +
                         (s.file_count == 1 ? " file (" : " files (") + std::to_string(s.pieces_reused) +
                         (s.pieces_reused == 1 ? " piece" : " pieces") + " reused, " +
                         std::to_string(s.pieces_encoded) + " encoded)";
    } catch (const ChangedMeanwhile& c) {
        result.outcome = WriteBackResult::Outcome::ArchiveChanged;
        result.message = c.what() + kept;
    } catch (const std::exception& e) {
        result.outcome = WriteBackResult::Outcome::Failed;
        result.message = archive + ": not written back (" + e.what() + ")" + kept;
    }
    return result;
}

}  // namespace dravik::mount
