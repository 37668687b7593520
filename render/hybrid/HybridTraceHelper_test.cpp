/*
 * Pins the ray type table, the order in which defines reach each program, and the seed arithmetic.
 * The expected values are written out here rather than read from the helper, so a changed table
 * row or generator step shows up as a failure. No GPU device is needed, as only descriptions and
 * integers are compared.
 */
#include "render/hybrid/HybridTraceHelper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

TEST(HybridTraceHelperTest, RayTypeTable)
{
    using H = HybridTraceHelper;
    struct Case {
        uint32_t type;
        const char* source;
        const char* firstDefine;
        uint32_t offset;
        int64_t mask;
        bool shadow, subsurface;
    };
    // A second copy of the table: a deliberate change to a row has to be made here too.
    const Case cases[] = {
        {H::PrimaryShadow, "data/shader/trace/traceHybridShadow.comp", "PRIMARY_DL", 0, -1, true, false},
        {H::PrimarySubsurface, "data/shader/trace/traceHybridSSS.comp", "TraceSubsurfaceDiffusion", 16, 1, false,
         true},
        {H::Indirect, "data/shader/trace/traceHybridIndirect.comp", nullptr, 16, 737, false, false},
        {H::SecondarySubsurface, "data/shader/trace/traceHybridSSS.comp", "TraceSubsurfaceDiffusion", 16, 1, false,
         true},
        {H::SecondaryShadow, "data/shader/trace/traceHybridShadow.comp", "SECONDARY_DL", 0, -9, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const H::RayTypeInfo& t = H::rayType(c.type);
        EXPECT_EQ(std::string(t.source), c.source);
        // Building a std::string from a null pointer is undefined, so the Indirect row, which has
        // no defines, is compared as a pointer instead.
        if (c.firstDefine) {
            EXPECT_EQ(std::string(t.defines[0]), c.firstDefine);
        } else {
            EXPECT_EQ(t.defines[0], nullptr);
        }
        EXPECT_EQ(t.argumentOffset, c.offset);
        EXPECT_EQ(t.attachmentMask, c.mask);
        EXPECT_EQ(t.shadow, c.shadow);
        EXPECT_EQ(t.subsurface, c.subsurface);
    }
    // The subsurface passes are one program built twice.
    EXPECT_EQ(std::string(H::rayType(1).defines[1]), "SSS_RAY");
    EXPECT_EQ(std::string(H::rayType(3).defines[1]), "SSS_RAY");
    // Comparing addresses shows that an out-of-range type yields the last row itself, not a copy
    // of it.
    EXPECT_EQ(&H::rayType(9), &H::rayType(4));
}

// Each pass's program: the renderer's description, the type's defines, then what the
// renderer prepares for the type (here its number), in that order.
TEST(HybridTraceHelperTest, ProgramsTakeTheTypesDefinesBeforeThePreparedOnes)
{
    using H = HybridTraceHelper;
    ShaderResourceDesc common;
    common.defines.emplace_back("COMMON");
    ShaderResourceDesc out[H::kRayTypeCount];
    // Appending the type's number makes the moment of the prepare call visible: it has to come
    // last in each list.
    H::buildShaders(
        common, [](H::RayType t, ShaderResourceDesc& d) { d.defines.emplace_back(std::to_string(t).c_str()); }, out);
    const std::vector<std::vector<std::string>> want = {
        {"COMMON", "PRIMARY_DL", "0"},
        {"COMMON", "TraceSubsurfaceDiffusion", "SSS_RAY", "1"},
        {"COMMON", "2"},
        {"COMMON", "TraceSubsurfaceDiffusion", "SSS_RAY", "3"},
        {"COMMON", "SECONDARY_DL", "4"},
    };
    for (uint32_t t = 0; t < H::kRayTypeCount; ++t) {
        std::vector<std::string> names;
        for (const ShaderResourceDesc::Define& d : out[t].defines)
            names.push_back(d.name);
        EXPECT_EQ(names, want[t]) << "type " << t;
    }
    // The shared description must come through unchanged, or one type's defines would leak into
    // the next.
    EXPECT_EQ(common.defines.size(), 1u);
}

TEST(HybridTraceHelperTest, EveryPassTakesTwoSeedSteps)
{
    // The generator step restated independently; unsigned arithmetic wraps modulo 2^32.
    auto next = [](uint32_t x) { return x * 214013u + 2531011u; };
    uint32_t seed = 12345;
    const uint32_t s1 = next(seed), s2 = next(s1);
    EXPECT_EQ(HybridTraceHelper::nextNoiseSeed(seed), (s1 & 0xFFFF0000u) | (s2 >> 16));
    // The caller's seed ends on the second step, not on the mixed value that was returned.
    EXPECT_EQ(seed, s2);
    // Three passes leave the seed six steps on: the pass count shapes the next frame.
    uint32_t a = 7, b = 7;
    for (int i = 0; i < 3; ++i)
        HybridTraceHelper::nextNoiseSeed(a);
    // Three calls at two steps each make six plain steps from the same start.
    for (int i = 0; i < 6; ++i)
        b = next(b);
    EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace qorv
