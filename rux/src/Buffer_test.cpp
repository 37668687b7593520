/*
 * Checks buffer descriptors against a prepared set of device capabilities, and live buffers
 * through the GPU test fixture. Failures are recognised by the text that reaches a ReportCapture,
 * so rewording a report breaks the matching case here. The live tests follow bytes through upload,
 * GPU copy and mapping, then the resource counters and the global table slots across a buffer's
 * lifetime.
 */
#include "rux/src/Buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "rux/src/GpuTestSupport.h"

namespace rux {
namespace {

// Pins the capability flags, so the expected messages do not depend on the GPU that runs the test.
// With rayTracing off, the acceleration structure case has to be refused.
class BufferDescTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The whole Context is saved and put back, because the flags are shared state that later
        // tests read too.
        mSaved = Render::context();
        Render::context().shaderBuffers = true;
        Render::context().readWriteShaderBuffers = true;
        Render::context().globalResources = true;
        Render::context().rayTracing = false;
    }
    void TearDown() override { Render::context() = mSaved; }
    Context mSaved;
};

TEST_F(BufferDescTest, ValidationMessages)
{
    struct Case { void (*edit)(BufferDesc&); const char* message; };
    // Several cases sit just past a limit: 4294967297 is 4 GiB plus one byte, format 7 equals
    // BUFFER_FORMAT_COUNT, and stride 65 exceeds the 64-byte size set in the loop.
    const Case cases[] = {
        {[](BufferDesc& d) { d.size = 0; }, "invalid buffer size, buffer size must be positive and nonzero"},
        {[](BufferDesc& d) { d.size = 4294967297ull; }, "invalid buffer size: 4294967297, buffers larger than 4GB"},
        {[](BufferDesc& d) { d.type = 0; }, "invalid type specified"},
        {[](BufferDesc& d) { d.format = 7; }, "invalid buffer format specified"},
        {[](BufferDesc& d) { d.type = BUFFER_SHADER; d.shaderStride = 0; }, "invalid shaderStride, must be > 0 and <= buffer size"},
        {[](BufferDesc& d) { d.type = BUFFER_SHADER; d.shaderStride = 65; }, "invalid shaderStride"},
        {[](BufferDesc& d) { d.type = BUFFER_ACCELERATION_STRUCTURE_GEOMETRY; },
         "acceleration structure geometry buffers are not supported on this device"},
        {[](BufferDesc& d) { d.type = BUFFER_SHADER_RAW; d.format = BUFFER_FORMAT_R32_UINT; },
         "raw buffers don't support typed access and must have automatic format"},
        {[](BufferDesc& d) { d.global = true; }, "only shader buffers can be global"},
    };
    for (const Case& c : cases) {
        // A fresh capture per case keeps a message from an earlier case from satisfying this one.
        test::ReportCapture capture;
        BufferDesc d;
        d.size = 64;
        c.edit(d);
        EXPECT_FALSE(d.valid(true)) << c.message;
        EXPECT_TRUE(capture.contains(c.message)) << capture.all();
    }
    // Exactly 4 GiB is still accepted, which fixes the limit as inclusive.
    BufferDesc exact;
    exact.size = 4294967296ull;
    EXPECT_TRUE(exact.valid(true));
    BufferDesc typed;
    typed.size = 64;
    typed.type = BUFFER_SHADER;
    typed.shaderStride = 0;
    typed.format = BUFFER_FORMAT_R32_UINT; // the stride plays no part
    EXPECT_TRUE(typed.valid(true));
}

class BufferTest : public test::GpuTest {};

TEST_F(BufferTest, DataRoundTripsThroughUploadCopyAndReadMapping)
{
    std::vector<uint8_t> bytes(64);
    // The values run from 1 to 190, so none wraps or repeats, and none equals 9, the value of the
    // patch below.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (uint8_t)(i * 3 + 1);
    BufferDesc d;
    d.size = 64;
    d.type = BUFFER_SHADER_RAW;
    d.data = bytes.data();
    Buffer a, b;
    ASSERT_TRUE(a.create(d));
    // The second buffer starts without contents, so whatever matches the pattern later must have
    // come through copyFrom.
    d.data = nullptr;
    ASSERT_TRUE(b.create(d));
    ASSERT_TRUE(b.copyFrom(a));
    const uint8_t patch[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    ASSERT_TRUE(b.bufferData(patch, 16, 48));
    ASSERT_TRUE(b.copyFrom(a, 0, 8, 8)); // bytes 8..15 of a to 0..7 of b
    const auto* mapped = (const uint8_t*)b.map(BUFFER_MAP_READ);
    ASSERT_NE(nullptr, mapped);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(bytes[8 + i], mapped[i]);
    // Bytes 8 to 47 lie between the two partial writes and must still hold the full copy.
    for (int i = 8; i < 48; ++i)
        EXPECT_EQ(bytes[i], mapped[i]);
    for (int i = 48; i < 64; ++i)
        EXPECT_EQ(9, mapped[i]);
    EXPECT_TRUE(b.unmap());
}

TEST_F(BufferTest, RangesAndMappingStatesAreChecked)
{
    BufferDesc d;
    d.size = 64;
    d.type = BUFFER_VERTEX;
    Buffer a, small;
    ASSERT_TRUE(a.create(d));
    d.size = 32;
    ASSERT_TRUE(small.create(d));
    const uint8_t data[16] = {};
    struct Case { const char* message; bool result; };
    // Must exist before the table below, whose initialisers already make the failing calls.
    test::ReportCapture capture;
    // Each range just has to pass an end: 49 + 16 = 65 of 64 bytes, 24 + 16 = 40 of 32, and 20 +
    // 16 = 36 of 32.
    const Case cases[] = {
        {"cannot buffer data, specified range is outside of bounds", a.bufferData(data, 16, 49)},
        {"buffer sizes do not match", a.copyFrom(small)},
        {"copy size & offset exceeds destination buffer size", small.copyFrom(a, 24, 0, 16)},
        {"copy size & offset exceeds source buffer size", a.copyFrom(small, 0, 20, 16)},
        {"invalid BufferMapMode specified", a.map(2) != nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.result) << c.message;
        EXPECT_TRUE(capture.contains(c.message)) << c.message << "\n" << capture.all();
    }
    // 48 + 16 ends exactly at byte 64, the last range that fits.
    EXPECT_TRUE(a.bufferData(data, 16, 48));
    EXPECT_FALSE(a.mapAsync(BUFFER_MAP_WRITE));
    EXPECT_TRUE(capture.contains("mapAsync only supports BUFFER_MAP_READ"));

    auto* w = (uint8_t*)a.map(BUFFER_MAP_WRITE);
    ASSERT_NE(nullptr, w);
    memset(w, 7, 64);
    // A second map is refused while the write mapping is open, and the first one stays usable
    // until unmap.
    EXPECT_EQ(nullptr, a.map(BUFFER_MAP_READ));
    EXPECT_TRUE(capture.contains("buffer is already mapped"));
    EXPECT_TRUE(a.unmap());
    EXPECT_FALSE(a.unmap());
    EXPECT_TRUE(capture.contains("buffer is not mapped"));
    // The refused mapAsync above must not have left a pending mapping behind.
    EXPECT_FALSE(a.mapAsyncReady());
    EXPECT_TRUE(capture.contains("buffer has not been correctly mapped, call mapAsync first"));

    ASSERT_TRUE(a.mapAsync(BUFFER_MAP_READ));
    ASSERT_TRUE(a.mapAsync(BUFFER_MAP_READ)); // again while pending
    Render::finish();
    EXPECT_TRUE(a.mapAsyncReady());
    const auto* r = (const uint8_t*)a.mapAsyncTry();
    ASSERT_NE(nullptr, r);
    // The sevens replace the zeros uploaded earlier, so the write mapping reached the buffer by
    // the time of this read; first and last byte stand for the whole range.
    EXPECT_EQ(7, r[0]);
    EXPECT_EQ(7, r[63]);
    EXPECT_TRUE(a.unmap());
}

TEST_F(BufferTest, CountersFollowCreateAndDestroy)
{
    // The test compares against starting values, since other buffers may be alive already.
    const uint32_t count = Render::getContext().bufferCount;
    const uint64_t bytes = Render::getContext().bufferBytes;
    {
        BufferDesc d;
        d.size = 1000;
        Buffer a;
        ASSERT_TRUE(a.create(d));
        EXPECT_EQ(count + 1, Render::getContext().bufferCount);
        EXPECT_EQ(bytes + 1000, Render::getContext().bufferBytes);
        // Both objects are destroyed at the end of this scope, but the buffer must be subtracted
        // from the counters once, so the moved-from one has to be empty.
        Buffer moved(std::move(a));
        EXPECT_FALSE(a.valid(false));
        EXPECT_TRUE(moved.valid(false));
    }
    EXPECT_EQ(count, Render::getContext().bufferCount);
    EXPECT_EQ(bytes, Render::getContext().bufferBytes);
}

TEST_F(BufferTest, GlobalBuffersTakeAndReturnSlots)
{
    BufferDesc d;
    d.size = 64;
    d.type = BUFFER_SHADER_RAW;
    d.global = true;
    Buffer a;
    ASSERT_TRUE(a.create(d));
    const int32_t slot = a.getGlobalResourceIndex();
    EXPECT_GT(slot, 0); // slot 0 is reserved
    a.destroy();
    Render::finish();
    Render::finish(); // the slot is free once the GPU passed its last use
    Buffer b;
    ASSERT_TRUE(b.create(d));
    // Getting the same index back shows that destroy returned the slot.
    EXPECT_EQ(slot, b.getGlobalResourceIndex());
    test::ReportCapture capture;
    Buffer c;
    // An explicit index contradicts a descriptor that is not global, so create refuses it.
    BufferDesc local = d;
    local.global = false;
    EXPECT_FALSE(c.create(local, 5));
    EXPECT_TRUE(capture.contains("global resource index cannot be specified for non-global buffers"));
}

} // namespace
} // namespace rux
