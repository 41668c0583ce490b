#include "pieces/entry_pieces.h"

#include "pieces/file_routines.h"

#include <algorithm>
#include <cstring>

namespace dravik {

namespace {

constexpr std::size_t kCopyChunk = 5000;       // the EntryData copy into the work folder
constexpr std::size_t kStreamChunk = 1 << 16;  // a stored (Version 1) entry written directly
constexpr std::size_t kWindow = 256 * 1024;     // read-ahead and write-behind of the memory way

// ExtractEntry cuts every raw piece to at most a piece; a longer one is a damaged table.
void check_raw_length(std::size_t index, std::size_t length) {
    if (length > kPieceSize)
        throw DamagedPiece("raw piece " + std::to_string(index) + " is longer than " + std::to_string(kPieceSize) +
                           " bytes");
}

// Before `more` bytes are written after `written`.
void check_room(std::uint64_t written, std::uint64_t more, std::uint64_t limit) {
    if (more > limit || written > limit - more)
        throw OutputLimitReached("it would expand to more than " + std::to_string(limit) + " bytes");
}

}  // namespace

EntryTarget EntryTarget::at_path(const std::string& path) {
    EntryTarget t;
    if (path.empty()) return t;
    t.path = path;
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        t.folder = std::make_shared<const OutputFolder>(std::string());
        t.name = path;
    } else {
        t.folder = std::make_shared<const OutputFolder>(slash == 0 ? std::string("/") : path.substr(0, slash));
        t.name = path.substr(slash + 1);
    }
    return t;
}

// ---- through the work folder

WorkDirPieces::WorkDirPieces(WorkFolder folder) : codec_(std::move(folder)) {}

void WorkDirPieces::prepare() { codec_.folder().clear(); }

void WorkDirPieces::begin(const InputFile& archive, std::uint64_t offset, std::uint64_t size, Progress& progress) {
    data_.reset();
    {
        OutputFile copy(komplet(), OutputFile::Mode::Truncate);
        std::vector<std::uint8_t> chunk(kCopyChunk);
        for (std::uint64_t at = 0; at < size;) {
            std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), size - at));
            archive.read_at(offset + at, chunk.data(), n);
            copy.write(chunk.data(), n);
            at += n;
            progress.checkpoint();
        }
        copy.close();
    }
    data_.emplace(komplet());
}

void WorkDirPieces::read(std::uint64_t pos, void* buffer, std::size_t n) { data_->read_at(pos, buffer, n); }

void WorkDirPieces::open_target(const EntryTarget& target, std::uint64_t limit) {
    if (target.empty()) throw Error(codec_.folder().path() + ": a verification without a target runs in memory, not here");
    target_ = target;
    written_ = 0;
    limit_ = limit;
}

std::uint64_t WorkDirPieces::store_whole(Progress&) {
    check_room(0, data_->size(), limit_);
    data_.reset();
    written_ = AppendFile(*target_.folder, target_.name, komplet());
    return written_;
}

std::uint64_t WorkDirPieces::add_piece(std::size_t index, std::uint64_t pos, std::size_t length, bool encoded,
                                       std::uint8_t) {
    if (!encoded) check_raw_length(index, length);
    std::vector<std::uint8_t> bytes(length);
    data_->read_at(pos, bytes.data(), length);
    std::uint64_t added = 0;
    if (encoded) {
        const std::uint64_t size = codec_.decode_to_file(index, bytes.data(), bytes.size(), kPieceSize);
        check_room(written_, size, limit_);
        added = AppendFile(*target_.folder, target_.name, codec_.expanded_path());
    } else {
        codec_.keep_raw(bytes.data(), bytes.size());
        check_room(written_, length, limit_);
        added = AppendFile(*target_.folder, target_.name, codec_.stored_path());
    }
    written_ += added;
    return added;
}

std::uint64_t WorkDirPieces::finish(std::uint8_t xor_value) {
    if (xor_value != 0) {
        data_.reset();
        remove_file_quietly(komplet());
        XorFile(*target_.folder, target_.name, xor_value);
    }
    data_.reset();
    remove_file_quietly(codec_.expanded_path());
    // What the user finds on disk is what counts.
    return InputFile(*target_.folder, target_.name).size();
}

void WorkDirPieces::abandon() noexcept {
    data_.reset();
    if (!target_.empty()) target_.folder->remove(target_.name);
}

// ---- in memory

MemoryPieces::MemoryPieces(Sink sink) : sink_(std::move(sink)) {
    pending_.reset(new std::uint8_t[kWindow]);
    stored_.reserve(65535);
    plain_.resize(kPieceSize);
}

MemoryPieces::~MemoryPieces() = default;

void MemoryPieces::begin(const InputFile& archive, std::uint64_t offset, std::uint64_t size, Progress&) {
    archive_ = &archive;
    base_ = offset;
    size_ = size;
    window_.clear();
    window_at_ = 0;
}

const std::uint8_t* MemoryPieces::view(std::uint64_t pos, std::size_t n) {
    if (n > kWindow) {
        stored_.resize(n);
        archive_->read_at(base_ + pos, stored_.data(), n);
        return stored_.data();
    }
    if (pos < window_at_ || pos + n > window_at_ + window_.size()) {
        // Pieces usually follow one another: read ahead from here to at most the window's size.
        std::size_t fill = static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, size_ - pos));
        fill = std::max(fill, n);
        window_.resize(fill);
        archive_->read_at(base_ + pos, window_.data(), fill);
        window_at_ = pos;
    }
    return window_.data() + (pos - window_at_);
}

void MemoryPieces::read(std::uint64_t pos, void* buffer, std::size_t n) {
    if (n > 0) std::memcpy(buffer, view(pos, n), n);
}

void MemoryPieces::open_target(const EntryTarget& target, std::uint64_t limit) {
    target_ = target;
    written_ = 0;
    limit_ = limit;
    out_.reset();
    pending_size_ = 0;
    if (!target_.empty()) out_.emplace(*target_.folder, target_.name, OutputFile::Mode::Truncate);
}

void MemoryPieces::emit(const std::uint8_t* bytes, std::size_t n) {
    written_ += n;
    if (!out_) {
        if (sink_ && n > 0) sink_(bytes, n);
        return;
    }
    if (pending_size_ + n > kWindow) flush();
    if (n >= kWindow) {
        out_->write(bytes, n);
        return;
    }
    std::memcpy(pending_.get() + pending_size_, bytes, n);
    pending_size_ += n;
}

void MemoryPieces::flush() {
    if (out_ && pending_size_ > 0) out_->write(pending_.get(), pending_size_);
    pending_size_ = 0;
}

std::uint64_t MemoryPieces::store_whole(Progress& progress) {
    check_room(0, size_, limit_);
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(kStreamChunk, size_)));
    for (std::uint64_t at = 0; at < size_;) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), size_ - at));
        read(at, chunk.data(), n);
        emit(chunk.data(), n);
        at += n;
        progress.checkpoint();
    }
    return written_;
}

std::uint64_t MemoryPieces::add_piece(std::size_t index, std::uint64_t pos, std::size_t length, bool encoded,
                                      std::uint8_t xor_value) {
    if (!encoded) check_raw_length(index, length);
    const std::uint8_t* stored = view(pos, length);
    // The piece's plain bytes go where they will be written from.
    std::uint8_t* plain = plain_.data();
    if (out_) {
        if (pending_size_ + kPieceSize > kWindow) flush();
        plain = pending_.get() + pending_size_;
    }
    std::size_t n = length;
    if (encoded) {
        n = codec_.decode(index, stored, length, plain, kPieceSize);
    } else if (length > 0) {
        std::memcpy(plain, stored, length);
    }
    check_room(written_, n, limit_);  // the bytes are only in the write-behind buffer so far
    if (xor_value != 0) xor_bytes(plain, n, xor_value);
    written_ += n;
    if (out_)
        pending_size_ += n;
    else if (sink_ && n > 0)
        sink_(plain, n);
    return n;
}

std::uint64_t MemoryPieces::finish(std::uint8_t) {
    if (out_) {
        flush();
        out_->close();
        out_.reset();
    }
    return written_;
}

void MemoryPieces::abandon() noexcept {
    pending_size_ = 0;
    out_.reset();
    if (!target_.empty()) target_.folder->remove(target_.name);
}

}  // namespace dravik
