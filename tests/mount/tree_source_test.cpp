// A mount's tree as what a build reads: it lists exactly what a scan of a folder holding the
// shown tree lists, and reads each file's bytes from where they are (the archive or a data
// file) a piece at a time.
#include "archive/archive_builder.h"
#include "archive/folder_source.h"
#include "archive/source_scan.h"
#include "common/file_io.h"
#include "mount/tree_source.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

namespace dravik::test {
namespace {

namespace fsys = std::filesystem;
using mount::MountTree;
using mount::TreeSource;

// One build source's listing, as lines a test can compare: each directory with its files.
std::vector<std::string> listing_of(const BuildSource& source) {
    std::vector<std::string> out;
    ScanSkips skips;
    for (const SourceDir& d : source.dirs()) {
        out.push_back(d.name + " @ " + d.disk_path);
        for (const SourceFile& f : source.files(d, skips))
            out.push_back("  " + f.name + " @ " + f.disk_name + " " + std::to_string(f.size));
    }
    return out;
}

// The whole file through the source, a piece at a time as the builder reads it.
Bytes read_through(const BuildSource& source, const SourceDir& dir, const SourceFile& file) {
    const std::vector<FileToPack> packed = CollectFiles(source.folder(), {ListedDir{dir, {file}}});
    std::unique_ptr<SourceReader> reader = source.open(packed.at(0));
    Bytes out(reader->size());
    for (std::uint64_t at = 0; at < out.size(); at += fs::kPieceSize)
        reader->read_at(at, out.data() + at, std::min<std::uint64_t>(fs::kPieceSize, out.size() - at));
    return out;
}

// An archive's tree with names whose order differs between raw bytes and the build's order
// (ASCII upper-cased), a folder the scan leaves out for its dot, a first-level namesake the
// scan leaves out, a namesake deeper down that it keeps, and names in Windows-1250.
void fill(MemoryBase& base) {
    base.folder("zeta").folder("Alpha").folder("alpha2").folder(".hidden").folder("Alpha/Alpha")
        .folder("zeta/zeta").folder("\xC5\xA1kola").folder("EMPTY");
    base.file("zeta/b.dat", bytes_of("b"))
        .file("zeta/_x", bytes_of("underscore"))
        .file("zeta/B2.dat", noise(3 * fs::kPieceSize + 5, 1))
        .file("zeta/a.dat", {})
        .file("zeta/zeta/deep", bytes_of("deep"))
        .file(".hidden/h.dat", bytes_of("hidden"))
        .file("Alpha/Alpha/namesake", bytes_of("namesake"))
        .file("Alpha/x", noise(fs::kPieceSize, 2))  // id 7
        .file("\xC5\xA1kola/\xC5\xA1" "e.txt", bytes_of("Czech"));
}

class TreeSourceTest : public ::testing::Test {
protected:
    TreeSourceTest() { fill(base); }

    TempDir tmp;
    MemoryBase base;
};

TEST_F(TreeSourceTest, ListsWhatAScanOfTheShownTreeOnDiskLists) {
    MountTree tree(base, tmp.file("staging"), false, some_identity());
    put(tree, "/alpha2/new.dat", repetitive(40000));
    ASSERT_EQ(tree.mkdir("/Alpha/sub"), 0);
    put(tree, "/Alpha/sub/Y", {});
    ASSERT_EQ(tree.rename("/zeta/b.dat", "/Alpha/sub/c.dat", 0), 0);
    std::uint64_t h = 0;
    ASSERT_EQ(tree.open("/zeta/B2.dat", O_RDWR, h), 0);
    ASSERT_EQ(tree.write(h, fs::kPieceSize, "EDIT", 4), 4);
    ASSERT_EQ(tree.release(h), 0);

    // The same tree as a folder on disk, as the earlier write-back made it.
    const std::string disk = tmp.file("disk");
    for (const std::string& line : listing(tree)) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) {
            fsys::create_directories(disk + "/" + line);
        } else {
            const std::string content = line.substr(eq + 1);
            write_bytes(disk + "/" + line.substr(0, eq), Bytes(content.begin(), content.end()));
        }
    }
    const std::vector<SourceDir> scanned = scan_source_folder(disk);
    const FolderSource on_disk(disk, scanned, tmp.file("target.fs"));
    const TreeSource in_place(tree, tmp.file("game.fs"));
    const std::vector<std::string> expected = listing_of(on_disk);
    EXPECT_EQ(listing_of(in_place), expected);
    ASSERT_GT(expected.size(), 10u);

    // Each file reads the bytes the tree shows, from the archive or from its data file.
    ScanSkips skips;
    for (const SourceDir& d : in_place.dirs())
        for (const SourceFile& f : in_place.files(d, skips)) {
            const Bytes want = read_bytes(join_path(join_path(disk, d.disk_path), f.disk_name));
            EXPECT_EQ(read_through(in_place, d, f), want) << d.disk_path << "/" << f.disk_name;
        }
}

// A name the mount would refuse, in an archive that holds it anyway, is refused as a scan
// refuses it, naming it inside the archive; a damaged range of an unchanged file is an Error
// naming the file, not a short read.
TEST_F(TreeSourceTest, RefusesWhatABuildOfAFolderRefuses) {
    {
        MemoryBase drive;
        fill(drive);
        drive.folder("C:");
        MountTree tree(drive, tmp.file("drive"), true, some_identity());
        try {
            TreeSource source(tree, "game.fs");
            FAIL() << "a first-level folder named like a drive was listed";
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), ErrorKind::NameNotStorable) << e.what();
            EXPECT_NE(std::string(e.what()).find("game.fs/C:"), std::string::npos) << e.what();
        }
    }
    MemoryBase damaged;
    fill(damaged);
    damaged.damaged_ = {7};  // Alpha/x
    MountTree tree(damaged, tmp.file("damaged"), true, some_identity());
    const TreeSource source(tree, "game.fs");
    ScanSkips skips;
    const SourceDir& alpha = source.dirs().at(0);
    ASSERT_EQ(alpha.name, "Alpha");
    const std::vector<SourceFile> files = source.files(alpha, skips);
    ASSERT_EQ(files.size(), 1u);
    try {
        read_through(source, alpha, files[0]);
        FAIL() << "a damaged range was read";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), ErrorKind::CannotRead) << e.what();
        EXPECT_NE(std::string(e.what()).find("game.fs/Alpha/x"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace dravik::test
