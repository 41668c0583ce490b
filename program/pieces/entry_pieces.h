// How one entry's pieces are turned into the target file. ExtractEntry walks the entry and
// checks every slot; EntryPieces only move bytes. MemoryPieces (the one way, for the desktop
// program and dravik-cli alike): pieces are read straight from the archive, expanded with a
// MemoryPieceCodec of its own and written to the target once, XORed on the way. One object
// per thread; nothing is shared between objects. With an empty target the plain bytes may go
// to a sink instead (the comparison of two archives and the preview read them there). Tests
// put other EntryPieces in its place to make a step fail.
#pragma once

#include "common/error.h"
#include "common/file_io.h"
#include "common/progress.h"
#include "pieces/piece_codec.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dravik {

// Where one entry is written: its folder, held open, and its name there. Every open, append,
// XOR and removal of the target goes through `folder`, so a folder swapped for a link after
// it was opened cannot redirect the writes.
struct EntryTarget {
    std::string path;                            // the full path, for messages; "" writes nothing
    std::shared_ptr<const OutputFolder> folder;  // set when `path` is not empty
    std::string name;                            // the target's name inside `folder`

    bool empty() const { return path.empty(); }
    // The target at `path`, its folder reached as the path says (links on the way are
    // followed: the caller chose the path). "" gives the empty target. Throws Error when the
    // folder cannot be opened.
    static EntryTarget at_path(const std::string& path);
};

class EntryPieces {
public:
    virtual ~EntryPieces() = default;

    // Starts an entry whose EntryData is `size` bytes at `offset` of `archive` (the caller
    // has checked that they lie inside the file). May copy them (checking for a stop on `progress`).
    virtual void begin(const InputFile& archive, std::uint64_t offset, std::uint64_t size, Progress& progress) = 0;
    // Reads `n` bytes at `pos` of the EntryData (the caller keeps it inside).
    virtual void read(std::uint64_t pos, void* buffer, std::size_t n) = 0;

    // The target of the entry; the caller has removed any file there. `target` empty: the
    // bytes are counted and dropped (verification without writing). The target is reached
    // only through `target.folder`. The entry may produce at most `limit` bytes (see
    // entry_output_limit): store_whole and add_piece throw OutputLimitReached, and write
    // nothing of the bytes at hand, when they would take it past.
    virtual void open_target(const EntryTarget& target, std::uint64_t limit) = 0;
    // Version 1: the whole EntryData becomes the target unchanged. Returns the bytes written.
    virtual std::uint64_t store_whole(Progress& progress) = 0;
    // Appends piece `index`: `length` bytes at `pos` of the EntryData, raw or one LZSS stream.
    // `xor_value` 0 leaves the bytes as they are. Returns the plain bytes appended. Throws
    // DamagedPiece when the stream expands to more than one piece (kPieceSize bytes) and for a
    // raw piece longer than that,
    // OutputLimitReached when the piece would take the entry past its limit, Error when a file
    // cannot be read or written.
    virtual std::uint64_t add_piece(std::size_t index, std::uint64_t pos, std::size_t length, bool encoded,
                                    std::uint8_t xor_value) = 0;
    // Completes the target and returns its size in bytes.
    virtual std::uint64_t finish(std::uint8_t xor_value) = 0;
    // After a failure: no target remains that could pass for complete.
    virtual void abandon() noexcept = 0;
};

class MemoryPieces final : public EntryPieces {
public:
    // Takes the plain bytes of an entry with an empty target, in order, a piece (or a chunk of
    // a stored entry) at a time; each call's bytes are valid during the call only. It may
    // throw to stop the entry (ExtractEntry then abandons it as after any failure).
    using Sink = std::function<void(const std::uint8_t* bytes, std::size_t n)>;

    // Throws std::bad_alloc when no codec context can be had. `sink` (may be empty) gets the
    // bytes of entries whose target is empty; those with a target are written there only.
    explicit MemoryPieces(Sink sink = {});
    ~MemoryPieces() override;
    MemoryPieces(const MemoryPieces&) = delete;
    MemoryPieces& operator=(const MemoryPieces&) = delete;

    void begin(const InputFile& archive, std::uint64_t offset, std::uint64_t size, Progress& progress) override;
    void read(std::uint64_t pos, void* buffer, std::size_t n) override;
    void open_target(const EntryTarget& target, std::uint64_t limit) override;
    std::uint64_t store_whole(Progress& progress) override;
    std::uint64_t add_piece(std::size_t index, std::uint64_t pos, std::size_t length, bool encoded,
                            std::uint8_t xor_value) override;
    std::uint64_t finish(std::uint8_t xor_value) override;
    void abandon() noexcept override;

private:
    void emit(const std::uint8_t* bytes, std::size_t n);
    void flush();
    // `n` bytes at `pos` of the EntryData, valid until the next read.
    const std::uint8_t* view(std::uint64_t pos, std::size_t n);

    MemoryPieceCodec codec_;
    Sink sink_;
    const InputFile* archive_ = nullptr;
    std::uint64_t base_ = 0, size_ = 0;
    EntryTarget target_;
    std::optional<OutputFile> out_;
    std::uint64_t written_ = 0, limit_ = 0;
    std::vector<std::uint8_t> stored_, plain_;
    // Reads and writes go through fixed windows (a few hundred KB): far fewer system calls
    // than one per piece, and memory that does not grow with the entry.
    // Pieces are expanded straight into the write-behind buffer (no copy, no zero fill).
    std::vector<std::uint8_t> window_;
    std::uint64_t window_at_ = 0;
    std::unique_ptr<std::uint8_t[]> pending_;
    std::size_t pending_size_ = 0;
};

}  // namespace dravik
