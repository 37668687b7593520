/*
 * Checks the name hash, the parameter list with its index, record moves and the matrix writer, all
 * in CPU memory. The hash is pinned to known numbers at compile time and compared between its two
 * overloads at run time. The list tests rely on IDs being insertion positions: the first record
 * has ID 0, the next ID 1. Several of them look straight into the records and buckets, so they
 * also fix the internal layout, not just the results of getIDs.
 */
#include "rux/src/ShaderParam.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rux/src/GpuTestSupport.h"

namespace rux {
namespace {

using namespace rux::literals;
using test::ReportCapture;

// Known answers; the one-byte name 0xE9 differs from published FNV-1a because the byte
// is sign-extended before it is mixed in.
static_assert(hashShaderParamName("a") == 0xaf63dc4c8601ec8cull);
// As a signed char 0xE9 is -23, so its upper 56 bits enter the hash as ones.
static_assert(hashShaderParamName("\xE9") == 0x509c33b379fe2ea4ull);
static_assert(hashShaderParamName("") == 0xcbf29ce484222325ull);
static_assert("uColor"_sp == hashShaderParamName("uColor"));
static_assert(RUX_PARAM("uColor") == hashShaderParamName("uColor"));

// The pointer overload stops at the terminator and the other at the given length, so strlen makes
// them cover the same bytes. Null hashes like the empty name.
TEST(ShaderParamName, RunTimeAndCompileTimeHashesAgree)
{
    const char* names[] = {"a", "\xE9", "", "uModelViewProjection", "albedo", "\x80\xFF mixed"};
    for (const char* name : names) {
        EXPECT_EQ(hashShaderParamName(name), hashShaderParamName(name, strlen(name))) << name;
    }
    EXPECT_EQ(hashShaderParamName(nullptr), 0xcbf29ce484222325ull);
    EXPECT_NE(hashShaderParamName("\xE9"), 0xaf64644c8602d3a4ull); // the published value
}

// The lookup itself creates the index, which is why it exists afterwards although nothing was
// added.
TEST(ShaderParamList, AFreshListFindsNothingAndLeavesAnEmptyIndex)
{
    ShaderParamList list;
    EXPECT_EQ(list.getIDs("anything"), ~0ull);
    ASSERT_NE(list.getIndex(), nullptr);
    EXPECT_EQ(list.getIndex()->entryCount(), 0u);
    EXPECT_EQ(list.getCount(), 0u);
}

// The records get IDs 0, 1 and 2 in order of insertion, so uColor owns 0 and 2 and uOther owns 1.
// Three records make two index entries, because entries are counted per name.
TEST(ShaderParamList, ANameInSeveralStagesSharesOneEntry)
{
    ShaderParamList list;
    uint64_t* vertex = list.setParameter("uColor", SHADER_VERTEX, PARAM_FLOAT, 16);
    uint64_t* other = list.setParameter("uOther", SHADER_VERTEX, PARAM_FLOAT, 4);
    uint64_t* pixel = list.setParameter("uColor", SHADER_PIXEL, PARAM_FLOAT, 16);
    ASSERT_TRUE(vertex && other && pixel);
    const uint64_t ids = list.getIDs(RUX_PARAM("uColor"));
    EXPECT_EQ(shaderParamID(ids, 0), 0);
    EXPECT_EQ(shaderParamID(ids, 1), 2);
    EXPECT_EQ(shaderParamID(ids, 2), -1);
    EXPECT_EQ(shaderParamID(ids, 3), -1);
    EXPECT_EQ(list.getIndex()->entryCount(), 2u);

    // The same (name, stage) again updates the record in place.
    uint64_t* again = list.setParameter("uColor", SHADER_PIXEL, PARAM_INT, 8);
    // Record 2 is the pixel uColor. The address is unchanged because an update neither adds a
    // record nor grows the array.
    EXPECT_EQ(again, &list.getParams()[2].storage);
    EXPECT_EQ(list.getParams()[2].type, PARAM_INT);
    EXPECT_EQ(list.getParams()[2].size, 8u);
    EXPECT_EQ(list.getCount(), 3u);
    EXPECT_EQ(list.getIDs("uColor"), ids);
}

// Stages 0 to 4 become records 0 to 4. The first makes the entry, the next three fill its slots,
// and ID 4 finds no room.
TEST(ShaderParamList, AFifthStageForOneNameIsReportedAndDropped)
{
    ReportCapture reports;
    ShaderParamList list;
    for (uint32_t stage = 0; stage < 5; ++stage)
        list.setParameter("shared", stage, PARAM_FLOAT, 4);
    ASSERT_EQ(reports.messages.size(), 1u);
    EXPECT_EQ(reports.messages[0], "A parameter can be used in up to 4 shader stages.");
    EXPECT_EQ(reports.functions[0], "add");
    const uint64_t ids = list.getIDs("shared");
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ(shaderParamID(ids, slot), slot);
    EXPECT_EQ(list.getCount(), 5u); // the record exists; only the index cannot reach it
}

TEST(ShaderParamList, GrowthKeepsEveryIDAndEveryBucketFindable)
{
    // Enough names to grow the records and the index several times and to put several
    // entries into most of the 64 buckets, inserted in an order that shifts buckets.
    ShaderParamList list;
    std::vector<std::string> names;
    // 7919 shares no factor with 1000, so the 300 remainders are all different: 0, 919, 838, 757
    // and so on. A repeated name would update a record and break the expected count.
    for (int i = 0; i < 300; ++i)
        names.push_back("param" + std::to_string(i * 7919 % 1000));
    for (size_t i = 0; i < names.size(); ++i) {
        list.setParameter(names[i].c_str(), SHADER_PIXEL, PARAM_FLOAT, 4);
        // The sixteenth record still fits the first block; the seventeenth forces the second step
        // of 16.
        if (i == 15) {
            EXPECT_EQ(list.getCapacity(), 16u);
        }
        if (i == 16) {
            EXPECT_EQ(list.getCapacity(), 32u);
        }
    }
    EXPECT_EQ(list.getCount(), 300u);
    EXPECT_EQ(list.getIndex()->entryCount(), 300u);
    for (size_t i = 0; i < names.size(); ++i) {
        const uint64_t ids = list.getIDs(names[i].c_str());
        EXPECT_EQ(shaderParamID(ids, 0), static_cast<int16_t>(i)) << names[i];
        EXPECT_STREQ(list.getParams()[i].name, names[i].c_str());
    }
    // Buckets stay contiguous and in order.
    const auto* index = list.getIndex();
    // Running total of the counts so far, which is where the next bucket has to begin.
    uint32_t expected = 0;
    for (const auto& bucket : index->buckets) {
        EXPECT_EQ(bucket.first, expected);
        expected += bucket.count;
        for (uint32_t e = bucket.first; e < bucket.first + bucket.count; ++e)
            EXPECT_EQ(index->entries[e].hash & 63, static_cast<uint64_t>(&bucket - index->buckets));
    }
}

// The values 1234 and 5678 stand in for real storage contents and only need to be non-zero, so
// that the clearing shows. The final setParameter matches on name and stage alone, so a record
// whose type was cleared is still found.
TEST(ShaderParamList, DetachAndRetainKeepsNamesAndIDs)
{
    ShaderParamList list;
    *list.setParameter("uColor", SHADER_PIXEL, PARAM_FLOAT, 16) = 1234;
    *list.setParameter("albedo", SHADER_PIXEL, PARAM_TEXTURE, 0) = 5678;
    const uint64_t before = list.getIDs("albedo");
    list.detachAndRetain();
    for (uint32_t i = 0; i < list.getCount(); ++i) {
        EXPECT_EQ(list.getParams()[i].type, PARAM_NONE);
        EXPECT_EQ(list.getParams()[i].size, 0u);
        EXPECT_EQ(list.getParams()[i].storage, 0u);
    }
    EXPECT_EQ(list.getIDs("albedo"), before);
    EXPECT_STREQ(list.getParams()[1].name, "albedo");
    // Refilling finds the old record.
    list.setParameter("albedo", SHADER_PIXEL, PARAM_TEXTURE, 0);
    EXPECT_EQ(list.getCount(), 2u);
}

TEST(ShaderParamList, MovesLeaveTheSourceEmpty)
{
    ShaderParamList a;
    a.setParameter("x", SHADER_VERTEX, PARAM_FLOAT, 4);
    ShaderParamList b(std::move(a));
    EXPECT_EQ(a.getCount(), 0u);
    EXPECT_EQ(a.getParams(), nullptr);
    EXPECT_EQ(b.getCount(), 1u);
    ShaderParamList c;
    c.setParameter("y", SHADER_VERTEX, PARAM_FLOAT, 4);
    // The list c already owns a record, so the assignment must release it along with its index;
    // the lookup of y then gives kNoIDs, whose first slot reads as -1.
    c = std::move(b);
    EXPECT_EQ(c.getCount(), 1u);
    EXPECT_STREQ(c.getParams()[0].name, "x");
    EXPECT_EQ(shaderParamID(c.getIDs("y"), 0), -1);

    ShaderParam record;
    record.setName("name");
    record.stage = SHADER_PIXEL;
    ShaderParam moved(std::move(record));
    EXPECT_STREQ(record.name, "");
    EXPECT_EQ(record.name, ShaderParam::emptyName());
    EXPECT_EQ(record.stage, SHADER_NONE);
    EXPECT_STREQ(moved.name, "name");
    // Null drops the owned copy and returns to the shared text, hence the pointer comparison and
    // not just a text one.
    moved.setName(nullptr);
    EXPECT_EQ(moved.name, ShaderParam::emptyName());
}

TEST(ShaderConstantParam, RowMajorMatricesArriveColumnByColumn)
{
    // Two matrices need 32 floats; the last one is a guard that shows a write past the end.
    float storage[33];
    for (float& f : storage)
        f = -1.0f;
    uint64_t slot = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(storage));
    ShaderConstantParam param{&slot};
    float matrices[32];
    for (int i = 0; i < 32; ++i)
        matrices[i] = static_cast<float>(i);
    param.setRowMajor44f(matrices, 0);
    EXPECT_EQ(storage[0], -1.0f);
    // Input element 1 (row 0, column 1) must arrive at element 4, and for the second matrix
    // element 17 at element 20.
    param.setRowMajor44f(matrices, 2);
    for (int m = 0; m < 2; ++m)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(storage[16 * m + 4 * c + r], matrices[16 * m + 4 * r + c]);
    EXPECT_EQ(storage[32], -1.0f);
}

} // namespace
} // namespace rux
