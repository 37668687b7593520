/*
 * Exercises TAR's writer and its unpack function over memory streams, files and the system's tar
 * program. Writer tests inspect the raw bytes of the output or unpack them again. Unpack tests
 * build archives by hand with craftEntry, endMarker and concat, so that they can hold names,
 * kinds, sizes and checksums the writer would refuse or never produce, and pass them to
 * unpackBytes. What lands on disk is then compared with an expected list inside a ScratchFolder
 * that is removed when the test ends. The last error text and the path variables are shared by the
 * whole process, so tests clear the former before checking it and use variable names of their own.
 */
#include "core/Tar.h"

#include "core/FileStream.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/MemoryStream.h"
#include "core/TarTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <random>

#include <sys/stat.h>

namespace qorv {
namespace {

using namespace tartest;
namespace fs = std::filesystem;

// Runs TAR::unpack over an archive held in memory. The stream reads from the caller's bytes, so
// the archive has to live until the call returns.
bool unpackBytes(const std::string& target, const Bytes& archive) {
    MemoryReadStream in(archive.data(), (int64_t)archive.size());
    return TAR::unpack(target.c_str(), in);
}

// A crafted entry: a header (changed by `edit` before its checksum is computed), the
// data and the padding to the next block.
Bytes craftEntry(const std::string& name, const Bytes& data, char typeFlag = '0',
                 const std::function<void(TAR::Header&)>& edit = nullptr) {
    // The default header supplies the mode, time, magic and group; the steps below fill in the
    // fields it leaves empty.
    TAR::Header h;
    // The name is copied directly because setFileName refuses an empty name, and tests need one.
    // The copy stops at the 100 bytes of the field; the rest of the field keeps the NULs of the
    // default header.
    std::memcpy(h.name, name.data(), std::min(name.size(), sizeof(h.name)));
    h.setFileSize(data.size());
    h.typeFlag = typeFlag;
    // The hook comes after the normal fields are set, so it can overwrite any of them, and before
    // the checksum, so the header still verifies and the unpacker gets as far as the edited field.
    if (edit)
        edit(h);
    h.calcChecksum();
    Bytes out((const uint8_t*)&h, (const uint8_t*)&h + sizeof(h));
    out.insert(out.end(), data.begin(), data.end());
    // Rounds up to whole blocks. With 1300 bytes of data, 512 + 1300 = 1812 becomes 2048; with no
    // data the size is already 512 and stays there.
    out.resize((out.size() + 511) / 512 * 512, 0);
    return out;
}

// Two blocks of 512 NUL bytes, the same ending that TAR::finish writes.
Bytes endMarker() {
    return Bytes(1024, 0);
}

// Joins the parts without any filler, so each part must already be a whole number of blocks for
// the next header to be found.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Returns the text of the last logged error. It is empty after Log::clearLastError when nothing
// has failed since.
std::string lastError() {
    std::string e;
    Log::getLastError(e);
    return e;
}

// ---- Writing ----

TEST(TarWrite, EntriesTakeWholeBlocksAndTheArchiveEndsWithTwoEmptyBlocks) {
    struct Case {
        uint64_t size;
        int64_t entryBytes;
    };
    // Each size includes the header: 512 bytes need one data block, 512 + 512 = 1024, while 513
    // need two, 512 + 1024 = 1536. Size 0 is a header alone.
    const Case cases[] = {{0, 512}, {1, 1024}, {511, 1024}, {512, 1024}, {513, 1536}, {1000, 1536}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        MemoryWriteStream out(4096, 4096);
        TAR tar(out);
        const Bytes data = randomBytes(c.size, 1);
        ASSERT_TRUE(tar.addFile("f.bin", data.data(), c.size));
        EXPECT_EQ(out.length(), c.entryBytes);
        ASSERT_TRUE(tar.finish());
        ASSERT_EQ(out.length(), c.entryBytes + 1024);
        const Bytes all = bytesOf(out);
        EXPECT_TRUE(std::equal(all.begin() + 512, all.begin() + 512 + c.size, data.begin()));
        // Covers both the padding after the data and the 1024 bytes of end blocks, which must be
        // NUL throughout.
        EXPECT_TRUE(std::all_of(all.begin() + 512 + c.size, all.end(), [](uint8_t b) { return b == 0; }));
    }
}

TEST(TarWrite, HeaderFieldsAreStoredInTheUstarLayout) {
    MemoryWriteStream out(4096, 4096);
    TAR tar(out);
    // The header takes its time from the clock, so the test reads the clock before and after the
    // call and expects the stored time to lie between the two.
    const int64_t before = (int64_t)std::time(nullptr);
    const Bytes data(1000, 'x');
    ASSERT_TRUE(tar.addFile("dir/file.txt", data.data(), data.size()));
    const int64_t after = (int64_t)std::time(nullptr);
    const Bytes h = bytesOf(out);
    auto field = [&](size_t offset, size_t size) { return std::string((const char*)h.data() + offset, size); };
    auto zeros = [](size_t n) { return std::string(n, '\0'); };

    EXPECT_EQ(field(0, 100), "dir/file.txt" + zeros(88));
    EXPECT_EQ(field(100, 8), std::string("0000644") + zeros(1));
    EXPECT_EQ(field(108, 16), zeros(16));  // uid, gid
    // 1000 is 1750 in octal (512 + 448 + 40), padded with zeros to eleven digits and closed by a
    // NUL.
    EXPECT_EQ(field(124, 12), std::string("00000001750") + zeros(1));
    EXPECT_EQ(h[136 + 11], 0);
    const int64_t mtime = std::stoll(field(136, 11), nullptr, 8);
    EXPECT_GE(mtime, before);
    EXPECT_LE(mtime, after);
    EXPECT_EQ(h[156], 0);  // a regular file
    EXPECT_EQ(field(157, 100), zeros(100));
    // Compares magic and version together as eight bytes: "ustar" and a NUL, then a space and a
    // NUL. The explicit length is needed because the text has NULs inside it.
    EXPECT_EQ(field(257, 8), std::string("ustar\0 \0", 8));
    EXPECT_EQ(field(265, 32), zeros(32));
    EXPECT_EQ(field(297, 32), "users" + zeros(27));
    // The 183 bytes are devMajor and devMinor (8 each), prefix (155) and padding (12). They stay
    // empty because the name fits the name field.
    EXPECT_EQ(field(329, 183), zeros(183));

    // Checksum: six octal digits and two NULs; the sum counts its own field as spaces.
    EXPECT_EQ(h[154], 0);
    EXPECT_EQ(h[155], 0);
    uint32_t sum = 0;
    // Bytes 148 to 155 are the checksum field; counting them as spaces adds 8 * 32 = 256 whatever
    // is stored there.
    for (size_t i = 0; i < 512; ++i)
        sum += (i >= 148 && i < 156) ? 32 : h[i];
    // Six digits are enough for any header, since 512 bytes of 255 sum to 130560, which is 377000
    // in octal.
    EXPECT_EQ(field(148, 6), [&] {
        char digits[8];
        std::snprintf(digits, sizeof(digits), "%06o", sum);
        return std::string(digits);
    }());
}

TEST(TarWrite, LongNamesUseThePrefixFieldAndUnstorableNamesAreRefused) {
    struct Case {
        const char* name;
        std::string prefix;  // the prefix field as stored
        std::string stored;  // the name field as stored
        bool accepted;
    };
    // The cases below keep pointers into these strings, so the strings must stay alive and
    // unchanged while the cases are used.
    const std::string n99(99, 'n');
    const std::string n100(100, 'n');
    const std::string dir150(150, 'd');
    // Both halves of this name fit their fields, 150 of 155 bytes in the prefix and 99 in the
    // name. The '/' between them is stored in neither field.
    const std::string splitAtLastFit = dir150 + "/" + n99;         // 250 bytes: prefix + name
    const std::string tailTooLong = "dir/" + n100;                  // the part after '/' is 100
    const std::string headTooLong = std::string(156, 'd') + "/x";  // the part before '/' is 156
    // The 100-byte name is refused because it has no '/' to split at. The other two long names
    // each have a single '/', and splitting there leaves one side a byte too long.
    const Case cases[] = {
        {"a.txt", "", "a.txt", true},
        {n99.c_str(), "", n99, true},
        {splitAtLastFit.c_str(), dir150, n99, true},
        {n100.c_str(), "", "", false},
        {tailTooLong.c_str(), "", "", false},
        {headTooLong.c_str(), "", "", false},
        {"", "", "", false},
        {nullptr, "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? std::string(c.name).substr(0, 40) : "(null)");
        // Without this, the message of a refused case could still be there when an accepted case
        // expects no error.
        Log::clearLastError();
        MemoryWriteStream out(4096, 4096);
        TAR tar(out);
        EXPECT_EQ(tar.addFile(c.name, "data"), c.accepted);
        if (c.accepted) {
            const Bytes h = bytesOf(out);
            // strnlen stops at the width of the field, so a field without a closing NUL is not
            // read into the next one.
            EXPECT_EQ(std::string((const char*)h.data(), strnlen((const char*)h.data(), 100)), c.stored);
            // The prefix field starts at byte 345 of the header and is 155 bytes wide.
            EXPECT_EQ(std::string((const char*)h.data() + 345, strnlen((const char*)h.data() + 345, 155)), c.prefix);
            EXPECT_EQ(lastError(), "");
        } else {
            // Nothing of a refused entry reaches the archive.
            EXPECT_EQ(out.length(), 0);
            EXPECT_EQ(lastError(), std::string("invalid archive name (too long?) in TAR: ") + (c.name ? c.name : "(null)"));
        }
    }
}

// A source that announces more bytes than it has and never reports its end.
class ShortSource : public Stream {
public:
    ShortSource(int64_t announced, int64_t actual) : mAnnounced(announced), mActual(actual) {}
    bool valid() const override { return true; }
    // Delivers 'S' bytes until the actual size is reached and returns 0 from then on. With 1000
    // actual bytes, a larger first request gets 1000 and the next one gets 0.
    int64_t read(void* destination, int64_t n) override {
        const int64_t piece = std::min(n, mActual - mPosition);
        std::memset(destination, 'S', (size_t)piece);
        mPosition += piece;
        return piece;
    }
    int64_t write(const void*, int64_t) override { return 0; }
    // The announced length is what a caller sizes the entry by, before it can notice that the data
    // runs out.
    int64_t length() const override { return mAnnounced; }
    int64_t getPosition() const override { return mPosition; }
    bool setPosition(int64_t p) override {
        mPosition = p;
        return true;
    }
    // A copy loop that waited for the end to be reported would never stop on this source; it has
    // to stop when a read brings nothing.
    bool reachedEnd() const override { return false; }

private:
    int64_t mAnnounced;
    int64_t mActual;
    int64_t mPosition = 0;
};

TEST(TarWrite, StreamSourcesAddTheRestOfTheStream) {
    ScratchFolder scratch;
    MemoryWriteStream out(4096, 4096);
    TAR tar(out);

    const Bytes source = randomBytes(3000, 2);
    MemoryReadStream in(source.data(), (int64_t)source.size());
    // Moves past the first 1000 bytes, so the entry must hold the remaining 2000.
    in.setPosition(1000);
    ASSERT_TRUE(tar.addFile("rest.bin", in));

    // A source that delivers less than announced: the entry is filled up to its
    // declared size, so the entries after it are still found.
    ShortSource shortSource(5000, 1000);
    // The call reports failure, yet the entry keeps its 5000 bytes, 1000 from the source and 4000
    // NULs, padded to 5120. The next header therefore starts on a block boundary.
    EXPECT_FALSE(tar.addFile("short.bin", shortSource));
    ASSERT_TRUE(tar.addFile("after.txt", "still here"));
    ASSERT_TRUE(tar.finish());

    // Unpacking succeeds although one addFile failed, because the filled-up entry matches the size
    // in its header.
    ASSERT_TRUE(unpackBytes(scratch.path(), bytesOf(out)));
    EXPECT_EQ(readFile(scratch / "rest.bin"), Bytes(source.begin() + 1000, source.end()));
    Bytes expectedShort(5000, 0);
    std::fill(expectedShort.begin(), expectedShort.begin() + 1000, 'S');
    EXPECT_EQ(readFile(scratch / "short.bin"), expectedShort);
    EXPECT_EQ(readText(scratch / "after.txt"), "still here");
}

TEST(TarWrite, StreamedEntriesGetTheirSizeWhenEnded) {
    ScratchFolder scratch;
    MemoryWriteStream out(4096, 4096);
    TAR tar(out);
    ASSERT_TRUE(tar.addFile("first.txt", "hello"));

    TarStreamProxy* proxy = tar.beginFile("streamed.bin");
    ASSERT_NE(proxy, nullptr);
    // Position 0 is the start of the entry's data, which lies at byte 1536 of the archive: 1024
    // for the first entry and 512 for this header.
    EXPECT_EQ(proxy->getPosition(), 0);
    EXPECT_EQ(proxy->length(), 0);
    const Bytes data = randomBytes(700, 3);
    EXPECT_EQ(proxy->write(data.data(), 300), 300);
    EXPECT_EQ(proxy->write(data.data() + 300, 400), 400);
    EXPECT_EQ(proxy->length(), 700);
    EXPECT_EQ(proxy->getPosition(), 700);
    // The length itself, 700, is the highest position accepted; one byte more would leave a gap.
    EXPECT_FALSE(proxy->setPosition(701));
    EXPECT_FALSE(proxy->setPosition(-1));
    ASSERT_TRUE(proxy->setPosition(10));
    // Overwrites bytes 10 and 11 and leaves the position at 12. The length must stay 700, and
    // endFile must use that length and not the position, or the entry would shrink to 12 bytes.
    EXPECT_EQ(proxy->write("XY", 2), 2);
    EXPECT_EQ(proxy->length(), 700);
    EXPECT_EQ(proxy->read(nullptr, 5), 0);

    // Nothing else may be added while the entry is open.
    EXPECT_EQ(tar.beginFile("other.bin"), nullptr);
    EXPECT_FALSE(tar.addFile("other.txt", "x"));

    EXPECT_TRUE(tar.endFile(proxy));
    delete proxy;
    // The entry was closed by the first endFile, so no file is open and a second call has nothing
    // to complete.
    EXPECT_FALSE(tar.endFile(nullptr));
    ASSERT_TRUE(tar.addFile("last.txt", "bye"));
    ASSERT_TRUE(tar.finish());
    // In order: the first entry (1024), the streamed header (512), its 700 bytes padded to 1024,
    // the last entry (1024) and the two end blocks (1024).
    EXPECT_EQ(out.length(), 1024 + 512 + 1024 + 1024 + 1024);

    ASSERT_TRUE(unpackBytes(scratch.path(), bytesOf(out)));
    Bytes expected = data;
    expected[10] = 'X';
    expected[11] = 'Y';
    EXPECT_EQ(readFile(scratch / "streamed.bin"), expected);
    EXPECT_EQ(readText(scratch / "first.txt"), "hello");
    EXPECT_EQ(readText(scratch / "last.txt"), "bye");
}

// An output that can only be appended to.
class AppendOnlyStream : public MemoryWriteStream {
public:
    AppendOnlyStream() : MemoryWriteStream(4096, 4096) {}
    // Accepts a move to the place it is already at and refuses any other, so data can be written
    // but a header that has been passed can't be reached again.
    bool setPosition(int64_t p) override { return p == position && MemoryWriteStream::setPosition(p); }
};

TEST(TarWrite, StreamedEntriesNeedAnOutputThatCanGoBack) {
    AppendOnlyStream out;
    TAR tar(out);
    TarStreamProxy* proxy = tar.beginFile("x.bin");
    ASSERT_NE(proxy, nullptr);
    proxy->write("abc", 3);
    // endFile has to go back to store the size and checksum in the header, which this output
    // refuses.
    EXPECT_FALSE(tar.endFile(proxy));
    delete proxy;
    // The failed entry is closed; the TAR stays usable.
    EXPECT_TRUE(tar.addFile("y.txt", "y"));
}

// ---- Interoperation with the system's tar ----

TEST(TarInterop, SystemTarListsAndExtractsOurArchives) {
    if (!haveSystemTar())
        GTEST_SKIP() << "no system tar";
    ScratchFolder scratch;
    const std::string longName = std::string(95, 'L') + ".txt";  // 99 bytes
    // Covers an empty file, nested folders, data that fills a block exactly, the longest name that
    // fits without a prefix, and a 220-byte path split into prefix and name.
    const std::vector<std::pair<std::string, Bytes>> entries = {
        {"a.txt", bytesOf("alpha\n")},
        {"empty.dat", {}},
        {"maps/c.png", randomBytes(3000, 4)},
        {"nested/deep/block.bin", randomBytes(512, 5)},
        {longName, bytesOf("long")},
        {std::string(120, 'p') + "/" + longName, bytesOf("in the prefix")},
    };
    MemoryWriteStream out(4096, 4096);
    TAR tar(out);
    for (const auto& e : entries)
        ASSERT_TRUE(tar.addFile(e.first.c_str(), e.second.data(), e.second.size()));
    ASSERT_TRUE(tar.finish());
    writeFile(scratch / "ours.tar", bytesOf(out));

    // Standard error goes to its own file and must be empty, since tar can print a warning about
    // an archive and still exit with 0.
    ASSERT_EQ(runProgram({"tar", "-tf", scratch / "ours.tar"}, scratch / "list.txt", scratch / "errors.txt"), 0);
    EXPECT_EQ(readText(scratch / "errors.txt"), "");
    std::vector<std::string> names;
    for (const auto& e : entries)
        names.push_back(e.first);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(sortedLines(scratch / "list.txt"), names);

    // tar's -C option needs the folder to exist.
    fs::create_directories(scratch / "out");
    ASSERT_EQ(runProgram({"tar", "-xf", scratch / "ours.tar", "-C", scratch / "out"}, "", scratch / "errors.txt"), 0);
    EXPECT_EQ(readText(scratch / "errors.txt"), "");
    // The entries are const, so a copy is sorted to match the order of filesBelow. The system's
    // tar creates empty.dat, so it is expected here, whereas TAR::unpack creates no file for an
    // entry of size 0.
    auto expected = entries;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(filesBelow(scratch / "out"), expected);
}

// Streamed entries written into a file: a file stream measures its length once, at
// open, so the entry's size must come from where its data stopped.
TEST(TarInterop, StreamedEntriesIntoAFileAreReadBySystemTar) {
    if (!haveSystemTar())
        GTEST_SKIP() << "no system tar";
    ScratchFolder scratch;
    const std::string archive = scratch / "streamed.tar";
    const Bytes data = randomBytes(1300, 8);
    {
        // The inner block closes the file before tar reads it. TAR holds a pointer to the stream,
        // so the stream is declared first and destroyed last.
        FileStream out(archive.c_str(), FileStream::Write);
        ASSERT_TRUE(out.valid());
        TAR tar(out);
        ASSERT_TRUE(tar.addFile("first.txt", "hello"));
        TarStreamProxy* proxy = tar.beginFile("maps/streamed.bin");
        ASSERT_NE(proxy, nullptr);
        EXPECT_EQ(proxy->length(), 0);
        EXPECT_EQ(proxy->write(data.data(), 1000), 1000);
        EXPECT_EQ(proxy->length(), 1000);
        // Going back to rewrite bytes 4 to 7 must not change the length of 1000 that the proxy
        // keeps.
        ASSERT_TRUE(proxy->setPosition(4));
        EXPECT_EQ(proxy->getPosition(), 4);
        EXPECT_EQ(proxy->write("WXYZ", 4), 4);
        EXPECT_EQ(proxy->length(), 1000);
        // Returns to the end of the data so the last 300 bytes are appended, for an entry of 1300
        // bytes. Without this step they would overwrite the data from position 8.
        ASSERT_TRUE(proxy->setPosition(1000));
        EXPECT_EQ(proxy->write(data.data() + 1000, 300), 300);
        EXPECT_TRUE(tar.endFile(proxy));
        delete proxy;
        ASSERT_TRUE(tar.addFile("last.txt", "bye"));
        ASSERT_TRUE(tar.finish());
    }
    fs::create_directories(scratch / "out");
    ASSERT_EQ(runProgram({"tar", "-xf", archive, "-C", scratch / "out"}, "", scratch / "errors.txt"), 0);
    EXPECT_EQ(readText(scratch / "errors.txt"), "");
    Bytes expected = data;
    std::memcpy(expected.data() + 4, "WXYZ", 4);
    EXPECT_EQ(filesBelow(scratch / "out"),
              (std::vector<std::pair<std::string, Bytes>>{
                  {"first.txt", bytesOf("hello")}, {"last.txt", bytesOf("bye")}, {"maps/streamed.bin", expected}}));
}

TEST(TarInterop, ArchivesOfTheSystemTarUnpack) {
    if (!haveSystemTar())
        GTEST_SKIP() << "no system tar";
    ScratchFolder scratch;
    const std::string src = scratch / "src";
    std::vector<std::pair<std::string, Bytes>> files = {
        {"a.txt", bytesOf("alpha\n")},
        {"sub/b.bin", randomBytes(5000, 6)},
        {"sub/deeper/c.bin", randomBytes(1024, 7)},
        {"LICENSE", bytesOf("no extension\n")},
    };
    for (const auto& f : files)
        writeFile(src + "/" + f.first, f.second);
    writeFile(src + "/sub/empty", Bytes());  // size 0: not created when unpacking
    // A path over 100 bytes that ustar stores with its folders in the prefix field.
    const std::string longPath = std::string(60, 'p') + "/" + std::string(60, 'q') + "/long.txt";
    // The long path is 130 bytes, 60 + 1 + 60 + 1 + 8, too long for the name field alone.
    const Bytes longData = bytesOf("from the prefix\n");

    struct Case {
        const char* format;
        bool withLongPath;
    };
    // GNU long-name entries and pax path records are not read, so only the ustar
    // layout carries the long path.
    const Case cases[] = {{"gnu", false}, {"ustar", true}, {"pax", false}, {"v7", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // The source folder is shared by the cases, so the long file written for ustar has to be
        // removed again before the pax and v7 archives are made. For gnu, the first case, there is
        // nothing to remove yet.
        if (c.withLongPath)
            writeFile(src + "/" + longPath, longData);
        else
            fs::remove_all(src + "/" + std::string(60, 'p'));
        const std::string archive = scratch / (std::string(c.format) + ".tar");
        // Archiving "." gives names that begin with "./" and adds entries for the folders.
        // Unpacking must drop the "." step and create folders for the files they hold.
        ASSERT_EQ(runProgram({"tar", std::string("--format=") + c.format, "-cf", archive, "-C", src, "."}), 0);

        const std::string target = scratch / (std::string("out-") + c.format);
        ASSERT_TRUE(unpackBytes(target, readFile(archive)));
        auto expected = files;
        if (c.withLongPath)
            expected.emplace_back(longPath, longData);
        std::sort(expected.begin(), expected.end());
        // The empty file is absent from the expected list, so the comparison fails if unpacking
        // creates it.
        EXPECT_EQ(filesBelow(target), expected);
    }
}

// ---- Unpacking hostile and damaged archives ----

TEST(TarUnpack, EntriesNeverLandOutsideTheTarget) {
    ScratchFolder scratch;
    const std::string outside = scratch / "outside";
    // The variable points at the outside folder, so an entry name that was wrongly expanded would
    // put a file there and be noticed below.
    ASSERT_TRUE(FileSystem::addPathVariable("TARTESTOUTSIDE", outside.c_str()));

    using Setup = std::function<void(const std::string& target)>;
    struct Case {
        const char* what;
        Bytes archive;
        bool result;
        std::vector<std::pair<std::string, std::string>> files;  // expected below the target
        Setup setup;
    };
    const Bytes x = bytesOf("x");
    // A skipped entry is no failure, so names with ".." and link entries still give true; a link
    // already lying in the target makes the write fail and gives false. In "a/../../escape.txt"
    // the first ".." cancels "a" and the second leaves the target. In the symbolic link case
    // "link" is never created as a link, so "link/x.txt" goes into an ordinary folder of that
    // name.
    const std::vector<Case> cases = {
        {"parent steps", concat({craftEntry("../escape.txt", x), craftEntry("a/../../escape.txt", x), endMarker()}),
         true, {}, nullptr},
        {"absolute name stays below the target", concat({craftEntry("/abs/file.txt", x), endMarker()}), true,
         {{"abs/file.txt", "x"}}, nullptr},
        {"dot steps", concat({craftEntry("./dot/./file.txt", x), endMarker()}), true, {{"dot/file.txt", "x"}},
         nullptr},
        {"symbolic link entry is not created",
         concat({craftEntry("link", {}, '2', [](TAR::Header& h) { std::strcpy(h.linkName, "../outside"); }),
                 craftEntry("link/x.txt", x), endMarker()}),
         true, {{"link/x.txt", "x"}}, nullptr},
        {"hard link entry with data is skipped",
         concat({craftEntry("hard", bytesOf("0123456789"), '1',
                            [](TAR::Header& h) { std::strcpy(h.linkName, "/etc/passwd"); }),
                 endMarker()}),
         true, {}, nullptr},
        {"path variables are not expanded", concat({craftEntry("%TARTESTOUTSIDE%/x.txt", x), endMarker()}), true,
         {{"%TARTESTOUTSIDE%/x.txt", "x"}}, nullptr},
        {"folder entries and empty files create nothing",
         concat({craftEntry("dir/", {}, '5'), craftEntry("zero.txt", {}), craftEntry("dir/f", x), endMarker()}),
         true, {{"dir/f", "x"}}, nullptr},
        {"an entry without a name is skipped", concat({craftEntry("", x), craftEntry("/", x), endMarker()}), true,
         {}, nullptr},
        {"link to a folder outside placed beforehand", concat({craftEntry("linkdir/x.txt", x), endMarker()}), false,
         {},
         [&](const std::string& target) {
             fs::create_directories(target);
             fs::create_directory_symlink(outside, target + "/linkdir");
         }},
        {"link to a file outside placed beforehand", concat({craftEntry("linkfile", x), endMarker()}), false, {},
         [&](const std::string& target) {
             fs::create_directories(target);
             // The file behind the link starts with known text, so a write through the link shows
             // as a change of its contents.
             writeFile(outside + "/victim.txt", "keep");
             fs::create_symlink(outside + "/victim.txt", target + "/linkfile");
         }},
        {"link in the middle of a path", concat({craftEntry("sub/linkdir/deeper/x.txt", x), endMarker()}), false,
         {},
         [&](const std::string& target) {
             fs::create_directories(target + "/sub");
             fs::create_directory_symlink(outside, target + "/sub/linkdir");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from empty folders, so links and files placed by an earlier setup can't
        // affect it. The target itself is left for the setup or the unpacker to create.
        fs::remove_all(scratch / "work");
        fs::remove_all(outside);
        fs::create_directories(outside);
        fs::create_directories(scratch / "work");
        const std::string target = scratch / "work/target";
        if (c.setup)
            c.setup(target);
        EXPECT_EQ(unpackBytes(target, c.archive), c.result);

        std::vector<std::pair<std::string, Bytes>> expected;
        for (const auto& f : c.files)
            expected.emplace_back(f.first, bytesOf(f.second));
        // The target is missing when no entry was written and no setup made it. filesBelow would
        // throw on a missing folder, so that case is checked separately.
        if (fs::exists(target)) {
            EXPECT_EQ(filesBelow(target), expected);
        } else {
            EXPECT_TRUE(expected.empty());
        }
        // Nothing appeared beside the target or outside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(scratch / "work"), fs::directory_iterator()),
                  fs::exists(target) ? 1 : 0);
        // victim.txt was placed there by the setup, so it is taken out of the list and its
        // contents are checked on their own.
        std::vector<std::pair<std::string, Bytes>> outsideFiles = filesBelow(outside);
        outsideFiles.erase(std::remove_if(outsideFiles.begin(), outsideFiles.end(),
                                          [](const auto& f) { return f.first == "victim.txt"; }),
                           outsideFiles.end());
        EXPECT_TRUE(outsideFiles.empty());
        if (fs::exists(outside + "/victim.txt")) {
            EXPECT_EQ(readText(outside + "/victim.txt"), "keep");
        }
    }
}

TEST(TarUnpack, TheTargetMayUsePathVariables) {
    ScratchFolder scratch;
    ASSERT_TRUE(FileSystem::addPathVariable("TARTESTTARGET", scratch.path().c_str()));
    ASSERT_TRUE(unpackBytes("%TARTESTTARGET%/assets", concat({craftEntry("m.txt", bytesOf("m")), endMarker()})));
    EXPECT_EQ(readText(scratch / "assets/m.txt"), "m");
}

// The headers begin at 0, 1024 and 3072 and the end blocks at 4096, for 5120 bytes in all. The
// random data has a fixed seed, so each call gives the same archive.
Bytes sampleArchive() {
    return concat({craftEntry("one.txt", bytesOf("first entry")), craftEntry("two/two.bin", randomBytes(1300, 8)),
                   craftEntry("three.txt", bytesOf("third")), endMarker()});
}

TEST(TarUnpack, DamagedHeadersAreRejected) {
    ScratchFolder scratch;
    struct Case {
        const char* what;
        size_t offset;  // byte of the first header to change
        uint8_t flip;   // bits changed there
    };
    // The flips leave believable fields, so the checksum has to catch them: the size digits end in
    // 13 octal (11 bytes), and 0x04 turns the '3' into a '7', which would read as 15 bytes. For
    // the type flag, 0x05 turns '0' into '5', a folder.
    const Case cases[] = {
        {"name", 0, 0x20},
        {"size", 124 + 10, 0x04},
        {"checksum digit", 148 + 2, 0x01},
        {"checksum cleared", 148, 0x30},  // its first digit '0' becomes a NUL
        {"type flag", 156, 0x05},
        {"magic", 257, 0x20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes archive = sampleArchive();
        // The "checksum cleared" case needs this digit to be '0', because only then does flipping
        // 0x30 give a NUL.
        ASSERT_EQ(archive[148], '0');
        archive[c.offset] ^= c.flip;
        Log::clearLastError();
        const std::string target = scratch / c.what;
        EXPECT_FALSE(unpackBytes(target, archive));
        // Requires the checksum to be the reason for the refusal, since another failure would also
        // make unpack return false.
        EXPECT_NE(lastError().find("checksum"), std::string::npos) << lastError();
        EXPECT_FALSE(fs::exists(target + "/one.txt"));
    }
}

TEST(TarUnpack, ChecksumsOfSignedByteWritersAreAccepted) {
    ScratchFolder scratch;
    // Some writers sum the header as signed chars; a name with bytes above 127 makes
    // the two sums differ.
    const std::string name = "caf\xC3\xA9.txt";
    Bytes archive = concat({craftEntry(name, bytesOf("signed")), endMarker()});
    TAR::Header& h = *(TAR::Header*)archive.data();
    int32_t sum = 0;
    // The field must hold spaces while the sum is taken. h refers to the bytes of the archive
    // itself, so the loop below sees the change.
    std::memset(h.checksum, ' ', sizeof(h.checksum));
    // The bytes 0xC3 and 0xA9 count as 195 and 169 unsigned but as -61 and -87 signed, so this sum
    // is 512 lower than the unsigned one.
    for (size_t i = 0; i < 512; ++i)
        sum += (int8_t)archive[i];
    // Writes six digits and a NUL and leaves the eighth byte a space, so this also covers a field
    // that ends differently from the writer's two NULs.
    std::snprintf(h.checksum, sizeof(h.checksum), "%06o", (unsigned)sum);
    ASSERT_TRUE(unpackBytes(scratch.path(), archive));
    EXPECT_EQ(readText(scratch / name), "signed");
}

TEST(TarUnpack, TruncationAtAnyPointGivesCompleteFilesOrAnError) {
    ScratchFolder scratch;
    struct Entry {
        std::string name;
        Bytes data;
    };
    const std::vector<Entry> entries = {
        {"one.txt", bytesOf("first entry")}, {"two/two.bin", randomBytes(1300, 8)}, {"three.txt", bytesOf("third")}};
    Bytes archive;
    std::vector<size_t> starts;  // where each header begins
    for (const Entry& e : entries) {
        starts.push_back(archive.size());
        const Bytes part = craftEntry(e.name, e.data);
        archive.insert(archive.end(), part.begin(), part.end());
    }
    const size_t markerStart = archive.size();
    const Bytes marker = endMarker();
    archive.insert(archive.end(), marker.begin(), marker.end());

    std::vector<size_t> cuts;
    // Cuts every block at its start, 100 bytes in and one byte before its end, so headers, data,
    // padding and end blocks are all cut.
    for (size_t c = 0; c < archive.size(); c += 512) {
        cuts.push_back(c);
        cuts.push_back(c + 100);
        cuts.push_back(c + 511);
    }
    for (size_t cut : cuts) {
        SCOPED_TRACE(cut);
        const std::string target = scratch / ("cut" + std::to_string(cut));
        const bool ok = unpackBytes(target, Bytes(archive.begin(), archive.begin() + cut));
        // Only a cut between entries, or after the first block of the end marker,
        // reads as a complete archive.
        const bool atEntryBoundary = std::find(starts.begin(), starts.end(), cut) != starts.end() ||
                                     cut == markerStart || cut >= markerStart + 512;
        // A cut at 1024 falls between two entries and is accepted. A cut at 1023 is refused
        // although all 11 bytes of the first file arrived, because its padding is incomplete. A
        // cut at 4196 leaves part of an end block and is refused too.
        EXPECT_EQ(ok, cut == 0 || atEntryBoundary);
        for (size_t i = 0; i < entries.size(); ++i) {
            const std::string path = target + "/" + entries[i].name;
            const size_t dataStart = starts[i] + 512;
            if (cut < dataStart) {
                EXPECT_FALSE(fs::exists(path)) << entries[i].name;
            } else {
                // For a cut at 2148, the second file's data began at 1536, so 612 of its 1300
                // bytes arrived and must be in the file. When the cut falls right after a header
                // the expected content is empty, and readFile also returns that for a file that
                // doesn't exist.
                const size_t have = std::min(entries[i].data.size(), cut - dataStart);
                EXPECT_EQ(readFile(path), Bytes(entries[i].data.begin(), entries[i].data.begin() + have))
                    << entries[i].name;
            }
        }
    }
}

TEST(TarUnpack, RandomDamageNeverEscapesOrCrashes) {
    ScratchFolder scratch;
    const Bytes original = sampleArchive();
    // The fixed seed makes every run damage the same bytes, so a failing trial can be repeated.
    std::mt19937 rng(1234);
    for (int trial = 0; trial < 400; ++trial) {
        Bytes archive = original;
        const int flips = 1 + trial % 8;
        // Odd trials damage the first header and even trials any byte of the archive. Trial 3, for
        // example, overwrites 4 bytes of the header.
        const bool inFirstHeader = trial % 2;
        for (int f = 0; f < flips; ++f) {
            const size_t at = inFirstHeader ? rng() % 512 : rng() % archive.size();
            archive[at] = (uint8_t)rng();
        }
        // Damage to a header is mostly caught by its checksum; with the checksum made
        // to match, the damage reaches the parsing of the fields.
        if (inFirstHeader)
            ((TAR::Header*)archive.data())->calcChecksum();
        const std::string target = scratch / "work/target";
        fs::remove_all(scratch / "work");
        fs::create_directories(scratch / "work");
        // The result is ignored because both outcomes are valid: damage to file data isn't covered
        // by a checksum, while damage to a header can be refused.
        unpackBytes(target, archive);
        // rfind with position 0 matches nowhere but at the start, so each path created must begin
        // with the target's path.
        for (const auto& e : fs::recursive_directory_iterator(scratch / "work"))
            ASSERT_EQ(e.path().string().rfind(target, 0), 0u) << e.path();
    }
}

TEST(TarUnpack, SizesAreCheckedAgainstTheDataThatArrives) {
    ScratchFolder scratch;
    // A header claiming the largest size over 1000 bytes of data: no memory is taken
    // by the claim, the file gets what arrived and the call fails.
    const Bytes data = randomBytes(1000, 9);
    // Eleven octal sevens are the largest size the field can hold, one byte under 8 GiB. The NUL
    // in the twelfth byte is kept.
    Bytes archive = craftEntry("huge.bin", data, '0', [](TAR::Header& h) { std::memcpy(h.size, "77777777777", 11); });
    EXPECT_FALSE(unpackBytes(scratch / "a", archive));
    // The claimed size runs far past the data, so the unpacker can't tell the 24 bytes of padding
    // from content and writes them too.
    Bytes arrived = data;
    arrived.resize(1024, 0);  // the data and its padding
    EXPECT_EQ(readFile(scratch / "a/huge.bin"), arrived);

    // Base-256 sizes are not read.
    archive = concat({craftEntry("b256.bin", data, '0',
                                 [](TAR::Header& h) {
                                     // In the base-256 form the high bit of the first byte marks a
                                     // binary number, here 232 in the last byte. The entry must be
                                     // refused and not taken as empty, which would return true.
                                     std::memset(h.size, 0, sizeof(h.size));
                                     h.size[0] = (char)0x80;
                                     h.size[11] = (char)0xE8;
                                 }),
                      endMarker()});
    EXPECT_FALSE(unpackBytes(scratch / "b", archive));
    EXPECT_FALSE(fs::exists(scratch / "b/b256.bin"));
}

TEST(TarUnpack, EmptyArchives) {
    ScratchFolder scratch;
    // An archive of no bytes ends where a header could begin, so it counts as complete; the 100
    // bytes below stop inside a block and do not.
    EXPECT_TRUE(unpackBytes(scratch / "none", {}));
    EXPECT_TRUE(unpackBytes(scratch / "marker", endMarker()));
    // Nothing to write, so the target is not created.
    EXPECT_FALSE(fs::exists(scratch / "marker"));
    EXPECT_FALSE(unpackBytes(scratch / "short", Bytes(100, 0)));
    MemoryReadStream in(nullptr, 0);
    // The same empty source unpacks without error into a named folder, so the missing target alone
    // makes these two calls fail.
    EXPECT_FALSE(TAR::unpack(nullptr, in));
    EXPECT_FALSE(TAR::unpack("", in));
}

TEST(TarUnpack, AFileInTheWayOfAFolderFails) {
    ScratchFolder scratch;
    // The first entry creates "a" as a file, and the second then needs a folder of the same name.
    // Unpacking must not replace the file to make room.
    const Bytes archive = concat({craftEntry("a", bytesOf("file")), craftEntry("a/b.txt", bytesOf("b")), endMarker()});
    Log::clearLastError();
    EXPECT_FALSE(unpackBytes(scratch.path(), archive));
    EXPECT_EQ(lastError(), "cannot write TAR contents file to \"" + scratch.path() + "/a/b.txt\"");
    // unpack does not undo earlier entries when a later one fails, so the first file remains with
    // its contents.
    EXPECT_EQ(readText(scratch / "a"), "file");
}

}  // namespace
}  // namespace qorv
