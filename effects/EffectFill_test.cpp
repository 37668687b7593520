// The fill effect without a device: the factory makes it, its defaults, which channels
// count as solid colours, its hash and its stored blocks.
#include "effects/EffectFactory.h"
#include "effects/EffectFill.h"

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "texproject/LayerProject.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorv {
namespace {

// Runs the effect's const write into a fresh memory stream and copies the bytes out, so two
// effects can be compared by everything they store.
std::vector<uint8_t> fillTestBytes(const EffectFill& fill)
{
    MemoryWriteStream out(4096, 4096);
    Serializer writer(&out, Serializer::HintSceneFile);
    fill.write(writer);
    return std::vector<uint8_t>(out.data, out.data + out.length());
}

TEST(EffectFill, FactoryDefaultsAndSolidChannels)
{
    SmartReference<Effect> made = allocateEffectByType(effectTypeCode("FILL"), nullptr);
    ASSERT_TRUE(made);
    auto* fill = dynamic_cast<EffectFill*>(made.get());
    // The assertion is fatal because the lines below go through this pointer; a failed cast would
    // otherwise end in a null dereference.
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->getLayerBaseName(), "Fill");
    EXPECT_EQ(fill->getSurface().projector.mode, Projector::TriPlanar);
    EXPECT_TRUE(fill->dependsOnMesh());
    fill->getSurface().projector.mode = Projector::UV;
    EXPECT_FALSE(fill->dependsOnMesh());
    const vec4 roughness = LayerProject::getDefaultChannelColor(5, true);
    EXPECT_FLOAT_EQ(fill->getSurface().getColor(5).x, roughness.x);
    // Channels 0 to 23 start out solid, and 24, one past the last, must answer false.
    for (uint32_t c = 0; c < 24; ++c)
        EXPECT_TRUE(fill->isSolidColor(c)) << c;
    EXPECT_FALSE(fill->isSolidColor(24));

    // A texture, even one not loaded yet, or a material makes a channel no solid colour.
    fill->getSurface().channel(3).descriptorText = "@Tex file \"a.png\"";
    EXPECT_FALSE(fill->isSolidColor(3));
    // Channel 4 was left alone, so the descriptor on channel 3 must not affect its neighbour. The
    // material set next belongs to the whole effect and turns this same channel to false.
    EXPECT_TRUE(fill->isSolidColor(4));
    SmartReference<Material> material(new Material());
    fill->setMaterial(material);
    EXPECT_FALSE(fill->isSolidColor(4));
}

TEST(EffectFill, HashFollowsTheSurfaceAndTheBlocksRoundTrip)
{
    EffectFill fill;
    const uint64_t before = fill.getHash(5, UDIMTile{0, 0});
    fill.setChannelColor(5, vec4(0.25f, 0.25f, 0.25f, 1.0f));
    EXPECT_NE(fill.getHash(5, UDIMTile{0, 0}), before);
    fill.getSurface().channel(2).descriptorText = "@Tex file \"albedo.png\"";

    const std::vector<uint8_t> bytes = fillTestBytes(fill);
    EffectFill back;
    MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
    Serializer reader(&in, Serializer::HintSceneFile);
    back.read(reader);
    // Writing the copy again compares all stored fields at once. A field that write itself dropped
    // would still match here, so the checks below look at single values.
    EXPECT_EQ(fillTestBytes(back), bytes);
    EXPECT_FLOAT_EQ(back.getSurface().getColor(5).x, 0.25f);
    EXPECT_EQ(back.getSurface().channel(2).descriptorText, "@Tex file \"albedo.png\"");
    EXPECT_EQ(back.getHash(5, UDIMTile{0, 0}), fill.getHash(5, UDIMTile{0, 0}));
}

} // namespace
} // namespace qorv
