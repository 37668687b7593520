// On the device (lavapipe): a solid fill clears the layer below in place when it covers
// it, and composites through the blend stage when a mask lets some of it show; a texture
// channel read from a stored fill loads its file and shows it.
#include "effects/EffectBaseColor.h"
#include "effects/EffectFactory.h"
#include "effects/EffectFill.h"
#include "effects/EffectGpuTestSupport.h"
#include "image/ImageTestSupport.h"
#include "texproject/compositor/MaterialSurfaceFillDraw.h"

#include "core/Log.h"
#include "geometry/ProjectVRAMDetails.h"
#include "material/Material.h"
#include "material/subroutines/SRSurface.h"
#include "material/subroutines/SubroutineTestSupport.h"
#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "image/codecs/ImageLoader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <string>

namespace qorv {
namespace {

using testing::kEffectGpuAlbedo;
using testing::kEffectGpuBlendStandard;
using testing::kEffectGpuTileSide;

class EffectFillGpu : public testing::EffectProjectGpu {
protected:
    EffectFill* addFill(float opacity)
    {
        SmartReference<Effect> made = allocateEffectByType(effectTypeCode("FILL"), nullptr);
        auto* fill = dynamic_cast<EffectFill*>(made.get());
        if (fill) {
            fill->setChannelColor(kEffectGpuAlbedo, vec4(0.2f, 0.4f, 0.6f, 1.0f));
            fillLayer = addEffectLayer(SmartReference<LayerEffect>(made.get()), kEffectGpuBlendStandard, opacity);
        }
        return fill;
    }
    Layer* fillLayer = nullptr;

    // The project paints these channels too, each into an 8-bit linear tile.
    void addChannelTargets(std::initializer_list<int32_t> channels)
    {
        for (int32_t c : channels) {
            project->channels = ChannelBitmask(project->channels.word() | (1u << c));
            rux::TextureDesc desc =
                ChannelFormat(4, 8, false).getTextureDesc(kEffectGpuTileSide, kEffectGpuTileSide, false, true);
            desc.loadStore = false;
            SmartReference<TextureResource> texture = TextureResource::create(desc, nullptr, 0, 1001);
            ASSERT_TRUE(texture);
            project->setChannelSet(c, TextureResourceSet::create(texture));
        }
        project->getRootLayer()->channels = project->channels;
    }

    // A fresh stack: 0.6 in every channel below a fill from the material.
    EffectFill* materialFillOverGrey(const SmartReference<Material>& material)
    {
        project->getRootLayer()->colorChildren.clear();
        addEffectLayer(SmartReference<LayerEffect>(new testing::EffectGpuSolidContent(vec4(0.6f, 0.6f, 0.6f, 1))),
                       kEffectGpuBlendStandard, 1.0f);
        EffectFill* fill = addFill(1.0f);
        if (fill)
            fill->setMaterial(material);
        return fill;
    }

    // Every channel of the project composited anew.
    void compositeAllChannels()
    {
        project->contentChanged(project->channels);
        compositor().gather(project->channels, true, 0);
        compositor().render(nullptr, Compositor::Config());
    }

    // Texels (5, 3) and (45, 40) of a channel's tile are these RGB bytes, within `tolerance`.
    void expectTexelsNear(int32_t channel, const std::array<double, 3>& rgb, double tolerance)
    {
        SmartReference<Image> back =
            LayerPaintSupport::downloadTexture(project->getChannelSet(channel)->at(UDIMTile{}), false);
        ASSERT_TRUE(back);
        for (uint32_t y : {3u, 40u}) {
            const uint8_t* p = back->getData() + y * back->getRowSize() + 4 * (5 + y);  // BGRA in memory
            EXPECT_NEAR(p[2], rgb[0], tolerance) << y;
            EXPECT_NEAR(p[1], rgb[1], tolerance) << y;
            EXPECT_NEAR(p[0], rgb[2], tolerance) << y;
        }
    }

    // A fill whose Albedo texture is named by a stored descriptor, read back as a scene
    // read gives it (the read loads the texture).
    SmartReference<Effect> readFillWithAlbedoTexture(const std::string& path)
    {
        EffectFill stored;
        stored.getSurface().channel(kEffectGpuAlbedo).descriptorText = "@Tex file \"" + path + "\" @EndTex";
        MemoryWriteStream out(4096, 4096);
        {
            Serializer writer(&out, Serializer::HintSceneFile);
            stored.write(writer);
        }
        SmartReference<Effect> made = allocateEffectByType(effectTypeCode("FILL"), nullptr);
        MemoryReadStream in(out.data, int64_t(out.length()));
        Serializer reader(&in, Serializer::HintSceneFile);
        made->read(reader);
        return made;
    }

    // The whole composited Albedo tile, BGRA bytes row after row.
    std::vector<uint8_t> compositeAlbedoBytes()
    {
        compositeAlbedoTexel();
        SmartReference<Image> back =
            LayerPaintSupport::downloadTexture(project->getChannelSet(kEffectGpuAlbedo)->at(UDIMTile{}), false);
        std::vector<uint8_t> bytes;
        if (back)
            for (uint32_t y = 0; y < kEffectGpuTileSide; ++y)
                bytes.insert(bytes.end(), back->getData() + y * back->getRowSize(),
                             back->getData() + y * back->getRowSize() + kEffectGpuTileSide * 4);
        return bytes;
    }
};

// White where (x / 8 + y / 8) is even, black elsewhere: colours that read the same in any
// encoding.
bool fillTestCheckerIsWhite(uint32_t x, uint32_t y) { return ((x / 8 + y / 8) & 1) == 0; }

std::string writeFillTestChecker(const std::string& folder)
{
    SmartReference<Image> image(new Image(ImageDesc(kEffectGpuTileSide, kEffectGpuTileSide, ImageFormat::BGRA8)));
    for (uint32_t y = 0; y < kEffectGpuTileSide; ++y)
        for (uint32_t x = 0; x < kEffectGpuTileSide; ++x) {
            uint8_t* p = image->getData() + y * image->getRowSize() + x * 4;
            const uint8_t v = fillTestCheckerIsWhite(x, y) ? 255 : 0;
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    const std::string path = folder + "/fill_checker.png";
    return ImageLoader::writeFile(image.get(), path.c_str()) ? path : std::string();
}

TEST_F(EffectFillGpu, AnOpaqueSolidFillClearsTheLayerBelow)
{
    addEffectLayer(SmartReference<LayerEffect>(new testing::EffectGpuSolidContent(vec4(1, 0, 0, 1))),
                   kEffectGpuBlendStandard, 1.0f);
    ASSERT_NE(addFill(1.0f), nullptr);
    const std::array<int, 4> texel = compositeAlbedoTexel();
    EXPECT_NEAR(texel[0], 0.2 * 255.0, 1.0);
    EXPECT_NEAR(texel[1], 0.4 * 255.0, 1.0);
    EXPECT_NEAR(texel[2], 0.6 * 255.0, 1.0);
    EXPECT_EQ(texel[3], 255);
}

// Covering the layer below, the fill writes that attachment in place under its own key;
// at partial opacity it composites into a new one.
TEST_F(EffectFillGpu, AnOpaqueFillAliasesItsInputUnderItsKey)
{
    EffectFill* fill = addFill(1.0f);
    ASSERT_NE(fill, nullptr);
    SmartReference<RenderGraph> graph(new RenderGraph());
    GraphRender context(project.get(), graph, Compositor::Config());
    const PaintingTile& tile = project->paintingTiles[0];
    GraphRender::Handle below = context.requestAttachment(context.requestAttachmentCreateInfo(tile, kEffectGpuAlbedo));
    ASSERT_TRUE(below);

    LayerBlendStage opaque;
    opaque.setBlendMode(kBlendStandard);
    GraphRender::Handle cleared = fill->setupTile(context, below, tile, kEffectGpuAlbedo, opaque);
    ASSERT_TRUE(cleared);
    EXPECT_TRUE(cleared->isAlias());
    EXPECT_EQ(cleared->getKey(), fill->getHash(kEffectGpuAlbedo, UDIMTile{0, 0}));

    LayerBlendStage half;
    half.setBlendMode(kBlendStandard);
    half.opacity = 0.5f;
    GraphRender::Handle composited = fill->setupTile(context, below, tile, kEffectGpuAlbedo, half);
    ASSERT_TRUE(composited);
    EXPECT_NE(composited->getKey(), fill->getHash(kEffectGpuAlbedo, UDIMTile{0, 0}));
}

TEST_F(EffectFillGpu, ASolidFillUnderAPartialMaskComposites)
{
    addEffectLayer(SmartReference<LayerEffect>(new testing::EffectGpuSolidContent(vec4(1, 0, 0, 1))),
                   kEffectGpuBlendStandard, 1.0f);
    ASSERT_NE(addFill(1.0f), nullptr);
    SmartReference<Effect> maskMade = allocateEffectByType(effectTypeCode("BASE"), fillLayer);
    ASSERT_TRUE(maskMade);
    dynamic_cast<EffectBaseColor&>(*maskMade).setChannelColor(0, 0.25f, 0.25f, 0.25f);
    fillLayer->maskEffect = SmartReference<LayerEffect>(maskMade.get());
    const std::array<int, 4> texel = compositeAlbedoTexel();
    const std::array<double, 3> expected = {0.75 + 0.25 * 0.2, 0.25 * 0.4, 0.25 * 0.6};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(texel[size_t(i)], expected[size_t(i)] * 255.0, 1.0) << "component " << i;
}

TEST_F(EffectFillGpu, ASolidFillAtPartialOpacityComposites)
{
    addEffectLayer(SmartReference<LayerEffect>(new testing::EffectGpuSolidContent(vec4(1, 0, 0, 1))),
                   kEffectGpuBlendStandard, 1.0f);
    ASSERT_NE(addFill(0.5f), nullptr);
    const std::array<int, 4> texel = compositeAlbedoTexel();
    const std::array<double, 3> expected = {0.5 + 0.5 * 0.2, 0.5 * 0.4, 0.5 * 0.6};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(texel[size_t(i)], expected[size_t(i)] * 255.0, 1.0) << "component " << i;
}

TEST_F(EffectFillGpu, AStoredTextureChannelLoadsAndShowsItsTexture)
{
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    const std::string path = writeFillTestChecker(home);
    ASSERT_FALSE(path.empty());
    addEffectLayer(SmartReference<LayerEffect>(new testing::EffectGpuSolidContent(vec4(1, 0, 0, 1))),
                   kEffectGpuBlendStandard, 1.0f);
    SmartReference<Effect> fill = readFillWithAlbedoTexture(path);
    ASSERT_TRUE(fill);
    EffectFill& surfaceFill = dynamic_cast<EffectFill&>(*fill);
    ASSERT_FALSE(surfaceFill.getSurface().unloaded);
    ASSERT_NE(surfaceFill.getSurface().getEnabledTextures(kEffectGpuAlbedo), nullptr);
    addEffectLayer(SmartReference<LayerEffect>(fill.get()), kEffectGpuBlendStandard, 1.0f);

    const std::vector<uint8_t> bytes = compositeAlbedoBytes();
    ASSERT_EQ(bytes.size(), size_t(kEffectGpuTileSide * kEffectGpuTileSide * 4));
    int wrong = 0;
    for (uint32_t y = 0; y < kEffectGpuTileSide; ++y)
        for (uint32_t x = 0; x < kEffectGpuTileSide; ++x) {
            const uint8_t* p = &bytes[(y * kEffectGpuTileSide + x) * 4];
            const int v = fillTestCheckerIsWhite(x, y) ? 255 : 0;
            // The composite dithers 8-bit targets: one step either way.
            if (std::abs(p[0] - v) > 1 || std::abs(p[1] - v) > 1 || std::abs(p[2] - v) > 1 || p[3] < 254) {
                ADD_FAILURE() << "texel (" << x << ", " << y << "): " << int(p[2]) << " " << int(p[1]) << " "
                              << int(p[0]) << " " << int(p[3]) << ", expected " << v;
                if (++wrong > 4)
                    return;
            }
        }
    EXPECT_EQ(wrong, 0);
}

// A grey ramp on Albedo (texel x holds 4x / 255) with the channel's adjustments, against
// the shader's formula on the CPU: out = g + (t' - m') c with t', m' the inverted value
// and mean when inverting, g the user's goal or else m'. Unadjusted, it composites as it
// is. Over a red layer, so a missing pass would show.
TEST_F(EffectFillGpu, ATextureChannelTakesItsContrastInvertAndGoal)
{
    SmartReference<Image> ramp(new Image(ImageDesc(kEffectGpuTileSide, kEffectGpuTileSide, ImageFormat::BGRA8)));
    for (uint32_t y = 0; y < kEffectGpuTileSide; ++y)
        for (uint32_t x = 0; x < kEffectGpuTileSide; ++x) {
            uint8_t* p = ramp->getData() + y * ramp->getRowSize() + x * 4;
            p[0] = p[1] = p[2] = uint8_t(4 * x);
            p[3] = 255;
        }
    SmartReference<TextureResource> texture = TextureResource::create(
        ChannelFormat(4, 8, false).getTextureDesc(kEffectGpuTileSide, kEffectGpuTileSide, false, false), ramp, 0, 1001);
    ASSERT_TRUE(texture);
    addEffectLayer(SmartReference<LayerEffect>(new testing::EffectGpuSolidContent(vec4(1, 0, 0, 1))),
                   kEffectGpuBlendStandard, 1.0f);
    EffectFill* fill = addFill(1.0f);
    ASSERT_NE(fill, nullptr);
    fill->setChannelImage(kEffectGpuAlbedo, texture);
    MaterialSurface::Channel& ch = fill->getSurface().channel(kEffectGpuAlbedo);
    ASSERT_TRUE(ch.hasTextures());
    // A known mean, so the expectation does not depend on how the histogram is taken.
    ch.params().histmn = vec4(0.5f, 0.5f, 0.5f, 0.0f);

    const struct {
        const char* name;
        float contrast;
        bool invert;
        bool goal;
        vec4 goalColor;
        bool adjusted;
    } cases[] = {
        {"as it is", 1.0f, false, false, vec4(), false},
        {"contrast 2", 2.0f, false, false, vec4(), true},
        {"contrast 0.5, inverted", 0.5f, true, false, vec4(), true},
        {"a goal", 1.0f, false, true, vec4(0.7f, 0.3f, 0.5f, 1.0f), true},
        {"all three", 1.5f, true, true, vec4(0.2f, 0.6f, 0.4f, 1.0f), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ch.params().cont = c.contrast;
        ch.params().invert = c.invert;
        ch.params().custGoal = c.goal;
        ch.params().color = c.goal ? c.goalColor : ch.params().histmn;
        EXPECT_EQ(fill->textureAdjusted(kEffectGpuAlbedo), c.adjusted);
        const std::vector<uint8_t> bytes = compositeAlbedoBytes();
        ASSERT_EQ(bytes.size(), size_t(kEffectGpuTileSide * kEffectGpuTileSide * 4));
        int wrong = 0;
        for (uint32_t y = 0; y < kEffectGpuTileSide; y += 7)
            for (uint32_t x = 0; x < kEffectGpuTileSide; ++x) {
                const uint8_t* p = &bytes[(y * kEffectGpuTileSide + x) * 4];
                for (int k = 0; k < 3; ++k) {
                    const float goal[3] = {c.goalColor.x, c.goalColor.y, c.goalColor.z};
                    float t = float(4 * x) / 255.0f, m = 0.5f;
                    if (c.invert)
                        t = 1.0f - t, m = 1.0f - m;
                    const float g = c.goal ? goal[k] : m;
                    const int expected = int(std::lround(std::clamp(g + (t - m) * c.contrast, 0.0f, 1.0f) * 255.0f));
                    // BGRA bytes; the composite dithers 8-bit targets by a step.
                    if (std::abs(int(p[2 - k]) - expected) > 1 && ++wrong <= 4)
                        ADD_FAILURE() << "texel (" << x << ", " << y << ") component " << k << ": " << int(p[2 - k])
                                      << ", expected " << expected;
                }
            }
        EXPECT_EQ(wrong, 0);
    }
    // The project's default colour, which every channel starts with as its goal, is no
    // goal of the user's: the texture keeps its own mean.
    ch.params().cont = 1.0f;
    ch.params().invert = false;
    ch.params().custGoal = true;
    ch.params().color = LayerProject::getDefaultChannelColor(kEffectGpuAlbedo, true);
    EXPECT_FALSE(fill->textureAdjusted(kEffectGpuAlbedo));

    // Laid by UV, the texture follows the projector's tiling and offset, repeating:
    // column x reads the ramp filtered at frac(s u + o), u = (x + 0.5) / 64: between the
    // two texels nearest that place, by how near each centre lies, the texels across
    // the repeat's edge blending as neighbours (the texture has no mips to read).
    Projector& projector = fill->getSurface().projector;
    projector.mode = Projector::UV;
    EXPECT_FALSE(fill->textureUVPlaced());
    const struct {
        float scaleU, offsetU;
    } placements[] = {{2.0f, 0.0f}, {1.0f, 0.25f}, {3.0f, 0.5f}};
    for (const auto& c : placements) {
        SCOPED_TRACE(c.scaleU);
        projector.setUVTransform(c.scaleU, 1.0f, c.offsetU, 0.0f, 0.0f);
        EXPECT_TRUE(fill->textureUVPlaced());
        const std::vector<uint8_t> bytes = compositeAlbedoBytes();
        ASSERT_EQ(bytes.size(), size_t(kEffectGpuTileSide * kEffectGpuTileSide * 4));
        for (uint32_t x = 0; x < kEffectGpuTileSide; ++x) {
            const float u = (float(x) + 0.5f) / float(kEffectGpuTileSide);
            const float q = c.scaleU * (u + c.offsetU);
            const float at = (q - std::floor(q)) * float(kEffectGpuTileSide) - 0.5f;
            const float below = std::floor(at), f = at - below;
            const auto ramp = [](int texel) {
                return 4.0f * float((texel + int(kEffectGpuTileSide)) % int(kEffectGpuTileSide));
            };
            const float expected = (1.0f - f) * ramp(int(below)) + f * ramp(int(below) + 1);
            EXPECT_NEAR(int(bytes[(9 * kEffectGpuTileSide + x) * 4 + 2]), expected, 1) << x;
        }
    }
}

// The grey and Normal forms of the adjustments: Roughness takes the red of its texture
// (green and blue differ), inverted and at contrast 2 around the mean; the Normal map of
// a left-handed source flips green and scales x and y around 0.5 by the contrast, z kept.
TEST_F(EffectFillGpu, GreyAndNormalTextureChannelsTakeTheirAdjustments)
{
    constexpr int32_t kNormal = 1, kRoughness = 5;
    addChannelTargets({kNormal, kRoughness});
    ASSERT_FALSE(HasFatalFailure());
    // Red 4x, green 255 - 4x, blue 128 along x.
    SmartReference<Image> ramp(new Image(ImageDesc(kEffectGpuTileSide, kEffectGpuTileSide, ImageFormat::BGRA8)));
    for (uint32_t y = 0; y < kEffectGpuTileSide; ++y)
        for (uint32_t x = 0; x < kEffectGpuTileSide; ++x) {
            uint8_t* p = ramp->getData() + y * ramp->getRowSize() + x * 4;
            p[0] = 128, p[1] = uint8_t(255 - 4 * x), p[2] = uint8_t(4 * x), p[3] = 255;
        }
    SmartReference<TextureResource> texture = TextureResource::create(
        ChannelFormat(4, 8, false).getTextureDesc(kEffectGpuTileSide, kEffectGpuTileSide, false, false), ramp, 0, 1001);
    ASSERT_TRUE(texture);
    EffectFill* fill = addFill(1.0f);
    ASSERT_NE(fill, nullptr);
    for (int32_t c : {kNormal, kRoughness}) {
        fill->setChannelImage(uint32_t(c), texture);
        MaterialSurface::Channel& ch = fill->getSurface().channel(c);
        ch.params().histmn = vec4(0.5f, 0.5f, 0.5f, 0.0f);
        ch.params().cont = 2.0f;
    }
    fill->getSurface().channel(kRoughness).params().invert = true;
    fill->getSurface().channel(kNormal).params().lefty = true;
    ASSERT_TRUE(fill->textureAdjusted(kNormal));
    ASSERT_TRUE(fill->textureAdjusted(kRoughness));

    project->contentChanged(project->channels);
    compositor().gather(project->channels, true, 0);
    compositor().render(nullptr, Compositor::Config());
    const auto texel = [&](int32_t c, uint32_t x) {
        SmartReference<Image> back =
            LayerPaintSupport::downloadTexture(project->getChannelSet(c)->at(UDIMTile{}), false);
        std::array<int, 3> rgb{-1, -1, -1};
        if (back) {
            const uint8_t* p = back->getData() + 7 * back->getRowSize() + x * 4;
            rgb = {p[2], p[1], p[0]};  // BGRA in memory
        }
        return rgb;
    };
    const auto level = [](float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    for (uint32_t x : {0u, 20u, 32u, 45u, 63u}) {
        SCOPED_TRACE(x);
        const float r = float(4 * x) / 255.0f, g = float(255 - 4 * x) / 255.0f;
        // Roughness: 1 - r around 1 - 0.5, contrast 2.
        EXPECT_NEAR(texel(kRoughness, x)[0], level(0.5f + ((1.0f - r) - 0.5f) * 2.0f), 1);
        const std::array<int, 3> n = texel(kNormal, x);
        EXPECT_NEAR(n[0], level(0.5f + (r - 0.5f) * 2.0f), 1);
        EXPECT_NEAR(n[1], level(0.5f + ((1.0f - g) - 0.5f) * 2.0f), 1);
        EXPECT_NEAR(n[2], 128, 1);
    }
}

// A fill from a material shows the material's albedo (primaries: the same bytes in any
// encoding) over what lay below.
TEST_F(EffectFillGpu, AMaterialFillShowsTheMaterialsAlbedo)
{
    SmartReference<Material> material(new Material());
    material->name = "Magenta";
    ASSERT_TRUE(material->fromString("@Sub SRAlbedo = SRAlbedoMap\n    Color = 1 0 1\n@End\n"
                                     "@Sub SRMerge = SRMerge\n@End\n"));
    addEffectLayer(SmartReference<LayerEffect>(new testing::EffectGpuSolidContent(vec4(0, 1, 0, 1))),
                   kEffectGpuBlendStandard, 1.0f);
    EffectFill* fill = addFill(1.0f);
    ASSERT_NE(fill, nullptr);
    fill->setMaterial(material);
    std::array<int, 4> texel = compositeAlbedoTexel();
    EXPECT_NEAR(texel[0], 255, 1);
    EXPECT_NEAR(texel[1], 0, 1);
    EXPECT_NEAR(texel[2], 255, 1);
    EXPECT_NEAR(texel[3], 255, 1);

    // The same channel taken off the material draws its own colour.
    fill->getSurface().channel(kEffectGpuAlbedo).chMode = 0;
    fill->setChannelColor(kEffectGpuAlbedo, vec4(0.2f, 0.4f, 0.6f, 1.0f));
    texel = compositeAlbedoTexel();
    EXPECT_NEAR(texel[0], 0.2 * 255.0, 1.0);
    EXPECT_NEAR(texel[1], 0.4 * 255.0, 1.0);
    EXPECT_NEAR(texel[2], 0.6 * 255.0, 1.0);
}

// A material's single-value channels come from its paint pass: roughness as it is and as
// gloss (1 - roughness), over what lay below; a channel the material has no value for
// (this one has no metalness) takes the channel's default, as a colour fill would.
TEST_F(EffectFillGpu, AMaterialFillDrawsItsSingleValueChannels)
{
    constexpr int32_t kSpecular = 3, kGloss = 4, kRoughness = 5, kMetalness = 6;
    addChannelTargets({kSpecular, kGloss, kRoughness, kMetalness});
    ASSERT_FALSE(HasFatalFailure());

    SmartReference<Material> material(new Material());
    material->name = "Rough";
    ASSERT_TRUE(material->fromString("@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap\n    Roughness = 0.25\n@End\n"
                                     "@Sub SRMerge = SRMerge\n@End\n"));
    // What lay below: 0.6 in every channel.
    addEffectLayer(SmartReference<LayerEffect>(new testing::EffectGpuSolidContent(vec4(0.6f, 0.6f, 0.6f, 1))),
                   kEffectGpuBlendStandard, 1.0f);
    EffectFill* fill = addFill(1.0f);
    ASSERT_NE(fill, nullptr);
    fill->setMaterial(material);

    project->contentChanged(project->channels);
    compositor().gather(project->channels, true, 0);
    compositor().render(nullptr, Compositor::Config());
    auto red = [&](int32_t c) {
        SmartReference<Image> back =
            LayerPaintSupport::downloadTexture(project->getChannelSet(c)->at(UDIMTile{}), false);
        return back ? int(back->getData()[7 * back->getRowSize() + 5 * 4 + 2]) : -1;  // BGRA in memory
    };
    EXPECT_NEAR(red(kRoughness), 0.25 * 255.0, 2.0) << "the material's roughness";
    EXPECT_NEAR(red(kGloss), 0.75 * 255.0, 2.0) << "gloss is 1 - roughness";
    EXPECT_GE(red(kSpecular), 0) << "reflectance is drawn";
    EXPECT_NE(red(kSpecular), int(0.6 * 255.0 + 0.5)) << "reflectance replaces what lay below";
    EXPECT_NEAR(red(kMetalness), 0, 1.0) << "no metalness: the channel's default";

    // Drawn in the graph's own passes: the fill keeps no paint of the tile.
    ProjectVRAMDetails details;
    fill->collectVRAMDetails(&details);
    EXPECT_EQ(details.categoryBytes[ProjectVRAMDetails::kCategoryOther], 0u);
}

// Channels taken from the material come through the surface's own fill, so they take
// what the surface settles for them: a goal colour set on a material channel, and the
// material as a solid (its means).
TEST_F(EffectFillGpu, AMaterialFillTakesGoalsAndTheSolidMaterial)
{
    installMaterialSurfaceFill();
    constexpr int32_t kRoughness = 5;
    addChannelTargets({kRoughness});
    ASSERT_FALSE(HasFatalFailure());
    SmartReference<Material> material(new Material());
    material->name = "Slate";
    ASSERT_TRUE(material->fromString("@Sub SRAlbedo = SRAlbedoMap\n    Color = 0.8 0.4 0.2\n@End\n"
                                     "@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap\n    Roughness = 0.25\n@End\n"
                                     "@Sub SRMerge = SRMerge\n@End\n"));
    const struct {
        const char* name;
        int32_t channel;
        void (*setUp)(EffectFill& fill);
        std::array<double, 3> expected;
    } cases[] = {
        {"albedo", kEffectGpuAlbedo, [](EffectFill&) {}, {0.8, 0.4, 0.2}},
        {"roughness", kRoughness, [](EffectFill&) {}, {0.25, 0.25, 0.25}},
        {"roughness aimed at 0.5", kRoughness,
         [](EffectFill& f) { f.getSurface().channel(5).setColor(0.5f, 0.5f, 0.5f); }, {0.5, 0.5, 0.5}},
        {"solid material", kEffectGpuAlbedo, [](EffectFill& f) { f.getSurface().solidMat = true; }, {0.8, 0.4, 0.2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EffectFill* fill = materialFillOverGrey(material);
        ASSERT_NE(fill, nullptr);
        c.setUp(*fill);
        ::qorv::testing::LogCapture log(false);
        compositeAllChannels();
        EXPECT_FALSE(log.contains("cannot be drawn")) << log.text();
        expectTexelsNear(c.channel, {c.expected[0] * 255.0, c.expected[1] * 255.0, c.expected[2] * 255.0}, 2.0);
    }
}

// A metalness-workflow material with a normal map fills Metalness and Normal with its
// own values, as it fills Albedo and Roughness: metalness 1, and the tangent-space
// normal the map gives, green up. The map's texels are (0.36, 0.48, 0.8) encoded; read
// as a map with green down (the material's default) the normal's green is negated.
TEST_F(EffectFillGpu, AMetalMaterialWithANormalMapFillsMetalnessAndNormal)
{
    installMaterialSurfaceFill();
    constexpr int32_t kNormal = 1, kRoughness = 5, kMetalness = 6;
    addChannelTargets({kNormal, kRoughness, kMetalness});
    ASSERT_FALSE(HasFatalFailure());
    for (const bool greenDown : {false, true}) {
        SCOPED_TRACE(greenDown ? "map with green down" : "map with green up");
        SmartReference<Material> material(new Material());
        material->name = "Copper";
        const std::string flip = greenDown ? "1" : "0";
        ASSERT_TRUE(material->fromString(("@Sub SRSurface = SRSurfaceNormalMap\n    Flip Y = " + flip + "\n@End\n"
                                          "@Sub SRAlbedo = SRAlbedoMap\n    Color = 0.8 0.4 0.2\n@End\n"
                                          "@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap\n    Roughness = 0.25\n@End\n"
                                          "@Sub SRReflectivity = SRReflectivityMetalnessMap\n    Metalness = 1\n@End\n"
                                          "@Sub SRMerge = SRMerge\n@End\n")
                                             .c_str()));
        auto* normalMap = dynamic_cast<SRSurfaceNormalMapData*>(material->getSubroutine(1)->getLayerData(0));
        ASSERT_NE(normalMap, nullptr);
        normalMap->map = TextureResourceSet::create(
            testing::texelTexture(4, 4, 0, [](uint32_t, uint32_t) { return testing::TexelRGB{173, 189, 230}; }));

        ASSERT_NE(materialFillOverGrey(material), nullptr);
        ::qorv::testing::LogCapture log(false);
        compositeAllChannels();
        EXPECT_FALSE(log.contains("cannot be drawn")) << log.text();
        EXPECT_FALSE(log.contains("did not bind")) << log.text();

        const struct {
            const char* name;
            int32_t channel;
            std::array<double, 3> expected;  // bytes
        } cases[] = {
            {"metalness", kMetalness, {255, 255, 255}},
            {"normal", kNormal, {173, greenDown ? 66.0 : 189.0, 230}},
            {"albedo", kEffectGpuAlbedo, {0.8 * 255, 0.4 * 255, 0.2 * 255}},
            {"roughness", kRoughness, {0.25 * 255, 0.25 * 255, 0.25 * 255}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            expectTexelsNear(c.channel, c.expected, 3.0);
        }
    }
}

// Specular and Emissive take the material's colours as its surface evaluates them, not
// their luminance: a yellow reflectance at half intensity and a violet glow.
TEST_F(EffectFillGpu, AMaterialFillsSpecularAndEmissiveInColour)
{
    installMaterialSurfaceFill();
    constexpr int32_t kSpecular = 3, kEmissive = 13;
    addChannelTargets({kSpecular, kEmissive});
    ASSERT_FALSE(HasFatalFailure());
    const struct {
        const char* name;
        const char* emission;
        std::array<double, 3> emissive;  // bytes
    } cases[] = {
        {"glow at intensity 1", "    Color = 0.5 0.25 1\n    Intensity = 1\n", {0.5 * 255, 0.25 * 255, 255}},
        {"glow past white clamps in an 8-bit tile", "    Color = 0.5 0.25 1\n    Intensity = 3\n",
         {255, 0.75 * 255, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SmartReference<Material> material(new Material());
        material->name = "Brass";
        ASSERT_TRUE(material->fromString((std::string("@Sub SRAlbedo = SRAlbedoMap\n    Color = 0.1 0.1 0.1\n@End\n"
                                                      "@Sub SRReflectivity = SRReflectivitySpecularMap\n"
                                                      "    Color = 1 1 0\n    Intensity = 0.5\n@End\n"
                                                      "@Sub SREmission = SREmissiveMap\n") +
                                          c.emission + "@End\n@Sub SRMerge = SRMerge\n@End\n")
                                             .c_str()));
        ASSERT_NE(materialFillOverGrey(material), nullptr);
        ::qorv::testing::LogCapture log(false);
        compositeAllChannels();
        EXPECT_FALSE(log.contains("cannot be drawn")) << log.text();
        {
            SCOPED_TRACE("specular");
            expectTexelsNear(kSpecular, {0.5 * 255, 0.5 * 255, 0}, 3.0);
        }
        {
            SCOPED_TRACE("emissive");
            expectTexelsNear(kEmissive, c.emissive, 3.0);
        }
    }
}

// A texture that is gone leaves the tile as it was and is reported once, not per render.
TEST_F(EffectFillGpu, AMissingTextureFillsNothingAndIsReportedOnce)
{
    addEffectLayer(SmartReference<LayerEffect>(new testing::EffectGpuSolidContent(vec4(1, 0, 0, 1))),
                   kEffectGpuBlendStandard, 1.0f);
    const uint32_t warningsBefore = Log::getBufferLength(false);
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    SmartReference<Effect> fill = readFillWithAlbedoTexture(std::string(home) + "/gone.png");
    ASSERT_TRUE(fill);
    addEffectLayer(SmartReference<LayerEffect>(fill.get()), kEffectGpuBlendStandard, 1.0f);
    for (int render = 0; render < 2; ++render) {
        project->contentChanged(ChannelBitmask(1u << kEffectGpuAlbedo));
        // The composite dithers 8-bit targets: one step either way.
        const std::array<int, 4> texel = compositeAlbedoTexel();
        EXPECT_NEAR(texel[0], 255, 1) << "render " << render;
        EXPECT_NEAR(texel[1], 0, 1) << "render " << render;
        EXPECT_NEAR(texel[2], 0, 1) << "render " << render;
    }
    std::string log;
    Log::getBuffer(log, false);
    log = log.substr(std::min<size_t>(warningsBefore, log.size()));
    const std::string warning = "the texture of channel Albedo could not be loaded";
    const size_t first = log.find(warning);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(warning, first + 1), std::string::npos) << log;
}

// The invert button of a flat colour row: the fill lays 1 - rgb, alone and over a layer
// it covers (the two ways a flat fill is drawn), and the colour again once it is off.
TEST_F(EffectFillGpu, AFlatColourLaysItsInverse)
{
    for (bool below : {false, true}) {
        SCOPED_TRACE(below ? "over a green layer" : "alone");
        project->getRootLayer()->colorChildren.clear();
        if (below)
            addEffectLayer(SmartReference<LayerEffect>(new testing::EffectGpuSolidContent(vec4(0, 1, 0, 1))),
                           kEffectGpuBlendStandard, 1.0f);
        EffectFill* fill = addFill(1.0f);
        ASSERT_NE(fill, nullptr);
        fill->setChannelColor(kEffectGpuAlbedo, vec4(0.8f, 0.2f, 0.1f, 1.0f));
        MaterialSurface::Channel& albedo = fill->getSurface().channel(kEffectGpuAlbedo);
        const std::array<int, 4> plain = compositeAlbedoTexel();
        EXPECT_NEAR(plain[0], 204, 1);
        EXPECT_NEAR(plain[1], 51, 1);
        EXPECT_NEAR(plain[2], 26, 1);
        albedo.toggleInvert();
        const std::array<int, 4> inverted = compositeAlbedoTexel();
        EXPECT_NEAR(inverted[0], 51, 1);
        EXPECT_NEAR(inverted[1], 204, 1);
        EXPECT_NEAR(inverted[2], 230, 1);
        EXPECT_EQ(inverted[3], 255);
        albedo.toggleInvert();
        EXPECT_EQ(compositeAlbedoTexel(), plain);
    }
}

} // namespace
} // namespace qorv
