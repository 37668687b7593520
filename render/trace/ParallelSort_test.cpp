/*
 * Checks the sorter's arithmetic on the CPU and its results on the GPU. The first two tests
 * compare computeConstants and sortBits with worked-out tables. The others fill typed buffers,
 * sort, read a pair back and compare it with std::stable_sort in expectStableSorted. Where values
 * go along they start as 0, 1, 2 and so on, so a value read back tells where its key came from and
 * whether equal keys kept their order. Expected pairs follow from the number of 4-bit passes: an
 * odd number ends in pair 1.
 */
#include "render/trace/ParallelSort.h"

#include "core/Log.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace qorv {
namespace {

using Constants = ParallelSort::Constants;

TEST(ParallelSortConstants, FollowBlocksAndTheGroupLimit)
{
    // Expected words are in the order of Constants: keys, blocks a group, groups, extra groups,
    // reduce groups a bin and in all. 512 * 2400 keys are 2400 blocks, exactly 3 for each of 800
    // groups, so none takes an extra one.
    struct Case {
        uint32_t count, limit;
        Constants expected;
    };
    const Case cases[] = {
        {1000, 800, {1000, 1, 2, 0, 1, 16}},
        {1000000, 800, {1000000, 2, 800, 354, 2, 32}},  // 1954 blocks
        {0, 800, {0, 1, 0, 0, 1, 16}},
        {512 * 2400, 800, {512 * 2400, 3, 800, 0, 2, 32}},
        {512 * 511, 1000, {512 * 511, 1, 511, 0, 1, 16}},
        {512 * 513, 1000, {512 * 513, 1, 513, 0, 2, 32}},
    };
    for (const Case& c : cases) {
        const Constants got = ParallelSort::computeConstants(c.count, c.limit);
        EXPECT_EQ(got, c.expected) << c.count << " keys: " << got.blocksPerGroup << " " << got.numGroups << " "
                                   << got.extraGroups << " " << got.reducePerBin << " " << got.scanValues;
    }
}

TEST(ParallelSortConstants, PassesFollowTheLargestKeyAndTheKeyWidth)
{
    struct Case {
        uint32_t maxKey, keyBits, bits;
    };
    // Keys on both sides of a digit boundary, such as 15 with 4 bits and 16 with 8. The key width
    // wins where it is smaller: 300 in 8-bit keys gives 8, not 12.
    const Case cases[] = {
        {0, 32, 4},           {10, 16, 4},           {15, 32, 4},         {16, 32, 8},       {255, 8, 8},
        {300, 8, 8},          {300, 16, 12},         {4095, 32, 12},      {4096, 32, 16},    {70000, 16, 16},
        {70000, 32, 20},      {(1u << 24) - 1, 32, 24}, {(1u << 28) - 1, 32, 28}, {1u << 28, 32, 32},
        {0xFFFFFFFFu, 32, 32},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParallelSort::sortBits(c.maxKey, c.keyBits), c.bits) << c.maxKey << " in " << c.keyBits << " bits";
}

class ParallelSortTest : public rux::test::GpuTest {};

uint8_t formatOf(uint32_t bits)
{
    return bits == 8 ? rux::BUFFER_FORMAT_R8_UINT : bits == 16 ? rux::BUFFER_FORMAT_R16_UINT : rux::BUFFER_FORMAT_R32_UINT;
}

// A typed buffer of count elements of the given width holding the values.
bool makeTyped(rux::Buffer& buffer, uint32_t bits, const std::vector<uint32_t>& values, uint32_t count)
{
    // Elements that values does not reach stay zero, so an empty list makes a cleared buffer.
    // Values beyond count are dropped.
    std::vector<uint8_t> bytes(size_t(count) * (bits / 8), 0);
    for (uint32_t i = 0; i < values.size() && i < count; ++i)
        std::memcpy(&bytes[size_t(i) * (bits / 8)], &values[i], bits / 8);  // little-endian low bytes
    rux::BufferDesc desc;
    desc.type = rux::BUFFER_SHADER | rux::BUFFER_LOAD_STORE;
    desc.format = formatOf(bits);
    desc.size = bytes.size();
    desc.data = bytes.data();
    return buffer.create(desc);
}

// Reads the whole buffer, entries past the sorted count included. The copy sets just the low bytes
// of each word, so out has to start at zero: the 16-bit bytes 2C 01 become 300.
std::vector<uint32_t> readTyped(rux::Buffer& buffer, uint32_t bits)
{
    // The GPU has to finish first, or the map could show the buffer before the sort has written
    // it.
    rux::Render::setOutput(nullptr);
    rux::Render::finish();
    const uint64_t count = buffer.getDesc().size / (bits / 8);
    std::vector<uint32_t> out(count, 0);
    const auto* mapped = static_cast<const uint8_t*>(buffer.map(rux::BUFFER_MAP_READ));
    EXPECT_NE(mapped, nullptr);
    if (mapped)
        for (uint64_t i = 0; i < count; ++i)
            std::memcpy(&out[i], mapped + i * (bits / 8), bits / 8);
    buffer.unmap();
    return out;
}

// Must return void, as ASSERT_NE leaves the function without a value; a failure there does not end
// the calling test by itself.
void dumpWords(const char* name, const std::vector<uint32_t>& words)
{
    const char* folder = std::getenv("LANTRIX_TEST_IMAGES");
    if (!folder || !*folder)
        return;
    FILE* f = std::fopen((std::string(folder) + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr) << name;
    EXPECT_EQ(std::fwrite(words.data(), 4, words.size(), f), words.size());
    std::fclose(f);
}

// Two pairs of key (and value) buffers with a sorter committed on them.
struct SortRig {
    // Declared before the sorter and so destroyed after it, since the sorter's outputs refer to
    // these buffers.
    rux::Buffer keys[2], values[2];
    ParallelSort sorter;
    uint32_t keyBits;
    bool payload;

    SortRig(uint32_t capacity, uint32_t bits, bool withValues, const std::vector<uint32_t>& sourceKeys,
            const std::vector<uint32_t>& sourceValues, uint32_t groupLimit = 800)
        : keyBits(bits), payload(withValues)
    {
        // EXPECT and not ASSERT, which cannot be used in a constructor.
        EXPECT_TRUE(makeTyped(keys[0], bits, sourceKeys, capacity));
        EXPECT_TRUE(makeTyped(keys[1], bits, {}, capacity));
        // Has to come before commit, which checks each buffer against this capacity.
        EXPECT_TRUE(sorter.init(capacity, groupLimit));
        sorter.setKeyBuffers(&keys[0], &keys[1]);
        if (withValues) {
            EXPECT_TRUE(makeTyped(values[0], 32, sourceValues, capacity));
            EXPECT_TRUE(makeTyped(values[1], 32, {}, capacity));
            sorter.setValueBuffers(&values[0], &values[1]);
        }
        EXPECT_TRUE(sorter.commit());
    }
};

// maxValue itself can occur. The fixed seed repeats the same keys, so a failure can be reproduced.
std::vector<uint32_t> randomKeys(uint32_t count, uint32_t maxValue, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<uint32_t> key(0, maxValue);
    std::vector<uint32_t> keys(count);
    for (uint32_t& k : keys)
        k = key(rng);
    return keys;
}

// The keys in order, each value following its key, equal keys in their first order.
void expectStableSorted(const std::vector<uint32_t>& keys, const std::vector<uint32_t>& gotKeys,
                        const std::vector<uint32_t>* gotValues, uint32_t count)
{
    // Sorts indices instead of keys: keys 2, 1, 2 give the order 1, 0, 2. As each value went in as
    // its own index, the value at i must equal order[i], which an unstable sort would break at
    // equal keys.
    std::vector<uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
    uint32_t wrong = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const bool keyOk = gotKeys[i] == keys[order[i]];
        const bool valueOk = !gotValues || (*gotValues)[i] == order[i];
        // Reports the first five mismatches and counts the rest, so a broken sort of a million
        // keys does not flood the output.
        if ((!keyOk || !valueOk) && ++wrong <= 5)
            ADD_FAILURE() << "at " << i << ": key " << gotKeys[i] << " want " << keys[order[i]]
                          << (gotValues ? ", value " + std::to_string((*gotValues)[i]) + " want " + std::to_string(order[i])
                                        : std::string());
    }
    EXPECT_EQ(wrong, 0u);
}

TEST_F(ParallelSortTest, SortsLikeAStableSort)
{
    struct Case {
        const char* name;
        // keyMax bounds the random keys; declaredMax is what sort is told and so sets the passes.
        // 70000 asks for 20 bits, is cut to 16 and ends after four passes in pair 0; 300 takes
        // three passes to pair 1, even with no keys to sort.
        uint32_t count, capacity, keyBits, keyMax, declaredMax;
        bool payload;
        uint32_t pair;
        uint32_t groupLimit = 800;
    };
    const Case cases[] = {
        {"1M 16-bit keys up to 300 with values", 1000000, 1000000, 16, 300, 300, true, 1},
        {"16-bit keys declared up to 70000", 50000, 50000, 16, 65535, 70000, true, 0},
        {"8-bit keys up to 10", 3000, 4000, 8, 10, 10, false, 1},
        {"32-bit keys below 2^20", 20011, 30000, 32, (1u << 20) - 1, (1u << 20) - 1, false, 1},
        {"one key", 1, 16, 32, 5, 5, true, 1},
        {"nothing", 0, 16, 16, 5, 300, true, 1},
        // Three groups of up to 27 blocks: several chunks a group, extra blocks.
        {"many blocks a group", 40000, 40000, 16, 300, 300, true, 1, 3},
        // 600 groups: more than 512, so two reduce groups a bin.
        {"two reduce groups a bin", 600 * 512 - 7, 600 * 512, 16, 4095, 4095, true, 1, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t> keys = randomKeys(c.count, c.keyMax, c.count);
        std::vector<uint32_t> values(c.count);
        std::iota(values.begin(), values.end(), 0u);
        SortRig rig(c.capacity, c.keyBits, c.payload, keys, values, c.groupLimit);
        const uint32_t pair = rig.sorter.sort(c.count, c.declaredMax);
        EXPECT_EQ(pair, c.pair);
        const std::vector<uint32_t> gotKeys = readTyped(rig.keys[pair], c.keyBits);
        const std::vector<uint32_t> gotValues = c.payload ? readTyped(rig.values[pair], 32) : std::vector<uint32_t>();
        expectStableSorted(keys, gotKeys, c.payload ? &gotValues : nullptr, c.count);
        if (c.count == 1000000) {
            dumpWords("sort_keys.bin", keys);
            dumpWords("sort_vals.bin", values);
            dumpWords("sort_out_keys.bin", gotKeys);
            dumpWords("sort_out_vals.bin", gotValues);
        }
    }
}

// The count lives on the GPU; with a minimum, the entries from the count up to it come
// along unsorted; a count past the capacity sorts the capacity and writes nothing
// beyond it.
TEST_F(ParallelSortTest, SortsACountHeldOnTheGpu)
{
    struct Case {
        const char* name;
        uint32_t gpuCount, minCount, maxKey, pair;
    };
    // maxKey 300 means three passes and a result in pair 1, where the entries past the count have
    // to be copied; 200 means two passes back to pair 0, where they have stayed in place.
    const Case cases[] = {
        {"three passes with a minimum", 5000, 6000, 300, 1},
        {"two passes with a minimum", 5000, 6000, 200, 0},
        {"no minimum", 5000, 0, 300, 1},
        {"count past the capacity", 1000000000, 0, 300, 1},
        {"minimum past the capacity", 7000, 100000, 300, 1},
    };
    constexpr uint32_t kCapacity = 8192;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled up to the capacity and not just to the count, so the entries past the count have
        // known contents to compare.
        const std::vector<uint32_t> keys = randomKeys(kCapacity, c.maxKey, 3);
        std::vector<uint32_t> values(kCapacity);
        std::iota(values.begin(), values.end(), 0u);
        SortRig rig(kCapacity, 16, true, keys, values);
        rux::Buffer counts;
        // The count is word 1. A shader that read word 0 would sort 7 keys and fail the
        // comparison.
        const uint32_t words[2] = {7, c.gpuCount};
        rux::BufferDesc desc;
        desc.type = rux::BUFFER_SHADER_RAW;
        desc.size = sizeof(words);
        desc.data = words;
        ASSERT_TRUE(counts.create(desc));
        const uint32_t pair = rig.sorter.sortIndirectWithMinCount(c.minCount, &counts, 1, c.maxKey);
        EXPECT_EQ(pair, c.pair);
        const std::vector<uint32_t> gotKeys = readTyped(rig.keys[pair], 16);
        const std::vector<uint32_t> gotValues = readTyped(rig.values[pair], 32);
        const uint32_t sorted = std::min(c.gpuCount, kCapacity);
        expectStableSorted(keys, gotKeys, &gotValues, sorted);
        // End of the carried entries: 6000 for that minimum, 8192 for one of 100000. Without a
        // minimum it equals sorted and the loop checks nothing.
        const uint32_t carried = std::min(std::max(c.minCount, sorted), kCapacity);
        for (uint32_t i = sorted; i < carried; ++i)
            if (gotKeys[i] != keys[i] || gotValues[i] != i) {
                ADD_FAILURE() << "entry " << i << " past the count was not carried over";
                break;
            }
    }
}

TEST_F(ParallelSortTest, RefusesBuffersItWouldWritePast)
{
    const std::vector<uint32_t> keys = randomKeys(100, 300, 1);
    ParallelSort sorter;
    ASSERT_TRUE(sorter.init(100, 800));
    // Compared again after the refusals, which must have added to the log.
    const uint32_t errors = Log::getBufferLength(true);

    rux::Buffer small[2], raw[2], wide[2];
    // One element fewer than the capacity of 100.
    ASSERT_TRUE(makeTyped(small[0], 16, keys, 99));
    ASSERT_TRUE(makeTyped(small[1], 16, keys, 100));
    sorter.setKeyBuffers(&small[0], &small[1]);
    EXPECT_FALSE(sorter.commit());

    rux::BufferDesc desc;
    desc.type = rux::BUFFER_SHADER_RAW | rux::BUFFER_LOAD_STORE_RAW;
    // Room for 100 words of 32 bits, so the buffers are refused for lacking a typed format and not
    // for their size.
    desc.size = 400;
    ASSERT_TRUE(raw[0].create(desc) && raw[1].create(desc));
    sorter.setKeyBuffers(&raw[0], &raw[1]);
    EXPECT_FALSE(sorter.commit());
    EXPECT_GT(Log::getBufferLength(true), errors);

    ASSERT_TRUE(makeTyped(wide[0], 16, keys, 100));
    ASSERT_TRUE(makeTyped(wide[1], 16, {}, 100));
    sorter.setKeyBuffers(&wide[0], &wide[1]);
    // A sort of these 16-bit keys up to 300 takes three passes and returns 1, so a 0 here shows a
    // refusal.
    EXPECT_EQ(sorter.sort(100, 300), 0u);  // not committed
    ASSERT_TRUE(sorter.commit());
    EXPECT_TRUE(sorter.isCommitted());
    // More keys than the scratch tables hold: nothing is sorted.
    EXPECT_EQ(sorter.sort(101, 300), 0u);
    EXPECT_EQ(readTyped(wide[0], 16), keys);

    // New key buffers uncommit; the next commit builds for their format.
    rux::Buffer bytes[2];
    const std::vector<uint32_t> small8 = randomKeys(100, 10, 2);
    ASSERT_TRUE(makeTyped(bytes[0], 8, small8, 100));
    ASSERT_TRUE(makeTyped(bytes[1], 8, {}, 100));
    sorter.setKeyBuffers(&bytes[0], &bytes[1]);
    EXPECT_FALSE(sorter.isCommitted());
    ASSERT_TRUE(sorter.commit());
    EXPECT_EQ(sorter.sort(100, 300), 0u);  // 8-bit keys: two passes at most
    expectStableSorted(small8, readTyped(bytes[0], 8), nullptr, 100);
}

}  // namespace
}  // namespace qorv
