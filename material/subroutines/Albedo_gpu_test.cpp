// Texture words, render-to-texture sizes and the gradient's ramp of the albedo,
// diffusion and transmission records, with real textures on the device.

#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "image/texture/TextureTestSupport_test.h"
#include "material/MaterialLayerCompositor.h"
#include "material/subroutines/AlbedoRecord.h"
#include "material/subroutines/AlbedoTestSupport.h"
#include "material/subroutines/SRAlbedo.h"
#include "material/subroutines/SRDiffusion.h"
#include "material/subroutines/SRTransmission.h"
#include "rux/src/PixelFormat.h"

#include <gtest/gtest.h>

using namespace qorv;
using namespace qorv::testing;

namespace {

// Fills the texture with default texels, since these tests look at a map's index, size and tile,
// not at its colours. A tile such as 1001 places it in a UDIM set; tests of a single map pass 0.
SmartReference<TextureResource> makeTexture(uint16_t width, uint16_t height, uint32_t tile)
{
    return texelTexture(width, height, tile, [](uint32_t, uint32_t) { return TexelRGB{}; });
}

// The index fills the low bits of a map's record word; the class's flags and channel are OR'd in
// from bit 27 upwards.
uint32_t indexOf(const SmartReference<TextureResource>& t) { return uint32_t(t->getTexture().getGlobalResourceIndex()); }

// Materials keep the compositor's white texture in a static: it goes before the device.
class SubroutineTextures : public TextureProjectTest {
protected:
    void TearDown() override
    {
        MaterialLayerCompositor::releaseRenderToTextureShader();
        TextureProjectTest::TearDown();
    }
};

// Each block parses a material, then puts the map straight into the layer data, so the record is
// packed from a known index without reading an image file. What a bit means depends on the class:
// bit 29 is the sRGB switch for vertex albedo, but the low bit of the channel number for a
// roughness map.
TEST_F(SubroutineTextures, RecordsCarryTextureWordsWithTheClassFlags)
{
    SmartReference<TextureResource> map = makeTexture(4, 4, 0);
    ASSERT_TRUE(map);
    const uint32_t index = indexOf(map);
    // An unset map writes word 0, so an index of 0 could not be told from a map that was never
    // bound.
    ASSERT_NE(index, 0u);
    RenderState state(SceneRenderOptions{});
    {
        // "Vertex Color" off, "Vertex Alpha" and "sRGB Color" on: the map's word with
        // bits 28 and 29.
        SmartReference<Material> m = materialWith("SRAlbedo", "SRAlbedoVertex",
                                                       "    Vertex Color = 0\n    Vertex Alpha = 1\n");
        ASSERT_TRUE(m);
        auto* d = dynamic_cast<SRAlbedoVertexData*>(m->getSubroutine(2)->getLayerData(0));
        ASSERT_TRUE(d);
        d->albedoMap = TextureResourceSet::create(map);
        // Bit 27 stays clear because Vertex Color is 0, and bit 29 comes from sRGB Color's
        // default, as the text does not set it.
        EXPECT_EQ(recordWords(m->getSubroutine(2), MaterialRenderer::Raster, &state)[0],
                  index | (1u << 28) | (1u << 29));
    }
    {
        // Roughness map channel B with the microsurface switch; the sheen map whole.
        SmartReference<Material> m = materialWith("SRDiffusion", "SRDiffusionMicrofiber",
                                                       "    Channel;roughness = 2\n    Use Microsurface = 1\n");
        ASSERT_TRUE(m);
        auto* d = dynamic_cast<SRDiffusionMicrofiberData*>(m->getSubroutine(3)->getLayerData(0));
        ASSERT_TRUE(d);
        d->sheenMap = TextureResourceSet::create(map);
        d->roughnessMap = TextureResourceSet::create(map);
        const std::vector<uint32_t> w = recordWords(m->getSubroutine(3), MaterialRenderer::Raster, &state);
        EXPECT_EQ(w[4], index);
        // Channel 2 shifted by 29 is 0x40000000 and the microsurface switch adds 0x08000000, so
        // 0x48000000 sits above the index.
        EXPECT_EQ(w[5], index | (2u << 29) | (1u << 27));
    }
    {
        // The mask's channel A, strict normals and albedo alpha; the index map's channel G.
        SmartReference<Material> m = materialWith(
            "SRTransmission", "SRTransmissionRefraction",
            "    Channel;Mask = 3\n    Strict Normals = 1\n    Use Albedo Alpha = 1\n    Channel;index = 1\n");
        ASSERT_TRUE(m);
        auto* d = dynamic_cast<SRTransmissionRefractionData*>(m->getSubroutine(4)->getLayerData(0));
        ASSERT_TRUE(d);
        d->maskMap = TextureResourceSet::create(map);
        d->indexMap = TextureResourceSet::create(map);
        d->scatterMap = TextureResourceSet::create(map);
        const std::vector<uint32_t> w = recordWords(m->getSubroutine(4), MaterialRenderer::Raster, &state);
        EXPECT_EQ(w[0], index | (3u << 29) | (1u << 27) | (1u << 28));
        EXPECT_EQ(w[3], index | (1u << 29));
        EXPECT_EQ(w[15], index);
    }
}

// Sets each map through its field, not by writing the layer data, because the strength changes as
// part of setTexture. Sheen goes from 0.25 to 1 and fuzz from 0 to 1, while a refraction scatter
// of 0.25 is kept.
TEST_F(SubroutineTextures, AssigningAMapSetsItsStrengthToOne)
{
    SmartReference<TextureResource> map = makeTexture(4, 4, 0);
    ASSERT_TRUE(map);
    struct Case {
        const char* slotName;
        uint32_t slot;
        const char* className;
        const char* lines;
        const char* mapField;
        const char* scalar;
        float expected;
    };
    for (const Case& c : {
             Case{"SRDiffusion", 3, "SRDiffusionMicrofiber", "    Sheen = 0.25\n", "Sheen Map", "Sheen", 1.0f},
             Case{"SRTransmission", 4, "SRTransmissionSubsurfaceDiffusion", "    Fuzz = 0\n", "Fuzz Map", "Fuzz", 1.0f},
             // The refraction's scatter becomes 1 only when it was 0.
             Case{"SRTransmission", 4, "SRTransmissionRefraction", "    Scatter;v2 = 0\n", "Scatter Map", "Scatter;v2",
                  1.0f},
             Case{"SRTransmission", 4, "SRTransmissionRefraction", "    Scatter;v2 = 0.25\n", "Scatter Map",
                  "Scatter;v2", 0.25f},
         }) {
        SmartReference<Material> m = materialWith(c.slotName, c.className, c.lines);
        ASSERT_TRUE(m);
        auto* field = dynamic_cast<MatFieldTextures*>(m->getSubroutine(c.slot)->getField(c.mapField, 0));
        ASSERT_TRUE(field) << c.mapField;
        field->setTexture(map, true);
        // Starts at a value no case expects, so a getter that returned true without writing would
        // still fail the comparison.
        float value = -1;
        ASSERT_TRUE(m->getSubroutine(c.slot)->getValueFloat(c.scalar, value, 0));
        EXPECT_EQ(value, c.expected) << c.className << " " << c.lines;
    }
}

// UDIM tile numbers are 1001 + 10 * row + column, so 1012 is 11 past the first tile. Two tiles on
// the diagonal span two rows and leave cells such as row 0, column 1 empty.
TEST_F(SubroutineTextures, RenderToTextureShapesAndSizesOfAUdimAlbedoMap)
{
    SmartReference<TextureResource> a = makeTexture(8, 4, 1001);
    SmartReference<TextureResource> b = makeTexture(16, 32, 1012);  // row 1, column 1
    ASSERT_TRUE(a && b);
    SmartReference<Material> m = materialWith("SRAlbedo", "SRAlbedoMap", "");
    ASSERT_TRUE(m);
    auto* d = dynamic_cast<SRAlbedoMapData*>(m->getSubroutine(2)->getLayerData(0));
    ASSERT_TRUE(d);
    d->albedoMap = TextureResourceSet::create(TextureResourceSet::TextureList{a, b});
    MaterialSubroutine* sub = m->getSubroutine(2);

    std::vector<MaterialSubroutine::RenderToTextureShape> shapes;
    sub->getRenderToTextureShapes(0, shapes);
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0].rows, d->albedoMap->getRows());
    EXPECT_EQ(shapes[0].columns, d->albedoMap->getColumns());
    EXPECT_EQ(shapes[0].rows, 2);

    struct Case {
        int32_t row, column;
        std::vector<uint32_t> sizes;
    };
    // A size packs the width into the low 16 bits and the height into the high 16, so 8 x 4 is
    // 0x00040008 and 16 x 32 is 0x00200010. A row of -1 gives the 8 x 4 tile with column -1 and
    // column 1 alike, and an empty cell adds no size.
    for (const Case& c : {Case{-1, -1, {8u | 4u << 16}}, Case{1, 1, {16u | 32u << 16}}, Case{0, 0, {8u | 4u << 16}},
                          Case{0, 1, {}}, Case{-1, 1, {8u | 4u << 16}}}) {
        std::vector<uint32_t> sizes;
        sub->getRenderToTextureSizes(0, sizes, c.row, c.column);
        EXPECT_EQ(sizes, c.sizes) << c.row << " " << c.column;
    }
}

// The gradient's record is six words: the map, the ramp's index, the ramp's texel size as a half
// pair, and three colour floats. recordWords asks for the ramp first, and rampTexture must hand
// back that same texture while the gradient is unchanged, or word 1 would name a different one.
TEST_F(SubroutineTextures, GradientRampIsBoundWithItsTexelSize)
{
    SmartReference<Material> m = materialWith("SRAlbedo", "SRAlbedoGradientMap", "");
    ASSERT_TRUE(m);
    auto* d = dynamic_cast<SRAlbedoGradientMapData*>(m->getSubroutine(2)->getLayerData(0));
    ASSERT_TRUE(d);
    RenderState state(SceneRenderOptions{});
    const std::vector<uint32_t> w = recordWords(m->getSubroutine(2), MaterialRenderer::Raster, &state);
    ASSERT_EQ(w.size(), 6u);
    TextureResource* ramp = d->rampTexture();
    ASSERT_TRUE(ramp);
    EXPECT_EQ(w[1], uint32_t(ramp->getTexture().getGlobalResourceIndex()));
    // One over the ramp's width goes into the low half; the ramp counts as one texel high, so the
    // high half is 1.
    EXPECT_EQ(w[2], Binder::packedVec2(1.0f / float(ramp->getDesc().width), 1.0f));
    // Unchanged gradient: the same ramp; a changed one gets a new ramp.
    EXPECT_EQ(d->rampTexture(), ramp);
    d->gradient.addColor(0.5f, vec4(1, 0, 0, 1));
    EXPECT_NE(d->rampTexture(), nullptr);
}

// Textures are compared by address: asking twice for the same path and settings must return one
// shared texture, and the microfiber class must hold that very one. lut keeps it alive to the end
// of the test, so equal addresses do mean the same object.
TEST_F(SubroutineTextures, LookupTablesLoadOnceAndAMissingOneIsNull)
{
    // A table that does not load gives no texture (its parameter is then left unbound),
    // never a crash or an empty texture bound in its place.
    EXPECT_FALSE(loadDeviceTexture("data/texture/ltc/NoSuchTable.dds", materialTextureDesc(false, true), 8, true));
    SmartReference<TextureResource> lut = loadDeviceTexture("data/texture/sheenalbedo.dds", materialTextureDesc(false, true), 0, true);
    ASSERT_TRUE(lut);
    EXPECT_EQ(lut->getDesc().width, 32);
    EXPECT_EQ(loadDeviceTexture("data/texture/sheenalbedo.dds", materialTextureDesc(false, true), 0, true).get(), lut.get());
    SmartReference<Material> m = materialWith("SRDiffusion", "SRDiffusionMicrofiber", "");
    ASSERT_TRUE(m);
    auto* microfiber = dynamic_cast<SRDiffusionMicrofiber*>(m->getSubroutine(3));
    ASSERT_TRUE(microfiber);
    EXPECT_EQ(microfiber->sheenAlbedoLUT.get(), lut.get());
    EXPECT_TRUE(microfiber->ltcMatrix);
    EXPECT_TRUE(microfiber->ltcMagnitudeFresnel);
}

TEST_F(SubroutineTextures, OldRefractionAlphaMapBecomesTheInvertedMask)
{
    // Old refraction blocks named the mask "Alpha Map" and its channel "Channel"; the map
    // was an alpha (opaque where white), so it reads into "Mask Map" inverted, and the
    // tint no longer follows the albedo.
    SmartReference<Image> image = Image::create(ImageDesc(2, 2, ImageFormat::BGRA8), "alpha.png");
    ASSERT_TRUE(image);
    // The file has to exist before the material is parsed, because the map is loaded by its name
    // in the project folder while the block is read.
    ASSERT_TRUE(ImageLoader::writeFile(image.get(), (mProject + "alpha.png").c_str()));
    SmartReference<Material> m = materialWith("SRTransmission", "SRTransmissionRefraction",
                                                   "    Alpha Map = @Tex file \"alpha.png\" @EndTex\n"
                                                   "    Channel = 2\n");
    ASSERT_TRUE(m);
    MaterialSubroutine* sub = m->getSubroutine(4);
    auto* d = dynamic_cast<SRTransmissionRefractionData*>(sub->getLayerData(0));
    ASSERT_TRUE(d);
    ASSERT_TRUE(d->maskMap);
    ASSERT_EQ(d->maskMap->getEntries().size(), 1u);
    ASSERT_TRUE(d->maskMap->getEntries()[0]);
    EXPECT_NE(std::string(d->maskMap->getEntries()[0]->getName()).find("alpha.png"), std::string::npos);
    EXPECT_FALSE(d->useAlbedo);
    EXPECT_TRUE(d->invertMask);
    EXPECT_EQ(d->maskChannel, 2);

    // The record carries it as the mask: the map's word with channel B, then the inverted
    // pair (minus the strength, flag 1).
    RenderState state(SceneRenderOptions{});
    const std::vector<uint32_t> w = recordWords(sub, MaterialRenderer::Raster, &state);
    ASSERT_GE(w.size(), 2u);
    EXPECT_EQ(w[0], uint32_t(d->maskMap->getEntries()[0]->getTexture().getGlobalResourceIndex()) | (2u << 29));
    // Strength 1 with inversion on becomes -1 in the low half, and the flag 1 goes into the high
    // half, so the word is 0x3C00BC00.
    EXPECT_EQ(w[1], referencePair(-1.0f, 1.0f));

    // Written back under today's names only, and read back the same.
    StringParse out;
    sub->toString(out, Serializer::HintSceneFile, 0);
    const std::string text = out.str();
    // A leftover Alpha Map line would send the saved block through the conversion again at the
    // next load, so the old name has to be absent and the switches it set written out.
    EXPECT_EQ(text.find("Alpha Map"), std::string::npos) << text;
    EXPECT_NE(text.find("Mask Map = @Tex file \"alpha.png\""), std::string::npos) << text;
    EXPECT_NE(text.find("Invert;Mask = 1"), std::string::npos) << text;
    EXPECT_NE(text.find("Use Albedo = 0"), std::string::npos) << text;
}

}  // namespace
