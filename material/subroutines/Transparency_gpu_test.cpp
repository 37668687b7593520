// Transparency and emission classes with real textures on the device: texture words
// in records, the atlas's shapes, sizes and sources, the shadow catcher's blend state,
// and the look-up table the heat class loads.

#include "image/Image.h"
#include "image/texture/TextureTestSupport_test.h"
#include "material/MaterialLayerCompositor.h"
#include "material/MaterialTestSupport.h"
#include "material/subroutines/SubroutineTestSupport.h"
#include "material/subroutines/ReflectionShared.h"
#include "material/subroutines/SREmissive.h"
#include "material/subroutines/SRTransparency.h"
#include "rux/src/PixelFormat.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"

#include <cstring>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace qorv;
using namespace qorv::testing;

namespace {

// A test's local materials and textures are destroyed when its body returns, which is before
// TearDown runs. A material kept in the fixture would outlive that step.
class TransparencyGpuTest : public TextureProjectTest {
protected:
    // Materials hold the compositor's shared white texture: it goes before the device.
    void TearDown() override
    {
        MaterialLayerCompositor::releaseRenderToTextureShader();
        TextureProjectTest::TearDown();
    }
};

// R8 gets an R8 image and every other format a BGRA8 one, so a further format needs its own image
// format here. The tile is a number such as 1001 or 1012, or 0 for a texture that is not part of a
// tile set.
SmartReference<TextureResource> makeTexture(uint8_t format, uint16_t width, uint16_t height, uint32_t tile,
                                            uint32_t flags = 0)
{
    const uint8_t imageFormat = format == rux::PIXEL_FORMAT_R8 ? ImageFormat::R8 : ImageFormat::BGRA8;
    SmartReference<Image> image = Image::create(ImageDesc(width, height, imageFormat), "transparency test");
    rux::TextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = format;
    return TextureResource::create(desc, image, TextureFlags::MipOneLevel | flags, tile);
}

// The cast is unchecked: the material's transparency slot must hold a class derived from
// SRTransparency.
SRTransparency* transparencyOf(Material* m) { return static_cast<SRTransparency*>(m->getSubroutine(SlotTransparency)); }

// Gives null when the layer's data is of another type. The pointer belongs to the material and is
// good only while that lives.
SRTransparencyData* dataOf(Material* m, uint32_t layer = 0)
{
    return dynamic_cast<SRTransparencyData*>(m->getSubroutine(SlotTransparency)->getLayerData(layer));
}

TEST_F(TransparencyGpuTest, AlphaMapWordCarriesTheChannel)
{
    SmartReference<TextureResource> rgba = makeTexture(rux::PIXEL_FORMAT_BGRA8, 8, 8, 0);
    ASSERT_TRUE(rgba);
    SmartReference<Material> m = materialFromText(subBlock(SlotTransparency, "SRTransparencyAlphaTest",
                                                           "    Channel = 1\n    Use Albedo Alpha = 0\n"));
    dataOf(m)->alphaMap = TextureResourceSet::create(rgba);
    const std::vector<uint32_t> words = recordWords(m->getSubroutine(SlotTransparency));
    ASSERT_EQ(words.size(), 2u);
    // The shift binds tighter than the or, so channel 1 becomes 0x20000000 on top of the texture's
    // global index.
    EXPECT_EQ(words[0], uint32_t(rgba->getTexture().getGlobalResourceIndex()) | 1u << 29);
    // These are the bits of 1.0. The sign bit is clear because the albedo alpha is switched off.
    EXPECT_EQ(words[1], 0x3f800000u);
}

TEST_F(TransparencyGpuTest, AtlasShapesSizesAndSources)
{
    SmartReference<TextureResource> a = makeTexture(rux::PIXEL_FORMAT_R8, 64, 32, 1001);
    SmartReference<TextureResource> b = makeTexture(rux::PIXEL_FORMAT_R8, 16, 8, 1012, 0x100);
    ASSERT_TRUE(a && b);
    SmartReference<Material> m =
        materialFromText(subBlock(SlotTransparency, "SRTransparencyDither", "    Channel = 1\n    Alpha = 0.5\n"));
    dataOf(m)->alphaMap = TextureResourceSet::create(TextureResourceSet::TextureList{a, b});
    SRTransparency* sub = transparencyOf(m);

    std::vector<MaterialSubroutine::RenderToTextureShape> shapes;
    sub->getRenderToTextureShapes(0, shapes);
    // Tile 1001 is row 0, column 0. Tile 1012 is 11 further on, which at ten columns a row is row
    // 1, column 1. The two textures thus span a 2 x 2 grid in which two cells are empty.
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0].rows, 2);
    EXPECT_EQ(shapes[0].columns, 2);

    struct SizeCase {
        int32_t row, column;
        std::vector<uint32_t> sizes;
    };
    // A size packs the width in the low 16 bits and the height in the high 16. Row and column -1
    // ask for no particular tile and still give one size, 64 x 32. The 16 x 8 texture counts as 8
    // x 4, and the empty cell 0,1 adds no size at all.
    for (const SizeCase& c : {SizeCase{-1, -1, {64u | 32u << 16}}, SizeCase{0, 0, {64u | 32u << 16}},
                              SizeCase{1, 1, {8u | 4u << 16}},  // load flag 0x100: counted at half size
                              SizeCase{0, 1, {}}}) {
        std::vector<MaterialSubroutine::RenderToTextureSize> sizes;
        sub->getRenderToTextureSizes(0, sizes, c.row, c.column);
        EXPECT_EQ(sizes, c.sizes) << c.row << "," << c.column;
    }

    // A single-channel map samples its only channel whatever "Channel" says.
    SRTransparency::RenderToTextureInputs in = sub->renderToTextureInputs(0, 1, 1);
    EXPECT_EQ(in.alphaMap.get(), b.get());
    const float r[4] = {1, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(in.alphaSwizzle[i], r[i]);
    // The first value is the layer's Alpha. The second is 0 although "Use Albedo Alpha" is on by
    // default, as this material has no albedo subroutine.
    EXPECT_EQ(in.useAlbedoAlpha[0], 0.5f);
    EXPECT_EQ(in.useAlbedoAlpha[1], 0.0f);
    // No texture on that tile, no albedo subroutine: the white texture for both.
    in = sub->renderToTextureInputs(0, 0, 1);
    ASSERT_TRUE(in.alphaMap);
    EXPECT_NE(in.alphaMap.get(), a.get());
    EXPECT_NE(in.alphaMap.get(), b.get());
    EXPECT_EQ(in.albedoMap.get(), in.alphaMap.get());
}

// With "Use Albedo Alpha" the albedo subroutine's layer is asked for its shapes and its
// first texture set becomes the albedo source; switched off, it is not asked.
TEST_F(TransparencyGpuTest, AlbedoMapIsTheSecondSource)
{
    // The data class is registered before the material is parsed, so that the albedo layer is
    // created with AllFieldsData. The unchecked cast below depends on it.
    MaterialSubroutine::registerDataClass("SRAlbedoMap", [](MaterialSubroutine& s, bool) {
        return SmartReference<MaterialSubroutineData>(new AllFieldsData(&s));
    });
    SmartReference<TextureResource> albedo = makeTexture(rux::PIXEL_FORMAT_BGRA8, 32, 32, 0);
    ASSERT_TRUE(albedo);
    SmartReference<Material> m = materialFromText(subBlock(SlotTransparency, "SRTransparencyAlphaTest") +
                                                  subBlock(SlotAlbedo, "SRAlbedoMap"));
    ASSERT_TRUE(m->getSubroutine(SlotAlbedo));
    static_cast<AllFieldsData*>(m->getSubroutine(SlotAlbedo)->getLayerData(0))->map =
        TextureResourceSet::create(albedo);
    EXPECT_EQ(transparencyOf(m)->renderToTextureInputs(0, -1, -1).albedoMap.get(), albedo.get());
    // Only the flag changes between the two calls, so the different result comes from it alone. It
    // also shows that the inputs are worked out anew on each call.
    dataOf(m)->useAlbedoAlpha = false;
    EXPECT_NE(transparencyOf(m)->renderToTextureInputs(0, -1, -1).albedoMap.get(), albedo.get());
    // The registration is not tied to this material, so it is taken back to keep it from reaching
    // other tests.
    MaterialSubroutine::unregisterDataClass("SRAlbedoMap");
}

// Follows the blend state through one bind and unbind. Pass 0 must leave the current state alone,
// pass 5 must replace it, and unbind with the same pass must bring the old one back.
TEST_F(TransparencyGpuTest, ShadowCatcherMultipliesOnlyInTheLightPass)
{
    SmartReference<Material> m = materialFromText(subBlock(SlotTransparency, "SRTransparencyShadowCatcher"));
    MaterialSubroutine* sub = m->getSubroutine(SlotTransparency);
    SceneRenderOptions options;
    RenderState state(options);
    rux::BlendState* before = rux::Render::getBlendState();
    sub->bindUniforms(0, &state, sub->getLayerData(0));
    EXPECT_EQ(rux::Render::getBlendState(), before);
    sub->bindUniforms(5, &state, sub->getLayerData(0));
    rux::BlendState* pushed = rux::Render::getBlendState();
    ASSERT_NE(pushed, before);
    ASSERT_TRUE(pushed);
    const rux::BlendStateDesc& d = pushed->getDesc();
    EXPECT_EQ(d.blendEnable, 1);
    // A source factor of zero with the source colour as destination factor multiplies the target
    // by the shader's output: 0.8 in the target and 0.5 from the shader give 0.4, and white
    // changes nothing. The alpha factors replace the target's alpha instead.
    EXPECT_EQ(d.srcColor, rux::BLEND_ZERO);
    EXPECT_EQ(d.dstColor, rux::BLEND_SRC_COLOR);
    EXPECT_EQ(d.srcAlpha, rux::BLEND_ONE);
    EXPECT_EQ(d.dstAlpha, rux::BLEND_ZERO);
    EXPECT_EQ(d.writeMask, 0x0f);
    sub->unbind(5, sub->getLayerData(0));
    EXPECT_EQ(rux::Render::getBlendState(), before);
    sub->unbind(5, sub->getLayerData(0));  // nothing pushed: the caller's stack stays
    EXPECT_EQ(rux::Render::getBlendState(), before);
}

TEST_F(TransparencyGpuTest, HeatHoldsTheBlackBodyTable)
{
    SmartReference<Material> m = materialFromText(subBlock(SlotEmission, "SREmissiveHeat"));
    auto* heat = static_cast<SREmissiveHeat*>(m->getSubroutine(SlotEmission));
    ASSERT_TRUE(heat->getSpectrum());
    EXPECT_TRUE(heat->getSpectrum()->getTexture().valid(false));
    // A width above one tells a real table from a single-texel placeholder.
    EXPECT_GT(heat->getSpectrum()->getDesc().width, 1u);
}

// Layer 0's opacity drawn by the class's atlas program into a 2 x 2 target and read
// back (red of each pixel, bottom row first).
std::vector<uint8_t> drawOpacity(MaterialSubroutine* sub, bool test)
{
    // Stays empty when the program is missing or does not finalize. The function returns a value,
    // so the fatal ASSERT macros cannot be used in it, and the caller checks the size instead.
    std::vector<uint8_t> red;
    ShaderResource* program = sub->getRenderToTextureShader();
    EXPECT_TRUE(program);
    if (!program || !program->finalize())
        return red;
    rux::TextureDesc d;
    d.width = d.height = 2;
    d.format = rux::PIXEL_FORMAT_RGBA8;
    d.renderTarget = true;
    d.global = false;
    rux::Texture target;
    EXPECT_TRUE(target.create(d));
    rux::Output output;
    EXPECT_TRUE(output.create(&target, nullptr));
    // The output is set first because getOutputRect on the next line asks for the rectangle of the
    // current output.
    rux::Render::setOutput(&output);
    rux::Render::setViewRect(rux::Render::getOutputRect());
    rux::Render::clear(rux::CLEAR_COLOR0, 0, 0, 0, 0);
    rux::Render::setShader(&program->getShader());
    sub->bindRenderToTexture(0, test, -1, -1);
    // No vertex data is supplied, so the program has to derive its three corners from the vertex
    // index. That one triangle must cover the whole target.
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    rux::Render::draw(3);
    // 2 x 2 pixels of four bytes each. In RGBA8 the red byte comes first, so the loop below picks
    // bytes 0, 4, 8 and 12.
    std::vector<uint8_t> pixels(16);
    EXPECT_TRUE(rux::Render::copyOutputToMemory(pixels.data(), rux::Rect{0, 0, 2, 2}, 0));
    // The target and the output are locals, so the output is detached and the device finished
    // before they are destroyed on return.
    rux::Render::setOutput(nullptr);
    rux::Render::finish();
    for (int i = 0; i < 4; ++i)
        red.push_back(pixels[size_t(i) * 4]);
    return red;
}

// Map and target are both 2 x 2, so each pixel centre falls on a texel centre and reads one texel.
// The image is stored top row first and read back bottom row first, hence an unchanged map is
// expected as 128, 64, 0, 255.
TEST_F(TransparencyGpuTest, AtlasProgramsDrawTheOpacity)
{
    // A one-channel alpha map: top row 0 and 255, bottom row 128 and 64.
    SmartReference<Image> image = Image::create(ImageDesc(2, 2, ImageFormat::R8), "alpha");
    const uint8_t texels[4] = {0, 255, 128, 64};
    std::memcpy(image->getLevel(0).data, texels, 4);
    rux::TextureDesc desc;
    desc.width = desc.height = 2;
    desc.format = rux::PIXEL_FORMAT_R8;
    desc.sampler.minifyFilter = desc.sampler.magnifyFilter = 0;
    SmartReference<TextureResource> map = TextureResource::create(desc, image, TextureFlags::MipOneLevel, 0);
    ASSERT_TRUE(map);

    struct Case {
        const char* className;
        std::string lines;
        bool test;
        std::vector<uint8_t> expected;
    };
    // With the test on, a threshold of 0.4 is 102 of 255: 128 and 255 pass and become 255, while
    // 64 and 0 become 0. With it off, the opacity itself is drawn and Threshold has no effect.
    // Alpha 0.5 then halves each value.
    const std::vector<Case> cases = {
        {"SRTransparencyAlphaTest", "    Threshold = 0.4\n", true, {255, 0, 0, 255}},
        {"SRTransparencyAlphaTest", "    Threshold = 0.4\n", false, {128, 64, 0, 255}},
        {"SRTransparencyAlphaTest", "    Threshold = 0.4\n    Alpha = 0.5\n", false, {64, 32, 0, 128}},
        {"SRTransparencyDither", "", false, {128, 64, 0, 255}},
        {"SRTransparencyShadowCatcher", "    Fadeout = 0\n", false, {128, 64, 0, 255}},
        // Fading from the centre of the square: every pixel sits past the radius 0.25.
        {"SRTransparencyShadowCatcher", "    Fadeout Radius = 0.25\n", false, {0, 0, 0, 0}},
        // "A" on a one-channel map reads the texture's alpha, as texture words do.
        {"SRTransparencyAlphaTest", "    Threshold = 0.4\n    Channel = 3\n", false, {255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        // The shared lines come first, so a case can override them: the last case's "Channel = 3"
        // wins over "Channel = 0". Albedo alpha is off to leave the map and the case's own lines
        // as the sources of the opacity.
        const std::string lines = "    Use Albedo Alpha = 0\n    Channel = 0\n" + c.lines;
        SmartReference<Material> m = materialFromText(subBlock(SlotTransparency, c.className, lines));
        dataOf(m)->alphaMap = TextureResourceSet::create(map);
        const std::vector<uint8_t> red = drawOpacity(m->getSubroutine(SlotTransparency), c.test);
        // Stops the case on the empty result of a failed draw, before the loop indexes it.
        ASSERT_EQ(red.size(), 4u) << c.className;
        // The tolerance of 1 covers rounding: half of 255 is 127.5, which may be stored as 127 or
        // 128.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(red[size_t(i)], c.expected[size_t(i)], 1) << c.className << " " << c.lines << " pixel " << i;
    }
}

// A look-up table that does not load is not bound: the heat class holds none and its
// binding skips it.
TEST_F(TransparencyGpuTest, MissingBlackBodyTableBindsNothing)
{
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    // mkdtemp writes the final name into this buffer, so it must be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/lantrix_heat_gpu_XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    // The table is looked up by a relative path, so working from a new, empty folder makes the
    // load fail without touching the real data.
    ASSERT_EQ(chdir(folder), 0);
    {
        SmartReference<Material> m = materialFromText(subBlock(SlotEmission, "SREmissiveHeat"));
        auto* heat = static_cast<SREmissiveHeat*>(m->getSubroutine(SlotEmission));
        EXPECT_EQ(heat->getSpectrum(), nullptr);
        // The trace must exist before the binding call it is to record. Its find gives null for a
        // name that was not set.
        sruniform::Trace trace;
        SceneRenderOptions options;
        RenderState state(options);
        heat->bindUniforms(5, &state, heat->getLayerData(0));
        EXPECT_EQ(trace.find("tEmissiveHeatSpectrum"), nullptr);
    }
    // The old working directory is restored before the folder is removed, and later tests need it
    // for their own relative paths. rmdir succeeds only on an empty folder.
    EXPECT_EQ(chdir(cwd), 0);
    rmdir(folder);
}

}  // namespace
