/*
 * Exercises block reading from two sides: hand-built byte strings pin the layout and its damaged
 * forms, while streams made by WriteBlock and WriteRawBlock show that writer and reader agree.
 * Bytes lays down a 16-byte block header (label, field count, data size), then 16-byte field
 * headers (label, offset, size), then data, and the declared numbers are free to disagree with
 * what follows. Errors are checked through the last-error text shared by the whole Log, so a test
 * clears it before the step whose message matters. The SerializerInput tests share one sample and
 * one reader, readSample, which checks buffer sizes itself on whole, cut and corrupted input
 * alike.
 */
#include "core/SerializerRead.h"

#include "core/AtomicFile.h"
#include "core/Blob.h"
#include "core/FileStream.h"
#include "core/Log.h"
#include "core/Math.h"
#include "core/MemoryStream.h"
#include "core/SerializerBytes_test.h"
#include "core/SerializerWrite.h"
#include "core/StreamTestFolder_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace qorv {
namespace {

using testing::Bytes;
using ReadFieldLabel = Serializer::FieldLabel;

// Log::getLastError fills the string it is given; returning it lets a test compare or search the
// text in one expression. The result is empty when nothing was logged since Log::clearLastError.
std::string lastReadError() {
    std::string text;
    Log::getLastError(text);
    return text;
}

// Two blocks of an object with an unknown block between them, built by hand.
std::string objectFixture() {
    // Counts, offsets and sizes are written as stated, not computed from the bytes that follow, so
    // an edit here must keep them in step by hand.
    Bytes b;
    b.block("Meta", 1, 4).field("version", 0, 4).u32(3);
    b.block("Unknown", 1, 2).field("zz", 0, 2).u8(9).u8(9);  // written by a newer program
    // The payload is built apart because its size has to stand in the header before it: 1 + 4 + (4
    // + 4) + 16 + 8 = 37 bytes.
    Bytes data;
    data.u8(2);                                      // flag: any non-zero byte is true
    data.u32(0xDEADBEEF);                            // count
    data.str("Cube");                                // name
    data.f32(1).f32(2).f32(3).f32(1);                // pos
    data.u64(0xFFFFFFFFFFFFFFFEull);                 // id
    b.block("Object", 5, (uint32_t)data.text.size());
    // Each offset is the end of the field before it: 0 + 1 = 1, 1 + 4 = 5, 5 + 8 = 13, 13 + 16 =
    // 29. There is no padding, so values such as count at 1 are unaligned and have to be copied
    // out as bytes.
    b.field("flag", 0, 1).field("count", 1, 4).field("name", 5, 8).field("pos", 13, 16).field("id", 29, 8);
    b.raw(data.text);
    return b.text;
}

TEST(ReadBlock, ReadsFieldsByLabelInAnyOrder) {
    const std::string bytes = objectFixture();
    MemoryReadStream in(bytes.data(), (int64_t)bytes.size());
    Serializer s(&in);

    ReadBlock meta("Meta", s);
    ASSERT_TRUE(meta.found());
    uint32_t version = 0;
    EXPECT_TRUE(meta.read("version", &version));
    EXPECT_EQ(version, 3u);

    // Cleared here so that the empty-error check below covers the skip over the unknown block, the
    // five reads and the absent field.
    Log::clearLastError();
    ReadBlock object("Object", s);  // skips "Unknown" silently
    ASSERT_TRUE(object.found());
    EXPECT_FALSE(object.truncated());
    int64_t id = 0;
    vec4 pos;
    std::string name;
    uint32_t count = 0;
    bool flag = false;
    EXPECT_TRUE(object.read("id", &id));
    EXPECT_TRUE(object.read("pos", &pos));
    EXPECT_TRUE(object.read("name", &name));
    EXPECT_TRUE(object.read("count", &count));
    EXPECT_TRUE(object.read("flag", &flag));
    // The stored 0xFFFFFFFFFFFFFFFE comes back as -2: read compares byte counts and copies bits,
    // so signedness is up to the destination.
    EXPECT_EQ(id, -2);
    EXPECT_EQ(pos, vec4(1, 2, 3, 1));
    EXPECT_EQ(name, "Cube");
    EXPECT_EQ(count, 0xDEADBEEFu);
    EXPECT_TRUE(flag);

    float missing = 7.5f;  // an older file: the field is absent and the default stays
    EXPECT_FALSE(object.read("scale", &missing));
    EXPECT_EQ(missing, 7.5f);
    EXPECT_EQ(lastReadError(), "");
    EXPECT_TRUE(in.reachedEnd());
}

// The search only moves forward. Finding B passes over A, so the later request for A runs to the
// end of the stream; the empty block it leaves still answers reads with false, and v stays 5.
TEST(ReadBlock, BlocksMustBeAskedForInWrittenOrder) {
    MemoryWriteStream out(64, 64);
    Serializer w(&out);
    WriteBlock("A", w).commit();
    WriteBlock("B", w).commit();

    MemoryReadStream in(out.data, out.length());
    Serializer s(&in);
    EXPECT_TRUE(ReadBlock("B", s).found());
    ReadBlock a("A", s);
    EXPECT_FALSE(a.found());
    uint32_t v = 5;
    EXPECT_FALSE(a.read("x", &v));
    EXPECT_EQ(v, 5u);
    EXPECT_TRUE(in.reachedEnd());
}

// The cases sit on both sides of the limits that apply when no label guides the search: 9999
// fields and 999999 data bytes pass, one more of either is refused. Calling findBlock directly
// reads just the header, so the claimed sizes need no bytes behind them.
TEST(ReadBlock, LabelZeroTakesTheNextPlausibleBlock) {
    struct Case {
        uint32_t fields, data;
        bool found;
    };
    const Case cases[] = {{9999, 999999, true}, {10000, 0, false}, {0, 1000000, false}};
    for (const Case& c : cases) {
        std::string bytes = Bytes().block("Any", c.fields, c.data).text;
        MemoryReadStream in(bytes.data(), (int64_t)bytes.size());
        Serializer s(&in);
        Serializer::BlockHeader header;
        EXPECT_EQ(s.findBlock(ReadFieldLabel(), header), c.found) << c.fields << "/" << c.data;
        if (c.found) {
            EXPECT_EQ(header.label, ReadFieldLabel("Any").value);
        }
        EXPECT_EQ(in.getPosition(), 16);  // the header is consumed either way
    }
}

TEST(ReadBlock, SizeMismatchIsReportedAndLeavesTheDestinationAlone) {
    Bytes b;
    b.block("Blk", 2, 5).field("flag", 0, 1).field("tail", 1, 4).u8(1).u32(0x04030201);
    MemoryReadStream in(b.text.data(), (int64_t)b.text.size());
    Serializer s(&in);
    ReadBlock block("Blk", s);

    // The destinations start with a recognisable pattern, so even a partial copy would show.
    uint32_t asInt = 0xAAAAAAAA;
    Log::clearLastError();
    EXPECT_FALSE(block.read("flag", &asInt));
    EXPECT_EQ(lastReadError(),
              "ReadBlock read size error, field 'flag' expected 1 bytes, read 4. Check that this is a valid file, and "
              "that types are not mis-matched.");
    EXPECT_EQ(asInt, 0xAAAAAAAAu);  // a 1-byte field never fills part of a 4-byte value

    uint32_t wide[3] = {0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA};
    EXPECT_FALSE(block.read("tail", wide, 3));  // 12 bytes asked of a 4-byte field
    EXPECT_EQ(wide[0], 0xAAAAAAAAu);

    // Bools have their own copy loop in read, apart from the memcpy path, so the size check in
    // front of both is tried with them too.
    bool flags[2] = {false, false};
    EXPECT_FALSE(block.read("tail", flags, 2));  // 2 bytes asked of a 4-byte field
    EXPECT_FALSE(flags[0] || flags[1]);

    uint32_t tail = 0;
    EXPECT_TRUE(block.read("tail", &tail));
    EXPECT_EQ(tail, 0x04030201u);
}

// The request for 8 bytes matches the declared field size, so a size mismatch cannot be the reason
// for the refusal; the 4 bytes actually held are. The pattern in value shows that those 4 were not
// copied either.
TEST(ReadBlock, AFieldCutShortByTruncationIsRefusedWhole) {
    Bytes b;
    b.block("Cut", 1, 8).field("wide", 0, 8).u32(0x01020304);  // the stream ends 4 bytes early
    MemoryReadStream in(b.text.data(), (int64_t)b.text.size());
    Serializer s(&in);
    ReadBlock block("Cut", s);
    ASSERT_TRUE(block.found());
    uint64_t value = 0x5555555555555555ull;
    EXPECT_FALSE(block.read("wide", &value));
    EXPECT_EQ(value, 0x5555555555555555ull);
}

// A string record is a 4-byte length and its bytes, so "ab" takes 6 and an empty string 4. Unlike
// the fixed-size reads, a read that returns false may already have filled the strings decoded
// before the fault.
TEST(ReadBlock, StringFieldsAreDecodedWithinTheData) {
    struct Case {
        const char* what;
        std::string data;
        uint32_t fieldSize;
        uint32_t count;
        bool ok;
        std::vector<std::string> expected;
    };
    // In order: 6 + 4 uses up the 10 bytes; one record of 6 leaves nothing for a second; a length
    // of 1000 meets 3 bytes; a record of 6 leaves 1 of 7 bytes over; 2 bytes cannot hold a length.
    const Case cases[] = {
        {"two strings", Bytes().str("ab").str("").text, 10, 2, true, {"ab", ""}},
        {"fewer than asked", Bytes().str("ab").text, 6, 2, false, {"ab", "-"}},
        {"length past the data", Bytes().u32(1000).raw("abc").text, 7, 1, false, {"-"}},
        {"field larger than its strings", Bytes().str("ab").u8(0).text, 7, 1, false, {"ab"}},
        {"truncated length", Bytes().u8(3).u8(0).text, 2, 1, false, {"-"}},
    };
    for (const Case& c : cases) {
        Bytes b;
        b.block("S", 1, (uint32_t)c.data.size()).field("s", 0, c.fieldSize).raw(c.data);
        MemoryReadStream in(b.text.data(), (int64_t)b.text.size());
        Serializer s(&in);
        ReadBlock block("S", s);
        // The dash tells an entry that was never reached from one decoded as an empty string.
        std::vector<std::string> out(c.count, "-");
        EXPECT_EQ(block.read("s", out.data(), c.count), c.ok) << c.what;
        EXPECT_EQ(out, c.expected) << c.what;
    }
}

// A field header that points outside the 4 data bytes costs only that field: it is reported and
// refused, while the good field of the same block stays readable.
TEST(ReadBlock, FieldsOutsideTheDataAreRejected) {
    struct Case {
        const char* what;
        uint32_t offset, size;
    };
    const Case cases[] = {
        {"runs past the end", 2, 4},
        {"starts past the end", 9, 1},
        {"offset + size wraps 32 bits", 0xFFFFFFF0u, 0x20},
    };
    for (const Case& c : cases) {
        Bytes b;
        b.block("Bad", 2, 4).field("ok", 0, 2).field("bad", c.offset, c.size).raw("abcd");
        MemoryReadStream in(b.text.data(), (int64_t)b.text.size());
        Serializer s(&in);
        ReadBlock block("Bad", s);
        uint8_t out[64] = {};
        Log::clearLastError();
        // The request equals the declared size, so the refusal cannot come from a size mismatch.
        // The cap keeps the request within the 64-byte buffer.
        EXPECT_FALSE(block.read("bad", out, c.size > 64 ? 64 : c.size)) << c.what;
        EXPECT_NE(lastReadError().find("lies outside"), std::string::npos) << c.what;
        EXPECT_EQ(out[0], 0) << c.what;
        EXPECT_TRUE(block.read("ok", out, 2)) << c.what;
    }
}

TEST(ReadBlock, ClaimedSizesDoNotSizeAllocations) {
    // A header claiming 4 Gi fields and 4 GiB of data in front of 40 bytes.
    Bytes b;
    // Two field headers and the u64 make 2 * 16 + 8 = 40 bytes. With so many fields claimed, the
    // u64 lies where a third field header would be, so no bytes are left to serve as data for a or
    // b.
    b.block("Liar", 0xFFFFFFFFu, 0xFFFFFFFFu).field("a", 0, 4).field("b", 4, 4).u64(0);
    MemoryReadStream in(b.text.data(), (int64_t)b.text.size());
    Serializer s(&in);
    Log::clearLastError();
    ReadBlock block("Liar", s);
    EXPECT_TRUE(block.found());
    EXPECT_TRUE(block.truncated());
    // 16 and 256 are the capacities named in the buffer types, so these bounds say that the claims
    // made neither buffer grow.
    EXPECT_LE(block.fieldHeaders.size, 16u);
    EXPECT_LE(block.data.size, 256u);
    EXPECT_NE(lastReadError().find("truncated"), std::string::npos);
    uint32_t v;
    EXPECT_FALSE(block.read("a", &v));  // its data was never read

    Bytes raw;
    // The header claims 1 GiB in front of 10 bytes. A raw block has no partial result: size stays
    // 0, so an owner that sizes a buffer from it allocates nothing.
    raw.block("Blob", 0, 1u << 30).raw("only ten b");
    MemoryReadStream rawIn(raw.text.data(), (int64_t)raw.text.size());
    Serializer r(&rawIn);
    Log::clearLastError();
    ReadRawBlock blob("Blob", r);
    EXPECT_FALSE(blob.found);
    EXPECT_EQ(blob.size, 0u);
    EXPECT_NE(lastReadError().find("ReadRawBlock"), std::string::npos);
}

TEST(ReadBlock, SkippingPastTheEndOrAPartialHeaderEndsTheSearch) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    // In the first case Other claims 100 bytes and has 5. In the second it is complete, and 7 of
    // the next header's 16 bytes follow; the explicit length 7 keeps the zero bytes, which a plain
    // C string would end at.
    const Case cases[] = {
        {"skip runs past the end", Bytes().block("Other", 0, 100).raw("short").text},
        {"partial header", Bytes().block("Other", 0, 0).raw(std::string("Want\0\0\0", 7)).text},
    };
    for (const Case& c : cases) {
        MemoryReadStream in(c.bytes.data(), (int64_t)c.bytes.size());
        Serializer s(&in);
        Log::clearLastError();
        EXPECT_FALSE(ReadBlock("Want", s).found()) << c.what;
        EXPECT_NE(lastReadError(), "") << c.what;
        EXPECT_TRUE(in.reachedEnd()) << c.what;
    }
}

TEST(Serializer, NextBlockIsLooksAheadWithoutMoving) {
    // The u64 puts the header at position 8 and makes the string 24 bytes long, so from position
    // 12 only 12 of the 16 header bytes remain.
    const std::string bytes = Bytes().u64(7).block("Want", 0, 0).text;
    struct Case {
        const char* what;
        int64_t position;
        const char* label;
        bool expected;
    };
    const Case cases[] = {
        {"the label that is there", 8, "Want", true},
        {"another label", 8, "Other", false},
        {"inside the data before it", 0, "Want", false},
        {"a header cut short", 12, "Want", false},
        {"at the end", (int64_t)bytes.size(), "Want", false},
    };
    for (const Case& c : cases) {
        MemoryReadStream in(bytes.data(), (int64_t)bytes.size());
        in.setPosition(c.position);
        Serializer s(&in);
        EXPECT_EQ(s.nextBlockIs(c.label), c.expected) << c.what;
        // The position has to come back on a miss and on a partial header as well, or a peek that
        // answered false would make the next search start in the wrong place.
        EXPECT_EQ(in.getPosition(), c.position) << c.what;
    }
    EXPECT_FALSE(Serializer().nextBlockIs("Want"));
}

TEST(ReadRawBlock, SkipsFieldHeadersOfARawBlock) {
    Bytes b;
    b.block("Mixed", 1, 3).field("x", 0, 3).raw("abc").block("Next", 0, 0);
    MemoryReadStream in(b.text.data(), (int64_t)b.text.size());
    Serializer s(&in);
    // Construction passes the block header and its one field header, 32 bytes in all, so the
    // stream stands at "abc" and size counts the data alone.
    ReadRawBlock raw("Mixed", s);
    ASSERT_TRUE(raw.found);
    EXPECT_EQ(raw.size, 3u);
    char bytes[3];
    EXPECT_EQ(in.read(bytes, 3), 3);
    EXPECT_EQ(std::string(bytes, 3), "abc");
    // The next header is met because exactly size bytes were taken; after a raw block the stream
    // position is the owner's responsibility.
    EXPECT_TRUE(ReadBlock("Next", s).found());
}

TEST(ReadRawBlock, BytesLoadIntoABlob) {
    MemoryWriteStream out(64, 64);
    Serializer w(&out);
    ASSERT_TRUE(WriteRawBlock::writeWhole("Blob", w, "sparse image", 12));
    MemoryReadStream in(out.data, out.length());
    Serializer s(&in);
    ReadRawBlock raw("Blob", s);
    ASSERT_TRUE(raw.found);
    // The blob takes over the new array, which is released with the last reference: the count goes
    // from 1 to 2 with the second holder and back to 1 when the first lets go.
    SmartReference<Blob> blob = new Blob(new uint8_t[raw.size], raw.size);
    ASSERT_EQ(in.read(blob->data, (int64_t)blob->size), 12);
    EXPECT_EQ(std::string((const char*)blob->data, 12), "sparse image");
    SmartReference<Blob> shared = blob;
    EXPECT_EQ(blob->refCount, 2);
    blob = nullptr;
    EXPECT_EQ(shared->refCount, 1);  // the last release frees the bytes (checked by the sanitizer build)
}

// ---- untrusted input ----

// A small stream in the shapes real files use: fields of several types, strings,
// a raw block, and a block after it.
std::string sampleStream() {
    // The blocks take 16 + 2 * 16 + 13 = 61, 16 + 10 = 26 and 16 + 3 * 16 + 77 = 141 bytes, 228
    // together. readSample compares against the same values, so a change here needs one there.
    MemoryWriteStream out(256, 256);
    Serializer s(&out);
    {
        WriteBlock b("Head", s);
        b.write("ver", (uint32_t)7);
        b.write("name", "Scene");
        b.commit();
    }
    {
        WriteRawBlock raw("Blob", s);
        // These bytes go straight to the stream; the raw block learns their number from the stream
        // position when it commits.
        out.write("0123456789", 10);
        raw.commit();
    }
    {
        WriteBlock b("Obj", s);
        const std::string tags[2] = {"a", "bcd"};
        b.write("tags", tags, 2);
        b.write("m", matrix());
        b.write("on", true);
        b.commit();
    }
    return std::string((const char*)out.data, (size_t)out.length());
}

struct SampleResult {
    bool complete = false;  // everything found and read back as written
    bool anyTruncated = false;
};

// Reads the sample the way an object reader would, touching every field.
SampleResult readSample(Stream& in) {
    SampleResult result;
    Serializer s(&in);
    bool ok = true;
    {
        ReadBlock b("Head", s);
        uint32_t ver = 0;
        std::string name;
        ok = b.found() && b.read("ver", &ver) && ver == 7 && b.read("name", &name) && name == "Scene" && ok;
        result.anyTruncated |= b.truncated();
        // Capacity may exceed the input by no more than the starting 256 bytes, so a size claimed
        // by a damaged header cannot turn into an allocation unnoticed.
        EXPECT_LE(b.data.size, 256u + (uint32_t)in.length());
        // A field header takes 16 bytes of stream, so length / 16 bounds how many can really be
        // there.
        EXPECT_LE(b.fieldHeaders.size, 16u + (uint32_t)in.length() / 16);
    }
    {
        ReadRawBlock raw("Blob", s);
        std::string bytes(raw.found ? raw.size : 0, '\0');
        EXPECT_LE(raw.size, (uint64_t)in.length());
        // size == 10 is tested before the read, which writes 10 bytes into a string made only size
        // bytes long.
        ok = raw.found && raw.size == 10 && in.read(bytes.data(), 10) == 10 && bytes == "0123456789" && ok;
    }
    {
        ReadBlock b("Obj", s);
        std::string tags[2];
        matrix m(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        bool on = false;
        // ok stands last so that this block is still read after an earlier one failed; in front it
        // would short-circuit the reads on damaged input.
        ok = b.found() && b.read("tags", tags, 2) && tags[0] == "a" && tags[1] == "bcd" && b.read("m", &m) &&
             m == matrix() && b.read("on", &on) && on && ok;
        result.anyTruncated |= b.truncated();
        EXPECT_LE(b.data.size, 256u + (uint32_t)in.length());
        EXPECT_LE(b.fieldHeaders.size, 16u + (uint32_t)in.length() / 16);
        // Comparing a damaged block must stay inside it as well.
        ReadBlock::compare(b, b, true);
        ReadBlock::dataToString(b.data.data, b.dataHeld());
    }
    result.complete = ok;
    return result;
}

TEST(SerializerInput, EveryTruncationIsHandled) {
    const std::string full = sampleStream();
    {
        // The uncut sample has to read completely first, or the failures expected below would
        // prove nothing.
        MemoryReadStream in(full.data(), (int64_t)full.size());
        ASSERT_TRUE(readSample(in).complete);
    }
    // A cut between blocks only loses the blocks after it (silently, like an absent
    // optional block); a cut inside a block must be reported.
    std::vector<size_t> boundaries;
    // Walks from header to header by the stored sizes: 0 + 16 + 2 * 16 + 13 = 61, then 61 + 16 +
    // 10 = 87, then 228, where it stops. These offsets are not aligned, hence memcpy.
    for (size_t at = 0; at < full.size();) {
        boundaries.push_back(at);
        uint32_t fields, data;
        memcpy(&fields, &full[at + 8], 4);
        memcpy(&data, &full[at + 12], 4);
        at += 16 + (size_t)fields * 16 + data;
    }
    ASSERT_EQ(boundaries.size(), 3u);
    // The cuts run from 0 to 227 bytes. Even the longest lacks the final byte, which is the value
    // of "on", so no cut may read as complete.
    for (size_t cut = 0; cut < full.size(); ++cut) {
        MemoryReadStream in(full.data(), (int64_t)cut);
        Log::clearLastError();
        SampleResult r = readSample(in);
        EXPECT_FALSE(r.complete) << "cut at " << cut;
        bool atBoundary = std::find(boundaries.begin(), boundaries.end(), cut) != boundaries.end();
        if (!atBoundary) {
            EXPECT_NE(lastReadError(), "") << "cut at " << cut;
        }
    }
}

TEST(SerializerInput, RandomCorruptionsAreHandled) {
    const std::string full = sampleStream();
    // The fixed seed yields the same 3000 inputs on each run, so a failing round can be repeated.
    std::mt19937 rng(1234);
    for (int round = 0; round < 3000; ++round) {
        std::string bad = full;
        int damage = 1 + (int)(rng() % 4);
        for (int d = 0; d < damage; ++d) {
            size_t at = rng() % bad.size();
            switch (rng() % 3) {
                case 0:  // flip a byte
                    // The mask is 1 to 255, never 0, so the byte really changes.
                    bad[at] = (char)(bad[at] ^ (1 + rng() % 255));
                    break;
                case 1:  // a huge 32-bit value, as in a size or count
                    // Within the last three bytes there is no room for four, and this edit is
                    // skipped.
                    if (at + 4 <= bad.size())
                        memset(&bad[at], 0xFF, 4);
                    break;
                default:  // a small value
                    bad[at] = (char)(rng() % 4);
                    break;
            }
        }
        MemoryReadStream in(bad.data(), (int64_t)bad.size());
        readSample(in);  // must neither crash nor allocate beyond the input (checked inside)
    }
}

TEST(SerializerInput, ReadsBackThroughFiles) {
    testing::StreamTestFolder folder;
    const std::string path = folder.file("scene.bin");
    const std::string sample = sampleStream();
    {
        AtomicFileStream out(path.c_str());
        Serializer s(&out);
        {
            WriteBlock b("Head", s);
            b.write("ver", (uint32_t)7);
            b.write("name", "Scene");
            b.commit();
        }
        {
            WriteRawBlock raw("Blob", s);  // needs positioning in the file
            out.write("0123456789", 10);
            raw.commit();
        }
        // Head and Blob end at position 87, so the 141 bytes of Obj are taken from the sample and
        // fit the 256-byte buffer. The finished file equals the sample only if the file stream
        // received the first two blocks, including the patched raw header, byte for byte as the
        // memory stream did.
        MemoryReadStream rest(sample.data() + out.getPosition(), (int64_t)sample.size() - out.getPosition());
        char bytes[256];
        int64_t n = rest.read(bytes, sizeof bytes);
        out.write(bytes, n);
        ASSERT_TRUE(out.commit());
    }
    EXPECT_EQ(testing::StreamTestFolder::get(path), sample);
    FileStream in(path.c_str(), FileStream::Read);
    EXPECT_TRUE(readSample(in).complete);

    // Searching a file for a block that is not there consumes it and stops at its end.
    in.setPosition(0);
    // The search steps over all three blocks by their declared sizes, which tries skipping on a
    // file rather than on memory.
    Serializer s(&in);
    EXPECT_FALSE(ReadBlock("Absent", s).found());
    EXPECT_TRUE(in.reachedEnd());
}

}  // namespace
}  // namespace qorv
