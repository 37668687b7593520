/*
 * Checks the gzip code by round trips through memory streams, and by feeding it damaged input,
 * tight limits and outputs that refuse bytes. gzipOf() and gunzip() carry most round trips, and
 * lastError() reads back what was logged. The last logged error outlives a single call, so tests
 * that compare messages clear it first. Random data comes from generators with fixed seeds, so
 * each run sees the same bytes.
 */
#include "core/GZIP.h"

#include "core/Log.h"
#include "core/MemoryStream.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace qorv {
namespace {

std::string lastError() {
    std::string text;
    Log::getLastError(text);
    return text;
}

std::string contents(const MemoryWriteStream& s) {
    return std::string((const char*)s.data, (size_t)s.length());
}

// One compressor takes all inputs in turn, so they end up in a single member. finalize() is called
// explicitly to check its result; the destructor then has nothing left to do.
std::string gzipOf(const std::vector<std::string>& inputs, int level = 6) {
    MemoryWriteStream out(1024, 4096);
    {
        GZIP gz(out, level);
        for (const std::string& in : inputs) {
            MemoryReadStream src(in.data(), (int64_t)in.size());
            EXPECT_TRUE(gz.write(src));
        }
        EXPECT_TRUE(gz.finalize());
    }
    return contents(out);
}

// result is filled even when unzip() fails, so a test can see how much was written before the
// failure.
bool gunzip(const std::string& member, std::string& result, uint64_t limit = GZIP::kDefaultUnzipLimit) {
    MemoryReadStream in(member.data(), (int64_t)member.size());
    MemoryWriteStream out(1024, 65536);
    bool ok = GZIP::unzip(out, in, limit);
    result = contents(out);
    return ok;
}

// Repeated words make the text compressible, and the final resize() cuts the last word so that the
// length is exactly n.
std::string pseudoText(size_t n) {
    std::mt19937 rng(7);
    const char* words[] = {"mesh ", "layer ", "paint ", "normal ", "roughness ", "\n", "0.25 ", "1.5 "};
    std::string s;
    while (s.size() < n)
        s += words[rng() % 8];
    s.resize(n);
    return s;
}

TEST(GZIP, SeveralInputsFormOneMember) {
    // 100000 bytes take seven reads of up to 16384, so state must carry over between pieces as
    // well as between inputs. The empty string must neither fail nor end the member.
    const std::vector<std::string> inputs = {pseudoText(100000), "", "tail", pseudoText(40000)};
    std::string member = gzipOf(inputs);
    ASSERT_GE(member.size(), 20u);
    EXPECT_EQ((uint8_t)member[0], 0x1f);
    EXPECT_EQ((uint8_t)member[1], 0x8b);
    EXPECT_EQ((uint8_t)member[2], 8);  // deflate
    std::string result;
    ASSERT_TRUE(gunzip(member, result));
    EXPECT_EQ(result, inputs[0] + inputs[1] + inputs[2] + inputs[3]);
}

TEST(GZIP, WriteStartsEachInputAtItsBeginning) {
    const std::string text = "0123456789";
    MemoryReadStream src(text.data(), 10);
    // Without the rewind in write(), only "6789" would be compressed.
    src.setPosition(6);
    MemoryWriteStream out(64, 64);
    {
        GZIP gz(out, 9);
        ASSERT_TRUE(gz.write(src));
    }  // the destructor finalizes
    std::string result;
    ASSERT_TRUE(gunzip(contents(out), result));
    EXPECT_EQ(result, text);
}

TEST(GZIP, EmptyInputGivesAValidEmptyMember) {
    std::string member = gzipOf({""});
    // header (10) + empty final deflate block (2) + CRC-32 0 + length 0
    ASSERT_EQ(member.size(), 20u);
    // The explicit length of 10 is needed because the expected bytes contain zeros, at which a
    // plain C string would end.
    EXPECT_EQ(member.substr(10), std::string("\x03\x00\0\0\0\0\0\0\0\0", 10));
    // Starts non-empty, so the final check shows that the old text was replaced.
    std::string result = "x";
    EXPECT_TRUE(gunzip(member, result));
    EXPECT_EQ(result, "");
}

TEST(GZIP, UnzipsAMemberMadeElsewhere) {
    // "hello\n" gzipped by another tool (maximum compression flag, Unix, no time stamp)
    const uint8_t member[] = {0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x03, 0xcb, 0x48, 0xcd,
                              0xc9, 0xc9, 0xe7, 0x02, 0x00, 0x20, 0x30, 0x3a, 0x36, 0x06, 0x00, 0x00, 0x00};
    std::string result;
    ASSERT_TRUE(gunzip(std::string((const char*)member, sizeof member), result));
    EXPECT_EQ(result, "hello\n");
}

TEST(GZIP, UnzipRejectsEmptyTruncatedAndCorruptInput) {
    const char* message = "gzip inflate could not complete (file may be corrupt or truncated)";
    std::string result;
    Log::clearLastError();
    EXPECT_FALSE(gunzip("", result));
    EXPECT_EQ(lastError(), message);

    const std::string member = gzipOf({pseudoText(3000)});
    // Covers each proper prefix, from nothing up to a member that lacks only its last byte. Even
    // then unzip() must fail, because zlib reports the end of the stream only after checking the
    // whole trailer.
    for (size_t cut = 0; cut < member.size(); ++cut) {
        Log::clearLastError();
        EXPECT_FALSE(gunzip(member.substr(0, cut), result)) << "cut at " << cut;
        EXPECT_EQ(lastError(), message) << "cut at " << cut;
    }

    std::mt19937 rng(11);
    int accepted = 0;
    for (int i = 0; i < 300; ++i) {
        std::string bad = member;
        // Damage the compressed data or the trailer, not the optional header fields.
        size_t at = 10 + rng() % (bad.size() - 10);
        // The XOR value lies between 1 and 255, never 0, so the chosen byte really changes.
        bad[at] = (char)(bad[at] ^ (1 + rng() % 255));
        if (gunzip(bad, result))
            ++accepted;
    }
    EXPECT_EQ(accepted, 0);  // the CRC-32 and length trailer catch what inflate does not
}

TEST(GZIP, UnzipStopsAtTheOutputLimit) {
    // 8 MiB of zeros compress to a few KiB: a small bomb.
    const std::string zeros(8 << 20, '\0');
    const std::string member = gzipOf({zeros});
    ASSERT_LT(member.size(), 20000u);

    std::string result;
    Log::clearLastError();
    // The limit is tested before each write, so at most 1 MiB, or 64 full pieces of 16 KiB, can
    // reach the output.
    EXPECT_FALSE(gunzip(member, result, 1 << 20));
    EXPECT_LE(result.size(), 1u << 20);
    EXPECT_NE(lastError().find("GZIP::unzip - output exceeds the limit"), std::string::npos);

    // With this limit the last piece equals the remaining allowance, and unzip() refuses only a
    // larger one.
    EXPECT_TRUE(gunzip(member, result, zeros.size()));  // exactly the limit is fine
    EXPECT_EQ(result.size(), zeros.size());
}

// An output that accepts only `budget` bytes, then refuses.
class FullStream : public MemoryWriteStream {
public:
    explicit FullStream(int64_t budget) : MemoryWriteStream(64, 4096), budget(budget) {}
    // Takes what still fits and returns that smaller count, which GZIP treats as a failure. With a
    // budget of 1000, a write of 16384 bytes stores 1000 and returns 1000; later writes store
    // nothing.
    int64_t write(const void* source, int64_t n) override {
        int64_t take = n < budget ? n : budget;
        budget -= take;
        return MemoryWriteStream::write(source, take) ;
    }
    int64_t budget;
};

TEST(GZIP, RefusedOutputFailsAndEndsTheCompressor) {
    std::mt19937 rng(3);
    // Random bytes hardly compress, so output already appears during write() instead of waiting
    // inside zlib until finalize().
    std::string noise(200000, '\0');
    for (char& c : noise)
        c = (char)rng();
    // How much output appears during write and how much only when finalize drains the rest.
    int64_t duringWrite, total;
    {
        MemoryWriteStream out(64, 1 << 20);
        GZIP gz(out, 1);
        MemoryReadStream src(noise.data(), (int64_t)noise.size());
        ASSERT_TRUE(gz.write(src));
        // Measured on an unlimited output with the same data and level as below, so it marks
        // exactly where finalize() starts to write.
        duringWrite = out.length();
        ASSERT_TRUE(gz.finalize());
        total = out.length();
    }
    ASSERT_GT(duringWrite, 0);
    ASSERT_GT(total, duringWrite);

    struct Case {
        const char* what;
        int64_t budget;
        bool writeFails;
    };
    // A budget of 0 fails at the first output byte in write(). A budget of duringWrite lets
    // write() succeed to the last byte and fails at the first one from finalize().
    for (Case c : {Case{"during write", 0, true}, Case{"during finalize", duringWrite, false}}) {
        FullStream out(c.budget);
        GZIP gz(out, 1);
        MemoryReadStream src(noise.data(), (int64_t)noise.size());
        Log::clearLastError();
        bool wrote = gz.write(src);
        // The short circuit keeps finalize() from running after a failed write(), so the logged
        // message comes from the step under test.
        bool finished = wrote && gz.finalize();
        EXPECT_EQ(wrote, !c.writeFails) << c.what;
        EXPECT_FALSE(finished) << c.what;
        EXPECT_EQ(lastError(), "gzip Error: stream error") << c.what;
        MemoryReadStream again("x", 1);
        EXPECT_FALSE(gz.write(again)) << c.what;  // unusable afterwards
        EXPECT_FALSE(gz.isFinalized()) << c.what;
    }
}

TEST(GZIP, UnzipReportsARefusingOutput) {
    const std::string member = gzipOf({pseudoText(50000)});
    MemoryReadStream in(member.data(), (int64_t)member.size());
    // The member expands to 50000 bytes but only 1000 are accepted, so the short count must turn
    // into a false result.
    FullStream out(1000);
    EXPECT_FALSE(GZIP::unzip(out, in));
}

TEST(GZIP, FinalizedCompressorRefusesMoreWork) {
    MemoryWriteStream out(64, 64);
    GZIP gz(out, 6);
    // Finalizing without any write() is allowed and yields an empty member.
    ASSERT_TRUE(gz.finalize());
    EXPECT_TRUE(gz.isFinalized());
    const int64_t written = out.length();
    Log::clearLastError();
    EXPECT_FALSE(gz.finalize());
    EXPECT_EQ(lastError(), "GZip Error: GZip is already finalized");
    MemoryReadStream src("abc", 3);
    Log::clearLastError();
    EXPECT_FALSE(gz.write(src));
    EXPECT_EQ(lastError(), "GZip Error: GZip is already finalized");
    EXPECT_EQ(out.length(), written);
}

TEST(GZIP, InvalidLevelIsReported) {
    MemoryWriteStream out(64, 64);
    Log::clearLastError();
    // zlib rejects the level, so the constructor drops its state. Both later calls must fail, and
    // neither they nor the destructor may write a byte.
    GZIP gz(out, 42);
    EXPECT_EQ(lastError(), "gzip Error: invalid compression level");
    MemoryReadStream src("abc", 3);
    EXPECT_FALSE(gz.write(src));
    EXPECT_FALSE(gz.finalize());
    EXPECT_EQ(out.length(), 0);
}

TEST(GZIP, StalledInputFailsInsteadOfLooping) {
    // Claims more bytes than it ever delivers.
    class Stalled : public MemoryReadStream {
    public:
        Stalled() : MemoryReadStream("abc", 3) {}
        // With 100 reported and 3 present, running out of bytes does not look like the end of the
        // stream. write() has to leave through its check for an invalid or empty read.
        int64_t length() const override { return 100; }
    };
    Stalled src;
    MemoryWriteStream out(64, 64);
    GZIP gz(out, 6);
    Log::clearLastError();
    EXPECT_FALSE(gz.write(src));
    EXPECT_EQ(lastError(), "gzip Error: stream error");
}

TEST(GZIP, HandleErrorMessages) {
    struct Case {
        int code;
        bool result;
        const char* message;
    };
    // The codes are zlib's own numbers. The last two, -5 (Z_BUF_ERROR) and 2 (Z_NEED_DICT), reach
    // the default branch, which returns false and logs nothing.
    const Case cases[] = {
        {0, true, ""},
        {-6, false, "gzip Error: zlib version mismatch"},
        {-4, false, "gzip Error: out of memory"},
        {-3, false, "gzip Error: invalid or incomplete deflate data"},
        {-2, false, "gzip Error: invalid compression level"},
        {-1, false, "gzip Error: stream error"},
        {-5, false, ""},
        {2, false, ""},
    };
    for (const Case& c : cases) {
        Log::clearLastError();
        EXPECT_EQ(GZIP::handleError(c.code), c.result) << c.code;
        EXPECT_EQ(lastError(), c.message) << c.code;
    }
}

}  // namespace
}  // namespace qorv

TEST(GZIP, InflateBlockNeedsTheExactSize) {
    std::vector<uint8_t> plain(1000);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = uint8_t(i * 7 % 13);
    // compressBound() gives the worst-case size; compress() then replaces it with the real one, to
    // which packed is cut.
    uLongf packedSize = compressBound(plain.size());
    std::vector<uint8_t> packed(packedSize);
    ASSERT_EQ(compress(packed.data(), &packedSize, plain.data(), plain.size()), Z_OK);
    packed.resize(packedSize);

    // One byte more than the data, so that the "output too large" case below still writes inside
    // the buffer. It is cut to 1000 only for the comparison and then restored.
    std::vector<uint8_t> out(plain.size() + 1);
    EXPECT_TRUE(qorv::GZIP::inflateBlock(packed.data(), packed.size(), out.data(), plain.size()));
    out.resize(plain.size());
    EXPECT_EQ(out, plain);
    out.resize(plain.size() + 1);
    struct Case { const char* what; uint64_t inSize; uint64_t outSize; };
    // With 999 bytes the output fills up and the 1000th lands in the probe byte; with 1001 the
    // stream ends with one byte still free. The other two run out of input before the stream ends.
    const Case cases[] = {
        {"output too small", packed.size(), plain.size() - 1},
        {"output too large", packed.size(), plain.size() + 1},
        {"truncated input", packed.size() / 2, plain.size()},
        {"empty input", 0, plain.size()},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(qorv::GZIP::inflateBlock(packed.data(), c.inSize, out.data(), c.outSize)) << c.what;
    // Damage may show up as an invalid code, a wrong length or a checksum mismatch; the result
    // must be false whichever comes first.
    packed[packed.size() / 2] ^= 0x55;
    packed[3] ^= 0xFF;
    EXPECT_FALSE(qorv::GZIP::inflateBlock(packed.data(), packed.size(), out.data(), plain.size()));
}
