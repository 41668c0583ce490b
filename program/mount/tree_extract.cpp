/*
 * Copies files out of an edited tree below an output folder, and reads the first bytes of one
 * file, both through MountTree's open, read and release calls. extract_tree runs every check
 * before it writes anything: the output folder, free space for the summed sizes, and confirmation
 * of files it would replace. It then makes the folders and copies each chosen file in 64 KiB
 * chunks through TreeHandle, which releases the tree's handle on every exit. Progress phases and
 * gauges are reported along the way, and a stop that comes after writing has begun is turned into
 * ExtractionStopped carrying the count of finished files.
 */
#include "mount/tree_extract.h"

#include "common/file_io.h"
#include "extract/extract_checks.h"
#include "extract/output_paths.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace dravik::mount {

namespace {

constexpr std::size_t kChunk = 1 << 16;

// An open file of the tree, released on every way out.
class TreeHandle {
public:
    // The tree takes paths with a leading '/' and reports failure as a negative errno, which
    // strerror(-rc) turns into the message.
    TreeHandle(MountTree& tree, const std::string& path) : tree_(tree) {
        if (const int rc = tree.open("/" + path, O_RDONLY, handle_); rc != 0)
            throw Error(ErrorKind::CannotRead, path, std::strerror(-rc));
    }
    ~TreeHandle() { tree_.release(handle_); }
    TreeHandle(const TreeHandle&) = delete;
    TreeHandle& operator=(const TreeHandle&) = delete;

    // Bytes read, 0 at the end.
    std::size_t read(const std::string& path, std::uint64_t offset, void* buffer, std::size_t n) {
        // A negative result is -errno. Zero means end of file, and the callers' loops stop on it.
        const int got = tree_.read(handle_, offset, buffer, n);
        if (got < 0) throw Error(ErrorKind::CannotRead, path, std::strerror(-got));
        return static_cast<std::size_t>(got);
    }

private:
    MountTree& tree_;
    std::uint64_t handle_ = 0;
};

}  // namespace

ExtractResult extract_tree(MountTree& tree, const TreeListing& listing, const std::vector<bool>& checked, bool all,
                           const ExtractSettings& settings, Progress& progress) {
    const std::string root = output_root(settings.output_folder);
    check_output_folder(root, settings.output_folder);

    std::vector<std::size_t> chosen;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < listing.files.size(); ++i) {
        // Unless all is set, an index past the end of `checked` counts as unchecked, so a shorter
        // flag vector simply chooses fewer files.
        if (!all && (i >= checked.size() || !checked[i])) continue;
        chosen.push_back(i);
        // The listed sizes summed here drive both the free-space check and the Overall gauge.
        total += listing.files[i].size;
    }
    check_space(settings.output_folder, static_cast<std::int64_t>(total), settings.free_space(root));
    std::vector<std::string> targets;
    for (std::size_t i : chosen) targets.push_back(join_below(root, listing.files[i].path));
    confirm_replacing(settings, targets);

    ExtractResult result;
    std::size_t written = 0;
    bool writing = false;
    try {
        const OutputFolder out(root);
        progress.phase(Phase::MakingFolders);
        std::set<std::string> folders;
        // Only Extract All also makes the listing's empty folders; a selection makes just the
        // parents of the chosen files. The set removes duplicates and sorts each path after its
        // prefix.
        if (all) folders.insert(listing.folders.begin(), listing.folders.end());
        for (std::size_t i : chosen) folders.insert(parent_of(listing.files[i].path));
        // An empty parent is the output root itself, which already exists.
        for (const std::string& folder : folders)
            if (!folder.empty()) make_folders_below(out, folder);

        progress.phase(all ? Phase::ExtractingAll : Phase::ExtractingSelected);
        progress.gauge(Gauge::Overall, 0, total);
        // From here a stop is reported as ExtractionStopped with the number of files finished, no
        // longer as plain Cancelled.
        writing = true;
        std::vector<char> buffer(kChunk);
        for (std::size_t i : chosen) {
            const ListedFile& file = listing.files[i];
            // std::min keeps the Overall figure within total even if the tree yields more bytes
            // than the listing gave.
            progress.item(file.archive_name, {std::min(result.bytes, total), total});
            const OutputFolder folder = out.open_below(parent_of(file.path));
            const std::string bare = bare_name_of(file.path);
            // Truncate makes the file empty first when one of that name already exists.
            OutputFile target(folder, bare, OutputFile::Mode::Truncate);
            try {
                TreeHandle source(tree, file.path);
                std::uint64_t offset = 0;
                for (;;) {
                    const std::size_t got = source.read(file.path, offset, buffer.data(), buffer.size());
                    // The loop reads until the tree returns 0, not up to file.size, so what lands
                    // on disk is exactly what the tree holds.
                    if (got == 0) break;
                    target.write(buffer.data(), got);
                    offset += got;
                    progress.gauge(Gauge::Entry, offset, file.size);
                    progress.checkpoint();
                }
                target.close();
                result.bytes += offset;
            } catch (...) {
                // A failure or stop during the copy removes the partly written file before
                // rethrowing; files finished earlier stay on disk.
                folder.remove(bare);
                throw;
            }
            ++written;
            ++result.entries;
            progress.item_done({std::min(result.bytes, total), total});
            progress.checkpoint();
        }
    } catch (const Cancelled&) {
        progress.idle();
        // A stop while folders are still being made passes through as plain Cancelled.
        if (writing) throw ExtractionStopped(written);
        throw;
    } catch (...) {
        progress.idle();
        throw;
    }
    progress.finished();
    // Both gauges are zeroed so that no stale bar remains after a finished command.
    progress.gauge(Gauge::Overall, 0, 0);
    progress.gauge(Gauge::Entry, 0, 0);
    return result;
}

EntryBytes read_tree_bytes(MountTree& tree, const std::string& path, std::size_t cap, Progress& progress) {
    EntryBytes out;
    TreeHandle source(tree, path);
    NodeInfo info;
    // When getattr fails, size becomes 0: the buffer stays empty, the loop never reads, and the
    // result is empty with cut false.
    const std::uint64_t size = tree.getattr("/" + path, info) == 0 ? info.size : 0;
    out.bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, cap)));
    std::size_t done = 0;
    // Example: size 200000 with cap 100000 gives a 100000-byte buffer, read as 65536 and then
    // 34464 bytes, and cut is set because 200000 > 100000.
    while (done < out.bytes.size()) {
        const std::size_t got =
            source.read(path, done, out.bytes.data() + done, std::min(kChunk, out.bytes.size() - done));
        if (got == 0) break;
        done += got;
        progress.gauge(Gauge::Entry, done, out.bytes.size());
        progress.checkpoint();
    }
    // A short file ends the loop early, and the result shrinks to the bytes actually read.
    out.bytes.resize(done);
    out.cut = size > cap;
    return out;
}

}  // namespace dravik::mount
