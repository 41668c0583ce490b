// Building with pieces taken from earlier archives: a rebuild is the same archive, only what
// changed is encoded, and nothing that does not expand to exactly the new piece is taken.
#include "archive/piece_reuse.h"
#include "build_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace dravik::test {
namespace {

// Text, noise (Chaser stores it raw), zeros, a 1-byte file (Chaser: a 2-byte stream), a
// multiple of 16384 (an empty last piece) and an empty file.
void mixed_tree(const TempDir& t) {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i) + " of the briefing\n";
    put_file(t, "src/maps/brief.txt", bytes_of(text));
    put_file(t, "src/maps/noise.bin", noise(40000, 7));
    put_file(t, "src/gfx/zeros.pcx", Bytes(fs::kPieceSize * 2, 0));
    put_file(t, "src/gfx/one", Bytes{0x41});
    put_file(t, "src/gfx/empty", {});
    std::filesystem::create_directories(t.file("src/nothing"));
}

struct Options {
    fs::Game game;
    Way way = Way::Memory1;
    bool reuse_target = true;
    std::vector<std::string> reuse_from = {};
};

BuildSummary build(const TempDir& t, const std::string& target, const Options& o) {
    BuildRequest r;
    r.source_folder = t.file("src");
    r.dirs = scan_source_folder(r.source_folder);
    r.game = o.game;
    r.target = target;
    r.reuse_target = o.reuse_target;
    r.reuse_from = o.reuse_from;
    return build_archive_in_memory(r, o.way == Way::Memory1 ? 1 : 3);
}

const char* game_name(fs::Game g) { return g == fs::Game::Chaser ? "chaser" : "bi"; }

TEST(PieceReuse, RebuildIsTheSameArchiveAndEncodesOnlyWhatChanged) {
    for (fs::Game game : {fs::Game::BattleIsle, fs::Game::Chaser}) {
        for (Way way : {Way::Memory1, Way::Memory3}) {
            SCOPED_TRACE(std::string(game_name(game)) + " " + way_name(way));
            TempDir t;
            mixed_tree(t);
            BuildSummary first = build(t, t.file("a.fs"), {game, way});
            EXPECT_EQ(first.pieces_reused, 0u);
            // brief.txt 5 pieces, noise 3, zeros 2 (and an empty one), one 1.
            EXPECT_EQ(first.pieces_encoded, 11u);
            const Bytes fresh = read_bytes(t.file("a.fs"));

            BuildSummary again = build(t, t.file("a.fs"), {game, way});
            EXPECT_EQ(again.pieces_reused, 11u);
            EXPECT_EQ(again.pieces_encoded, 0u);
            EXPECT_EQ(read_bytes(t.file("a.fs")), fresh);

            // One byte of the briefing's second piece changes: only that piece is encoded,
            // and the archive is what a build from scratch gives.
            Bytes text = read_bytes(t.file("src/maps/brief.txt"));
            text[fs::kPieceSize + 100] = '#';
            write_bytes(t.file("src/maps/brief.txt"), text);
            BuildSummary changed = build(t, t.file("a.fs"), {game, way});
            EXPECT_EQ(changed.pieces_encoded, 1u);
            EXPECT_EQ(changed.pieces_reused, 10u);
            build(t, t.file("scratch.fs"), {game, way, false});
            EXPECT_EQ(read_bytes(t.file("a.fs")), read_bytes(t.file("scratch.fs")));
        }
    }
}

TEST(PieceReuse, TakesPiecesFromFurtherArchivesOnlyWhenAsked) {
    TempDir t;
    mixed_tree(t);
    build(t, t.file("original.fs"), {fs::Game::BattleIsle});
    struct Case {
        const char* name;
        Options options;
        std::uint64_t reused;
    } cases[] = {
        {"from a further archive", {fs::Game::BattleIsle, Way::Memory3, true, {t.file("original.fs")}}, 11},
        {"same, named twice", {fs::Game::BattleIsle, Way::Memory1, false, {t.file("original.fs"), t.file("original.fs")}}, 11},
        {"without reuse", {fs::Game::BattleIsle, Way::Memory1, false}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(t.file("new.fs"));
        BuildSummary s = build(t, t.file("new.fs"), c.options);
        EXPECT_EQ(s.pieces_reused, c.reused);
        EXPECT_EQ(s.pieces_reused + s.pieces_encoded, 11u);
        EXPECT_EQ(read_bytes(t.file("new.fs")), read_bytes(t.file("original.fs")));
    }
}

TEST(PieceReuse, ArchivesThatDoNotOpen) {
    TempDir t;
    mixed_tree(t);
    build(t, t.file("good.fs"), {fs::Game::Chaser});
    write_text(t.file("text.fs"), "not an archive");
    // A further archive must open; nothing is written when one does not.
    for (const std::string& bad : {t.file("missing.fs"), t.file("text.fs")}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(build(t, t.file("new.fs"), {fs::Game::Chaser, Way::Memory1, true, {t.file("good.fs"), bad}}),
                     Error);
        EXPECT_FALSE(std::filesystem::exists(t.file("new.fs")));
    }
    // A target that is not an archive is simply replaced.
    BuildSummary s = build(t, t.file("text.fs"), {fs::Game::Chaser});
    EXPECT_EQ(s.pieces_reused, 0u);
    EXPECT_EQ(read_bytes(t.file("text.fs")), read_bytes(t.file("good.fs")));
}

// The encoder input is what counts: the same file bytes under another XOR are not taken, and
// another game's piece whose plain bytes are this build's encoder input is (its stream is that
// input's encoding).
TEST(PieceReuse, ComparesEncoderInputsNotFileBytes) {
    const Bytes plain = repetitive(20000);
    Bytes xored = plain;
    for (auto& b : xored) b ^= fs::kXorValue;
    struct Case {
        const char* name;
        fs::Game old_game;
        Bytes old_content;
        fs::Game new_game;
        std::uint64_t reused;
    } cases[] = {
        {"chaser file into battle isle", fs::Game::Chaser, plain, fs::Game::BattleIsle, 0},
        {"battle isle file into chaser", fs::Game::BattleIsle, plain, fs::Game::Chaser, 0},
        {"chaser file holding the xored bytes", fs::Game::Chaser, xored, fs::Game::BattleIsle, 2},
        {"battle isle file whose encoder input is the plain", fs::Game::BattleIsle, xored, fs::Game::Chaser, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir t;
        put_file(t, "src/d/f", c.old_content);
        build(t, t.file("old.fs"), {c.old_game, Way::Memory1, false});
        put_file(t, "src/d/f", plain);
        BuildSummary s = build(t, t.file("new.fs"), {c.new_game, Way::Memory1, false, {t.file("old.fs")}});
        EXPECT_EQ(s.pieces_reused, c.reused);
        build(t, t.file("scratch.fs"), {c.new_game, Way::Memory1, false});
        EXPECT_EQ(read_bytes(t.file("new.fs")), read_bytes(t.file("scratch.fs")));
    }
}

// Where the stream's last group starts (its flag byte) and how many units it has.
struct LastGroup {
    std::size_t at = 0;
    int units = 0;
};
LastGroup last_group(const Bytes& s) {
    LastGroup g;
    for (std::size_t i = 0; i < s.size();) {
        g = {i, 0};
        unsigned flags = s[i++];
        for (int bit = 0; bit < 8 && i < s.size(); ++bit, ++g.units) i += (flags >> bit) & 1u ? 1 : 2;
    }
    return g;
}

// A one-file archive whose single stream is `damage`d in place: the stored stream is replaced
// and the slot, record and trailer follow its new length.
void damage_stream(const std::string& path, fs::Game game, const std::function<void(Bytes&)>& damage) {
    Parsed p = parse(path, game);
    const std::size_t at = static_cast<std::size_t>(p.offset(0)) + fs::kSlotSize;
    Bytes stream(p.bytes.begin() + at, p.bytes.begin() + at + p.stored_length(0, 0));
    const std::size_t old_size = stream.size();
    damage(stream);
    const std::int32_t grow = static_cast<std::int32_t>(stream.size()) - static_cast<std::int32_t>(old_size);
    Bytes out(p.bytes.begin(), p.bytes.begin() + at);
    out.insert(out.end(), stream.begin(), stream.end());
    out.insert(out.end(), p.bytes.begin() + at + old_size, p.bytes.end());
    const std::size_t slot = static_cast<std::size_t>(p.offset(0));
    if (game == fs::Game::Chaser)
        fs::put_u16(out.data() + slot + 6, static_cast<std::uint16_t>(stream.size()));
    else
        fs::put_i32(out.data() + slot + 4, static_cast<std::int32_t>(stream.size()));
    const std::size_t record = p.record_at(0) + grow;
    fs::put_i32(out.data() + record + 4, p.packed(0) + grow);
    fs::put_i32(out.data() + out.size() - 4, p.header_offset + grow);
    write_bytes(path, out);
}

TEST(PieceReuse, DamagedStreamsInTheOldTargetAreNotTaken) {
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"a flipped byte", [](Bytes& s) { s[s.size() / 2] ^= 0x10; }},
        // These three expand to exactly the piece: only the stream's shape gives them away.
        {"a flag byte without units after it", [](Bytes& s) { s.push_back(0x00); }},
        {"a literal cut short after it", [](Bytes& s) { s.push_back(0x01); }},
        {"unused flag bits set in the last group",
         [](Bytes& s) {
             // The briefing's stream ends in a group with room (asserted below).
             LastGroup g = last_group(s);
             s[g.at] |= static_cast<std::uint8_t>(1u << g.units);
         }},
    };
    for (fs::Game game : {fs::Game::BattleIsle, fs::Game::Chaser}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(game_name(game)) + ": " + c.name);
            TempDir t;
            std::string text;
            for (int i = 0; i < 300; ++i) text += "unit " + std::to_string(i % 17) + " moves north\n";
            put_file(t, "src/d/brief.txt", bytes_of(text));
            build(t, t.file("scratch.fs"), {game, Way::Memory1, false});
            build(t, t.file("a.fs"), {game, Way::Memory1, false});
            {
                Parsed p = parse(t.file("a.fs"), game);
                const std::size_t at = static_cast<std::size_t>(p.offset(0)) + fs::kSlotSize;
                Bytes stream(p.bytes.begin() + at, p.bytes.begin() + at + p.stored_length(0, 0));
                ASSERT_TRUE(stream_is_whole(stream.data(), stream.size()));
                ASSERT_LT(last_group(stream).units, 8) << "the last group must have room for an unused bit";
            }
            damage_stream(t.file("a.fs"), game, c.damage);
            BuildSummary s = build(t, t.file("a.fs"), {game, Way::Memory1});
            EXPECT_EQ(s.pieces_reused, 0u);
            EXPECT_EQ(s.pieces_encoded, 1u);
            EXPECT_EQ(read_bytes(t.file("a.fs")), read_bytes(t.file("scratch.fs")));
        }
    }
}

// Counts the stored pieces that indexing expands.
class CountingCodec final : public PieceCodec {
public:
    void encode(const std::uint8_t* plain, std::size_t n, std::vector<std::uint8_t>& out) override {
        inner_.encode(plain, n, out);
    }
    std::size_t decode(std::size_t index, const std::uint8_t* stored, std::size_t n, std::uint8_t* out,
                       std::size_t cap) override {
        ++decodes;
        return inner_.decode(index, stored, n, out, cap);
    }
    std::size_t decodes = 0;

private:
    MemoryPieceCodec inner_;
};

// Records after the first that point at its EntryData (Offset 1, just past the lead byte).
TestEntry sharing_first(const std::string& name, const Bytes& data, std::int32_t unpacked) {
    return entry(name).record(1, static_cast<std::int32_t>(data.size()), unpacked);
}

TEST(PieceReuse, AStoredPieceIsExpandedOnceHoweverManyRecordsAndSlotsNameIt) {
    // 40 records sharing a table of 1024 slots that all name one piece: what they declare
    // would take 40,960 expansions.
    const Bytes data = one_piece_in_every_slot(fs::Game::BattleIsle, 1024);
    TestArchive a;
    a.dirs = {"D"};
    a.entries.push_back(entry("F0").stored(data).record(1, static_cast<std::int32_t>(data.size()), 0x7FFFFFFF));
    for (int i = 1; i < 40; ++i) a.entries.push_back(sharing_first("F" + std::to_string(i), data, 0x7FFFFFFF));
    TempDir t;
    CountingCodec codec;
    PieceReuse reuse(fs::Game::BattleIsle, {{a.write(t.file("a.fs"))}}, codec);
    EXPECT_EQ(codec.decodes, 1u);
    EXPECT_EQ(reuse.indexed(), 1u);
    Bytes input(fs::kPieceSize, 0), stored;
    EXPECT_EQ(reuse.find(input.data(), input.size(), codec, stored), PieceReuse::Found::Stream);
}

// Shared tables are indexed in catalogue order as if each record walked its own: a record with
// a small declared size stops early and a later one with a larger size goes on from there, so a
// record in between that holds one of those later inputs keeps its stored bytes in the index.
TEST(PieceReuse, RecordsSharingATableIndexWhatEachWouldAlone) {
    std::string text;
    for (int line = 0; text.size() < 5 * fs::kPieceSize; ++line) text += "line " + std::to_string(line) + " of the orders\n";
    const Bytes content(text.begin(), text.begin() + 5 * fs::kPieceSize);
    const Bytes table = make_piece_data(content, fs::kVersionPiecesXor);  // 5 streams and an empty raw piece
    auto input_of = [&](std::size_t k) {
        Bytes in(content.begin() + static_cast<std::ptrdiff_t>(k * fs::kPieceSize),
                 content.begin() + static_cast<std::ptrdiff_t>((k + 1) * fs::kPieceSize));
        for (auto& b : in) b ^= fs::kXorValue;
        return in;
    };
    // Piece 3's input once more, stored as all literals: another stream of the same input.
    Bytes literals(fs::kSlotSize, 0);
    fs::put_i32(literals.data(), static_cast<std::int32_t>(fs::kSlotSize));
    const Bytes third = input_of(3);
    for (std::size_t i = 0; i < third.size(); i += 8) {
        literals.push_back(0xFF);
        literals.insert(literals.end(), third.begin() + static_cast<std::ptrdiff_t>(i),
                        third.begin() + static_cast<std::ptrdiff_t>(i + 8));
    }
    fs::put_i32(literals.data() + 4, static_cast<std::int32_t>(literals.size() - fs::kSlotSize));

    TestArchive a;
    a.dirs = {"D"};
    // Declares one piece: its limit (two pieces) stops the walk at piece 2.
    a.entries.push_back(entry("SMALL").stored(table).record(1, static_cast<std::int32_t>(table.size()), fs::kPieceSize));
    a.entries.push_back(entry("LITERALS").stored(literals));
    a.entries.back().unpacked_size = static_cast<std::int32_t>(fs::kPieceSize);
    a.entries.push_back(sharing_first("WHOLE", table, static_cast<std::int32_t>(content.size())));
    a.entries.push_back(sharing_first("AGAIN", table, static_cast<std::int32_t>(content.size())));
    TempDir t;
    CountingCodec codec;
    PieceReuse reuse(fs::Game::BattleIsle, {{a.write(t.file("a.fs"))}}, codec);
    // The five streams of the table (piece 2 once, though SMALL stopped at it) and the literals.
    EXPECT_EQ(codec.decodes, 6u);
    EXPECT_EQ(reuse.indexed(), 5u);
    Bytes stored;
    for (std::size_t k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        const Bytes in = input_of(k);
        ASSERT_EQ(reuse.find(in.data(), in.size(), codec, stored), PieceReuse::Found::Stream);
        const std::size_t from = k == 3 ? fs::kSlotSize : static_cast<std::size_t>(fs::get_i32(table.data() + k * fs::kSlotSize));
        const Bytes& data = k == 3 ? literals : table;
        EXPECT_EQ(stored, Bytes(data.begin() + static_cast<std::ptrdiff_t>(from),
                                data.begin() + static_cast<std::ptrdiff_t>(from + stored.size())));
        EXPECT_EQ(stored.size(), k == 3 ? literals.size() - fs::kSlotSize
                                        : static_cast<std::size_t>(fs::get_i32(table.data() + k * fs::kSlotSize + 4)));
    }
}

}  // namespace
}  // namespace dravik::test
