/*
 * Checks the CPU group split against worked grids, then runs the preparation on the GPU and
 * compares both buffers word by word. The GPU cases fill the counters with known values and the
 * arguments with a sentinel, record one preparation, finish, and read everything back, so a write
 * outside the expected words fails too. The last test compares program pointers and covers a
 * helper with no offsets set.
 */
#include "render/trace/DispatchHelper.h"

#include "core/Log.h"
#include "rux/src/Buffer.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace qorv {
namespace {

using GroupCount = DispatchHelper::GroupCount;

TEST(DispatchSize, SplitsAtTheGroupLimit)
{
    struct Case {
        uint32_t count, gx, gy;
        GroupCount expected;
    };
    // An empty count returns from the first exit with x = 0 while y and z stay 1, so the grid
    // holds no groups.
    const Case cases[] = {
        {1000, 64, 1, {16, 1, 1}},
        {0, 64, 1, {0, 1, 1}},
        {65536u * 64, 64, 1, {65536, 1, 1}},
        // x = 65537 splits in two: 32768 columns, ceil(4194305 / 2097152) = 3 rows.
        {65536u * 64 + 1, 64, 1, {32768, 3, 1}},
        {65536u * 64 + 1, 64, 2, {32768, 2, 1}},
        // One thread per group: y splits too.
        {0xFFFFFFFFu, 1, 1, {65535, 32768, 3}},
    };
    for (const Case& c : cases) {
        const GroupCount got = DispatchHelper::dispatchSize(c.count, c.gx, c.gy, 1);
        EXPECT_EQ(got, c.expected) << c.count << " threads of " << c.gx << "x" << c.gy << ": " << got.x << ","
                                   << got.y << "," << got.z;
        // Rounding down x or y must not lose threads, so the grid's capacity is compared with the
        // count. The product is taken in 64 bits because it can pass the 32-bit range, as in the
        // last case: 65535 * 32768 * 3.
        EXPECT_GE(uint64_t(got.x) * got.y * got.z * c.gx * c.gy, c.count);
    }
}

class DispatchHelperTest : public rux::test::GpuTest {};

constexpr uint32_t kWords = 128;
constexpr uint32_t kUntouched = 0xABABABABu;

// The output is declared after the two buffers it is created over, so it is destroyed before them.
struct Buffers {
    rux::Buffer counters, args;
    rux::Output output;

    // The buffer size is fixed at kWords words, so initial must hold at least that many.
    explicit Buffers(const std::vector<uint32_t>& initial)
    {
        rux::BufferDesc desc;
        desc.type = rux::BUFFER_LOAD_STORE_RAW;
        desc.size = kWords * 4;
        desc.data = initial.data();
        EXPECT_TRUE(counters.create(desc));
        // A record starts at its counter's own word index and takes three words. The extra words
        // make room for the record of the last counter, 127, which would fill words 127 to 129.
        const std::vector<uint32_t> sentinel(kWords + 3, kUntouched);
        desc.size = (kWords + 3) * 4;
        desc.data = sentinel.data();
        EXPECT_TRUE(args.create(desc));
        rux::OutputDesc outputDesc;
        outputDesc.loadStoreAttachments[0].buffer = &counters;
        outputDesc.loadStoreAttachments[1].buffer = &args;
        EXPECT_TRUE(output.create(outputDesc));
    }
    // A failed map is reported as a test failure and the words come back as zeros.
    static std::vector<uint32_t> read(rux::Buffer& buffer)
    {
        std::vector<uint32_t> words(buffer.getDesc().size / 4);
        const void* mapped = buffer.map(rux::BUFFER_MAP_READ);
        EXPECT_NE(mapped, nullptr);
        if (mapped)
            std::memcpy(words.data(), mapped, words.size() * 4);
        buffer.unmap();
        return words;
    }
};

// Arguments cover the counter, never more than 65,535 groups a dimension; the cleared
// run is zero and nothing else changes.
TEST_F(DispatchHelperTest, WritesArgumentsAndClearsCounters)
{
    struct Case {
        const char* name;
        int32_t argsAt, clearAt;
        uint32_t clearCount;
        int32_t group;
        uint32_t counter;
        GroupCount expected;
    };
    // In the fourth case 4194305 threads in groups of 64 need 65537 groups, and 32769 * 2 = 65538
    // covers them. This differs from the CPU split of the same count, 32768 by 3, so the two
    // tables cannot share expected values. The clear-only case leaves its expected counts empty
    // because no record is compared.
    const Case cases[] = {
        {"arguments", 12, -1, 0, 64, 1000, {16, 1, 1}},
        {"empty queue", 12, -1, 0, 64, 0, {0, 1, 1}},
        {"clear only", -1, 8, 4, 64, 1000, {}},
        {"both, counts past the limit move into y", 12, 0, 4, 64, 65536u * 64 + 1, {32769, 2, 1}},
        {"long clear, one group", 4, 20, 100, 1, 65535, {65535, 1, 1}},
        {"y splits again into z", 4, -1, 0, 1, 0xFFFFFFFFu, {65535, 32769, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> initial(kWords);
        // Each word starts with a different nonzero value, so both a stray clear and a word
        // written to the wrong place show up.
        for (uint32_t i = 0; i < kWords; ++i)
            initial[i] = 1000 + i;
        if (c.argsAt >= 0)
            initial[c.argsAt] = c.counter;
        Buffers buffers(initial);
        DispatchHelper helper;
        helper.groupSize[0] = c.group;
        helper.countArgsOffset = c.argsAt;
        helper.clearOffset = c.clearAt;
        helper.clearCount = c.clearCount;
        helper.prepareDispatchIndirect(&buffers.output);
        // The output is unbound and the recorded work finished before the buffers are mapped for
        // reading.
        rux::Render::setOutput(nullptr);
        rux::Render::finish();

        // The argument counter keeps its value in the expected words, since no case clears it.
        // Cases without a clear have a count of 0, so the offset of -1 is never used as an index.
        std::vector<uint32_t> expected = initial;
        for (uint32_t i = 0; i < c.clearCount; ++i)
            expected[c.clearAt + i] = 0;
        EXPECT_EQ(Buffers::read(buffers.counters), expected);
        const std::vector<uint32_t> args = Buffers::read(buffers.args);
        for (uint32_t i = 0; i < args.size(); ++i) {
            // With the counter at word 12, words 12 to 14 are the record and all others must still
            // hold the sentinel.
            const bool record = c.argsAt >= 0 && i >= uint32_t(c.argsAt) && i < uint32_t(c.argsAt) + 3;
            if (!record) {
                EXPECT_EQ(args[i], kUntouched) << "word " << i;
                continue;
            }
            const uint32_t want[3] = {c.expected.x, c.expected.y, c.expected.z};
            EXPECT_EQ(args[i], want[i - c.argsAt]) << "word " << i;
            EXPECT_LE(args[i], 65535u);
        }
    }
}

TEST_F(DispatchHelperTest, ChoosesTheProgramByOffsets)
{
    DispatchHelper clearOnly, argsOnly, both, neither;
    clearOnly.clearOffset = 0;
    argsOnly.countArgsOffset = 0;
    both.clearOffset = 4;
    both.countArgsOffset = 0;
    // These stop the test on null, so the comparisons below are between real programs.
    ASSERT_NE(clearOnly.selectShader(), nullptr);
    ASSERT_NE(argsOnly.selectShader(), nullptr);
    ASSERT_NE(both.selectShader(), nullptr);
    EXPECT_NE(clearOnly.selectShader(), argsOnly.selectShader());
    EXPECT_NE(both.selectShader(), argsOnly.selectShader());
    EXPECT_NE(both.selectShader(), clearOnly.selectShader());
    // Helpers share one set of programs.
    EXPECT_EQ(DispatchHelper().selectShader(), neither.selectShader());
    DispatchHelper another;
    another.clearOffset = 2;
    // The offset's value is passed as a shader parameter, not compiled in, so offsets 0 and 2
    // select the same program.
    EXPECT_EQ(another.selectShader(), clearOnly.selectShader());

    EXPECT_EQ(neither.selectShader(), nullptr);
    const uint32_t errors = Log::getBufferLength(true);
    // The counters start nonzero, so a clear recorded by mistake would change them.
    Buffers buffers(std::vector<uint32_t>(kWords, 5));
    neither.prepareDispatchIndirect(&buffers.output);
    EXPECT_GT(Log::getBufferLength(true), errors);
    rux::Render::finish();
    EXPECT_EQ(Buffers::read(buffers.counters), std::vector<uint32_t>(kWords, 5));
}

}  // namespace
}  // namespace qorv
