// On the device: shader piles compile each define combination once, keep failures as
// null, and start afresh when a path or a define changes.
#include "rux/src/ShaderPile.h"

#include "rux/src/GpuTestSupport.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

class ShaderPileGpu : public rux::test::GpuTest {};

constexpr const char* kPileVertex = "data/shader/paint/layer/layerrendercolor.vert";
constexpr const char* kPileFragment = "data/shader/paint/layer/layerrendercolor.frag";

// Handles are the bits 1, 2 and 4, so the mask 1 | 2 | 4 selects all three defines and 0 selects
// none. The two masks make two cached permutations, and asking again for the second returns the
// same pointer.
TEST_F(ShaderPileGpu, HandlesAndPermutations)
{
    ShaderPile pile(kPileVertex, kPileFragment);
    EXPECT_EQ(pile.addDefine("LAYER_BACKING"), 1u);
    EXPECT_EQ(pile.addDefine("LAYER_MASK"), 2u);
    EXPECT_EQ(pile.addDefine("LAYER_BLEND", "5"), 4u);
    rux::Shader* plain = pile.getShader(0);
    ASSERT_NE(plain, nullptr) << "no defines: the sources as they stand";
    EXPECT_TRUE(plain->valid(false));
    rux::Shader* masked = pile.getShader(1 | 2 | 4);
    ASSERT_NE(masked, nullptr);
    EXPECT_NE(masked, plain);
    EXPECT_EQ(pile.getShader(1 | 2 | 4), masked) << "compiled once";
    EXPECT_EQ(pile.getPermutationCount(), 2u);

    // A change drops the compiled permutations.
    pile.addDefine("UNUSED_SWITCH");
    EXPECT_EQ(pile.getPermutationCount(), 0u);
    pile.setShaderPath("data/shader/paint/memmov.vert", "data/shader/paint/memmov.frag");
    rux::Shader* other = pile.getShader(0);
    ASSERT_NE(other, nullptr);
    // Only the shader of the new paths is counted, as the earlier permutations are gone.
    EXPECT_EQ(pile.getPermutationCount(), 1u);
}

// The failure takes a map entry holding null. The count stays at 1 after the second request
// because that entry is found again.
TEST_F(ShaderPileGpu, AMissingSourceGivesNullAndIsNotRetried)
{
    rux::test::ReportCapture reports;
    ShaderPile pile("data/shader/paint/layer/no-such-file.vert", kPileFragment);
    EXPECT_EQ(pile.getShader(0), nullptr);
    EXPECT_EQ(pile.getPermutationCount(), 1u);
    EXPECT_EQ(pile.getShader(0), nullptr);
    EXPECT_EQ(pile.getPermutationCount(), 1u);
}

// No pair is set at all, so a shader can only come from the single source.
TEST_F(ShaderPileGpu, ASingleSourceIsUsedInsteadOfThePair)
{
    ShaderPile pile;
    pile.singleSourcePath = "data/shader/basic/fill.comp";
    EXPECT_EQ(pile.addDefine("WAVE_INFO"), 1u);
    EXPECT_NE(pile.getShader(1), nullptr);
}

// Compiles nothing and so needs no device fixture. Every define has the same name, which shows
// that duplicates are not merged: each takes its own bit, up to 1u << 31.
TEST(ShaderPile, HoldsAtMost32Defines)
{
    ShaderPile pile;
    for (uint32_t i = 0; i < ShaderPile::kMaxDefines; ++i)
        EXPECT_EQ(pile.addDefine("D"), 1u << i) << i;
    EXPECT_EQ(pile.addDefine("ONE_TOO_MANY"), 0u);
    EXPECT_EQ(pile.getDefines().size(), size_t(ShaderPile::kMaxDefines));
}

} // namespace
} // namespace qorv
