// Maps reaching the light pass through texture words, judged pixel by pixel against the
// sphere's UVs worked out in closed form: a checker, a UDIM set of two tiles, and two
// layers blended by the height compositor's map. The diffusion is unlit, so every pixel
// shows its albedo.

#include "image/texture/TextureResourceSet.h"
#include "material/Material.h"
#include "material/MaterialLayerCompositor.h"
#include "material/subroutines/PixelHarness.h"
#include "material/subroutines/PixelHarnessTestSupport.h"
#include "material/subroutines/SubroutineTestSupport.h"
#include "material/subroutines/SRAlbedo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace qorv;
using namespace qorv::testing;

namespace {

class MapPixels : public PixelHarnessTest {};

// Slots 2 (albedo, given), 3 (unlit), 14 (the texture class and its fields, given) and
// the merge; `layers` goes after them.
SmartReference<Material> unlitMaterial(const std::string& albedo, const char* textureClass,
                                       const std::string& texture, const std::string& layers = "")
{
    SmartReference<Material> m = materialFromText(subBlock(2, "SRAlbedoMap", albedo) +
                                                  subBlock(3, "SRDiffusionUnlit") +
                                                  subBlock(14, textureClass, texture) + layers);
    EXPECT_TRUE(m);
    return m ? m : SmartReference<Material>(new Material());
}

SRAlbedoMapData* albedoData(Material& m, uint32_t layer = 0)
{
    return dynamic_cast<SRAlbedoMapData*>(m.getSubroutine(2)->getLayerData(layer));
}

// How far x lies from the nearest whole number.
float offWhole(float x) { return std::fabs(x - std::round(x)); }

// Pixels inside the disc away from the pole, where every triangle's corners carry
// nearly the same u, and from the silhouette, where v changes fastest.
bool judged(uint32_t x, uint32_t y)
{
    const float r = PixelHarness::radiusAt(x, y);
    return r > 0.1f && r < 0.9f;
}

// Compares the light image with `expected` over the judged pixels: expected(u, v, rgb)
// fills the colour for the sphere's UVs and returns the case the pixel counts under
// (negative: not judged, as next to an edge). Gives the count per case; stops at the
// first pixel off by more than `tolerance`.
template <class Expected>
std::vector<uint32_t> compareLight(const PixelHarnessImage& light, uint32_t cases, float tolerance,
                                   Expected expected)
{
    std::vector<uint32_t> seen(cases, 0);
    for (uint32_t y = 0; y < PixelHarness::kSize; ++y)
        for (uint32_t x = 0; x < PixelHarness::kSize; ++x) {
            if (!judged(x, y))
                continue;
            float u, v, rgb[3];
            PixelHarness::uvAt(x, y, u, v);
            const int k = expected(u, v, rgb);
            if (k < 0)
                continue;
            ++seen[size_t(k)];
            for (uint32_t ch = 0; ch < 3; ++ch)
                if (std::fabs(light.at(x, y, ch) - rgb[ch]) > tolerance) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " (u " << u << ", v " << v << ", case " << k
                                  << ") channel " << ch << ": " << light.at(x, y, ch) << ", expected " << rgb[ch];
                    return seen;
                }
        }
    return seen;
}

void fill(float rgb[3], const TexelRGB& c)
{
    for (uint32_t ch = 0; ch < 3; ++ch)
        rgb[ch] = c[ch] / 255.0f;
}

TEST_F(MapPixels, CheckerMapFollowsTheUVs)
{
    // 64 x 32 texels in squares of 8: eight squares around the sphere, four from its
    // centre out. A flipped v swaps the colours (four squares), swapped axes change the
    // counts, a wrong word reads black.
    const TexelRGB a = {204, 51, 25}, b = {25, 76, 229};
    SmartReference<TextureResource> checker =
        texelTexture(64, 32, 0, [&](uint32_t x, uint32_t y) { return ((x / 8 + y / 8) & 1) ? b : a; });
    ASSERT_TRUE(checker);
    SmartReference<Material> m = unlitMaterial("    Color = 1 1 1\n", "SRTextureUv", "");
    ASSERT_TRUE(albedoData(*m));
    albedoData(*m)->albedoMap = TextureResourceSet::create(checker);

    PixelHarnessResult r;
    std::string error;
    ASSERT_TRUE(PixelHarness::render(*m, PixelHarness::Options(), r, error)) << error;
    EXPECT_TRUE(PixelHarness::writeJudgedImage(r.light, "mat_checker"));
    const std::vector<uint32_t> seen = compareLight(r.light, 2, 2e-3f, [&](float u, float v, float rgb[3]) {
        const float su = u * 8.0f, sv = v * 4.0f;
        // Bilinear filtering blends across a square's edge within half a texel; the
        // triangles bend the UVs by a fraction of one more.
        if (offWhole(su) * 8.0f < 1.5f || offWhole(sv) * 8.0f < 1.5f)
            return -1;
        const int parity = (int(std::floor(su)) + int(std::floor(sv))) & 1;
        fill(rgb, parity ? b : a);
        return parity;
    });
    EXPECT_GT(seen[0], 1000u);
    EXPECT_GT(seen[1], 1000u);
}

TEST_F(MapPixels, FourQuadrantsThroughEveryVertexPathAndUvSet)
{
    // One colour per quarter of the texture. Each vertex path (pulled buffers and the mesh
    // buffer's attribute streams) with each UV set, stored packed (span up to 2) and as
    // floats: every quarter shows where its UVs say. Coordinates read at half their value
    // show one quarter; the wrong set shows the mirrored quarters.
    const TexelRGB colours[4] = {{230, 30, 30}, {30, 200, 40}, {40, 60, 220}, {230, 220, 40}};
    SmartReference<TextureResource> quarters = texelTexture(
        32, 32, 0, [&](uint32_t x, uint32_t y) { return colours[(x >= 16 ? 1 : 0) + (y >= 16 ? 2 : 0)]; });
    ASSERT_TRUE(quarters);
    using Vertices = PixelHarness::Options::Vertices;
    const struct Case {
        Vertices vertices;
        int uvSet;
        float uvScale;
    } cases[] = {{Vertices::Pulled, 0, 1.0f},     {Vertices::Pulled, 1, 1.0f},     {Vertices::Attributes, 0, 1.0f},
                 {Vertices::Attributes, 1, 1.0f}, {Vertices::Attributes, 0, 2.5f}, {Vertices::Attributes, 1, 2.5f}};
    for (const Case& c : cases) {
        const std::string name = std::string(c.vertices == Vertices::Pulled ? "pulled" : "attributes") + "_uv" +
                                 std::to_string(c.uvSet) + (c.uvScale > 2.0f ? "_floats" : "_packed");
        SCOPED_TRACE(name);
        SmartReference<Material> m =
            unlitMaterial("    Color = 1 1 1\n", "SRTextureUv", c.uvSet ? "    UV = 1\n" : "");
        ASSERT_TRUE(albedoData(*m));
        albedoData(*m)->albedoMap = TextureResourceSet::create(quarters);
        PixelHarness::Options options;
        options.vertices = c.vertices;
        options.uvScale = c.uvScale;
        options.mirrorSecondUv = true;
        PixelHarnessResult r;
        std::string error;
        ASSERT_TRUE(PixelHarness::render(*m, options, r, error)) << error;
        EXPECT_TRUE(PixelHarness::writeJudgedImage(r.light, ("mat_quarters_" + name).c_str()));
        const std::vector<uint32_t> seen = compareLight(r.light, 4, 2e-3f, [&](float u, float v, float rgb[3]) {
            // The set's coordinates, within the repeating texture.
            float su = c.uvScale * (c.uvSet ? 1.0f - u : u), sv = c.uvScale * (c.uvSet ? 1.0f - v : v);
            su -= std::floor(su);
            sv -= std::floor(sv);
            // Filtering blends within a texel of a quarter's edge; the triangles bend the
            // UVs by a little more.
            if (offWhole(2.0f * su) * 16.0f < 1.5f || offWhole(2.0f * sv) * 16.0f < 1.5f)
                return -1;
            const int k = (su >= 0.5f ? 1 : 0) + (sv >= 0.5f ? 2 : 0);
            fill(rgb, colours[k]);
            return k;
        });
        for (uint32_t k = 0; k < 4; ++k)
            EXPECT_GT(seen[k], 200u) << "quarter " << k;
    }
}

TEST_F(MapPixels, UdimTilesFollowTheTiledUVs)
{
    // Tiles 1001 and 1012 of a 2 x 2 set under the UDIM texture class (which keeps the
    // UVs as they are); the sphere's UVs run to 2, over all four squares, so 1002 and 1011
    // are holes that read (0, 0, 0, 0).
    const TexelRGB a = {229, 127, 25}, b = {25, 178, 102};
    SmartReference<TextureResource> t1001 = texelTexture(4, 4, 1001, [&](uint32_t, uint32_t) { return a; });
    SmartReference<TextureResource> t1012 = texelTexture(4, 4, 1012, [&](uint32_t, uint32_t) { return b; });
    ASSERT_TRUE(t1001 && t1012);
    SmartReference<Material> m = unlitMaterial("    Color = 1 1 1\n", "SRTextureUdim", "");
    ASSERT_TRUE(albedoData(*m));
    albedoData(*m)->albedoMap = TextureResourceSet::create(TextureResourceSet::TextureList{t1001, t1012});
    ASSERT_EQ(albedoData(*m)->albedoMap->getRows(), 2);
    ASSERT_EQ(albedoData(*m)->albedoMap->getColumns(), 2);

    PixelHarnessResult r;
    std::string error;
    PixelHarness::Options options;
    options.uvScale = 2.0f;
    ASSERT_TRUE(PixelHarness::render(*m, options, r, error)) << error;
    EXPECT_TRUE(PixelHarness::writeJudgedImage(r.light, "mat_udim"));
    // Cases: 1001, 1012, the holes.
    const std::vector<uint32_t> seen = compareLight(r.light, 3, 2e-3f, [&](float u, float v, float rgb[3]) {
        const float tu = 2.0f * u, tv = 2.0f * v;
        if (offWhole(tu) < 0.03f || offWhole(tv) < 0.03f)
            return -1;
        const int column = int(tu), row = int(tv);
        const int kind = column == 0 && row == 0 ? 0 : (column == 1 && row == 1 ? 1 : 2);
        fill(rgb, kind == 0 ? a : (kind == 1 ? b : TexelRGB{}));
        return kind;
    });
    for (uint32_t kind = 0; kind < 3; ++kind)
        EXPECT_GT(seen[kind], 500u) << kind;
}

TEST_F(MapPixels, HeightCompositorBlendsTheLayersAsItsMapSays)
{
    // The height map rises around the sphere (four texels, red 0, 85, 170, 255, filtered
    // and wrapped); the top layer's weight is saturate(h x contrast + (1 - contrast) / 2 +
    // brightness) = saturate(2h - 0.75), so both ends of the clamp show.
    const float contrast = 2.0f, brightness = -0.25f;
    const float base[3] = {0.8f, 0.2f, 0.1f}, top[3] = {0.1f, 0.3f, 0.9f};
    SmartReference<TextureResource> heights =
        texelTexture(4, 1, 0, [](uint32_t x, uint32_t) { return TexelRGB{uint8_t(85 * x), 0, 0}; });
    ASSERT_TRUE(heights);
    SmartReference<Material> m = unlitMaterial(
        "    Color = 0.8 0.2 0.1\n", "SRTextureUv", "",
        "@LayerCompositor Height\n@LayerSettings\n@Settings\nBrightness = -0.25\nContrast = 2\n@SettingsEnd\n"
        "@LayerSettingsEnd\nChannel = 0\n@End\n"
        "@MaterialLayer\n@Meta\n    Name = Top\n    Visible = 1\n@End\n"
        "@LayerSub SRAlbedo = SRAlbedoMap\n    Color = 0.1 0.3 0.9\n@End\n@End\n");
    ASSERT_EQ(m->getVisibleLayerCount(), 2u);
    auto* compositor = dynamic_cast<HeightMaterialLayerCompositor*>(m->getCompositor());
    ASSERT_TRUE(compositor);
    ASSERT_EQ(compositor->getContrast(0), contrast);
    ASSERT_EQ(compositor->getBrightness(0), brightness);
    compositor->heightMap = heights;

    PixelHarnessResult r;
    std::string error;
    ASSERT_TRUE(PixelHarness::render(*m, PixelHarness::Options(), r, error)) << error;
    EXPECT_TRUE(PixelHarness::writeJudgedImage(r.light, "mat_height_layers"));
    // Cases: all base, blended, all top.
    const std::vector<uint32_t> seen = compareLight(r.light, 3, 0.01f, [&](float u, float, float rgb[3]) {
        // Linear filtering between texel centres, wrapping past the last one.
        const float p = u * 4.0f - 0.5f;
        const float f = std::floor(p), t = p - f;
        const int i0 = (int(f) + 4) % 4, i1 = (i0 + 1) % 4;
        const float h = ((1.0f - t) * 85.0f * float(i0) + t * 85.0f * float(i1)) / 255.0f;
        const float w = std::fmin(std::fmax(h * contrast + (1.0f - contrast) * 0.5f + brightness, 0.0f), 1.0f);
        for (uint32_t ch = 0; ch < 3; ++ch)
            rgb[ch] = base[ch] + w * (top[ch] - base[ch]);
        return w == 0.0f ? 0 : (w == 1.0f ? 2 : 1);
    });
    for (uint32_t kind = 0; kind < 3; ++kind)
        EXPECT_GT(seen[kind], 200u) << kind;
}

}  // namespace
