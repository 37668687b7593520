/*
 * Checks the writing half of the serializer by comparing the bytes that reach a stream with
 * expected bytes, spelled out or built with Bytes. A WriteBlock gathers named values in memory and
 * sends them at commit: a 16-byte block header, 16 bytes for each field, then the data. A
 * WriteRawBlock puts its header on the stream first, lets the caller write the payload there
 * directly, and fills in the size at commit. Failures show as a false or null result plus a phrase
 * in the last logged error, so tests that look at that error clear it beforehand.
 */
#include "core/SerializerWrite.h"

#include "core/Log.h"
#include "core/Math.h"
#include "core/MemoryStream.h"
#include "core/SerializerBytes_test.h"
#include "core/SerializerRead.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace qorv {
namespace {

using testing::Bytes;
using WriteFieldLabel = Serializer::FieldLabel;

std::string lastWriteError() {
    std::string text;
    Log::getLastError(text);
    return text;
}

// The length is passed explicitly because the output is full of zero bytes, at which a conversion
// from a plain C string would stop.
std::string contents(const MemoryWriteStream& s) {
    return std::string((const char*)s.data, (size_t)s.length());
}

// A memory stream that logs the order of flushes and writes.
class TracingStream : public MemoryWriteStream {
public:
    TracingStream() : MemoryWriteStream(256, 4096) {}
    int64_t write(const void* source, int64_t n) override {
        // A 16-byte write adds "w16 ", so the trace shows how the output was cut into writes and
        // where the flushes fell between them.
        trace += "w" + std::to_string(n) + " ";
        return MemoryWriteStream::write(source, n);
    }
    void flush() override { trace += "f "; }
    std::string trace;
};

TEST(FieldLabel, PacksUpToEightCharactersLittleEndian) {
    // Compile-time use must work too. 'S' (0x53) is the lowest byte and the unused eighth byte
    // stays 0.
    static_assert(WriteFieldLabel("SHeader").value == 0x0072656461654853ull);
    struct Case {
        const char* text;
        uint64_t packed;
    };
    // "12345678" fills all eight bytes and leaves no terminator, so toString has to stop by count
    // there.
    const Case cases[] = {
        {"SHeader", 0x0072656461654853ull},
        {"A", 0x41},
        {"", 0},
        {"12345678", 0x3837363534333231ull},
    };
    for (const Case& c : cases) {
        WriteFieldLabel label(c.text);
        EXPECT_EQ(label.value, c.packed) << c.text;
        EXPECT_EQ(label.toString(), c.text);
    }
    // A null pointer gives the same label as the empty text.
    EXPECT_EQ(WriteFieldLabel((const char*)nullptr).value, 0u);
}

TEST(FieldLabel, TooLongTextGivesLabelZero) {
    Log::clearLastError();
    // One character over the limit. The text is not cut to eight characters, which could make two
    // long names collide; the whole label becomes 0.
    std::string nine = "ninechars";
    WriteFieldLabel label(nine.c_str());
    EXPECT_EQ(label.value, 0u);
    EXPECT_EQ(lastWriteError(), "String constant ninechars too long; limit is 8 characters.");
}

TEST(SerializerScope, CountsDeepPushesWithoutRecordingThem) {
    SerializerScope scope;
    // Push i stores key 100 + i, so entry 31 must hold 131. The last two pushes only raise the
    // depth, which keeps later pops in balance.
    for (uint32_t i = 0; i < 34; ++i)
        scope.push(1, 0x4D53484F, 100 + i);
    EXPECT_EQ(scope.depth, 34u);
    EXPECT_EQ(scope.entries[31].key, 131u);
    EXPECT_EQ(scope.entries[0].value, 0x4D53484Fu);
    // Six pops more than there were pushes: the depth has to stop at 0 instead of going below it.
    for (int i = 0; i < 40; ++i)
        scope.pop();
    EXPECT_EQ(scope.depth, 0u);
}

TEST(WriteBlock, WritesTheDocumentedLayout) {
    MemoryWriteStream out(64, 64);
    Serializer s(&out);
    WriteBlock block("SHeader", s);
    // The argument's type decides the stored size, so the casts fix these fields at 4 and 8 bytes.
    EXPECT_TRUE(block.write("appVers", (int32_t)5022));
    EXPECT_TRUE(block.write("IDCount", (uint64_t)0x0102030405060708ull));
    EXPECT_TRUE(block.commit());

    // Numbers are 32-bit little-endian: 2 fields, then 4 + 8 = 12 data bytes. The value 5022 is
    // 0x139E and is stored as 9e 13 00 00. The whole block takes 16 + 2 * 16 + 12 = 60 bytes.
    const uint8_t expected[] = {
        'S', 'H', 'e', 'a', 'd', 'e', 'r', 0, 2, 0, 0, 0, 12, 0, 0, 0,     // block header
        'a', 'p', 'p', 'V', 'e', 'r', 's', 0, 0, 0, 0, 0, 4, 0, 0, 0,      // field at 0, 4 bytes
        'I', 'D', 'C', 'o', 'u', 'n', 't', 0, 4, 0, 0, 0, 8, 0, 0, 0,      // field at 4, 8 bytes
        0x9e, 0x13, 0, 0, 8, 7, 6, 5, 4, 3, 2, 1,                          // data
    };
    EXPECT_EQ(contents(out), std::string((const char*)expected, sizeof expected));
}

TEST(WriteBlock, EncodesEachValueTypeAsStored) {
    MemoryWriteStream out(64, 64);
    Serializer s(&out);
    WriteBlock block("Types", s);
    const bool flags[3] = {true, false, true};
    const std::string names[2] = {"", "xy"};
    // Sixteen different values, so a transposed or swapped element would show in the output.
    const matrix m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    block.write("flags", flags, 3);
    block.write("u8", (uint8_t)200);
    block.write("i16", (int16_t)-2);
    block.write("f", 1.5f);
    block.write("d", 2.0);
    block.write("text", "abc");
    block.write("names", names, 2);
    block.write("v", vec4(1, 2, 3, 4));
    block.write("m", m);
    block.commit();

    // The data is built on its own first, because the block header in front of it needs its total
    // size.
    Bytes data;
    data.u8(1).u8(0).u8(1);
    data.u8(200);
    // -2 in 16-bit two's complement is 0xFFFE, low byte first.
    data.u8(0xfe).u8(0xff);
    data.f32(1.5f);
    data.u64(0x4000000000000000ull);
    data.str("abc");
    data.str("").str("xy");
    data.f32(1).f32(2).f32(3).f32(4);
    for (int i = 1; i <= 16; ++i)
        data.f32((float)i);
    Bytes expected;
    expected.block("Types", 9, (uint32_t)data.text.size());
    // Fields are packed without padding, so each offset is the sum of the sizes before it: flags
    // at 0, u8 at 3, i16 at 4, f at 6.
    uint32_t offset = 0;
    struct Field {
        const char* name;
        uint32_t size;
    };
    // A string takes four bytes more than its characters: "abc" needs 7, and the pair "" and "xy"
    // needs 4 + 6 = 10. A bool takes one byte.
    for (Field f : {Field{"flags", 3}, Field{"u8", 1}, Field{"i16", 2}, Field{"f", 4}, Field{"d", 8},
                    Field{"text", 7}, Field{"names", 10}, Field{"v", 16}, Field{"m", 64}}) {
        expected.field(f.name, offset, f.size);
        offset += f.size;
    }
    expected.raw(data.text);
    EXPECT_EQ(contents(out), expected.text);
}

TEST(WriteBlock, CommitWritesEachBlockOnce) {
    TracingStream out;
    Serializer s(&out);
    {
        // A labelled block without fields or data is still written, as a bare header.
        WriteBlock empty("Empty", s);
        EXPECT_TRUE(empty.commit());
        EXPECT_TRUE(empty.commit());  // the label is spent: nothing more
    }
    {
        // Leaving the scope must not commit: the values gathered in a dropped block never reach
        // the stream.
        WriteBlock lost("Lost", s);
        lost.write("x", 1);
    }  // never committed
    {
        // Label 0 means there is nothing to commit. The commit succeeds, but the field gathered
        // before it is not written.
        WriteBlock unlabelled(WriteFieldLabel(), s);
        unlabelled.write("x", 1);
        EXPECT_TRUE(unlabelled.commit());
    }
    EXPECT_EQ(contents(out), Bytes().block("Empty", 0, 0).text);
    // One header and one flush for all four commits and drops above: a commit with nothing to
    // write does not flush either.
    EXPECT_EQ(out.trace, "w16 f ");
}

TEST(WriteBlock, DataWithoutFieldsStillFollowsItsHeader) {
    // The header announces the data; leaving it out would swallow the next block.
    MemoryWriteStream out(64, 64);
    Serializer s(&out);
    WriteBlock odd("Odd", s);
    // Three data bytes that no field describes; the header then says 0 fields and 3 bytes.
    memcpy(odd.reserveData(3), "abc", 3);
    odd.commit();
    WriteBlock next("Next", s);
    next.commit();

    MemoryReadStream in(out.data, out.length());
    Serializer r(&in);
    // To reach "Next" the search has to pass 16 + 3 bytes. If the header said 3 but the bytes were
    // absent, it would land inside the header it is looking for.
    ReadBlock again("Next", r);
    EXPECT_TRUE(again.found());
}

TEST(WriteBlock, ManyFieldsAndLargeDataKeepTheirBytes) {
    MemoryWriteStream out(64, 4096);
    Serializer s(&out);
    std::vector<std::vector<uint32_t>> values;
    {
        WriteBlock block("Big", s);
        for (uint32_t f = 0; f < 40; ++f) {
            // Field f holds 7 * f + 1 values, from 1 to 274. Together they make 5500 values or
            // 22000 bytes, so both the headers and the data outgrow the inline storage several
            // times.
            std::vector<uint32_t> v(f * 7 + 1);
            // With at most 274 values in a field, f * 1000 + i never repeats between fields, so a
            // wrong offset cannot go unnoticed.
            for (uint32_t i = 0; i < v.size(); ++i)
                v[i] = f * 1000 + i;
            char name[8];
            snprintf(name, sizeof name, "f%u", f);
            ASSERT_TRUE(block.write(name, v.data(), (uint32_t)v.size()));
            values.push_back(v);
        }
        block.commit();
    }
    MemoryReadStream in(out.data, out.length());
    Serializer r(&in);
    ReadBlock block("Big", r);
    ASSERT_TRUE(block.found());
    EXPECT_EQ(block.header.fieldCount, 40u);
    for (uint32_t f = 0; f < 40; ++f) {
        std::vector<uint32_t> v(values[f].size());
        char name[8];
        snprintf(name, sizeof name, "f%u", f);
        ASSERT_TRUE(block.read(name, v.data(), (uint32_t)v.size()));
        EXPECT_EQ(v, values[f]) << name;
    }
}

// Growth policy of the block's buffers: data grows to the need plus 2048 bytes,
// headers by 16 at a time, and a commit hands both back to the inline storage.
TEST(WriteBlock, BuffersGrowByFixedStepsAndReturnInlineOnCommit) {
    MemoryWriteStream out(64, 4096);
    Serializer s(&out);
    WriteBlock block("Grow", s);
    const std::vector<uint8_t> bytes(2000, 0x5a);

    struct DataStep {
        uint32_t bytes;
        uint32_t total;
        uint32_t bufferSize;  // 0: still the inline storage
    };
    // All four fields are called "d" and the later ones "e": names are not checked for duplicates,
    // and each write adds a field.
    const DataStep dataSteps[] = {
        {200, 200, 0},
        {100, 300, 2348},   // first overflow: 300 + 2048
        {2000, 2300, 2348}, // still fits
        {100, 2400, 4448},  // 2400 + 2048
    };
    for (const DataStep& step : dataSteps) {
        ASSERT_TRUE(block.write("d", bytes.data(), step.bytes));
        EXPECT_EQ(block.dataLength, step.total);
        if (step.bufferSize == 0) {
            EXPECT_TRUE(block.data.usesInlineStorage()) << step.total;
        } else {
            EXPECT_FALSE(block.data.usesInlineStorage()) << step.total;
            EXPECT_EQ(block.data.size, step.bufferSize) << step.total;
        }
    }

    struct FieldStep {
        uint32_t fields;
        uint32_t headerSlots;
        bool inlineHeaders;
    };
    // Four fields exist already from the steps above. The ones added here are empty, so only the
    // headers grow and the data stays at 2400 bytes.
    const FieldStep fieldSteps[] = {{16, 16, true}, {17, 32, false}, {32, 32, false}, {33, 48, false}};
    for (const FieldStep& step : fieldSteps) {
        while (block.fieldCount < step.fields)
            ASSERT_TRUE(block.write("e", bytes.data(), 0));
        EXPECT_EQ(block.fieldHeaders.size, step.headerSlots) << step.fields;
        EXPECT_EQ(block.fieldHeaders.usesInlineStorage(), step.inlineHeaders) << step.fields;
    }

    ASSERT_TRUE(block.commit());
    // 16 + 528 + 2400 = 2944 bytes: the spare room in the grown buffers is not written.
    EXPECT_EQ(out.length(), 16 + 33 * 16 + 2400);
    EXPECT_TRUE(block.data.usesInlineStorage());
    EXPECT_TRUE(block.fieldHeaders.usesInlineStorage());
    EXPECT_EQ(block.fieldCount, 0u);
    EXPECT_EQ(block.dataLength, 0u);
    EXPECT_EQ(block.label.value, 0u);
}

TEST(WriteBlock, AddFieldAndReserveDataBuildFieldsByHand) {
    MemoryWriteStream out(64, 64);
    Serializer s(&out);
    WriteBlock block("Hand", s);
    // The offset is taken from dataLength before the bytes are reserved; afterwards it would
    // already be 2 and point past "hi". The short form of addField works out its own offset, which
    // must be 2 for "b".
    block.addField(Serializer::FieldHeader{WriteFieldLabel("a"), block.dataLength, 2});
    memcpy(block.reserveData(2), "hi", 2);
    block.addField("b", 1);
    *block.reserveData(1) = 'x';
    block.commit();
    EXPECT_EQ(contents(out), Bytes().block("Hand", 2, 3).field("a", 0, 2).field("b", 2, 1).raw("hix").text);
}

TEST(WriteBlock, FlushesUnlessAskedNotTo) {
    TracingStream out;
    Serializer s(&out, Serializer::HintUndoHistory);
    WriteBlock a("A", s);
    EXPECT_EQ(a.hint, Serializer::HintUndoHistory);
    EXPECT_EQ(a.stream, &out);
    EXPECT_EQ(a.scope.depth, 0u);
    a.write("x", (uint8_t)1);
    a.commit();
    // From here on a commit leaves its bytes unflushed.
    s.noFlush = 1;
    WriteBlock b("B", s);
    b.commit();
    // A sends its block header, one field header, one data byte and a flush. B sends a header
    // alone.
    EXPECT_EQ(out.trace, "w16 w16 w1 f w16 ");
}

TEST(WriteBlock, WriteExplicitWritesAWholeBlock) {
    TracingStream out;
    Serializer s(&out);
    // The caller supplies offsets and sizes itself: "a" covers "x" and "b" covers "yz".
    const Serializer::FieldHeader fields[2] = {{WriteFieldLabel("a"), 0, 1}, {WriteFieldLabel("b"), 1, 2}};
    EXPECT_TRUE(WriteBlock::writeExplicit(s, "Expl", fields, 2, "xyz", 3));
    EXPECT_EQ(contents(out), Bytes().block("Expl", 2, 3).field("a", 0, 1).field("b", 1, 2).raw("xyz").text);
    // Only the end of the trace is checked: the flush has to come after the last write.
    EXPECT_EQ(out.trace.substr(out.trace.size() - 2), "f ");
}

TEST(WriteBlock, DebugHashIsFnv1OfTheData) {
    MemoryWriteStream out(64, 64);
    Serializer s(&out);
    WriteBlock block("H", s);
    // Without data the hash is the 64-bit FNV offset basis, its starting value.
    EXPECT_EQ(block.debugHash(), 0xcbf29ce484222325ull);
    block.write("v", (uint32_t)5);
    EXPECT_EQ(block.debugHash(), 0x21d60f7f85461a9eull);
    *block.reserveData(1) = 'a';
    // multiply-then-XOR order: for "a" alone FNV-1 gives 0xaf63bd4c8601b7be
    EXPECT_EQ(Serializer::hash64("a", 1), 0xaf63bd4c8601b7beull);
}

TEST(WriteBlock, RefusesToReachFourGiB) {
    MemoryWriteStream out(64, 64);
    Serializer s(&out);
    WriteBlock block("Huge", s);
    // These four bytes make the next request pass the limit: in 32 bits, 4 + 0xFFFFFFFF would wrap
    // to 3.
    block.write("small", (uint32_t)1);
    Log::clearLastError();
    EXPECT_EQ(block.reserveData(0xFFFFFFFFull), nullptr);  // 4 + (4 GiB - 1): checked before allocating
    EXPECT_NE(lastWriteError().find("WriteBlock::reserveData"), std::string::npos);
    // A refused reservation spoils the block for good. Even a small write fails now, so a block
    // with a gap in it cannot be committed.
    EXPECT_FALSE(block.write("more", (uint32_t)2));
    Log::clearLastError();
    EXPECT_FALSE(block.commit());
    EXPECT_NE(lastWriteError().find("too large"), std::string::npos);
    EXPECT_EQ(out.length(), 0);  // nothing written, in particular no wrapped size
    EXPECT_TRUE(block.commit()); // the block is spent

    // A count whose byte size passes 32 bits never reaches reserveData as a wrapped size.
    WriteBlock arrays("Arr", s);
    uint64_t one = 0;
    // 0x20000000 * 8 is 0x100000000, which is 0 in 32 bits. Only one element really exists, so the
    // refusal must come before anything is read.
    EXPECT_FALSE(arrays.write("a", &one, 0x20000000u));  // 4 GiB of u64
    EXPECT_FALSE(arrays.commit());

    Log::clearLastError();
    EXPECT_FALSE(WriteBlock::writeExplicit(s, "Expl", nullptr, 0, "x", 0x100000000ull));
    EXPECT_NE(lastWriteError().find("too large"), std::string::npos);
    EXPECT_EQ(out.length(), 0);
}

TEST(WriteBlock, ReportsAStreamThatRefusesBytes) {
    class Refusing : public MemoryWriteStream {
    public:
        Refusing() : MemoryWriteStream(64, 64) {}
        int64_t write(const void*, int64_t) override { return 0; }
    } out;
    Serializer s(&out);
    WriteBlock block("B", s);
    block.write("x", 1);
    Log::clearLastError();
    // The stream's failure can only surface here, since write merely gathers the value in memory.
    EXPECT_FALSE(block.commit());
    EXPECT_NE(lastWriteError().find("refused"), std::string::npos);
}

// ---- raw blocks ----

TEST(WriteRawBlock, CommitPatchesTheSize) {
    MemoryWriteStream out(64, 64);
    out.write("prefix", 6);  // the header does not have to start the stream
    Serializer s(&out);
    WriteRawBlock raw("Blob", s);
    EXPECT_EQ(raw.headerPosition, 6);
    // The header is on the stream before commit, with 0xFFFFFFFF in place of the size that is not
    // known yet.
    EXPECT_EQ(contents(out).substr(6), Bytes().block("Blob", 0, 0xFFFFFFFF).text);
    std::string payload(100, '\0');
    for (int i = 0; i < 100; ++i)
        payload[i] = (char)i;
    // The payload goes straight to the stream, past the raw block. Commit finds the size from the
    // position: 122 - 6 - 16 = 100.
    out.write(payload.data(), 100);
    ASSERT_TRUE(raw.commit());
    // After patching the header, commit must return to the end, or the next block would overwrite
    // the payload.
    EXPECT_EQ(out.getPosition(), out.length());
    EXPECT_TRUE(raw.commit());  // nothing more
    WriteBlock after("After", s);
    after.commit();

    Bytes expected;
    expected.raw("prefix").block("Blob", 0, 100).raw(payload).block("After", 0, 0);
    EXPECT_EQ(contents(out), expected.text);

    MemoryReadStream in(out.data, out.length());
    in.setPosition(6);
    Serializer r(&in);
    ReadRawBlock found("Blob", r);
    ASSERT_TRUE(found.found);
    EXPECT_EQ(found.size, 100u);
    // Finding a raw block leaves the stream at the first payload byte.
    EXPECT_EQ(in.getPosition(), 6 + 16);
}

TEST(WriteRawBlock, WriteWholeHandsTheBytesToTheStreamAsOneChunk) {
    class Sharing : public TracingStream {
    public:
        int64_t writeAndFlush(const void* source, int64_t n, uint64_t* chunkId) override {
            // Logged before the write, so a payload handed over this way reads "chunk w7 " instead
            // of just "w7 ".
            trace += "chunk ";
            int64_t written = write(source, n);
            if (chunkId)
                *chunkId = 42;
            return written;
        }
    } out;
    Serializer s(&out);
    uint64_t chunk = 0;
    ASSERT_TRUE(WriteRawBlock::writeWhole("Mesh", s, "payload", 7, &chunk));
    EXPECT_EQ(chunk, 42u);
    // The header is written once with its final size, as it is known beforehand. The flushes
    // around it keep it apart from the payload, which arrives in a single call.
    EXPECT_EQ(out.trace, "f w16 f chunk w7 ");
    EXPECT_EQ(contents(out), Bytes().block("Mesh", 0, 7).raw("payload").text);

    MemoryWriteStream plain(64, 64);
    Serializer p(&plain);
    // A marker value: a stream that offers no chunks must still overwrite it, with 0.
    chunk = 9;
    ASSERT_TRUE(WriteRawBlock::writeWhole("Mesh", p, "abc", 3, &chunk));
    EXPECT_EQ(chunk, 0u);
}

// Pretends to hold huge amounts of data without storing it.
class HugeStream : public Stream {
public:
    bool valid() const override { return true; }
    int64_t read(void*, int64_t) override { return 0; }
    int64_t write(const void* source, int64_t n) override {
        // Block headers are 16 bytes long, so writes of that size are kept for inspection; of
        // others only the length counts.
        if (n == 16) {
            headers.push_back(std::string((const char*)source, 16));
            headerPositions.push_back(position);
        }
        position += n;
        // Patching a header rewrites earlier bytes, which must not change the length.
        if (position > end)
            end = position;
        return n;
    }
    int64_t length() const override { return end; }
    int64_t getPosition() const override { return position; }
    bool setPosition(int64_t p) override {
        if (p < 0 || p > end)
            return false;
        position = p;
        return true;
    }
    void skip(int64_t n) {  // as if n raw bytes had been written
        position += n;
        end = position;
    }
    int64_t position = 0, end = 0;
    std::vector<std::string> headers;
    std::vector<int64_t> headerPositions;
};

TEST(WriteRawBlock, RefusesToStoreAWrappedSize) {
    struct Case {
        int64_t rawBytes;
        bool ok;
    };
    // 0xFFFFFFFF is the largest size that fits 32 bits. One more would wrap to 0, and 5 GiB would
    // wrap to 1 GiB, a size that looks quite plausible.
    for (Case c : {Case{0xFFFFFFFFll, true}, Case{0x100000000ll, false}, Case{5ll << 30, false}}) {
        HugeStream out;
        Serializer s(&out);
        WriteRawBlock raw("Huge", s);
        out.skip(c.rawBytes);
        Log::clearLastError();
        EXPECT_EQ(raw.commit(), c.ok) << c.rawBytes;
        if (c.ok) {
            // First the placeholder, then the patched header.
            ASSERT_EQ(out.headers.size(), 2u);
            EXPECT_EQ(out.headers[1], Bytes().block("Huge", 0, (uint32_t)c.rawBytes).text);
        } else {
            // Only the placeholder was ever written: no header claims a wrapped size.
            EXPECT_EQ(out.headers.size(), 1u) << c.rawBytes;
            EXPECT_NE(lastWriteError().find("cannot be stored"), std::string::npos);
        }
    }

    HugeStream out;
    Serializer s(&out);
    Log::clearLastError();
    EXPECT_FALSE(WriteRawBlock::writeWhole("Huge", s, "tiny", 0x100000000ull));  // never reads the bytes
    EXPECT_NE(lastWriteError().find("too large"), std::string::npos);
    EXPECT_EQ(out.length(), 0);
}

}  // namespace
}  // namespace qorv
