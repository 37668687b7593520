// The simple-effect base without a device: its hash chain and its stored blocks.
#include "effects/EffectSimple.h"

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorv {
namespace {

// A minimal concrete subclass. The shader paths are only handed to the base constructor; the test
// asks for no shader, so it needs no device.
class EffectSimpleTestKind : public EffectSimple {
public:
    EffectSimpleTestKind()
        : EffectSimple("data/shader/paint/layer/effectbase.vert", "data/shader/paint/layer/effectinvert.frag") {}
    uint32_t getType() const override { return 0x67534d50; } // 'gSMP', made by no factory
    std::string getLayerBaseName() const override { return "Simple"; }
};

TEST(EffectSimple, HashChainAndStoredBlocks)
{
    EffectSimpleTestKind source;
    EXPECT_EQ(source.projector.mode, Projector::UV);
    EXPECT_FALSE(source.dependsOnMesh());
    EXPECT_EQ(source.gradientMap.gradients[5].numColors(), 2u);
    const UDIMTile tile{0, 0};
    // Rebuilds the chain by hand from the inside out: effect, projector, gradient map. Swapping
    // two links would change how the seeds nest, even with the same settings.
    EXPECT_EQ(source.getHash(5, tile),
              source.gradientMap.getHash(5, source.projector.getHash(source.Effect::getHash(5, tile))));

    // Each of the three settings moves away from its default, so a value lost in storage can't
    // pass as a restored one. Color 1 is the second of the two checked above.
    source.projector.mode = Projector::TriPlanar;
    source.gradientMap.invert[5] = true;
    source.gradientMap.gradients[5].getColor(1)->position = 0.8f;
    MemoryWriteStream out(8192, 8192);
    Serializer writer(&out, Serializer::HintSceneFile);
    source.write(writer);
    EffectSimpleTestKind back;
    MemoryReadStream in(out.data, out.length());
    Serializer reader(&in, Serializer::HintSceneFile);
    back.read(reader);
    EXPECT_EQ(back.projector.mode, Projector::TriPlanar);
    EXPECT_TRUE(back.dependsOnMesh());
    EXPECT_TRUE(back.gradientMap.invert[5]);
    // The 0.8 position isn't compared directly; this equality is the only check here that could
    // reveal its loss.
    EXPECT_EQ(back.getHash(5, tile), source.getHash(5, tile));

    // Without "EfSimp" the projector stays, the gradient map is still read.
    MemoryWriteStream partial(8192, 8192);
    Serializer partialWriter(&partial, Serializer::HintSceneFile);
    // Writes the base and gradient parts separately to leave the projector block out. The source
    // is TriPlanar by now, so UV in the reader can only be its own starting value.
    source.Effect::write(partialWriter);
    source.gradientMap.write(partialWriter, source.channelMask);
    EffectSimpleTestKind kept;
    MemoryReadStream partialIn(partial.data, partial.length());
    Serializer partialReader(&partialIn, Serializer::HintSceneFile);
    kept.read(partialReader);
    EXPECT_EQ(kept.projector.mode, Projector::UV);
    EXPECT_TRUE(kept.gradientMap.invert[5]);
}

} // namespace
} // namespace qorv
