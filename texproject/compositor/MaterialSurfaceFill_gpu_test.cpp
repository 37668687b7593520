// On the device: a material surface fills one channel of a tile. A colour comes out
// exact, a texture adjusted as worked out here from the source's and goal's HSV, a
// material channel as the material's paint pass gives it (the Mask by the component
// rule), and the material-channel means come from that fill.
#include "texproject/compositor/MaterialSurfaceFillDraw.h"

#include "image/ColorSpace.h"
#include "image/Histogram.h"
#include "image/Image.h"
#include "image/ImageTestSupport.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "material/Material.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "texproject/MaterialSurface.h"
#include "texproject/compositor/LayerBlendStage.h"
#include "texproject/compositor/LayerRenderConfig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace qorv {
namespace {

class MaterialSurfaceFillGpu : public rux::test::GpuTest {
protected:
    void SetUp() override
    {
        rux::test::GpuTest::SetUp();
        installMaterialSurfaceFill();
    }
    // The histogram's program and the means' target must go before the device.
    void TearDown() override
    {
        HistogramDB::clear();
        rux::test::GpuTest::TearDown();
    }
};

constexpr uint32_t kSide = 64;
const ChannelFormat kRGBA8(4, 8, false);

using Texel = std::array<int, 4>;

PaintingTile fillTestTile()
{
    PaintingTileDesc desc;
    desc.width = kSide;
    desc.height = kSide;
    return PaintingTile(desc, true, nullptr);
}

// The channel filled over a cleared 64 x 64 RGBA8 target, read back as r, g, b, a;
// `drew`, when given, gets what the fill answered.
std::vector<Texel> fillAndRead(const MaterialSurface& surface, uint32_t channel, const SurfaceFillParams& params,
                               uint32_t projectorMode = LayerRenderConfig::kProjectorUV, float fadeOpacity = -1.0f,
                               bool* drew = nullptr)
{
    rux::TextureDesc desc = kRGBA8.getTextureDesc(kSide, kSide, false, false);
    desc.renderTarget = true;
    SmartReference<TextureResource> target = TextureResource::create(desc, SmartReference<Image>(), 0, 1001);
    rux::Output output;
    if (!target || !output.create(&target->getTexture(), nullptr))
        return {};
    LayerRenderConfig config(channel, kRGBA8, fillTestTile(), 0);
    config.projectorMode = projectorMode;
    if (fadeOpacity >= 0.0f) {
        config.blendStage.setBlendMode(kBlendFadeReplace);
        config.blendStage.opacity = fadeOpacity;
    }
    rux::Render::setOutput(&output);
    rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f);
    const bool drawn = surface.fill(config, params, PaintCompositeParams());
    if (drew)
        *drew = drawn;
    rux::Render::setOutput(nullptr);
    rux::Render::finish();
    SmartReference<Image> image = LayerPaintSupport::downloadTexture(target.get(), false);
    std::vector<Texel> texels;
    if (!image || ImageFormat::pixelSize(image->getFormat()) != 4)
        return texels;
    const bool bgra = image->getFormat() == ImageFormat::BGRA8;
    for (uint32_t y = 0; y < image->getHeight(); ++y) {
        const uint8_t* row = image->getData() + uint64_t(y) * image->getRowSize();
        for (uint32_t x = 0; x < image->getWidth(); ++x) {
            const uint8_t* p = row + 4 * x;
            texels.push_back(bgra ? Texel{p[2], p[1], p[0], p[3]} : Texel{p[0], p[1], p[2], p[3]});
        }
    }
    return texels;
}

int toByte(float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// Written apart from the library's conversion: hue in degrees, saturation, value.
std::array<double, 3> hsv(double r, double g, double b)
{
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    double h = 0.0;
    if (d > 0.0) {
        if (mx == r)
            h = std::fmod((g - b) / d + 6.0, 6.0);
        else if (mx == g)
            h = (b - r) / d + 2.0;
        else
            h = (r - g) / d + 4.0;
    }
    return {h * 60.0, mx > 0.0 ? d / mx : 0.0, mx};
}

std::array<double, 3> rgb(double h, double s, double v)
{
    const double c = v * s, hp = std::fmod(h, 360.0) / 60.0, x = c * (1.0 - std::fabs(std::fmod(hp, 2.0) - 1.0));
    std::array<double, 3> o{};
    switch (int(hp)) {
    case 0: o = {c, x, 0}; break;
    case 1: o = {x, c, 0}; break;
    case 2: o = {0, c, x}; break;
    case 3: o = {0, x, c}; break;
    case 4: o = {x, 0, c}; break;
    default: o = {c, 0, x}; break;
    }
    for (double& e : o)
        e += v - c;
    return o;
}

TEST_F(MaterialSurfaceFillGpu, AColourFillIsExactAndAPositionalConfigurationDrawsNothing)
{
    MaterialSurface surface;
    surface.setColor(2, vec4(0.2f, 0.4f, 0.6f, 1.0f));
    surface.setColor(5, vec4(0.6f, 0.6f, 0.6f, 1.0f));
    const SurfaceFillParams params = getSurfaceFillParams(2, 0, surface);
    bool drew = false;
    const std::vector<Texel> albedo = fillAndRead(surface, 2, params, LayerRenderConfig::kProjectorUV, -1.0f, &drew);
    EXPECT_TRUE(drew);
    ASSERT_EQ(albedo.size(), size_t(kSide * kSide));
    for (const Texel& t : albedo)
        ASSERT_EQ(t, (Texel{51, 102, 153, 255}));
    for (const Texel& t : fillAndRead(surface, 5, getSurfaceFillParams(5, 0, surface)))
        ASSERT_EQ(t, (Texel{153, 153, 153, 255})) << "a grey channel";
    // Tri-Planar (bit 1) places by position: the full-tile fill leaves the target alone.
    for (const Texel& t : fillAndRead(surface, 2, params, 2, -1.0f, &drew))
        ASSERT_EQ(t, (Texel{0, 0, 0, 0}));
    EXPECT_FALSE(drew) << "nothing drawn is said so";
}

// A texture filled with contrast 0.5 around its mean, with and without a custom goal:
// saturation t.s + k (s - d.s), value t.v (k v / d.v + 1 - k), the source's hue unless
// the goal is used; d the mean's HSV and t the goal's.
TEST_F(MaterialSurfaceFillGpu, ATextureWithContrastMatchesTheLevelsWorkedOutHere)
{
    std::vector<uint8_t> bytes;
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x)
            bytes.insert(bytes.end(), {uint8_t(40 + 3 * x), uint8_t(200 - 2 * y), uint8_t(90 + (x * y) % 100), 255});
    rux::TextureDesc desc = kRGBA8.getTextureDesc(kSide, kSide, false, false);
    SmartReference<TextureResource> texture =
        TextureResource::create(desc, testing::makeImage(kSide, kSide, ImageFormat::RGBA8, bytes), 0, 1001);
    ASSERT_TRUE(texture);
    MaterialSurface surface;
    surface.setTexture(2, texture);
    surface.updateHistograms(1u << 2, false);
    MaterialSurface::Channel& ch = surface.channel(2);
    ASSERT_EQ(surface.whatMethod(2), MaterialSurface::Channel::Texture);
    const vec4 mean = ch.params().histmn;
    ASSERT_GT(mean.x + mean.y + mean.z, 0.0f);
    ch.setContrast(0.5f);
    SurfaceFillParams params;
    params.adjust = true;

    for (bool customGoal : {false, true}) {
        if (customGoal)
            ch.setColor(0.8f, 0.3f, 0.3f);
        const vec4 goal = ch.getGoalColor();
        ASSERT_EQ(ch.hasCustomGoalColor(), customGoal);
        const std::vector<Texel> out = fillAndRead(surface, 2, params);
        ASSERT_EQ(out.size(), size_t(kSide * kSide));
        const std::array<double, 3> d = hsv(mean.x, mean.y, mean.z), t = hsv(goal.x, goal.y, goal.z);
        const double k = 0.5;
        int worst = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            const std::array<double, 3> s =
                hsv(bytes[4 * i] / 255.0, bytes[4 * i + 1] / 255.0, bytes[4 * i + 2] / 255.0);
            const double sat = std::clamp(t[1] + k * (s[1] - d[1]), 0.0, 1.0);
            const double val = std::clamp(t[2] * (k * s[2] / d[2] + 1.0 - k), 0.0, 1.0);
            const std::array<double, 3> e = rgb(customGoal ? t[0] : s[0], sat, val);
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(out[i][size_t(c)] - toByte(float(e[size_t(c)]))));
            ASSERT_EQ(out[i][3], 255);
        }
        EXPECT_LE(worst, 1) << (customGoal ? "custom goal" : "goal at the mean");
    }
}

// Normal maps are not measured in HSV: x and y scale around 0.5 by the contrast, after
// green flips for a left-handed map; z stays.
TEST_F(MaterialSurfaceFillGpu, ANormalTextureScalesAroundTheFlatNormal)
{
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < kSide * kSide; ++i)
        bytes.insert(bytes.end(), {uint8_t(64 + i % 128), uint8_t(200 - i % 100), 230, 255});
    SmartReference<TextureResource> texture = TextureResource::create(
        kRGBA8.getTextureDesc(kSide, kSide, false, false), testing::makeImage(kSide, kSide, ImageFormat::RGBA8, bytes),
        0, 1001);
    ASSERT_TRUE(texture);
    MaterialSurface surface;
    surface.setTexture(1, texture);
    surface.channel(1).setContrast(0.5f);
    surface.channel(1).toggleLeftHanded();
    SurfaceFillParams params;
    params.adjust = true;
    const std::vector<Texel> out = fillAndRead(surface, 1, params);
    ASSERT_EQ(out.size(), size_t(kSide * kSide));
    for (size_t i = 0; i < out.size(); i += 37) {
        const float x = bytes[4 * i] / 255.0f, y = 1.0f - bytes[4 * i + 1] / 255.0f;
        EXPECT_NEAR(out[i][0], toByte(0.5f + (x - 0.5f) * 0.5f), 1) << i;
        EXPECT_NEAR(out[i][1], toByte(0.5f + (y - 0.5f) * 0.5f), 1) << i;
        EXPECT_EQ(out[i][2], 230) << i;
    }
}

// Previews: a solid material channel is a flat clear of its material's mean (here
// measured before, in HistogramDB's cache); a texture that does not fit is made anew,
// one that fits is drawn into again.
TEST_F(MaterialSurfaceFillGpu, PreviewsClearSolidChannelsAndKeepAFittingTexture)
{
    SmartReference<Material> material(new Material());
    MaterialSurface surface(material);
    surface.solidMat = true;
    HistogramDB::storeMaterialChannelMean(HistogramDB::materialChannelKey(2, true, material->getHash()),
                                          vec4(0.25f, 0.5f, 0.75f, 0.0f));
    ASSERT_EQ(surface.whatMethod(2), MaterialSurface::Channel::SolidMaterial);
    SmartReference<TextureResource> preview;
    surface.generatePreviewTexture(2, preview, SurfaceFillParams(), 32, UDIMTile{0, 0});
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->getDesc().width, 32);
    EXPECT_TRUE(preview->getDesc().renderTarget);
    SmartReference<Image> image = LayerPaintSupport::downloadTexture(preview.get(), false);
    ASSERT_TRUE(image);
    const bool bgra = image->getFormat() == ImageFormat::BGRA8;
    const uint8_t* p = image->getData() + 5 * image->getRowSize() + 4 * 7;
    // The target is sRGB: the clear is stored encoded.
    EXPECT_NEAR(p[bgra ? 2 : 0], toByte(ColorSpace::encode(0.25f)), 1);
    EXPECT_NEAR(p[1], toByte(ColorSpace::encode(0.5f)), 1);
    EXPECT_NEAR(p[bgra ? 0 : 2], toByte(ColorSpace::encode(0.75f)), 1);
    EXPECT_EQ(p[3], 255);

    const TextureResource* first = preview.get();
    MaterialSurface colour;
    colour.setColor(2, vec4(0.5f, 0.5f, 0.5f, 1.0f));
    colour.generatePreviewTexture(2, preview, getSurfaceFillParams(2, 0, colour), 32, UDIMTile{0, 0});
    EXPECT_EQ(preview.get(), first) << "it fits: drawn again in place";
    colour.generatePreviewTexture(2, preview, getSurfaceFillParams(2, 0, colour), 16, UDIMTile{0, 0});
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->getDesc().width, 16) << "another size: a new texture";
    colour.unloaded = true;
    SmartReference<TextureResource> none;
    colour.generatePreviewTexture(2, none, SurfaceFillParams(), 16, UDIMTile{0, 0});
    EXPECT_FALSE(none) << "nothing while unloaded";
}

SmartReference<Material> albedoMaterial()
{
    SmartReference<Material> material(new Material());
    material->name = "Slate";
    EXPECT_TRUE(material->fromString("@Sub SRAlbedo = SRAlbedoMap\n    Color = 0.8 0.4 0.2\n@End\n"
                                     "@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap\n    Roughness = 0.25\n@End\n"
                                     "@Sub SRMerge = SRMerge\n@End\n"));
    return material;
}

// The material's paint pass fills its Albedo channel, and a Mask from it by component.
TEST_F(MaterialSurfaceFillGpu, AMaterialChannelAndAMaskFromItComeFromThePaintPass)
{
    SmartReference<Material> material = albedoMaterial();
    MaterialSurface surface(material);
    ASSERT_EQ(surface.whatMethod(2), MaterialSurface::Channel::MaterialValue);
    const std::vector<Texel> albedo = fillAndRead(surface, 2, getSurfaceFillParams(2, 1, surface));
    ASSERT_EQ(albedo.size(), size_t(kSide * kSide));
    for (const Texel& t : albedo) {
        ASSERT_NEAR(t[0], 204, 1) << t[1] << " " << t[2] << " " << t[3];
        ASSERT_NEAR(t[1], 102, 1);
        ASSERT_NEAR(t[2], 51, 1);
    }

    // Blended over the backing (transparent black) by the configuration's stage.
    const std::vector<Texel> faded = fillAndRead(surface, 2, getSurfaceFillParams(2, 1, surface),
                                                 LayerRenderConfig::kProjectorUV, 0.5f);
    ASSERT_FALSE(faded.empty());
    EXPECT_NEAR(faded[100][0], 102, 1);
    EXPECT_NEAR(faded[100][2], 25.5, 1);
    EXPECT_NEAR(faded[100][3], 127.5, 1);

    surface.channel(0).paramSets[1].srcChan = 2;
    const struct {
        uint32_t srcCol;
        float value;
    } cases[] = {{0, 0.8f}, {1, 0.4f}, {2, 0.2f}, {256, 0.6f}, {257, 0.2126f * 0.8f + 0.7152f * 0.4f + 0.0722f * 0.2f}};
    for (const auto& c : cases) {
        surface.channel(0).paramSets[1].srcCol = c.srcCol;
        const std::vector<Texel> mask = fillAndRead(surface, 0, getSurfaceFillParams(0, 1, surface));
        ASSERT_EQ(mask.size(), size_t(kSide * kSide)) << c.srcCol;
        const Texel& t = mask[kSide * 9 + 17];
        EXPECT_NEAR(t[0], toByte(c.value), 1) << "srcCol " << c.srcCol;
        EXPECT_EQ(t[0], t[1]) << "srcCol " << c.srcCol;
        EXPECT_EQ(t[0], t[2]) << "srcCol " << c.srcCol;
        EXPECT_EQ(mask.front(), t) << "flat over the tile";
    }
}

// A channel in material mode aims at the mean of what the material's fill gives it:
// drawn when the mean is first asked for (a surface given a material draws nothing by
// itself) into HistogramDB's 512 x 512 target, then kept per material content.
TEST_F(MaterialSurfaceFillGpu, MaterialChannelsAimAtTheMaterialsMeanOnceAsked)
{
    SmartReference<Material> material = albedoMaterial();
    MaterialSurface surface(material);
    const uint64_t albedoKey = HistogramDB::materialChannelKey(2, true, material->getHash());
    vec4 cached;
    EXPECT_FALSE(HistogramDB::findMaterialChannelMean(albedoKey, cached)) << "nothing drawn before a mean is asked";
    EXPECT_EQ(HistogramDB::materialTarget(), nullptr);

    constexpr float kStep = 2.0f / 255.0f;
    const vec4 albedo = surface.channel(2).getGoalColor();
    EXPECT_NEAR(albedo.x, 0.8f, kStep);
    EXPECT_NEAR(albedo.y, 0.4f, kStep);
    EXPECT_NEAR(albedo.z, 0.2f, kStep);
    EXPECT_TRUE(HistogramDB::findMaterialChannelMean(albedoKey, cached));
    ASSERT_NE(HistogramDB::materialTarget(), nullptr);
    EXPECT_EQ(HistogramDB::materialTarget()->getDesc().width, 512);
    const uint32_t builds = HistogramDB::buildCount();
    EXPECT_NEAR(surface.channel(2).getHistogramMean().x, 0.8f, kStep);
    EXPECT_EQ(HistogramDB::buildCount(), builds) << "cached";

    const vec4 roughness = surface.channel(5).getHistogramMean();
    EXPECT_NEAR(roughness.x, 0.25f, kStep);
    EXPECT_EQ(roughness.x, roughness.z) << "a grey channel's mean is grey";
    // A channel switched to custom mode, without textures, measures against the material too.
    surface.channel(5).chMode = 0;
    surface.channel(5).paramSets[0].histmn = vec4(0.0f, 0.0f, 0.0f, 0.0f);
    surface.updateHistograms(1u << 5, false);
    EXPECT_NEAR(surface.channel(5).paramSets[0].histmn.x, 0.25f, kStep);
    surface.channel(5).chMode = 1;
    // The Mask takes its source's mean through the component rule: luminance is the
    // largest weighted component, 0.7152 x 0.4.
    surface.channel(0).paramSets[1].srcChan = 2;
    surface.channel(0).paramSets[1].srcCol = MaterialSurface::Channel::kSourceLuminance;
    EXPECT_NEAR(surface.channel(0).getHistogramMean().x, 0.7152f * 0.4f, kStep);
    // A copy reads its own channels; a custom goal still wins over the mean.
    MaterialSurface copy(surface);
    copy.channel(2).setColor(0.1f, 0.2f, 0.3f);
    EXPECT_NEAR(copy.getColor(2).y, 0.2f, 1e-6f);
    EXPECT_NEAR(surface.getColor(2).y, 0.4f, kStep);

    // Clearing drops the target; the next mean makes it again.
    HistogramDB::clear();
    EXPECT_EQ(HistogramDB::materialTarget(), nullptr);
    surface.checkUpdateHistogram(2);
    EXPECT_NE(HistogramDB::materialTarget(), nullptr);
}

}  // namespace
}  // namespace qorv
