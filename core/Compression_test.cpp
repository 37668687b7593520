/*
 * Tests Compression's gzip-compressed tar archives in both directions: packing single files and
 * folders, and unpacking what it packed, what the system's tar packed, and input that is damaged,
 * cut short or hugely inflated. Archives are made in memory with tgzOf or GzipBuilder, or by
 * running tar, then unpacked below a ScratchFolder and compared byte for byte. Where the system
 * has a tar program, it serves as an independent reader, so that a mistake shared by packer and
 * unpacker still shows. Tests give each unpack its own target folder wherever a leftover file
 * could satisfy a later check.
 */
#include "core/Compression.h"

#include "core/Log.h"
#include "core/MemoryStream.h"
#include "core/Tar.h"
#include "core/TarTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include <sys/resource.h>
#include <sys/stat.h>
#include <zlib.h>

namespace qorv {
namespace {

using namespace tartest;
namespace fs = std::filesystem;

// Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
// After a failed pack the test is marked failed and the caller still gets whatever bytes were
// written.
Bytes tgzOf(const char* name, const Bytes& content) {
    MemoryReadStream source(content.data(), (int64_t)content.size());
    MemoryWriteStream destination(1024, 1 << 20);
    EXPECT_TRUE(Compression::tgzFile(name, source, destination));
    return bytesOf(destination);
}

// The target is a folder, also for an archive of one file: the file lands below it under its entry
// name.
bool unpackTgz(const std::string& target, const Bytes& tgz) {
    MemoryReadStream source(tgz.data(), (int64_t)tgz.size());
    return Compression::tgzUnpack(target.c_str(), source);
}

// Names come back sorted, so expected lists must be in sorted order too. If tar fails, the error
// text is returned as the only name, which makes the caller's comparison fail and print the
// reason.
std::vector<std::string> systemTarList(const ScratchFolder& scratch, const std::string& archive) {
    if (runProgram({"tar", "-tzf", archive}, scratch / "list.txt", scratch / "errors.txt") != 0)
        return {"tar failed: " + readText(scratch / "errors.txt")};
    // tar can print a warning and still exit with 0, so its error output is checked apart from the
    // status.
    EXPECT_EQ(readText(scratch / "errors.txt"), "");
    return sortedLines(scratch / "list.txt");
}

// Builds only the header block. The caller adds the content and pads it to a multiple of 512
// bytes. The checksum is computed last because it covers the name and size set before it.
Bytes tarHeader(const std::string& name, uint64_t size) {
    TAR::Header h;
    h.setFileName(name.c_str());
    h.setFileSize(size);
    h.calcChecksum();
    return Bytes((const uint8_t*)&h, (const uint8_t*)&h + sizeof(h));
}

// The kernel keeps this as a high-water mark that never falls, and Linux reports it in KiB. A
// difference of two readings therefore shows only growth beyond the earlier peak.
int64_t peakMemoryKiB() {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// ---- Single files ----

TEST(Tgz, FilesRoundTripAndReadWithTheSystemTar) {
    ScratchFolder scratch;
    struct Case {
        const char* name;
        Bytes content;
    };
    // The sizes also vary the padding to 512-byte tar blocks: 100000 bytes leave 160 in the last
    // block, while 5 MiB fills exactly 10240 blocks and needs no padding.
    const Case cases[] = {
        {"note.txt", bytesOf("hello archive\n")},
        {"noise.bin", randomBytes(100000, 1)},
        // Above the 4 MiB copy chunk of the archive writer.
        {"big.bin", randomBytes(5u << 20, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes tgz = tgzOf(c.name, c.content);
        // Stops here on a shorter result, since the next two lines index bytes 0 and 1, the marker
        // that begins a gzip stream.
        ASSERT_GE(tgz.size(), 2u);
        EXPECT_EQ(tgz[0], 0x1f);
        EXPECT_EQ(tgz[1], 0x8b);

        const std::string target = scratch / (std::string("ours-") + c.name);
        ASSERT_TRUE(unpackTgz(target, tgz));
        EXPECT_EQ(readFile(target + "/" + c.name), c.content);

        if (haveSystemTar()) {
            writeFile(scratch / "file.tgz", tgz);
            EXPECT_EQ(systemTarList(scratch, scratch / "file.tgz"), std::vector<std::string>{c.name});
        }
    }
}

TEST(Tgz, PathFormsReplaceTheDestinationOnlyOnSuccess) {
    ScratchFolder scratch;
    writeFile(scratch / "in/model.obj", "v 0 0 0\n");
    const std::string destination = scratch / "out/model.tgz";
    fs::create_directories(scratch / "out");
    writeFile(destination, "previous");

    // A missing source or folder leaves the old destination as it was.
    EXPECT_FALSE(Compression::tgzFile((scratch / "in/missing.obj").c_str(), destination.c_str()));
    EXPECT_FALSE(Compression::tgzFolder((scratch / "no-such-folder").c_str(), destination.c_str()));
    EXPECT_EQ(readText(destination), "previous");

    ASSERT_TRUE(Compression::tgzFile((scratch / "in/model.obj").c_str(), destination.c_str()));
    const Bytes tgz = readFile(destination);
    ASSERT_TRUE(unpackTgz(scratch / "unpacked", tgz));
    EXPECT_EQ(readText(scratch / "unpacked/model.obj"), "v 0 0 0\n");

    ASSERT_TRUE(Compression::tgzFolder((scratch / "in").c_str(), destination.c_str()));
    // Both archives hold model.obj, so a second folder is needed: in the first one, the file from
    // the earlier unpack would pass the check by itself.
    ASSERT_TRUE(unpackTgz(scratch / "unpacked2", readFile(destination)));
    EXPECT_EQ(readText(scratch / "unpacked2/model.obj"), "v 0 0 0\n");

    // No temporary files are left beside the destination.
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch / "out"), fs::directory_iterator()), 1);
}

TEST(Tgz, BadArgumentsFailWithoutWriting) {
    const Bytes content = bytesOf("x");
    // A readable one-byte source, so that in the first call the null name is the only thing wrong.
    MemoryReadStream source(content.data(), 1);
    MemoryWriteStream destination(1024, 1024);
    EXPECT_FALSE(Compression::tgzFile(nullptr, source, destination));
    EXPECT_FALSE(Compression::tgzFolder(nullptr, destination));
    EXPECT_EQ(destination.length(), 0);
    MemoryReadStream invalid(nullptr, 5);  // no bytes behind a non-zero size
    EXPECT_FALSE(Compression::tgzFile("x", invalid, destination));
    EXPECT_FALSE(Compression::tgzUnpack("/tmp/never-used", invalid));
    EXPECT_FALSE(Compression::tgzUnpack(nullptr, source));
    EXPECT_EQ(destination.length(), 0);
}

// ---- Folders ----

TEST(Tgz, FoldersArePackedByWhatIsOnDisk) {
    ScratchFolder scratch;
    const std::string src = scratch / "asset";
    // Kept in byte order ('.' before 'L' before 'a'), because the vector comparisons below depend
    // on order and systemTarList returns sorted names.
    const std::vector<std::pair<std::string, Bytes>> files = {
        {".hidden", bytesOf("dot file")},
        {"LICENSE", bytesOf("a file without extension")},
        {"a.png", randomBytes(2000, 3)},
        {"dir.with.dot/x.txt", bytesOf("inside a folder with a dot")},
        {"maps/c.png", randomBytes(700, 4)},
        {"maps/deeper/Makefile", bytesOf("all:\n")},
    };
    for (const auto& f : files)
        writeFile(src + "/" + f.first, f.second);
    // Together with .hidden above, this shows that the file is skipped for its own name and not
    // for its leading dot.
    writeFile(src + "/.DS_Store", "left out");
    fs::create_directories(src + "/empty.folder");
    // A link back to the packed folder would recurse for ever.
    fs::create_directory_symlink("..", src + "/maps/loop");
    // A named pipe has no data to pack (and reading it would block).
    ASSERT_EQ(mkfifo((src + "/pipe").c_str(), 0644), 0);

    MemoryWriteStream destination(1024, 1 << 20);
    // The doubled slash at the end must not leak into the entry names, which are expected relative
    // to the folder, as in "maps/c.png".
    ASSERT_TRUE(Compression::tgzFolder((src + "//").c_str(), destination));
    const Bytes tgz = bytesOf(destination);

    std::vector<std::string> names;
    for (const auto& f : files)
        names.push_back(f.first);
    if (haveSystemTar()) {
        writeFile(scratch / "folder.tgz", tgz);
        // An exact match also proves that folders get no entries of their own: neither "maps/" nor
        // "empty.folder/" may appear in tar's listing.
        EXPECT_EQ(systemTarList(scratch, scratch / "folder.tgz"), names);
        // tar's -C changes into a folder but does not create it.
        fs::create_directories(scratch / "system-out");
        ASSERT_EQ(runProgram({"tar", "-xzf", scratch / "folder.tgz", "-C", scratch / "system-out"}), 0);
        EXPECT_EQ(filesBelow(scratch / "system-out"), files);
    }
    ASSERT_TRUE(unpackTgz(scratch / "ours-out", tgz));
    EXPECT_EQ(filesBelow(scratch / "ours-out"), files);
}

TEST(Tgz, EmptyFolderGivesAnEmptyArchive) {
    ScratchFolder scratch;
    fs::create_directories(scratch / "empty");
    MemoryWriteStream destination(1024, 1 << 20);
    ASSERT_TRUE(Compression::tgzFolder((scratch / "empty").c_str(), destination));
    EXPECT_TRUE(unpackTgz(scratch / "out", bytesOf(destination)));
    // An archive without entries unpacks successfully and creates nothing, not even the target
    // folder. It differs from a gzip stream of no bytes, which DamagedArchivesFail expects to be
    // refused.
    EXPECT_FALSE(fs::exists(scratch / "out"));
}

// ---- Unpacking ----

TEST(Tgz, ArchivesOfTheSystemTarUnpack) {
    if (!haveSystemTar())
        GTEST_SKIP() << "no system tar";
    ScratchFolder scratch;
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"README", bytesOf("read me\n")},
        {"textures/wood.json", bytesOf("{}")},
        {"textures/wood.png", randomBytes(40000, 5)},
    };
    for (const auto& f : files)
        writeFile(scratch / ("src/" + f.first), f.second);
    // Packing "." makes tar store names such as "./README" and entries for the folders themselves,
    // two forms the unpacker must accept.
    ASSERT_EQ(runProgram({"tar", "-czf", scratch / "sys.tgz", "-C", scratch / "src", "."}), 0);
    ASSERT_TRUE(unpackTgz(scratch / "out", readFile(scratch / "sys.tgz")));
    EXPECT_EQ(filesBelow(scratch / "out"), files);
}

TEST(Tgz, DamagedArchivesFail) {
    ScratchFolder scratch;
    const Bytes good = tgzOf("a.txt", randomBytes(3000, 6));
    // The gzip trailer is the last eight bytes, four of CRC-32 and then four of length. The byte
    // at size - 6 is thus the third of the CRC, and data and length stay intact.
    Bytes badCrc = good;
    badCrc[badCrc.size() - 6] ^= 0x01;  // inside the CRC-32 of the trailer
    Bytes badData = good;
    // Random content hardly compresses, so the middle of the archive lies in the file's data. If
    // the flipped bit still inflates, the checksum no longer matches.
    badData[good.size() / 2] ^= 0x40;
    GzipBuilder notTar;
    // Four full blocks of 'z' in a valid gzip stream, so only the check of the tar header can
    // refuse them.
    notTar.add(bytesOf(std::string(2048, 'z')));

    struct Case {
        const char* what;
        Bytes tgz;
    };
    const Case cases[] = {
        {"empty", {}},
        {"not gzip", bytesOf("plain text, not compressed")},
        {"gzip of no bytes", GzipBuilder().finish()},
        {"gzip of something that is not an archive", notTar.finish()},
        {"checksum of the member", badCrc},
        {"damaged deflate data", badData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(unpackTgz(scratch / "out", c.tgz));
    }
}

TEST(Tgz, TruncatedArchivesFail) {
    ScratchFolder scratch;
    const Bytes content = randomBytes(20000, 7);
    const Bytes tgz = tgzOf("data.bin", content);
    // The first 64 lengths are tried one by one, and the long middle in steps of 97 to limit the
    // number of unpack runs. The condition keeps cut below the full size, so the complete archive,
    // which would unpack, is not among the cases.
    for (size_t cut = 0; cut < tgz.size(); cut += (cut < 64 || tgz.size() - cut < 64) ? 1 : 97) {
        SCOPED_TRACE(cut);
        const std::string target = scratch / ("cut" + std::to_string(cut));
        EXPECT_FALSE(unpackTgz(target, Bytes(tgz.begin(), tgz.begin() + cut)));
        // Whatever was written is a beginning of the right content.
        if (fs::exists(target + "/data.bin")) {
            const Bytes got = readFile(target + "/data.bin");
            // Must come before std::equal, which reads as many bytes from content as got holds.
            ASSERT_LE(got.size(), content.size());
            EXPECT_TRUE(std::equal(got.begin(), got.end(), content.begin()));
        }
    }
}

TEST(Tgz, HostileArchivesUnpackInBoundedMemory) {
    ScratchFolder scratch;
    // 256 MiB of zeros behind a name that is never written: it inflates from about
    // 256 KiB, and must not be held in memory on its way to being skipped.
    const uint64_t bombSize = 256ull << 20;
    GzipBuilder bomb(9);
    bomb.add(tarHeader("../bomb.bin", bombSize));
    bomb.addZeros(bombSize);
    // The next header can follow at once, because 256 MiB is a multiple of 512 and needs no
    // padding.
    bomb.add(tarHeader("after.txt", 5));
    Bytes after = bytesOf("after");
    // Pads the 5 bytes to one 512-byte block and adds the two zero blocks that end a tar archive,
    // 1536 bytes in total.
    after.resize(512 + 1024, 0);
    bomb.add(after);
    const Bytes tgz = bomb.finish();
    ASSERT_LT(tgz.size(), 4u << 20);

    // Read after the archive is built, so memory used for building it is already part of the peak.
    const int64_t before = peakMemoryKiB();
    // Skipping the entry with the outside name is not a failure: the call succeeds and goes on to
    // after.txt.
    ASSERT_TRUE(unpackTgz(scratch / "out", tgz));
    // The limit is a quarter of the entry's 256 MiB, so holding the inflated data in memory would
    // exceed it.
    EXPECT_LT(peakMemoryKiB() - before, 64 * 1024) << "KiB of peak memory growth";
    EXPECT_EQ(readText(scratch / "out/after.txt"), "after");
    // From the target "out", the name "../bomb.bin" would lead to this path.
    EXPECT_FALSE(fs::exists(scratch / "bomb.bin"));
}

}  // namespace
}  // namespace qorv
