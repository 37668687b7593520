#include "core/Stream.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorv {
namespace {

// A stream that records which virtual operations the base behaviour calls.
class RecordingStream : public Stream {
public:
    bool valid() const override { return true; }
    int64_t read(void*, int64_t) override { return 0; }
    int64_t write(const void*, int64_t n) override {
        calls.push_back("write");
        return n > 3 ? 3 : n;  // accepts at most 3 bytes, like a full device
    }
    void flush() override { calls.push_back("flush"); }
    int64_t length() const override { return 10; }
    int64_t getPosition() const override { return position; }
    bool setPosition(int64_t p) override {
        calls.push_back("setPosition");
        if (p < 0 || p > 10)
            return false;
        position = p;
        return true;
    }

    int64_t position = 4;
    std::vector<std::string> calls;
};

TEST(Stream, SeekIsRelativeAndZeroDoesNotTouchTheStream) {
    struct Case {
        int64_t offset;
        bool result;
        int64_t position;
        size_t positionCalls;
    };
    const Case cases[] = {
        {0, true, 4, 0},
        {3, true, 7, 1},
        {-4, true, 0, 1},
        {-5, false, 4, 1},  // before the start: the stream refuses
        {INT64_MAX, false, 4, 0},  // the sum would overflow
    };
    for (const Case& c : cases) {
        RecordingStream s;
        EXPECT_EQ(s.seek(c.offset), c.result) << c.offset;
        EXPECT_EQ(s.getPosition(), c.position) << c.offset;
        EXPECT_EQ(s.calls.size(), c.positionCalls) << c.offset;
    }
}

TEST(Stream, ReachedEndComparesPositionWithLength) {
    RecordingStream s;
    EXPECT_FALSE(s.reachedEnd());
    s.position = 10;
    EXPECT_TRUE(s.reachedEnd());
    s.position = 11;
    EXPECT_TRUE(s.reachedEnd());
}

TEST(Stream, WriteAndFlushWritesThenFlushesAndReportsNoChunk) {
    RecordingStream s;
    uint64_t chunk = 77;
    char bytes[5] = {};
    EXPECT_EQ(s.writeAndFlush(bytes, 5, &chunk), 3);  // passes on the short count
    EXPECT_EQ(chunk, 0u);
    EXPECT_EQ(s.calls, (std::vector<std::string>{"write", "flush"}));
    EXPECT_EQ(s.writeAndFlush(bytes, 2), 2);  // no chunk id asked for
}

}  // namespace
}  // namespace qorv
