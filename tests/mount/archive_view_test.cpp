// The read side of a mount: every byte read through ArchiveView, in any ranges and from several
// threads, equals what extraction writes; sizes are known without reading; names are shown or
// hidden as extraction would write them; a damaged entry fails alone.
#include "mount/archive_view.h"

#include "archive/archive_builder.h"
#include "archive/source_scan.h"
#include "extract/extract_entry.h"
#include "pieces/entry_pieces.h"
#include "hook_guard.h"
#include "temp_dir.h"
#include "test_archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <thread>

namespace dravik::mount {
namespace {

using test::Bytes;
using test::entry;
using test::PieceMode;

// What extraction makes of entry `i`, or nullopt when it refuses the entry.
std::optional<Bytes> extracted(const test::TempDir& tmp, const Catalogue& cat, std::size_t i) {
    // Each call writes to the same file, overwriting the previous extraction.
    const std::string target = tmp.file("extracted.bin");
    MemoryPieces pieces;
    try {
        // An Error thrown by ExtractEntry means the entry is refused, which becomes nullopt.
        ExtractEntry(InputFile(cat.path), cat.entries[i], EntryTarget::at_path(target), pieces, silent_progress());
    } catch (const Error&) {
        return std::nullopt;
    }
    // Opened in binary mode, with the whole file read up to its end.
    std::ifstream in(target, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The file read back through random ranges (some past its end), stitched together.
Bytes read_in_random_ranges(const ArchiveView& view, const ViewFile& f, std::uint32_t seed) {
    // Seeded, so a failing run repeats exactly.
    std::mt19937 rng(seed);
    Bytes whole(f.size);
    // seen marks bytes already written, so covered counts distinct bytes and the loop can stop
    // once every byte has been seen.
    std::vector<bool> seen(f.size, false);
    std::uint64_t covered = 0;
    for (int round = 0; round < 400 && covered < f.size; ++round) {
        // Starts run up to nine bytes past the end. For size 100, a start of 105 must read 0
        // bytes; for size 0 the start is always 0.
        const std::uint64_t at = f.size == 0 ? 0 : rng() % (f.size + 10);
        const std::size_t want = 1 + rng() % 40000;
        Bytes got(want);
        const std::size_t n = view.read(f.entry, at, got.data(), want);
        // Example: with size 100, a start of 90 and a request of 40, exactly 10 bytes come back.
        EXPECT_EQ(n, at >= f.size ? 0 : std::min<std::uint64_t>(want, f.size - at));
        for (std::size_t k = 0; k < n; ++k) {
            whole[at + k] = got[k];
            if (!seen[at + k]) ++covered, seen[at + k] = true;
        }
    }
    // Whatever the random ranges missed, in one sweep of odd-sized reads.
    for (std::uint64_t at = 0; at < f.size;) {
        std::size_t n = view.read(f.entry, at, whole.data() + at, 7919);
        EXPECT_GT(n, 0u);
        at += n;
    }
    return whole;
}

// Nine entries in four folders; the third argument of entry picks the folder, so "\xC8ESKY.DAT"
// lands in MAPS. The sizes sit on piece edges: 16384 is one piece and 32769 is one byte past two.
test::TestArchive mixed_archive(fs::Game game) {
    test::TestArchive a;
    a.game = game;
    a.dirs = {"MAPS", "MAPS\\SUB", "EMPTY", "SND"};
    a.entries = {
        entry("EMPTY.DAT", {}, 0),
        entry("ONE.DAT", Bytes{7}, 0),
        entry("PIECE.DAT", test::repetitive(16384), 1),
        entry("PIECE1.DAT", test::noise(32769, 4), 1),
        entry("NOISE.DAT", test::noise(50000, 2), 3),
        entry("TEXT.DAT", test::repetitive(70001), 3),
        // Stored as it is, and in the other game's layout.
        entry("PLAIN.TXT", test::bytes_of("plain words"), 3).code(fs::kVersionPlain),
        entry("RAW.DAT", test::noise(40000, 5), 0).code(fs::kVersionPieces).mode(PieceMode::Smaller),
        // Č, in Windows-1250.
        entry(std::string("\xC8") + "ESKY.DAT", test::repetitive(100), 0),
    };
    return a;
}

TEST(ArchiveView, EveryByteReadInAnyRangesEqualsExtraction) {
    test::TempDir tmp;
    // Both game layouts must read identically.
    for (fs::Game game : {fs::Game::BattleIsle, fs::Game::Chaser}) {
        SCOPED_TRACE(fs::game_format(game).name);
        const std::string path = mixed_archive(game).write(tmp.file("mixed.fs"));
        auto view = ArchiveView::open(path);
        ASSERT_EQ(view->files().size(), 9u);
        // Backslash folder names are shown with '/'.
        EXPECT_EQ(view->folders(), (std::vector<std::string>{"MAPS", "MAPS/SUB", "EMPTY", "SND"}));
        // The Windows-1250 name is shown in UTF-8.
        EXPECT_EQ(view->files()[8].path, "MAPS/ČESKY.DAT");
        for (const ViewFile& f : view->files()) {
            SCOPED_TRACE(f.path);
            // f.entry indexes the catalogue, so the view and the extraction read the same record.
            const auto expected = extracted(tmp, view->catalogue(), f.entry);
            ASSERT_TRUE(expected);
            EXPECT_EQ(f.size, expected->size());
            // The entry index seeds the ranges, so each file gets a different pattern.
            EXPECT_EQ(read_in_random_ranges(*view, f, static_cast<std::uint32_t>(f.entry)), *expected);
        }
        // A sound archive gives no reason against rebuilding and hides no name.
        EXPECT_EQ(view->not_rebuildable_reason(), "");
        EXPECT_TRUE(view->hidden_names().empty());
    }
}

TEST(ArchiveView, ThreadsReadTheSameFilesAtOnce) {
    test::TempDir tmp;
    test::TestArchive a;
    a.dirs = {"D"};
    // Six noise files of 300000 bytes each, with different seeds.
    for (int k = 0; k < 6; ++k) a.entries.push_back(entry("F" + std::to_string(k), test::noise(300000, k + 1)));
    auto view = ArchiveView::open(a.write(tmp.file("a.fs")));
    std::vector<Bytes> expected;
    for (const ViewFile& f : view->files()) expected.push_back(*extracted(tmp, view->catalogue(), f.entry));
    std::vector<std::thread> threads;
    // Atomic because four threads count into it at once; the check is made once, after the join.
    std::atomic<int> wrong{0};
    for (unsigned t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 rng(t);
            Bytes buf(4096 * 5);
            for (int k = 0; k < 2000; ++k) {
                const std::size_t file = rng() % expected.size();
                // Starts stay below the 300000-byte size, so the returned count n never passes the
                // end of expected[file].
                const std::uint64_t at = rng() % 300000;
                const std::size_t n = view->read(view->files()[file].entry, at, buf.data(), 1 + rng() % buf.size());
                // Only the n bytes actually returned are compared.
                if (!std::equal(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n),
                                expected[file].begin() + static_cast<std::ptrdiff_t>(at)))
                    ++wrong;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong, 0);
}

TEST(ArchiveView, SizesAreWhatReadingGivesAndDamageStaysWithItsEntry) {
    test::TempDir tmp;
    // One piece whose stream was cut short: it expands to fewer bytes than declared.
    Bytes cut_piece = test::make_piece_data(test::repetitive(16384 + 500), fs::kVersionPieces);
    cut_piece.resize(cut_piece.size() - 3);
    fs::put_u16(cut_piece.data() + 8 + 6, static_cast<std::uint16_t>(fs::get_u16(cut_piece.data() + 8 + 6) - 3));
    Bytes bad_slot = test::make_piece_data(test::noise(1000), fs::kVersionPiecesXor);
    // The first 32-bit value is set to 1 << 30, far outside the data.
    fs::put_i32(bad_slot.data(), 1 << 30);
    struct Case {
        const char* what;
        test::TestEntry entry;
        bool damaged;
    } cases[] = {
        {"declares 10 bytes, holds 5000", entry("LIES.DAT", test::noise(5000)).record(-1, -1, 10), false},
        {"declares 9000 bytes, holds 5000", entry("LIES2.DAT", test::noise(5000)).record(-1, -1, 9000), false},
        {"a stream cut short", entry("CUT.DAT").stored(cut_piece).code(fs::kVersionPieces), false},
        {"one piece in every slot, past the bound",
         entry("BOMB.DAT").stored(test::one_piece_in_every_slot(fs::Game::BattleIsle, 40)), true},
        {"a slot pointing outside its data", entry("SLOT.DAT").stored(bad_slot), true},
        {"a piece that expands too far",
         entry("FAR.DAT").stored([&] {
             // 120 groups of eight 18-byte matches: 17280 bytes from one piece.
             Bytes d(8, 0);
             for (int g = 0; g < 120; ++g) {
                 d.push_back(0x00);
                 for (int m = 0; m < 8; ++m) d.insert(d.end(), {0x00, 0x0F});
             }
             fs::put_i32(d.data(), 8);
             fs::put_i32(d.data() + 4, static_cast<std::int32_t>(d.size() - 8));
             return d;
         }()),
         true},
    };
    test::TestArchive a;
    a.dirs = {"D"};
    for (const Case& c : cases) a.entries.push_back(c.entry);
    a.entries.push_back(entry("SOUND.DAT", test::repetitive(20000)));
    // Records of -1 mean "as written"; the test writer takes them literally, so fill them in.
    auto built = a.build();
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
        if (a.entries[i].offset && *a.entries[i].offset == -1) {
            a.entries[i].offset = built.offsets[i];
            a.entries[i].packed_size = static_cast<std::int32_t>(a.entry_data(a.entries[i])->size());
        }
    }
    auto view = ArchiveView::open(a.write(tmp.file("a.fs")));
    ASSERT_EQ(view->files().size(), a.entries.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const ViewFile& f = view->files()[i];
        const auto expected = extracted(tmp, view->catalogue(), f.entry);
        Bytes buf(4096);
        // Damaged entry: extraction refuses it, read throws, and the size shown stays within
        // entry_output_limit of the declared size.
        if (cases[i].damaged) {
            EXPECT_FALSE(expected);
            EXPECT_THROW(view->read(f.entry, 0, buf.data(), buf.size()), Error);
            EXPECT_LE(f.size, entry_output_limit(view->catalogue().entries[i].unpacked_size));
            continue;
        }
        ASSERT_TRUE(expected);
        EXPECT_EQ(f.size, expected->size());
        EXPECT_EQ(read_in_random_ranges(*view, f, 1), *expected);
    }
    // The sound entry after them reads as ever.
    const ViewFile& last = view->files().back();
    EXPECT_EQ(read_in_random_ranges(*view, last, 2), test::repetitive(20000));
}

// Records sharing one EntryData share its piece table, yet each keeps the size and the damage
// that its own declared size gives it, as if it had its own copy.
TEST(ArchiveView, RecordsSharingAPieceTableKeepTheirOwnSizesAndDamage) {
    test::TempDir tmp;
    // A declared size of 16384 allows at most 32768 bytes, two pieces; this is why the small cases
    // below are sized 2 * kPieceSize.
    const std::string limit_16384 = "it would read more than 32768 bytes, the most that its declared size of 16384 bytes allows";
    const Bytes text = test::repetitive(3 * fs::kPieceSize + 100);
    // Data of 70000 bytes; the slot of piece 3 is pointed at 1 << 30.
    Bytes bad_slot = test::make_piece_data(test::repetitive(70000), fs::kVersionPiecesXor);
    fs::put_i32(bad_slot.data() + 3 * fs::kSlotSize, 1 << 30);
    const std::string slot_3 = "piece 3 starts at 1073741824, outside its data (" + std::to_string(bad_slot.size()) + " bytes)";
    struct Case {
        const char* name;
        std::size_t data;       // whose EntryData it reads: the first record naming it holds it
        std::int32_t declared;
        std::uint64_t size;
        std::string damage;     // the reason after "ARCHIVE: entry D\NAME: "; "" for none
    } cases[] = {
        {"TEXT", 0, static_cast<std::int32_t>(text.size()), text.size(), ""},
        {"TEXT_SMALL", 0, fs::kPieceSize, 2 * fs::kPieceSize, limit_16384},
        {"BOMB_SMALL", 1, fs::kPieceSize, 2 * fs::kPieceSize, limit_16384},
        {"BOMB", 1, 0x7FFFFFFF, 64 * fs::kPieceSize, ""},
        {"TEXT_NEGATIVE", 0, -5, 2 * fs::kPieceSize,
         "it would read more than 32768 bytes, the most that its declared size of -5 bytes allows"},
        {"SLOT", 2, 70000, 3 * fs::kPieceSize, slot_3},
        {"SLOT_SMALL", 2, 100, 2 * fs::kPieceSize,
         "it would read more than 32768 bytes, the most that its declared size of 100 bytes allows"},
        {"TEXT_AGAIN", 0, static_cast<std::int32_t>(text.size()), text.size(), ""},
    };
    const Bytes datas[] = {test::make_piece_data(text, fs::kVersionPiecesXor),
                           test::one_piece_in_every_slot(fs::Game::BattleIsle, 64), bad_slot};
    test::TestArchive a;
    a.dirs = {"D"};
    // Only the first record naming each data stores it, so the later records share its bytes.
    std::vector<bool> held(std::size(datas), false);
    for (const Case& c : cases) {
        a.entries.push_back(entry(c.name));
        if (!held[c.data]) {
            a.entries.back().stored(datas[c.data]);
            held[c.data] = true;
        }
        a.entries.back().unpacked_size = c.declared;
    }
    const auto built = a.build();
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
        // owner is the first case with the same data; every sharing record points at that record's
        // offset.
        const std::size_t owner = static_cast<std::size_t>(
            std::find_if(std::begin(cases), std::end(cases), [&](const Case& c) { return c.data == cases[i].data; }) -
            std::begin(cases));
        a.entries[i].offset = built.offsets[owner];
        a.entries[i].packed_size = static_cast<std::int32_t>(datas[cases[i].data].size());
    }
    const std::string path = a.write(tmp.file("shared.fs"));
    auto view = ArchiveView::open(path);
    ASSERT_EQ(view->files().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const ViewFile& f = view->files()[i];
        EXPECT_EQ(f.size, c.size);
        const auto expected = extracted(tmp, view->catalogue(), f.entry);
        if (c.damage.empty()) {
            ASSERT_TRUE(expected);
            EXPECT_EQ(read_in_random_ranges(*view, f, static_cast<std::uint32_t>(i)), *expected);
            continue;
        }
        EXPECT_FALSE(expected);
        Bytes buf(100);
        try {
            view->read(f.entry, 0, buf.data(), buf.size());
            ADD_FAILURE() << "read a damaged entry";
        } catch (const Error& e) {
            // The message is the archive path, then "entry D\NAME: ", then the reason.
            EXPECT_EQ(std::string(e.what()), path + ": entry D\\" + c.name + ": " + c.damage);
        }
    }
}

// Counts the bytes read from one file.
class ReadCounter : public FaultHook {
public:
    explicit ReadCounter(std::string path) : path_(std::move(path)) {}
    // Counts the requested bytes of every read of path_ and ignores reads of other files.
    int on_read(const std::string& path, std::uint64_t, std::size_t n) override {
        if (path == path_) bytes += n;
        return 0;
    }
    std::uint64_t bytes = 0;

private:
    std::string path_;
};

// Ten records sharing a table of 150,000 slots (more than one read window) that all name one
// piece: opening reads the archive about once, not once per record or per slot, and a piece one
// record has read is not read again for another.
TEST(ArchiveView, RecordsSharingAPieceTableAreReadFromTheArchiveOnce) {
    test::TempDir tmp;
    const Bytes data = test::one_piece_in_every_slot(fs::Game::BattleIsle, 150000);
    test::TestArchive a;
    a.dirs = {"D"};
    for (int i = 0; i < 10; ++i) {
        // A declared size of 0x7FFFFFFF keeps the limit from shrinking any file; only the first
        // record stores the 150000-slot table.
        a.entries.push_back(entry("F" + std::to_string(i)).record(1, static_cast<std::int32_t>(data.size()), 0x7FFFFFFF));
        if (i == 0) a.entries.back().stored(data);
    }
    const std::string path = a.write(tmp.file("shared.fs"));
    ReadCounter counter(path);
    // The guard keeps the counter installed while the view opens and reads.
    test::HookGuard guard(&counter);
    auto view = ArchiveView::open(path);
    // Opening may read the archive at most about twice, not once for each record or slot.
    EXPECT_LE(counter.bytes, 2 * std::filesystem::file_size(path));
    // Every slot names a piece, so each of the ten files is 150000 pieces long.
    for (const ViewFile& f : view->files()) EXPECT_EQ(f.size, 150000ull * fs::kPieceSize);

    Bytes first(1000), second(1000);
    ASSERT_EQ(view->read(view->files()[3].entry, 5 * fs::kPieceSize + 100, first.data(), first.size()), first.size());
    // The counter is reset after record 3's read, so it measures record 7's read alone; zero means
    // the piece read for record 3 is reused.
    counter.bytes = 0;
    ASSERT_EQ(view->read(view->files()[7].entry, 5 * fs::kPieceSize + 100, second.data(), second.size()), second.size());
    EXPECT_EQ(counter.bytes, 0u);
    EXPECT_EQ(first, Bytes(1000, fs::kXorValue));  // zeros, XORed
    EXPECT_EQ(second, first);
}

TEST(ArchiveView, ShowsNamesAsExtractionWritesThemAndSaysWhyABuildWouldDiffer) {
    test::TempDir tmp;
    struct Case {
        const char* what;
        std::vector<std::string> dirs;
        std::vector<test::TestEntry> entries;
        std::vector<std::string> shown;   // path=content of each shown file
        std::vector<std::string> hidden;
        std::string reason;  // a part of not_rebuildable_reason(); "" when none
    } cases[] = {
        {"a sound tree", {"A", "A\\B"}, {entry("X", test::bytes_of("1"), 0), entry("Y", test::bytes_of("2"), 1)},
         {"A/X=1", "A/B/Y=2"}, {}, ""},
        {"the later of two entries wins",
         {"A"}, {entry("X", test::bytes_of("old"), 0), entry("Y", test::bytes_of("y"), 0), entry("X", test::bytes_of("new"), 0)},
         {"A/Y=y", "A/X=new"}, {}, "two entries are named A/X"},
        {"names differing in ASCII case are one name",
         {"A"}, {entry("x", test::bytes_of("1"), 0), entry("X", test::bytes_of("2"), 0)}, {"A/X=2"}, {}, "two entries"},
        {"unsafe names are hidden",
         {"A", "..\\UP", "C:"}, {entry("..", test::bytes_of("1"), 0), entry("OK", test::bytes_of("2"), 0),
                                   entry("F", test::bytes_of("3"), 1), entry("G", test::bytes_of("4"), 2)},
         {"A/OK=2"}, {"..\\UP", "C:", "A\\..", "..\\UP\\F", "C:\\G"}, "some names cannot be shown"},
        {"a file where a folder is",
         {"A", "A\\B"}, {entry("B", test::bytes_of("1"), 0), entry("C", test::bytes_of("2"), 1)},
         {"A/B/C=2"}, {"A\\B"}, "some names cannot be shown"},
        {"a first-level folder inside one of its name",
         {"X", "X\\X"}, {entry("F", test::bytes_of("1"), 1)}, {"X/X/F=1"}, {}, "X/X lies inside"},
        {"a folder whose name begins with a dot",
         {"A", "A\\.git"}, {entry("F", test::bytes_of("1"), 1)}, {"A/.git/F=1"}, {}, "begins with \".\""},
        {"no files", {"A"}, {}, {}, {}, "no files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TestArchive a;
        a.dirs = c.dirs;
        a.entries = c.entries;
        // Every case rewrites the same archive file.
        auto view = ArchiveView::open(a.write(tmp.file("names.fs")));
        std::vector<std::string> shown;
        for (const ViewFile& f : view->files()) {
            Bytes b(f.size);
            view->read(f.entry, 0, b.data(), b.size());
            shown.push_back(f.path + "=" + std::string(b.begin(), b.end()));
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(view->hidden_names(), c.hidden);
        const std::string why = view->not_rebuildable_reason();
        if (c.reason.empty()) {
            EXPECT_EQ(why, "");
        } else {
            // The reason must contain the case's fragment and the archive's path.
            EXPECT_NE(why.find(c.reason), std::string::npos) << why;
            EXPECT_NE(why.find(tmp.file("names.fs")), std::string::npos) << why;
        }
    }
}

TEST(ArchiveView, AnArchiveMadeByTheBuilderReadsBackItsTree) {
    test::TempDir tmp;
    const std::map<std::string, Bytes> tree = {
        {"MAPS/A.MAP", test::noise(100000, 8)}, {"MAPS/B.MAP", {}}, {"MAPS/DEEP/C.TXT", test::repetitive(16384)},
        {"GFX/Ž.PCX", test::noise(16385, 3)},
    };
    for (const auto& [rel, bytes] : tree) {
        // Parent folders are made first, including DEEP and the non-ASCII file's GFX.
        std::filesystem::create_directories(std::filesystem::path(tmp.file("src/" + rel)).parent_path());
        test::write_bytes(tmp.file("src/" + rel), bytes);
    }
    // An empty folder, to see whether each layout keeps it.
    std::filesystem::create_directories(tmp.file("src/EMPTY"));
    for (fs::Game game : {fs::Game::BattleIsle, fs::Game::Chaser}) {
        SCOPED_TRACE(fs::game_format(game).name);
        BuildRequest r;
        r.source_folder = tmp.file("src");
        r.dirs = scan_source_folder(r.source_folder);
        r.game = game;
        r.target = tmp.file("built.fs");
        build_archive_in_memory(r, 2, silent_progress());
        auto view = ArchiveView::open(r.target);
        std::map<std::string, Bytes> seen;
        for (const ViewFile& f : view->files()) {
            // The buffer is one byte longer than the size, and resizing to the count returned
            // shows that read stops at the file's end.
            Bytes b(f.size + 1);
            b.resize(view->read(f.entry, 0, b.data(), b.size()));
            seen[f.path] = b;
        }
        EXPECT_EQ(seen, tree);
        const auto& folders = view->folders();
        // The EMPTY folder is kept in the BattleIsle layout and absent from the Chaser layout.
        EXPECT_EQ(std::count(folders.begin(), folders.end(), "EMPTY"), game == fs::Game::Chaser ? 0 : 1);
        EXPECT_EQ(view->not_rebuildable_reason(), "");
    }
}

TEST(ArchiveView, AnArchiveCutShortBehindTheViewFailsReadsCleanly) {
    test::TempDir tmp;
    test::TestArchive a;
    a.dirs = {"D"};
    a.entries = {entry("A", test::noise(100000, 1)), entry("B", test::noise(100000, 2), 0).code(fs::kVersionPlain)};
    const std::string path = a.write(tmp.file("a.fs"));
    auto view = ArchiveView::open(path);
    // Cut after the view is open, so reads at 50000 lie beyond the data and must throw Error
    // instead of returning short.
    std::filesystem::resize_file(path, 1000);
    Bytes buf(4096);
    for (const ViewFile& f : view->files()) EXPECT_THROW(view->read(f.entry, 50000, buf.data(), buf.size()), Error);
}

TEST(ArchiveView, AMalformedArchiveIsRefusedAsOpeningRefusesIt) {
    test::TempDir tmp;
    test::TestArchive a;
    // A wrong lead byte is refused with ArchiveError; a missing file is refused with Error.
    a.lead_byte = 0x01;
    EXPECT_THROW(ArchiveView::open(a.write(tmp.file("bad.fs"))), ArchiveError);
    EXPECT_THROW(ArchiveView::open(tmp.file("missing.fs")), Error);
}

}  // namespace
}  // namespace dravik::mount
