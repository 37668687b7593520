/*
 * Builds tar streams in memory, gzips them, hands them to Compression::tgzUnpackStrict and
 * compares the files left on disk with those expected. strictTarEntry makes one padded entry,
 * strictPaxPath wraps a long name in such an entry, strictTgzOf compresses a list of them and
 * unpackStrictTgz makes the call under test. The tests go from archives of real tar programs,
 * through unusual but accepted input, to refused input and targets that already exist. The
 * table-driven tests make a new ScratchFolder for each case, because a target must be absent
 * before the call.
 */
#include "core/Compression.h"

#include "core/MemoryStream.h"
#include "core/Tar.h"
#include "core/TarTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <sys/stat.h>
#include <zlib.h>

namespace qorv {
namespace {

using namespace tartest;
namespace fs = std::filesystem;

// A header (changed by `edit` before its checksum) with data and padding.
Bytes strictTarEntry(const std::string& name, const Bytes& data, char typeFlag = '0',
                     const std::function<void(TAR::Header&)>& edit = nullptr) {
    TAR::Header h;
    // A name longer than the field is cut to fit and gets no terminating NUL, so longer names have
    // to go through strictPaxPath or a GNU 'L' entry.
    std::memcpy(h.name, name.data(), std::min(name.size(), sizeof(h.name)));
    h.setFileSize(data.size());
    h.typeFlag = typeFlag;
    // Runs after the defaults and before the checksum, so a test can forge a field in a header
    // whose checksum still matches. A refusal then comes from the field, not from the checksum.
    if (edit)
        edit(h);
    h.calcChecksum();
    // Rounds header and data up to whole 512-byte blocks, filled with zeros: 1 byte of data gives
    // (512 + 1 + 511) / 512 * 512 = 1024 bytes, no data gives 512.
    Bytes out((sizeof(h) + data.size() + 511) / 512 * 512, 0);
    std::memcpy(out.data(), &h, sizeof(h));
    if (!data.empty())
        std::memcpy(out.data() + sizeof(h), data.data(), data.size());
    return out;
}

// A PAX extended header whose "path" record is path.
Bytes strictPaxPath(const std::string& path) {
    const std::string body = " path=" + path + "\n";
    // A PAX record starts with its own length, which counts its own digits too, so the value is
    // searched upwards. For "a.txt" the body has 12 bytes: 13 fails, as 2 digits + 12 = 14, and 14
    // fits, giving "14 path=a.txt".
    size_t length = body.size() + 1;
    while (std::to_string(length).size() + body.size() != length)
        ++length;
    return strictTarEntry("PaxHeader", bytesOf(std::to_string(length) + body), 'x');
}

// Adds no end-of-archive blocks of its own: callers append Bytes(1024, 0), the two zero blocks
// that close a tar, where the case calls for them.
Bytes strictTgzOf(std::initializer_list<Bytes> entries) {
    GzipBuilder gzip;
    for (const Bytes& e : entries)
        gzip.add(e);
    return gzip.finish();
}

// Reads through a new stream on each call, so one archive can be unpacked several times.
bool unpackStrictTgz(const std::string& target, const Bytes& tgz) {
    MemoryReadStream source(tgz.data(), (int64_t)tgz.size());
    return Compression::tgzUnpackStrict(target.c_str(), source);
}

// Uses lstat, so a symbolic link reports its own mode and not its target's. The mask keeps the
// set-id and sticky bits; a path that can't be read gives 0, which matches none of the expected
// modes.
mode_t strictModeOf(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(TgzStrict, ArchivesOfBothReferenceTarsUnpackAlike) {
    ScratchFolder scratch;
    // With "contents/" the path has 344 bytes, and its first folder name alone exceeds both the
    // 100-byte name and the 155-byte prefix of a ustar header. Each writer therefore has to use
    // its long-name extension.
    const std::string longName = std::string(180, 'n') + "/" + std::string(150, 'f') + ".png";
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"contents/Oak.lqmat", bytesOf("material\n")},
        {"contents/maps/oak_albedo.png", randomBytes(70000, 3)},
        {"contents/" + longName, randomBytes(900, 4)},
        {"info.json", bytesOf("{}")},
    };
    for (const auto& f : files)
        writeFile(scratch / ("src/" + f.first), f.second);
    fs::create_directories(scratch / "src/contents/empty");
    writeFile(scratch / "src/contents/zero.txt", Bytes{});
    // Gives the source file a set-user-ID bit and execute bits, so that the 0644 expected below
    // proves the unpacker drops the archived ones.
    fs::permissions(scratch / "src/contents/Oak.lqmat", fs::perms(04755));

    struct Writer {
        const char* program;
        std::vector<std::string> args;
    };
    const std::vector<Writer> writers = {
        {"/usr/bin/tar", {"tar", "-czf", scratch / "gnu.tgz", "-C", scratch / "src", "."}},
        {"/usr/bin/bsdtar", {"bsdtar", "-czf", scratch / "bsd.tgz", "-C", scratch / "src", "."}},
        {"/usr/bin/tar", {"tar", "--format=posix", "-czf", scratch / "pax.tgz", "-C", scratch / "src", "."}},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.args[2] + " " + w.args[3]);
        // A missing program fails the test, but the remaining writers still run.
        if (access(w.program, X_OK) != 0) {
            ADD_FAILURE() << w.program << " is missing (scripts/install-deps.sh installs it)";
            continue;
        }
        // The archive is counted from the end because "-C", the source folder and "." close each
        // argument list, while the posix writer has one more option in front: index 2 of 6
        // arguments, index 3 of 7.
        const std::string archive = w.args[w.args.size() - 4];
        ASSERT_EQ(runProgram(w.args), 0);
        const std::string out = scratch / ("out-" + fs::path(archive).stem().string());
        ASSERT_TRUE(unpackStrictTgz(out, readFile(archive)));
        std::vector<std::pair<std::string, Bytes>> expected = files;
        expected.emplace_back("contents/zero.txt", Bytes{});
        // The comparison depends on order, and zero.txt was appended after info.json although it
        // sorts before it.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(filesBelow(out), expected);
        EXPECT_TRUE(fs::is_directory(out + "/contents/empty"));
        EXPECT_EQ(strictModeOf(out + "/contents/Oak.lqmat"), 0644u) << "no set-id or execute bits";
        EXPECT_EQ(strictModeOf(out + "/contents/maps") & 0777, 0755u);
    }
}

// Guards against a reader that is too strict: each of these archives is odd in some way but must
// unpack to exactly the files listed.
TEST(TgzStrict, WellFormedEdgesAreAccepted) {
    const Bytes x = bytesOf("x");
    struct Case {
        const char* what;
        Bytes tgz;
        std::vector<std::pair<std::string, std::string>> files;
    };
    const std::string paxName = "deep/" + std::string(150, 'p') + "/" + std::string(150, 'q') + ".txt";
    // The megabyte of spaces shrinks far below a twentieth of its size and must still unpack, so
    // the expansion limit tested further down can't be a bare ratio. In the GNU long name case the
    // name carries its closing NUL as data, while the PAX record ends with a newline.
    const std::vector<Case> cases = {
        {"no end blocks", strictTgzOf({strictTarEntry("a.txt", x)}), {{"a.txt", "x"}}},
        {"NUL bytes after the gzip member",
         [&] {
             Bytes b = strictTgzOf({strictTarEntry("a.txt", x), Bytes(1024, 0)});
             // These zeros follow the finished gzip member uncompressed, unlike the end blocks,
             // which are inside it.
             b.insert(b.end(), 64, 0);
             return b;
         }(),
         {{"a.txt", "x"}}},
        {"dot steps and a root folder entry",
         strictTgzOf({strictTarEntry("./", {}, '5'), strictTarEntry("./d/./b.txt", x), Bytes(1024, 0)}),
         {{"d/b.txt", "x"}}},
        {"a PAX path replaces the header's name",
         strictTgzOf({strictPaxPath(paxName), strictTarEntry("ignored", x), Bytes(1024, 0)}),
         {{paxName, "x"}}},
        {"a GNU long name", strictTgzOf({strictTarEntry("././@LongLink", bytesOf(paxName + '\0'), 'L'),
                                         strictTarEntry("ignored", x), Bytes(1024, 0)}),
         {{paxName, "x"}}},
        {"a later entry of the same name wins",
         strictTgzOf({strictTarEntry("a.txt", bytesOf("old")), strictTarEntry("a.txt", x), Bytes(1024, 0)}),
         {{"a.txt", "x"}}},
        {"a small archive of a highly compressible file",
         strictTgzOf({strictTarEntry("a.lqmat", Bytes(1 << 20, ' ')), Bytes(1024, 0)}),
         {{"a.lqmat", std::string(1 << 20, ' ')}}},
        {"global headers are read past",
         strictTgzOf({strictTarEntry("pax_global_header", bytesOf("18 comment=hello\n"), 'g'),
                      strictTarEntry("a.txt", x), Bytes(1024, 0)}),
         {{"a.txt", "x"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        ASSERT_TRUE(unpackStrictTgz(scratch / "t", c.tgz));
        std::vector<std::pair<std::string, Bytes>> expected;
        for (const auto& f : c.files)
            expected.emplace_back(f.first, bytesOf(f.second));
        EXPECT_EQ(filesBelow(scratch / "t"), expected);
    }
}

// Each case must return false, remove the target folder and leave everything around it as it was.
TEST(TgzStrict, HostileArchivesAreRefusedAndLeaveNothingBehind) {
    const Bytes x = bytesOf("x");
    const Bytes end(1024, 0);
    // Keeps only the pointer, which works because the callers pass string literals. strcpy checks
    // no length, so a target must fit the header's link field.
    auto withLink = [](const char* target) {
        return [target](TAR::Header& h) { std::strcpy(h.linkName, target); };
    };
    // Yields 200 folder levels in 405 bytes, too long for the header's name field, so the case
    // sends it as a PAX path.
    std::string deepName;
    for (int i = 0; i < 200; ++i)
        deepName += "d/";
    deepName += "f.txt";
    // Every entry's data is a megabyte of zeros: a few kilobytes compressed, so the
    // sum passes twenty times the archive's size long before its end.
    const Bytes megabyte(1 << 20, 0);
    struct Case {
        const char* what;
        // A function rather than finished bytes, so that the big archives are built one at a time
        // as their case runs: 200,000 folder entries alone are about 100 MB of tar before
        // compression.
        std::function<Bytes()> tgz;
    };
    const std::vector<Case> cases = {
        {"parent step", [&] { return strictTgzOf({strictTarEntry("a/../../canary/x.txt", x), end}); }},
        {"leading parent step", [&] { return strictTgzOf({strictTarEntry("../x.txt", x), end}); }},
        {"absolute name", [&] { return strictTgzOf({strictTarEntry("/tmp/x.txt", x), end}); }},
        {"empty name", [&] { return strictTgzOf({strictTarEntry("", x), end}); }},
        {"only dot steps for a file", [&] { return strictTgzOf({strictTarEntry(".", x, '0'), end}); }},
        {"symbolic link, then a write through it",
         [&] {
             return strictTgzOf(
                 {strictTarEntry("link", {}, '2', withLink("../canary")), strictTarEntry("link/x.txt", x), end});
         }},
        {"hard link", [&] { return strictTgzOf({strictTarEntry("hard", {}, '1', withLink("/etc/passwd")), end}); }},
        {"character device", [&] { return strictTgzOf({strictTarEntry("dev", {}, '3'), end}); }},
        {"FIFO", [&] { return strictTgzOf({strictTarEntry("fifo", {}, '6'), end}); }},
        {"a 10 GiB size claim",
         [&] {
             // Twelve octal digits fill the field without a NUL: 1 * 8^11 + 2 * 8^10 =
             // 10,737,418,240 bytes, or 10 GiB. No data follows the header.
             return strictTgzOf({strictTarEntry("big.bin", {}, '0', [](TAR::Header& h) { std::memcpy(h.size, "120000000000", 12); }),
                                 end});
         }},
        {"a base-256 size",
         [&] {
             return strictTgzOf({strictTarEntry("big.bin", {}, '0', [](TAR::Header& h) {
                                     // The high bit of the first byte marks a big-endian binary
                                     // size instead of octal text. Byte 8 of 12 has three bytes
                                     // below it, so the 1 there means 256^3 = 16 MiB.
                                     std::memset(h.size, 0, sizeof(h.size));
                                     h.size[0] = (char)0x80;
                                     h.size[8] = 1;
                                 }),
                                 end});
         }},
        {"a bomb beyond twenty times its size",
         [&] {
             GzipBuilder gzip;
             for (int i = 0; i < 64; ++i)
                 gzip.add(strictTarEntry("zeros" + std::to_string(i) + ".bin", megabyte));
             return gzip.add(end).finish();
         }},
        {"200,000 entries",
         [&] { return GzipBuilder().add(strictTarEntry("d/", {}, '5'), 200000).add(end).finish(); }},
        {"a 10,000-byte PAX path",
         [&] { return strictTgzOf({strictPaxPath(std::string(10000, 'p')), strictTarEntry("n", x), end}); }},
        {"a PAX size record",
         [&] {
             // The record itself is well formed, its 13 bytes counted correctly, so it is the size
             // override that must be refused. The next case claims 99 bytes where the record has
             // 10.
             return strictTgzOf({strictTarEntry("PaxHeader", bytesOf("13 size=1024\n"), 'x'), strictTarEntry("n", x),
                                 end});
         }},
        {"a malformed PAX record",
         [&] { return strictTgzOf({strictTarEntry("PaxHeader", bytesOf("99 path=a\n"), 'x'), strictTarEntry("n", x), end}); }},
        {"a PAX path escaping",
         [&] { return strictTgzOf({strictPaxPath("../../canary/x.txt"), strictTarEntry("n", x), end}); }},
        {"a GNU long name beyond the path bound",
         [&] {
             return strictTgzOf({strictTarEntry("././@LongLink", Bytes(2000, 'l'), 'L'), strictTarEntry("n", x), end});
         }},
        {"a long name naming nothing", [&] { return strictTgzOf({strictPaxPath("a.txt"), end}); }},
        {"200 levels", [&] { return strictTgzOf({strictPaxPath(deepName), strictTarEntry("n", x), end}); }},
        {"a file where a folder goes",
         [&] { return strictTgzOf({strictTarEntry("a", x), strictTarEntry("a/b.txt", x), end}); }},
        {"damaged header checksum",
         [&] {
             // Changes the name after the checksum was computed, so the stored sum is off by one.
             Bytes e = strictTarEntry("a.txt", x);
             e[0] = 'b';
             return strictTgzOf({e, end});
         }},
        {"data cut short",
         [&] {
             // The entry takes 4608 bytes when whole; cut to 1500 it holds 988 of the 4000 data
             // bytes its header claims. The gzip around it is intact, so only the tar reader can
             // notice.
             Bytes e = strictTarEntry("a.txt", Bytes(4000, 7));
             e.resize(1500);
             return strictTgzOf({e});
         }},
        {"gzip member cut short",
         [&] {
             // A gzip member ends with 8 bytes, a CRC-32 and then the uncompressed length.
             // Dropping 6 leaves the compressed data whole but the trailer incomplete.
             Bytes b = strictTgzOf({strictTarEntry("a.txt", randomBytes(5000, 1)), end});
             b.resize(b.size() - 6);
             return b;
         }},
        {"gzip checksum wrong",
         [&] {
             // The eighth byte from the end is the first of the CRC-32.
             Bytes b = strictTgzOf({strictTarEntry("a.txt", x), end});
             b[b.size() - 8] ^= 0xff;
             return b;
         }},
        {"gzip size wrong",
         [&] {
             // The fourth byte from the end is the lowest of the stored length, so the length is
             // off by one while the CRC-32 still matches.
             Bytes b = strictTgzOf({strictTarEntry("a.txt", x), end});
             b[b.size() - 4] ^= 0x01;
             return b;
         }},
        {"not gzip at all", [&] { return strictTarEntry("a.txt", x); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        writeFile(scratch / "canary/keep.txt", "keep");
        fs::create_directories(scratch / "library/asset");
        const Bytes tgz = c.tgz();
        // An expectation, not an assertion, so the checks of what was left behind still run when
        // an archive is wrongly accepted.
        EXPECT_FALSE(unpackStrictTgz(scratch / "library/asset/tmp", tgz));
        EXPECT_FALSE(fs::exists(scratch / "library/asset/tmp")) << "the target goes on failure";
        EXPECT_EQ(filesBelow(scratch / "canary"), (std::vector<std::pair<std::string, Bytes>>{{"keep.txt", bytesOf("keep")}}));
        std::vector<std::string> beside;
        for (const auto& e : fs::directory_iterator(scratch.path()))
            beside.push_back(e.path().filename().string());
        // Directory iteration has no fixed order, so the names are sorted before the comparison.
        std::sort(beside.begin(), beside.end());
        EXPECT_EQ(beside, (std::vector<std::string>{"canary", "library"}));
        // Catches files that landed beside the target: "../x.txt" would end up in this folder.
        EXPECT_TRUE(fs::is_empty(scratch / "library/asset"));
    }
}

// Cleaning up after a refusal must not touch what the call did not create: an existing folder
// keeps its old file, and a link to it stays a link.
TEST(TgzStrict, AnExistingTargetIsNeverUsed) {
    ScratchFolder scratch;
    writeFile(scratch / "t/old.txt", "old");
    fs::create_directory_symlink(scratch / "t", scratch / "link");
    const Bytes tgz = strictTgzOf({strictTarEntry("new.txt", bytesOf("new")), Bytes(1024, 0)});
    // The same folder reached three ways: by name, through a symbolic link and with a trailing
    // slash.
    for (const char* target : {"t", "link", "t/"}) {
        SCOPED_TRACE(target);
        EXPECT_FALSE(unpackStrictTgz(scratch / target, tgz));
        EXPECT_EQ(filesBelow(scratch / "t"), (std::vector<std::pair<std::string, Bytes>>{{"old.txt", bytesOf("old")}}));
        EXPECT_TRUE(fs::is_symlink(scratch / "link"));
    }
    // A source of zero bytes is refused like a damaged archive and leaves no folder; a null target
    // returns false too.
    MemoryReadStream empty(nullptr, 0);
    EXPECT_FALSE(Compression::tgzUnpackStrict((scratch / "fresh").c_str(), empty));
    EXPECT_FALSE(fs::exists(scratch / "fresh"));
    EXPECT_FALSE(Compression::tgzUnpackStrict(nullptr, empty));
}

}  // namespace
}  // namespace qorv
