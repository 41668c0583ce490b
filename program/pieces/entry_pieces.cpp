/*
 * Implements MemoryPieces, which turns one entry's EntryData into a target file or a sink. The
 * caller calls begin to set the archive range and open_target to set the target and limit, then
 * calls store_whole or add_piece once per piece, then finish, or abandon after a failure. Reads go
 * through a read-ahead window over the archive. Pieces are decoded straight into a write-behind
 * buffer that is flushed when a whole piece might not fit. Every byte count is checked against the
 * limit before it is counted or passed on.
 */
#include "pieces/entry_pieces.h"

#include "pieces/xor_bytes.h"

#include <algorithm>
#include <cstring>

namespace dravik {

namespace {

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
    // Same as written + more > limit, but the sum cannot overflow; with limit 100, written 90 and
    // more 20, 90 > 80 throws.
    if (more > limit || written > limit - more)
        throw OutputLimitReached("it would expand to more than " + std::to_string(limit) + " bytes");
}

}  // namespace

EntryTarget EntryTarget::at_path(const std::string& path) {
    EntryTarget t;
    // An empty path gives the empty target, with no folder and no name.
    if (path.empty()) return t;
    t.path = path;
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        t.folder = std::make_shared<const OutputFolder>(std::string());
        t.name = path;
    } else {
        // "/a" gives folder "/" and name "a", "x/y/b" gives folder "x/y" and name "b", and a bare
        // "b" takes the folder "" above.
        t.folder = std::make_shared<const OutputFolder>(slash == 0 ? std::string("/") : path.substr(0, slash));
        t.name = path.substr(slash + 1);
    }
    return t;
}

// ---- in memory

MemoryPieces::MemoryPieces(Sink sink) : sink_(std::move(sink)) {
    // All three buffers are sized here once, so add_piece and view never allocate per piece.
    pending_.reset(new std::uint8_t[kWindow]);
    stored_.reserve(fs::kMaxStoredLength);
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
    // A read bigger than the window goes to stored_ and leaves the window as it was.
    if (n > kWindow) {
        stored_.resize(n);
        archive_->read_at(base_ + pos, stored_.data(), n);
        return stored_.data();
    }
    // The window is refilled only when the range is not wholly inside it; with size_ 100000, pos
    // 90000 and n 4096, fill is min(262144, 10000) = 10000.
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
    // Flushing first keeps the bytes in order when a large block is then written directly.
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
        // There must be room for a full piece, because decode may write up to kPieceSize bytes
        // before its length is known.
        if (pending_size_ + kPieceSize > kWindow) flush();
        plain = pending_.get() + pending_size_;
    }
    std::size_t n = length;
    if (encoded) {
        n = codec_.decode(index, stored, length, plain, kPieceSize);
    } else if (length > 0) {
        std::memcpy(plain, stored, length);
    }
    // If this check throws, pending_size_ and written_ are unchanged, so the refused bytes are
    // never flushed or counted.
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

// Unflushed bytes are dropped, then the partial file is closed and removed by name through its
// held folder.
void MemoryPieces::abandon() noexcept {
    pending_size_ = 0;
    out_.reset();
    if (!target_.empty()) target_.folder->remove(target_.name);
}

}  // namespace dravik
