/*
 * Checks the texts that ReadBlock::compare and ReadBlock::dataToString produce, character for
 * character. Blocks are assembled byte by byte with Bytes and loaded through a memory stream, so
 * the expected results do not depend on the block writer. Both tests are tables of cases, and each
 * failure message carries the case's description.
 */
#include "core/SerializerRead.h"

#include "core/MemoryStream.h"
#include "core/SerializerBytes_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qorv {
namespace {

using testing::Bytes;

// Loads one block from hand-built bytes.
class Loaded {
public:
    // Label 0 loads whichever block comes first, so a case can use its own label without passing
    // it here.
    explicit Loaded(const std::string& bytes)
        : mBytes(bytes), mIn(mBytes.data(), (int64_t)mBytes.size()), mSerializer(&mIn), block(0, mSerializer) {}

private:
    // Declaration order matters: members are built from top to bottom, and each one uses those
    // above it. The stream reads from mBytes, so the text must be a member that lives as long as
    // the stream.
    std::string mBytes;
    MemoryReadStream mIn;
    Serializer mSerializer;

public:
    // Declared last because its constructor already reads through mSerializer.
    ReadBlock block;
};

// Builds 56 bytes: a 16-byte block header, two 16-byte field headers, and 8 data bytes with x at
// offset 0 and y at offset 4.
std::string twoFloats(const char* label, float a, float b) {
    return Bytes().block(label, 2, 8).field("x", 0, 4).field("y", 4, 4).f32(a).f32(b).text;
}

TEST(ReadBlockCompare, DescribesWhatChanged) {
    struct Case {
        const char* what;
        std::string a, b;
        bool verbose;
        std::string expected;
    };
    // The label and missing-field cases return before values are looked at, which is why "field
    // dropped" gives one sentence even in verbose mode.
    const Case cases[] = {
        {"identical", twoFloats("Cam", 1, 2), twoFloats("Cam", 1, 2), true, ""},
        {"other label", twoFloats("A", 1, 2), twoFloats("B", 1, 2), false, "Added Block B"},
        {"other label, verbose", twoFloats("A", 1, 2), twoFloats("B", 1, 2), true, "Unrelated Blocks:  A and B"},
        {"field dropped", twoFloats("Cam", 1, 2), Bytes().block("Cam", 1, 4).field("x", 0, 4).f32(1).text, true,
         "Field Cam.y not found in block 2"},
        {"field added", Bytes().block("Cam", 1, 4).field("x", 0, 4).f32(1).text, twoFloats("Cam", 1, 2), false,
         "Field Cam.y not found in block 1"},
        {"value changed", twoFloats("Cam", 1, 2), twoFloats("Cam", 1, 3), false, "Cam.y changed"},
        {"value changed, verbose", twoFloats("Cam", 1, 2), twoFloats("Cam", 1, 3), true,
         "Cam:\nx \t1.000000      1.000000 \ny \t2.000000  ---diff---> 3.000000 "},
        // Same values, different layout: no field differs, so the listing is the answer.
        {"fields reordered", twoFloats("Cam", 1, 1),
         Bytes().block("Cam", 2, 8).field("y", 0, 4).field("x", 4, 4).f32(1).f32(1).text, false,
         "Cam:\nx \t1.000000      1.000000 \ny \t1.000000      1.000000 "},
    };
    for (const Case& c : cases) {
        Loaded a(c.a), b(c.b);
        // A block that failed to load would make the comparison meaningless, so the test stops
        // here instead of going on.
        ASSERT_TRUE(a.block.found() && b.block.found()) << c.what;
        EXPECT_EQ(ReadBlock::compare(a.block, b.block, c.verbose), c.expected) << c.what;
    }
}

TEST(ReadBlockCompare, DataToStringPicksAReadableForm) {
    auto floats = [](std::initializer_list<float> values) {
        Bytes b;
        for (float v : values)
            b.f32(v);
        return b.text;
    };
    struct Case {
        const char* what;
        std::string bytes;
        std::string expected;
    };
    // Integers in the expected texts are the floats' bit patterns: 40000 is over the 32000 limit
    // and prints as 1193033728. The 68 bytes of 0x01 start with 16843009, which is not 64, so they
    // are no string and exceed the 64-byte limit. The literal before "c" is split because c would
    // otherwise be read as another hex digit of \x02.
    const Case cases[] = {
        {"nothing", "", ""},
        {"floats", floats({1, 2}), "1.000000 2.000000 "},
        {"stored string", Bytes().str("Cube").text, "Cube"},
        {"short string, not checked", Bytes().str(std::string("\x01\x02", 2)).text, std::string("\x01\x02", 2)},
        {"unprintable string", Bytes().str(std::string("ab\x01\x02" "c", 5)).text, "5 0 0 0 97 98 1 2 99 "},
        {"odd length", std::string("\x01\xff\x02", 3), "1 -1 2 "},
        {"infinite value", floats({1, std::numeric_limits<float>::infinity()}), "1065353216 2139095040 "},
        {"huge value", floats({40000}), "1193033728 "},
        {"tiny value", floats({1e-20f}), "507307272 "},
        // The float nearest 1e-12 lies just below it.
        {"tiny value at the limit", floats({1e-12f}), "730643660 "},
        {"limits are still floats", floats({-32000, 32000}), "-32000.000000 32000.000000 "},
        {"zero is a float", floats({0, -1}), "0.000000 -1.000000 "},
        {"too much", std::string(68, '\x01'), "<Too much to print>"},
        {"long string", Bytes().str(std::string(100, 'a')).text, std::string(100, 'a')},
        {"longest printed string", Bytes().str(std::string(2047, 'a')).text, std::string(2047, 'a')},
        {"string too long to print", Bytes().str(std::string(2048, 'a')).text, "<Too much to print>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadBlock::dataToString(c.bytes.data(), c.bytes.size()), c.expected) << c.what;
    // Kept out of the table because a std::string cannot supply a null pointer with a non-zero
    // length.
    EXPECT_EQ(ReadBlock::dataToString(nullptr, 4), "");
}

}  // namespace
}  // namespace qorv
