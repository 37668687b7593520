/*
 * Exercises ArenaBuffer against a real device: offsets handed out, chunked uploads and their
 * flushes, resizing, and the failure paths. Most tests create an arena from shaderArena, fill it
 * with bytes from pattern and compare what readBack maps from the GPU. Flushes are counted through
 * the numbers rux::Render::flush returns, and refused operations are expected to leave the arena
 * in a defined state. One test changes the shared render context for its duration and puts it back
 * at the end.
 */
#include "render/trace/ArenaBuffer.h"

#include "core/Log.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

namespace qorv {
namespace {

class ArenaBufferTest : public rux::test::GpuTest {};

// Copies the first bytes of the arena's buffer to the CPU; bytes must not exceed the buffer's
// size, since the copy is not bounded here. A failed map records a test failure and returns zeros.
std::vector<uint8_t> readBack(ArenaBuffer& arena, uint64_t bytes)
{
    // Uploads are queued work, so the device has to finish them before the mapping can show their
    // bytes.
    rux::Render::finish();
    std::vector<uint8_t> out(bytes);
    const void* mapped = arena.getBuffer().map(rux::BUFFER_MAP_READ);
    EXPECT_NE(mapped, nullptr);
    if (mapped)
        std::memcpy(out.data(), mapped, bytes);
    arena.getBuffer().unmap();
    return out;
}

// Bytes that step by 7 and wrap at 256, so a shifted or missing byte shows up: seed 1 gives 1, 8,
// 15 and so on.
std::vector<uint8_t> pattern(uint64_t bytes, uint8_t seed)
{
    std::vector<uint8_t> data(bytes);
    for (uint64_t i = 0; i < bytes; ++i)
        data[i] = uint8_t(i * 7 + seed);
    return data;
}

ArenaBufferDesc shaderArena(uint64_t chunk = 0)
{
    ArenaBufferDesc desc;
    desc.flags = rux::BUFFER_SHADER;
    desc.stride = 2;  // raised to 4
    desc.uploadChunk = chunk;
    desc.name = "Test Arena";
    return desc;
}

TEST_F(ArenaBufferTest, AllocatesFrontToBackUpToTheCapacity)
{
    ArenaBuffer arena;
    ASSERT_TRUE(arena.create(shaderArena(), 64));
    EXPECT_TRUE(arena.isCreated());
    EXPECT_EQ(arena.getDesc().stride, 4u);
    EXPECT_EQ(arena.getBuffer().getDesc().shaderStride, 4u);

    const std::vector<uint8_t> a = pattern(10, 1), b = pattern(54, 2);
    struct Step {
        uint64_t bytes;
        const void* data;
        uint64_t offset;
    };
    // The steps run in order on one arena of 64 bytes, and each offset depends on the ones before.
    // After the first, 54 bytes are free, so 55 fails. The huge count plus the 10 used would wrap
    // to 5 and seem to fit if the two were summed.
    const Step steps[] = {
        {10, a.data(), 0},          // no alignment: the next starts at 10
        {55, nullptr, ArenaBuffer::kFailed},  // one byte past the capacity
        {~uint64_t(0) - 4, nullptr, ArenaBuffer::kFailed},  // would wrap a sum
        {54, b.data(), 10},         // ends exactly at the capacity
        {1, nullptr, ArenaBuffer::kFailed},
        {0, nullptr, 64},           // nothing still fits
    };
    for (const Step& step : steps) {
        EXPECT_EQ(arena.allocate(step.bytes, step.data), step.offset) << step.bytes;
        EXPECT_LE(arena.getUsed(), arena.getCapacity());
    }
    std::vector<uint8_t> expected = a;
    expected.insert(expected.end(), b.begin(), b.end());
    EXPECT_EQ(readBack(arena, 64), expected);

    arena.reset();
    EXPECT_EQ(arena.getUsed(), 0u);
    EXPECT_EQ(arena.allocate(4), 0u);
    EXPECT_EQ(readBack(arena, 64), expected);  // reset keeps the contents
}

TEST_F(ArenaBufferTest, ResizeEmptiesAndKeepsTheBufferOnlyAtTheSameCapacity)
{
    ArenaBuffer arena;
    ASSERT_TRUE(arena.create(shaderArena(), 32));
    const std::vector<uint8_t> data = pattern(32, 9);
    ASSERT_EQ(arena.allocate(32, data.data()), 0u);
    // The handle identifies the device buffer, so comparing it after resize shows whether the
    // buffer was kept or made anew.
    const void* handle = arena.getBuffer().getHandle();

    ASSERT_TRUE(arena.resize(32));
    EXPECT_EQ(arena.getUsed(), 0u);
    EXPECT_EQ(arena.getBuffer().getHandle(), handle);
    EXPECT_EQ(readBack(arena, 32), data);

    // Size 0 still binds: one zeroed element of the stride.
    ASSERT_TRUE(arena.resize(0));
    EXPECT_EQ(arena.getCapacity(), 0u);
    EXPECT_TRUE(arena.getBuffer().valid(false));
    EXPECT_EQ(arena.getBuffer().getDesc().size, 4u);
    EXPECT_EQ(readBack(arena, 4), std::vector<uint8_t>(4, 0));
    // The placeholder element does not count as capacity: one byte is more than the 0 free, while
    // zero bytes still fit at offset 0.
    EXPECT_EQ(arena.allocate(1), ArenaBuffer::kFailed);
    EXPECT_EQ(arena.allocate(0), 0u);

    arena.destroy();
    EXPECT_FALSE(arena.isCreated());
    EXPECT_EQ(arena.getCapacity(), 0u);
    EXPECT_EQ(arena.getDesc().flags, rux::BUFFER_SHADER);
    EXPECT_EQ(arena.getDesc().stride, 4u);
    EXPECT_TRUE(arena.getDesc().name.empty());
}

// 3 chunks and a byte: four upload calls, the device flushed after each full chunk.
TEST_F(ArenaBufferTest, UploadsInChunksAndFlushesAfterEachChunk)
{
    constexpr uint64_t kChunk = 256;
    ArenaBuffer arena;
    ASSERT_TRUE(arena.create(shaderArena(kChunk), 4 * kChunk));
    const std::vector<uint8_t> data = pattern(3 * kChunk + 1, 3);

    // flush returns a running number. The difference between two calls includes the second call
    // itself, hence the 1 subtracted below to leave the flushes the arena made.
    const uint64_t before = rux::Render::flush();
    EXPECT_EQ(arena.allocate(data.size(), data.data()), 0u);
    const uint64_t after = rux::Render::flush();
    EXPECT_EQ(after - before - 1, 3u) << "flushes during the upload";

    // The last byte is pending a flush; flush() sends it, a second does nothing.
    arena.flush();
    const uint64_t once = rux::Render::flush();
    EXPECT_EQ(once - after - 1, 1u);
    arena.flush();
    EXPECT_EQ(rux::Render::flush() - once - 1, 0u);

    EXPECT_EQ(readBack(arena, data.size()), data);
    EXPECT_EQ(arena.bufferData(10, 0, data.data()), 10u);
}

TEST_F(ArenaBufferTest, FailedUploadFailsTheAllocation)
{
    ArenaBuffer arena;
    ASSERT_TRUE(arena.create(shaderArena(), 16));
    rux::test::ReportCapture reports;
    // A range past the buffer is refused by the device layer: nothing is allocated.
    const std::vector<uint8_t> data = pattern(16, 4);
    // Bytes 8 to 24 of a 16-byte buffer; bufferData does not check the range against the capacity
    // itself.
    EXPECT_EQ(arena.bufferData(8, 16, data.data()), ArenaBuffer::kFailed);
    arena.destroy();  // no buffer: every upload fails
    ArenaBufferDesc desc = shaderArena();
    ASSERT_TRUE(arena.create(desc, 16));
    // Removing only the device buffer leaves the capacity at 16, so the 8 bytes pass the fit check
    // and the failure comes from the upload.
    arena.getBuffer().destroy();
    EXPECT_EQ(arena.allocate(8, data.data()), ArenaBuffer::kFailed);
    EXPECT_EQ(arena.getUsed(), 0u);
    EXPECT_FALSE(reports.messages.empty());
}

TEST_F(ArenaBufferTest, FailedCreationLeavesItDestroyed)
{
    ArenaBuffer arena;
    rux::test::ReportCapture reports;
    ArenaBufferDesc desc = shaderArena();
    // 8 GiB; the cast comes before the shift because the value does not fit a 32-bit int.
    EXPECT_FALSE(arena.create(desc, uint64_t(8) << 30));  // past the device's reach
    EXPECT_FALSE(arena.isCreated());
    EXPECT_EQ(arena.getCapacity(), 0u);
    EXPECT_FALSE(arena.getBuffer().valid(false));
}

// An arena one binding cannot reach whole would lose its tail in the shaders.
TEST_F(ArenaBufferTest, RefusesCapacitiesPastOneBinding)
{
    rux::Context& context = rux::Render::context();
    const uint64_t reach = context.maxStorageBufferRange;
    // A small limit makes the refusal testable without huge buffers. The context is shared, so the
    // old value must be restored; the checks here are EXPECT, which carry on after a failure and
    // so reach that last line.
    context.maxStorageBufferRange = 4096;
    ArenaBuffer arena;
    const uint32_t errors = Log::getBufferLength(true);
    EXPECT_TRUE(arena.create(shaderArena(), 4096));
    const std::vector<uint8_t> data = pattern(100, 5);
    EXPECT_EQ(arena.allocate(100, data.data()), 0u);
    // The limit is inclusive: 4096 was accepted above, one byte more is refused. resize empties
    // the arena before it checks the limit, which is why the used count is 0 afterwards.
    EXPECT_FALSE(arena.resize(4097));
    EXPECT_GT(Log::getBufferLength(true), errors);
    EXPECT_EQ(arena.getCapacity(), 4096u);  // the previous buffer stays, emptied
    EXPECT_EQ(arena.getUsed(), 0u);
    EXPECT_TRUE(arena.getBuffer().valid(false));
    ArenaBuffer other;
    EXPECT_FALSE(other.create(shaderArena(), 8192));
    EXPECT_FALSE(other.isCreated());
    context.maxStorageBufferRange = reach;
}

}  // namespace
}  // namespace qorv
