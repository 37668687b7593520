#include "core/MemoryStream.h"

#include "core/Log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace qorv {
namespace {

TEST(MemoryReadStream, ReadsWhatIsLeftAndClampsPositions) {
    const char bytes[] = "0123456789";
    MemoryReadStream s(bytes, 10);
    EXPECT_TRUE(s.valid());
    EXPECT_EQ(s.length(), 10);

    char out[16] = {};
    EXPECT_EQ(s.read(out, 4), 4);
    EXPECT_EQ(std::string(out, 4), "0123");
    EXPECT_EQ(s.read(out, 16), 6);
    EXPECT_EQ(std::string(out, 6), "456789");
    EXPECT_TRUE(s.reachedEnd());
    EXPECT_EQ(s.read(out, 16), 0);

    struct Case {
        int64_t requested;
        int64_t placed;
    };
    for (Case c : {Case{-5, 0}, Case{50, 10}, Case{3, 3}, Case{10, 10}}) {
        EXPECT_TRUE(s.setPosition(c.requested));
        EXPECT_EQ(s.getPosition(), c.placed) << c.requested;
    }

    s.setPosition(2);
    EXPECT_TRUE(s.seek(0));
    EXPECT_EQ(s.getPosition(), 2);
    EXPECT_TRUE(s.seek(5));
    EXPECT_EQ(s.getPosition(), 7);
    EXPECT_EQ(s.read(out, 16), 3);
}

TEST(MemoryReadStream, NeverWritesAndRejectsMissingBytes) {
    const char bytes[4] = {1, 2, 3, 4};
    MemoryReadStream s(bytes, 4);
    EXPECT_EQ(s.write("xy", 2), 0);
    EXPECT_EQ(s.getPosition(), 0);

    MemoryReadStream empty(nullptr, 0);
    EXPECT_TRUE(empty.valid());
    EXPECT_TRUE(empty.reachedEnd());

    MemoryReadStream missing(nullptr, 5);
    EXPECT_FALSE(missing.valid());
    char out[5];
    EXPECT_EQ(missing.read(out, 5), 0);

    EXPECT_EQ(s.read(out, -1), 0);
}

TEST(MemoryWriteStream, GrowsByTheLargerOfStepAndShortfall) {
    struct Case {
        int64_t capacity, step;
        int64_t writes[3];
        int64_t finalCapacity;
    };
    const Case cases[] = {
        {4096, 4096, {10000, 0, 0}, 10000},    // one big write grows by exactly what is missing
        {4096, 4096, {4000, 200, 0}, 8192},    // a small overflow grows by the step
        {16, 64, {10, 10, 100}, 144},          // 16 -> 80 -> 144
        {0, 0, {5, 5, 0}, 10},                 // no first buffer, no step
    };
    for (const Case& c : cases) {
        MemoryWriteStream s(c.capacity, c.step);
        std::string expected;
        for (int64_t n : c.writes) {
            std::string chunk((size_t)n, (char)('a' + expected.size() % 26));
            EXPECT_EQ(s.write(chunk.data(), n), n);
            expected += chunk;
        }
        EXPECT_EQ(s.capacity, c.finalCapacity) << c.capacity << "/" << c.step;
        EXPECT_EQ(s.length(), (int64_t)expected.size());
        EXPECT_EQ(s.getPosition(), (int64_t)expected.size());
        EXPECT_EQ(std::string((const char*)s.data, expected.size()), expected);
    }
}

TEST(MemoryWriteStream, OverwritesAfterMovingBack) {
    MemoryWriteStream s(4, 4);
    s.write("0123456789", 10);
    EXPECT_FALSE(s.setPosition(11));
    EXPECT_FALSE(s.setPosition(-1));
    EXPECT_EQ(s.getPosition(), 10);

    EXPECT_TRUE(s.setPosition(0));
    EXPECT_EQ(s.write("abc", 3), 3);
    EXPECT_EQ(s.length(), 10);  // the highest position written stays
    EXPECT_EQ(s.getPosition(), 3);

    EXPECT_TRUE(s.setPosition(8));
    EXPECT_EQ(s.write("XYZ", 3), 3);  // overwrites two bytes and extends by one
    EXPECT_EQ(s.length(), 11);
    EXPECT_EQ(std::string((const char*)s.data, 11), "abc34567XYZ");

    EXPECT_TRUE(s.valid());
    char out[4];
    EXPECT_EQ(s.read(out, 4), 0);
    EXPECT_TRUE(s.setPosition(11));
    EXPECT_TRUE(s.reachedEnd());
}

TEST(MemoryWriteStream, TakesOverTheOwnersBuffer) {
    void* buffer = std::malloc(8);
    MemoryWriteStream s(buffer, 8, 16);
    s.write("12345678", 8);
    EXPECT_EQ(s.capacity, 8);
    s.write("9", 1);
    EXPECT_EQ(s.capacity, 24);
    EXPECT_EQ(std::string((const char*)s.data, 9), "123456789");
    // The destructor frees the (reallocated) buffer; the sanitizer build checks it.
}

TEST(MemoryWriteStream, RefusesAWriteWhoseEndOverflows) {
    MemoryWriteStream s(16, 16);
    s.write("x", 1);
    Log::clearLastError();
    EXPECT_EQ(s.write("y", INT64_MAX), 0);
    std::string error;
    Log::getLastError(error);
    EXPECT_NE(error.find("MemoryWriteStream::write"), std::string::npos);
    EXPECT_EQ(s.length(), 1);
    EXPECT_EQ(s.getPosition(), 1);
}

}  // namespace
}  // namespace qorv
