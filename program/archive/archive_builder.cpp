#include "archive/archive_builder.h"

#include "archive/folder_source.h"
#include "archive/piece_reuse.h"
#include "common/atomic_target.h"
#include "common/file_io.h"
#include "common/free_space.h"
#include "common/worker_pool.h"

#include <deque>
#include <memory>
#include <optional>

namespace dravik {
namespace {

// ---- the header block, collected in memory and appended after the data

class HeaderBlock {
public:
    void append(const void* data, std::size_t n) {
        auto* p = static_cast<const std::uint8_t*>(data);
        bytes_.insert(bytes_.end(), p, p + n);
    }
    void patch(std::uint64_t offset, const void* data, std::size_t n) { std::memcpy(bytes_.data() + offset, data, n); }
    std::uint64_t size() const { return bytes_.size(); }
    void append_to(OutputFile& target) { target.write(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

// ---- the build

// One piece on its way from the source file to the archive.
struct PieceJob {
    std::vector<std::uint8_t> plain;    // the piece as stored raw
    std::vector<std::uint8_t> encoded;  // its stream, once encoded (or the stored bytes taken)
    PieceReuse::Found taken = PieceReuse::Found::None;
};

struct Pending {
    std::size_t file = 0;
    std::uint64_t piece = 0;
    std::uint32_t plain_size = 0;    // 0: the empty last piece of a multiple of 16384, or an empty file
    std::shared_ptr<PieceJob> job;   // null when plain_size is 0
};

// One build. Adding a file to the archive (AddFileToArchive) is split into begin_file,
// write_piece for each piece and end_file, so that pieces of later files can be read and
// encoded while earlier ones are still being written.
class Build {
public:
    // `codec` encodes on the calling thread; `jobs` > 1 encodes ahead on that many workers
    // with in-memory codecs instead.
    Build(const BuildRequest& request, PieceCodec& codec, unsigned jobs, Progress& progress)
        : req_(request), codec_(codec), jobs_(jobs), progress_(progress), format_(fs::game_format(request.game)) {}

    BuildSummary run();

private:
    std::vector<ListedDir> list_directories();
    void check_limits(const std::vector<ListedDir>& dirs);
    void write_header_tables(const std::vector<ListedDir>& dirs);
    void pack_files();
    // Reading side: the next piece in packing order, or nothing after the last file.
    std::optional<Pending> read_next();
    // Writing side.
    void begin_file(std::size_t index, std::uint64_t size);
    void write_piece(const Pending& p);
    void end_file(std::size_t index, std::uint64_t size);
    void file_done(std::size_t index, std::uint64_t size);
    void write_record(std::int32_t offset, std::int32_t packed, std::int32_t unpacked, std::uint32_t dir_index,
                      std::int32_t version);
    void check_archive_size(std::uint64_t size) const;
    // How many pieces may be read ahead of the one being written.
    std::size_t read_ahead_limit() const { return pool_ ? pool_->window() : 1; }
    // Takes the piece's stored bytes from an earlier archive when one holds them, else
    // encodes it with `encoder`. Runs on the worker that owns `checker`.
    void encode_or_reuse(PieceJob& job, PieceCodec& encoder, PieceCodec& checker) const {
        if (reuse_) job.taken = reuse_->find(job.plain.data(), job.plain.size(), checker, job.encoded);
        if (job.taken == PieceReuse::Found::None) encoder.encode(job.plain.data(), job.plain.size(), job.encoded);
    }
    void open_reuse();

    const BuildRequest& req_;
    PieceCodec& codec_;
    unsigned jobs_;
    Progress& progress_;
    const fs::GameFormat& format_;

    std::unique_ptr<FolderSource> folder_source_;  // when the request names a folder
    const BuildSource* source_ = nullptr;
    std::vector<FileToPack> files_;
    std::int64_t needed_ = 0;  // S
    std::int64_t done_ = 0;    // D
    std::unique_ptr<AtomicTarget> target_;
    HeaderBlock header_;
    std::unique_ptr<PieceReuse> reuse_;
    std::unique_ptr<MemoryPieceCodec> reuse_codec_;  // checks taken pieces on this thread
    std::uint64_t pieces_reused_ = 0, pieces_encoded_ = 0;
    ScanSkips skips_;

    // reading cursor
    std::size_t read_file_ = 0;
    std::uint64_t read_piece_ = 0;
    std::unique_ptr<SourceReader> reading_;
    std::vector<std::uint64_t> sizes_;  // each file's length as opened

    // writing cursor
    std::uint64_t entry_offset_ = 0;   // where the EntryData starts in the target
    std::uint64_t entry_length_ = 0;   // bytes of it so far
    std::uint64_t entry_pieces_ = 0;
    std::vector<std::uint8_t> slots_;

    // Encoding ahead: one codec per worker, made by the worker that uses it. The pool goes
    // first, so no worker outlives the codecs.
    std::vector<std::unique_ptr<MemoryPieceCodec>> worker_codecs_;
    std::unique_ptr<WorkerPool> pool_;
};

std::vector<ListedDir> Build::list_directories() {
    std::vector<ListedDir> listed;
    listed.reserve(source_->dirs().size());
    for (const auto& d : source_->dirs()) {
        ListedDir ld{d, source_->files(d, skips_)};
        for (const SourceFile& f : ld.files) needed_ += static_cast<std::int64_t>(f.size);
        listed.push_back(std::move(ld));
        progress_.checkpoint();
    }
    return listed;
}

void Build::check_limits(const std::vector<ListedDir>& dirs) {
    if (dirs.size() > format_.folder_limit)
        throw Error(ErrorKind::Unwritable,
                    req_.target + ": a " + format_.name + " archive holds at most " +
                        std::to_string(format_.folder_limit) + " folders; the tree has " +
                        std::to_string(dirs.size()));
    if (dirs.size() > static_cast<std::size_t>(fs::kSizeLimit) || files_.size() > static_cast<std::size_t>(fs::kSizeLimit))
        throw Error(ErrorKind::Unwritable, req_.target + ": too many folders or files for an archive");
    std::uint64_t dir_table = 0;
    for (const auto& d : dirs) dir_table += d.dir.name.size() + 1;
    std::uint64_t name_table = 0;
    for (const auto& f : files_) {
        if (f.listed_size > fs::kSizeLimit)
            throw Error(ErrorKind::Unwritable,
                        f.disk_path + ": an archive holds files shorter than 2 GiB only (this one has " +
                            std::to_string(f.listed_size) + " bytes)");
        name_table += f.name.size() + 1;
    }
    std::uint64_t block = fs::kHeaderSize + dir_table + name_table +
                          files_.size() * static_cast<std::uint64_t>(format_.record_length);
    if (block + fs::kTrailerSize + 1 > fs::kSizeLimit)
        throw Error(ErrorKind::Unwritable, req_.target + ": the archive's tables would exceed 2 GiB");
}

void Build::check_archive_size(std::uint64_t size) const {
    if (size > fs::kSizeLimit)
        throw Error(ErrorKind::Unwritable, req_.target + ": the archive would exceed 2 GiB, more than its offsets can address");
}

void Build::open_reuse() {
    std::vector<ReuseSource> sources;
    // The target first: a rebuild finds its pieces where the build that made it put them.
    if (req_.reuse_target) sources.push_back({req_.target, false});
    for (const auto& path : req_.reuse_from) sources.push_back({path, true});
    if (sources.empty()) return;
    reuse_codec_ = std::make_unique<MemoryPieceCodec>();
    reuse_ = std::make_unique<PieceReuse>(req_.game, sources, *reuse_codec_, progress_);
    if (reuse_->indexed() == 0) reuse_.reset();
}

void Build::write_header_tables(const std::vector<ListedDir>& dirs) {
    std::uint8_t header[fs::kHeaderSize] = {};
    fs::put_i32(header + 4, format_.game_constant);
    fs::put_i32(header + 12, static_cast<std::int32_t>(dirs.size()));
    fs::put_i32(header + 20, static_cast<std::int32_t>(files_.size()));
    header_.append(header, sizeof header);

    std::uint64_t start = header_.size();
    for (const auto& d : dirs) header_.append(d.dir.name.c_str(), d.dir.name.size() + 1);
    std::uint8_t field[4];
    fs::put_i32(field, static_cast<std::int32_t>(header_.size() - start));
    header_.patch(8, field, 4);

    progress_.phase(Phase::AddingNames);
    progress_.checkpoint();
    start = header_.size();
    for (const auto& f : files_) header_.append(f.name.c_str(), f.name.size() + 1);
    fs::put_i32(field, static_cast<std::int32_t>(header_.size() - start));
    header_.patch(16, field, 4);
}

std::optional<Pending> Build::read_next() {
    while (read_file_ < files_.size()) {
        if (!reading_) {
            // Opening fails for a file that vanished since the listing: the build stops
            // rather than write counts that no longer match the tables.
            reading_ = source_->open(files_[read_file_]);
            std::uint64_t size = reading_->size();
            if (size > fs::kSizeLimit)
                throw Error(ErrorKind::Unwritable,
                            files_[read_file_].disk_path + ": grew to 2 GiB or more while the archive was built");
            sizes_[read_file_] = size;
            read_piece_ = 0;
            if (size == 0) {
                reading_.reset();
                return Pending{read_file_++, 0, 0, nullptr};
            }
        }
        std::uint64_t size = sizes_[read_file_];
        std::uint64_t count = fs::piece_count(size);
        if (read_piece_ < count) {
            Pending p{read_file_, read_piece_, 0, nullptr};
            std::uint64_t start = read_piece_ * fs::kPieceSize;
            p.plain_size = static_cast<std::uint32_t>(std::min<std::uint64_t>(fs::kPieceSize, size - start));
            if (p.plain_size > 0) {
                p.job = std::make_shared<PieceJob>();
                p.job->plain.resize(p.plain_size);
                reading_->read_at(start, p.job->plain.data(), p.plain_size);
                if (format_.xor_written)
                    for (auto& b : p.job->plain) b ^= fs::kXorValue;
                if (pool_) {
                    pool_->submit([this, job = p.job](unsigned worker) {
                        auto& codec = worker_codecs_[worker];
                        if (!codec) codec = std::make_unique<MemoryPieceCodec>();
                        encode_or_reuse(*job, *codec, *codec);
                    });
                }
            }
            ++read_piece_;
            return p;
        }
        reading_.reset();
        ++read_file_;
    }
    return std::nullopt;
}

void Build::write_record(std::int32_t offset, std::int32_t packed, std::int32_t unpacked, std::uint32_t dir_index,
                         std::int32_t version) {
    std::uint8_t rec[fs::kBattleIsleFormat.record_length] = {};
    fs::write_record(format_, {offset, packed, unpacked, dir_index, version}, rec);
    header_.append(rec, static_cast<std::size_t>(format_.record_length));
}

void Build::begin_file(std::size_t index, std::uint64_t size) {
    progress_.item(files_[index].relative, {static_cast<std::uint64_t>(done_), static_cast<std::uint64_t>(needed_)});
    if (size == 0) return;
    entry_pieces_ = fs::piece_count(size);
    slots_.assign(entry_pieces_ * fs::kSlotSize, 0);
    entry_length_ = slots_.size();
    entry_offset_ = target_->file().position();
    check_archive_size(entry_offset_ + entry_length_);
    target_->file().write(slots_);
}

void Build::write_piece(const Pending& p) {
    std::uint32_t stored = 0;
    const std::vector<std::uint8_t>* chosen = nullptr;
    if (p.job) {
        // A slow piece must not keep the face from checking for a stop (a window repaints, Stop is seen).
        if (pool_)
            pool_->take([this] { progress_.checkpoint(); });
        else
            encode_or_reuse(*p.job, codec_, reuse_codec_ ? *reuse_codec_ : codec_);
        if (p.job->taken == PieceReuse::Found::None)
            ++pieces_encoded_;
        else
            ++pieces_reused_;
        if (p.job->taken == PieceReuse::Found::Raw) {
            chosen = &p.job->plain;
        } else if (p.job->taken == PieceReuse::Found::Stream ||
                   fs::store_encoded(format_.game, p.plain_size, p.job->encoded.size())) {
            stored = static_cast<std::uint32_t>(p.job->encoded.size());
            chosen = &p.job->encoded;
        } else {
            chosen = &p.job->plain;
        }
    }
    fs::write_slot(*fs::version_format(fs::version_from_code(format_.written_code)),
                   {static_cast<std::int32_t>(entry_length_), stored}, slots_.data() + p.piece * fs::kSlotSize);
    if (chosen) {
        entry_length_ += chosen->size();
        check_archive_size(entry_offset_ + entry_length_);
        target_->file().write(*chosen);
    }
}

void Build::end_file(std::size_t index, std::uint64_t size) {
    target_->file().write_at(entry_offset_, slots_.data(), slots_.size());
    write_record(static_cast<std::int32_t>(entry_offset_), static_cast<std::int32_t>(entry_length_),
                 static_cast<std::int32_t>(size), files_[index].dir_index,
                 format_.written_code);
    file_done(index, size);
}

void Build::file_done(std::size_t /*index*/, std::uint64_t size) {
    done_ += static_cast<std::int64_t>(size);
    progress_.gauge(Gauge::Overall, static_cast<std::uint64_t>(done_), static_cast<std::uint64_t>(needed_));
    progress_.item_done({static_cast<std::uint64_t>(done_), static_cast<std::uint64_t>(needed_)});
    progress_.checkpoint();
}

void Build::pack_files() {
    // Pieces are read and handed to the workers ahead of the writing, up to the pool's
    // window, and written strictly in packing order: the archive does not depend on how many
    // threads encode.
    if (jobs_ > 1) {
        worker_codecs_.resize(jobs_);
        pool_ = std::make_unique<WorkerPool>(jobs_, static_cast<std::size_t>(jobs_) * 4);
    }
    std::deque<Pending> ahead;  // read and handed to the workers, not yet written
    std::size_t in_flight = 0;
    bool exhausted = false;
    for (;;) {
        while (!exhausted && in_flight < read_ahead_limit()) {
            auto next = read_next();
            if (!next) {
                exhausted = true;
                break;
            }
            if (next->job) ++in_flight;
            ahead.push_back(std::move(*next));
        }
        if (ahead.empty()) break;
        Pending p = std::move(ahead.front());
        ahead.pop_front();
        if (p.job) --in_flight;
        std::uint64_t size = sizes_[p.file];
        if (p.piece == 0) begin_file(p.file, size);
        if (size == 0) {
            write_record(1, 0, 0, files_[p.file].dir_index, fs::kVersionPieces);
            file_done(p.file, 0);
            continue;
        }
        write_piece(p);
        if (p.piece + 1 == entry_pieces_) {
            end_file(p.file, size);
        } else {
            progress_.checkpoint();
        }
    }
}

BuildSummary Build::run() {
    source_ = req_.source;
    if (!source_) {
        // The target is looked at here, when the build runs, as ever.
        folder_source_ = std::make_unique<FolderSource>(req_.source_folder, req_.dirs, req_.target);
        source_ = folder_source_.get();
    }
    if (source_->dirs().empty())
        throw Error(ErrorKind::NoDirectory,
                    source_->folder() + ": holds no folder to pack (files directly in it are not packed)");
    progress_.phase(Phase::CountingSpace);
    progress_.checkpoint();
    std::vector<ListedDir> listed = list_directories();

    std::string target_folder = folder_of(req_.target);
    std::int64_t free = req_.free_space ? req_.free_space(target_folder) : available_space(target_folder);
    if (free < needed_) {
        progress_.idle();
        throw Error(ErrorKind::NotEnoughSpace,
                    free < 0 ? target_folder + ": cannot tell the free space of this folder"
                             : target_folder + ": not enough free space (" + std::to_string(needed_) +
                                   " bytes needed, " + std::to_string(free) + " free)");
    }

    progress_.phase(Phase::PreparingRecords);
    progress_.checkpoint();
    if (!format_.keeps_empty_folders) {
        for (const ListedDir& d : listed)
            if (d.files.empty()) skips_.add(SkipKind::EmptyFolder, join_path(source_->folder(), d.dir.disk_path));
        RemoveEmptyDirs(listed);
    }
    files_ = CollectFiles(source_->folder(), listed);
    sizes_.assign(files_.size(), 0);
    check_limits(listed);

    open_reuse();

    // Nothing has been written up to here.
    target_ = std::make_unique<AtomicTarget>(req_.target);
    const std::uint8_t lead = 0;
    target_->file().write(&lead, 1);
    progress_.phase(Phase::MakingHeader);
    progress_.checkpoint();
    write_header_tables(listed);

    // The window goes idle for one stop check between writing the tables and packing, as it always has.
    progress_.idle();
    progress_.checkpoint();
    progress_.phase(Phase::Packing, bare_name_of(req_.target));
    pack_files();

    std::uint64_t header_offset = target_->file().position();
    check_archive_size(header_offset + header_.size() + fs::kTrailerSize);
    std::uint8_t field[4];
    fs::put_i32(field, static_cast<std::int32_t>(header_.size()));
    header_.patch(0, field, 4);
    fs::put_i32(field, static_cast<std::int32_t>(header_offset));
    header_.append(field, 4);
    header_.append_to(target_->file());
    BuildSummary summary;
    summary.archive_size = target_->file().position();
    target_->commit(req_.before_commit);

    progress_.finished();
    summary.dir_count = static_cast<std::int32_t>(listed.size());
    summary.dirs.reserve(listed.size());
    for (ListedDir& d : listed) summary.dirs.push_back(std::move(d.dir));
    summary.file_count = static_cast<std::int32_t>(files_.size());
    summary.bytes = done_;
    summary.pieces_reused = pieces_reused_;
    summary.pieces_encoded = pieces_encoded_;
    summary.skips = std::move(skips_);
    return summary;
}

}  // namespace

void RemoveEmptyDirs(std::vector<ListedDir>& dirs) {
    std::erase_if(dirs, [](const ListedDir& d) { return d.files.empty(); });
}

std::vector<FileToPack> CollectFiles(const std::string& source_folder, const std::vector<ListedDir>& dirs) {
    std::vector<FileToPack> out;
    for (std::size_t j = 0; j < dirs.size(); ++j) {
        const auto& d = dirs[j];
        for (const auto& f : d.files)
            out.push_back({join_path(join_path(source_folder, d.dir.disk_path), f.disk_name),
                           d.dir.name + "\\" + f.name, f.name, static_cast<std::uint32_t>(j), f.size, f.key});
    }
    return out;
}

BuildSummary build_archive(const BuildRequest& request, PieceCodec& codec, Progress& progress) {
    return Build(request, codec, 1, progress).run();
}

BuildSummary build_archive_in_memory(const BuildRequest& request, unsigned jobs, Progress& progress) {
    MemoryPieceCodec codec;
    return Build(request, codec, jobs, progress).run();
}

}  // namespace dravik
