#include "core/BufferedReader.h"

#include "core/MemoryStream.h"

#include <gtest/gtest.h>

#include <string>

namespace qorv {
namespace {

// Counts how often the reader goes to its source.
class CountingStream : public MemoryReadStream {
public:
    using MemoryReadStream::MemoryReadStream;
    int64_t read(void* destination, int64_t n) override {
        ++reads;
        return MemoryReadStream::read(destination, n);
    }
    bool setPosition(int64_t p) override {
        ++positionings;
        return MemoryReadStream::setPosition(p);
    }
    int reads = 0;
    int positionings = 0;
};

TEST(BufferedReader, ReadsPastTheBufferFromTheSource) {
    CountingStream source("abcdefgh", 8);
    BufferedReader reader(source, 4);
    char out[8] = {};
    EXPECT_EQ(reader.read(out, 2), 2);
    EXPECT_EQ(std::string(out, 2), "ab");
    EXPECT_EQ(reader.read(out, 5), 5);  // "cd" from the buffer, "efg" straight from the source
    EXPECT_EQ(std::string(out, 5), "cdefg");
    EXPECT_EQ(reader.getPosition(), 7);

    int positionings = source.positionings;
    EXPECT_TRUE(reader.setPosition(1));  // outside the buffered "h": the source moves
    EXPECT_EQ(source.positionings, positionings + 1);
    EXPECT_EQ(reader.readByte(), 'b');
    EXPECT_EQ(reader.readByte(), 'c');
}

TEST(BufferedReader, SetPositionInsideTheBufferOnlyMovesTheCursor) {
    CountingStream source("abcdefgh", 8);
    BufferedReader reader(source, 4);
    EXPECT_EQ(reader.readByte(), 'a');
    EXPECT_EQ(reader.readByte(), 'b');
    int reads = source.reads;
    EXPECT_TRUE(reader.setPosition(3));
    EXPECT_TRUE(reader.setPosition(0));
    EXPECT_EQ(source.positionings, 0);
    EXPECT_EQ(reader.readByte(), 'a');
    EXPECT_EQ(source.reads, reads);
}

TEST(BufferedReader, ByteReadsRefillAndGiveZeroAtTheEnd) {
    CountingStream source("hello", 5);
    BufferedReader reader(source, 2);
    std::string text;
    for (int i = 0; i < 5; ++i)
        text.push_back((char)reader.readByte());
    EXPECT_EQ(text, "hello");
    EXPECT_EQ(reader.readByte(), 0);
    EXPECT_EQ(reader.readByte(), 0);
    char out[4];
    EXPECT_EQ(reader.read(out, 4), 0);  // short reads reach the caller as short counts
}

TEST(BufferedReader, ShortSourceGivesShortCounts) {
    CountingStream source("abcdef", 6);
    BufferedReader reader(source, 4);
    char out[16] = {};
    EXPECT_EQ(reader.read(out, 1), 1);
    EXPECT_EQ(reader.read(out, 16), 5);
    EXPECT_EQ(std::string(out, 5), "bcdef");
}

TEST(BufferedReader, FailedRepositioningIsReported) {
    class Fixed : public MemoryReadStream {
    public:
        using MemoryReadStream::MemoryReadStream;
        bool setPosition(int64_t) override { return false; }
    };
    Fixed source("abcdefgh", 8);
    BufferedReader reader(source, 2);
    EXPECT_TRUE(reader.setPosition(1));  // still buffered
    EXPECT_FALSE(reader.setPosition(6));
}

}  // namespace
}  // namespace qorv
