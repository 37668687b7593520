// The dirt generator without a device: stored defaults, blend modes the shader gets,
// the grunge transform, the processor's padding and the stored block.
#include "effects/EffectDirtGenerator.h"
#include "effects/EffectFactory.h"

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorv {
namespace {

// The effect's stored block as plain bytes. They are copied out of the stream before it goes out
// of scope, so two effects can be compared byte for byte.
std::vector<uint8_t> dirtTestBytes(const LayerEffect& effect)
{
    MemoryWriteStream out(65536, 65536);
    Serializer writer(&out, Serializer::HintSceneFile);
    effect.write(writer);
    return std::vector<uint8_t>(out.data, out.data + out.length());
}

// Reads into an effect that already exists, so a member that read leaves alone keeps its earlier
// value. The blend list check further down depends on this.
void dirtTestRead(LayerEffect& effect, const std::vector<uint8_t>& bytes)
{
    MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
    Serializer reader(&in, Serializer::HintSceneFile);
    effect.read(reader);
}

TEST(EffectDirtGenerator, StoredDefaultsRoundTrip)
{
    SmartReference<Effect> made = allocateEffectByType(effectTypeCode("DIRT"), nullptr);
    auto* dirt = dynamic_cast<EffectDirtGenerator*>(made.get());
    ASSERT_NE(dirt, nullptr);
    EXPECT_EQ(dirt->getLayerBaseName(), "Dirt");
    EXPECT_EQ(dirt->projector.mode, Projector::TriPlanar);
    EXPECT_FALSE(dirt->relevant(1));
    EXPECT_FALSE(dirt->relevant(16));
    // Compares addresses, not values: the entry has to point at this instance's own member, so a
    // copy of the number would fail.
    EXPECT_EQ(dirt->pyVars.vars.at("occlusion intensity").member, &dirt->occlusionIntensity);

    const std::vector<uint8_t> bytes = dirtTestBytes(*dirt);
    EffectDirtGenerator back;
    // Three members are moved off their defaults first. Without that, the checks below would pass
    // even if read restored nothing, since a new effect already holds the same values.
    back.grungeMode = 0;
    back.creviceThickness = 0.0f;
    back.occlusionInvert = false;
    dirtTestRead(back, bytes);
    EXPECT_EQ(back.grungeMode, 5u);
    EXPECT_EQ(back.directionMode, 2u);
    EXPECT_EQ(back.creviceMode, 2u);
    EXPECT_TRUE(back.directionInvert);
    EXPECT_TRUE(back.occlusionInvert);
    EXPECT_EQ(back.creviceThickness, 0.75f);
    EXPECT_EQ(back.creviceContrast, 1.3f);
    // Writing the loaded effect again covers every stored value, including those with no check of
    // their own above.
    EXPECT_EQ(dirtTestBytes(back), bytes);
}

TEST(EffectDirtGenerator, BlendModesTransformAndPadding)
{
    struct ModeCase {
        uint32_t mode;
        uint32_t shader;
        int32_t index;
    };
    // Modes outside the six reach the shader as 17: the contribution is off.
    const ModeCase modes[] = {{0, 0, 0}, {2, 2, 1}, {5, 5, 2}, {6, 6, 3}, {10, 10, 4}, {11, 11, 5},
                              {1, 17, -1}, {4, 17, -1}, {17, 17, -1}, {4000000000u, 17, -1}};
    for (const ModeCase& c : modes) {
        EXPECT_EQ(EffectDirtGenerator::shaderBlendMode(c.mode), c.shader) << c.mode;
        EXPECT_EQ(EffectDirtGenerator::blendListIndex(c.mode), c.index) << c.mode;
    }
    EffectDirtGenerator e;
    // Mode 10 is the fifth entry of the list 0, 2, 5, 6, 10, 11, so its position is 4.
    e.grungeMode = 10;
    EffectDirtGenerator read;
    dirtTestRead(read, dirtTestBytes(e));
    EXPECT_EQ(read.mGrungeModeSelection, 4) << "Color Dodge";
    // The same `read` object is used again on purpose: 7 has no position, so the 4 from the
    // previous read has to survive. A new object would show its default of 2 instead.
    e.grungeMode = 7;
    dirtTestRead(read, dirtTestBytes(e));
    EXPECT_EQ(read.mGrungeModeSelection, 4) << "a mode outside the list keeps the index";

    // The centre gives R(0, 0) + 0.5 = (0.5, 0.5), times 2 = (1, 1). The edge point is (0.5, 0)
    // from the middle, which a quarter turn takes to (0, 0.5); adding 0.5 and doubling gives (1,
    // 2). A turn the other way would give y = 0, so this also fixes the direction of rotation.
    e.grungeScale = 2.0f;
    e.grungeRotation = 90.0f;
    const vec2 centre = e.grungeTransform(vec2(0.5f, 0.5f));
    const vec2 edge = e.grungeTransform(vec2(1.0f, 0.5f));
    EXPECT_NEAR(centre.x, 1.0f, 1e-5f);
    EXPECT_NEAR(centre.y, 1.0f, 1e-5f);
    EXPECT_NEAR(edge.x, 1.0f, 1e-5f);
    EXPECT_NEAR(edge.y, 2.0f, 1e-5f);

    // On 2048 texels, -0.5 blurs and reaches 0.5 / 256 x 2048 = 4, while 0.5 sharpens and reaches
    // 0.5 x 9 / 4096 x 2048 = 2.25, truncated to 2.
    const std::pair<float, uint32_t> paddings[] = {{-0.5f, 4u}, {0.5f, 2u}, {0.0f, 0u}};
    for (const auto& [sharpen, pixels] : paddings) {
        e.processor.sharpen = sharpen;
        EXPECT_EQ(e.sparsePadding(2048, 2048), pixels) << sharpen;
    }
}

TEST(EffectDirtGenerator, PickingTheGrungeAgainChangesTheHash)
{
    EffectDirtGenerator e;
    const uint64_t h = e.getHash(2, UDIMTile{});
    // The texture stays null and the switch stays on, so only the change counter can move the
    // hash.
    e.setGrungeMap(SmartReference<TextureResource>(), true);
    EXPECT_NE(e.getHash(2, UDIMTile{}), h);
    const uint64_t again = e.getHash(2, UDIMTile{});
    // A second identical pick has to change the hash again, which a mere "was changed" flag would
    // not do.
    e.setGrungeMap(SmartReference<TextureResource>(), true);
    EXPECT_NE(e.getHash(2, UDIMTile{}), again);
}

} // namespace
} // namespace qorv
