#include "core/AutoBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace qorv {
namespace {

using TextBuffer = AutoBuffer<128, char>;

void fill(TextBuffer& buffer, char first)
{
    for (uint32_t i = 0; i < buffer.size; ++i)
        buffer[i] = static_cast<char>(first + i % 26);
}

bool holdsPattern(const TextBuffer& buffer, uint32_t n, char first)
{
    for (uint32_t i = 0; i < n; ++i) {
        if (buffer[i] != static_cast<char>(first + i % 26))
            return false;
    }
    return true;
}

TEST(AutoBuffer, StartsWithItsWholeInlineStorage)
{
    TextBuffer buffer;
    EXPECT_TRUE(buffer.usesInlineStorage());
    EXPECT_EQ(buffer.size, 128u);

    TextBuffer sized(20);
    EXPECT_TRUE(sized.usesInlineStorage());
    EXPECT_EQ(sized.size, 20u);

    TextBuffer large(1000);
    EXPECT_FALSE(large.usesInlineStorage());
    EXPECT_EQ(large.size, 1000u);
}

TEST(AutoBuffer, KeptContentFollowsTheBufferToTheHeapAndBack)
{
    TextBuffer buffer;
    fill(buffer, 'a');
    EXPECT_TRUE(buffer.resize(200, true));
    EXPECT_FALSE(buffer.usesInlineStorage());
    EXPECT_EQ(buffer.size, 200u);
    EXPECT_TRUE(holdsPattern(buffer, 128, 'a'));

    fill(buffer, 'A');
    EXPECT_TRUE(buffer.resize(50, true));
    EXPECT_TRUE(buffer.usesInlineStorage());
    EXPECT_EQ(buffer.size, 50u);
    EXPECT_TRUE(holdsPattern(buffer, 50, 'A'));
}

TEST(AutoBuffer, WithoutKeepNothingIsCopied)
{
    TextBuffer buffer;
    fill(buffer, 'a');
    buffer.resize(300, true);
    fill(buffer, 'A');
    buffer.resize(60, false);
    EXPECT_TRUE(buffer.usesInlineStorage());
    EXPECT_TRUE(holdsPattern(buffer, 60, 'a')) << "the inline storage still holds what it held";

    buffer.resize(40, true);
    EXPECT_TRUE(holdsPattern(buffer, 40, 'a')) << "staying inline only changes the size";

    buffer.resize(300, true);
    fill(buffer, 'A');
    buffer.resize(0, true);
    EXPECT_TRUE(buffer.usesInlineStorage());
    EXPECT_EQ(buffer.size, 0u);
}

TEST(AutoBuffer, ALargerRequestAlwaysReallocatesKeepingWhatFits)
{
    TextBuffer buffer(300);
    fill(buffer, 'a');
    const char* first = buffer.data;

    buffer.resize(500, true);
    EXPECT_NE(buffer.data, first);
    EXPECT_TRUE(holdsPattern(buffer, 300, 'a'));

    fill(buffer, 'A');
    buffer.resize(200, true);
    EXPECT_FALSE(buffer.usesInlineStorage());
    EXPECT_EQ(buffer.size, 200u);
    EXPECT_TRUE(holdsPattern(buffer, 200, 'A'));
}

struct FieldHeader {
    uint64_t label;
    uint32_t size;
};

TEST(AutoBuffer, HoldsRecordsAsWellAsCharacters)
{
    AutoBuffer<16, FieldHeader> headers(3);
    headers[2] = {0x41424344, 12};
    headers.resize(40, true);
    EXPECT_EQ(headers[2].label, 0x41424344u);
    EXPECT_EQ(headers[2].size, 12u);
}

} // namespace
} // namespace qorv
