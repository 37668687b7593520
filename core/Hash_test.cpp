/*
 * Pins down the 64-bit FNV-1 hash through fixed results and through equalities between its input
 * routes. Typed values go in through mix, raw memory through bytes or byte, and get returns the
 * running state. That state can seed another Hash, and Hash::array relies on this to continue an
 * earlier result.
 */
#include "core/Hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace qorv {
namespace {

TEST(Hash, TextsGiveThePublishedFnv1Values)
{
    struct Case {
        const char* text;
        uint64_t expected;
    };
    const Case cases[] = {
        {"", 0xcbf29ce484222325ull},
        {"a", 0xaf63bd4c8601b7beull},
        {"foobar", 0x340d8765a4dda9c2ull},
    };
    for (const Case& c : cases) {
        // Names the text in a failure message, since the cases share the same two checks.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Hash().mix(c.text).get(), c.expected);
        EXPECT_EQ(Hash().bytes(c.text, std::string(c.text).size()).get(), c.expected);
    }
    // A null text adds nothing.
    EXPECT_EQ(Hash().mix(static_cast<const char*>(nullptr)).get(), Hash::Basis);
}

// Numbers go in least significant byte first, with exactly their own size.
TEST(Hash, NumbersAreFedAsLittleEndianBytesOfTheirSize)
{
    const uint8_t word[] = {0x01, 0x02, 0x03, 0x04};
    const uint8_t one[] = {0x00, 0x00, 0x80, 0x3f};  // 1.0f
    const uint8_t wide[] = {0, 1, 2, 3, 4, 5, 6, 7};
    const uint8_t half[] = {0x34, 0x12};

    // The fixed value pins the result itself; the byte comparisons after it only show that two
    // routes agree.
    EXPECT_EQ(Hash().mix(uint32_t{0x04030201}).get(), 0x4475327f98e05415ull);
    EXPECT_EQ(Hash().mix(uint32_t{0x04030201}).get(), Hash().bytes(word, 4).get());
    EXPECT_EQ(Hash().mix(int32_t{0x04030201}).get(), Hash().bytes(word, 4).get());
    EXPECT_EQ(Hash().mix(1.0f).get(), 0x4d24f67f9dcd3a4aull);
    EXPECT_EQ(Hash().mix(1.0f).get(), Hash().bytes(one, 4).get());
    EXPECT_EQ(Hash().mix(uint64_t{0x0706050403020100}).get(), Hash().bytes(wide, 8).get());
    EXPECT_EQ(Hash().mix(uint16_t{0x1234}).get(), Hash().bytes(half, 2).get());

    // A bool is one byte holding 0 or 1.
    EXPECT_EQ(Hash().mix(true).get(), 0xaf63bd4c8601b7deull);
    EXPECT_EQ(Hash().mix(false).get(), Hash().byte(0).get());

    // An enum is fed as its underlying type, here four bytes.
    enum class Mode : uint32_t { A = 0x04030201 };
    EXPECT_EQ(Hash().mix(Mode::A).get(), Hash().bytes(word, 4).get());
}

TEST(Hash, ChainsFromASeed)
{
    // get returns the whole state, so a Hash built from it goes on as if never interrupted.
    const uint64_t head = Hash().mix(uint32_t{7}).get();
    EXPECT_EQ(Hash(head).mix(1.5f).get(), Hash().mix(uint32_t{7}).mix(1.5f).get());
    // Order matters: FNV-1 is not commutative.
    EXPECT_NE(Hash().mix(uint32_t{1}).mix(uint32_t{2}).get(), Hash().mix(uint32_t{2}).mix(uint32_t{1}).get());
}

TEST(Hash, ArrayFeedsEveryValueInOrder)
{
    const uint32_t formats[] = {3, 0, 0x10203, 7};
    Hash expected;
    for (uint32_t f : formats)
        expected.mix(f);
    EXPECT_EQ(Hash::array(formats, 4), expected.get());
    EXPECT_EQ(Hash::array(formats, 0), Hash::Basis);
    // Hashing two values and then two more from that seed must equal hashing all four at once.
    EXPECT_EQ(Hash::array(formats + 2, 2, Hash::array(formats, 2)), expected.get());
}

static_assert(Hash().mix(uint32_t{0x04030201}).get() == 0x4475327f98e05415ull, "usable in constant expressions");

} // namespace
} // namespace qorv
