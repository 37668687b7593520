// On the device: a planar decal composited over a solid layer on a flat mesh whose
// texture space maps onto the world square -1..1 (x follows u, y follows v).
#include "effects/EffectDecal.h"
#include "gui/DragDrop.h"

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include "effects/Effect3D.h"
#include "effects/EffectFill.h"

#include "effects/EffectGpuTestSupport.h"
#include "image/Histogram.h"
#include "image/ImageTestSupport.h"
#include "image/codecs/ImageLoader.h"
#include "material/Material.h"
#include "texproject/compositor/CompositorMeshTestSupport.h"
#include "texproject/compositor/MaterialSurfaceFillDraw.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>

namespace qorv::testing {
namespace {

const std::vector<GBufferTestFace> kDecalTestPlane = {
    {{0.0f, 0.0f}, {1.0f, 1.0f}, {-1.0f, -1.0f, 0.0f}, {2.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
};

// A white texture of the size, named.
SmartReference<TextureResource> decalTestTexture(uint32_t width, uint32_t height, const char* name)
{
    SmartReference<Image> image = Image::create(ImageDesc(width, height, ImageFormat::BGRA8), name);
    std::memset(image->getData(), 255, size_t(image->getDataSize()));
    rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(width, height, false, true);
    desc.loadStore = false;
    SmartReference<TextureResource> texture = TextureResource::create(desc, image, 0, 1001);
    if (texture)
        Resource::rename(texture.get(), name);
    return texture;
}

// A mask one row high whose red runs through the given bytes, left to right; named by
// them, as the means are kept by name.
SmartReference<TextureResource> decalTestMask(const std::vector<uint8_t>& reds)
{
    std::string name = "decal alpha";
    for (uint8_t r : reds)
        name += " " + std::to_string(r);
    SmartReference<Image> mask = Image::create(ImageDesc(uint32_t(reds.size()), 1, ImageFormat::BGRA8), name.c_str());
    for (size_t x = 0; x < reds.size(); ++x) {
        uint8_t* p = mask->getData() + 4 * x;  // BGRA
        p[0] = p[1] = p[2] = reds[x];
        p[3] = 255;
    }
    rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(uint32_t(reds.size()), 1, false, false);
    SmartReference<TextureResource> texture = TextureResource::create(desc, mask, 0, 1001);
    if (texture)
        Resource::rename(texture.get(), name.c_str());
    return texture;
}

class EffectDecalGpu : public rux::test::GpuTest {
protected:
    void SetUp() override
    {
        rux::test::GpuTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        buildDecalTestScene(kDecalTestPlane);
    }
    // The project over a mesh of the given faces, with the solid layer at the bottom.
    void buildDecalTestScene(const std::vector<GBufferTestFace>& faces)
    {
        mScene.reset();
        Compositor::setFactory(&GraphCompositor::create);
        mScene = std::make_unique<GBufferTestScene>(faces, kEffectGpuTileSide, kEffectGpuTileSide);
        Compositor::setFactory(nullptr);
        LayerProject& project = mScene->project;
        ASSERT_TRUE(paintAlbedoOnly(project));
        addDecalTestLayer(SmartReference<LayerEffect>(new EffectGpuSolidContent(vec4(0.2f, 0.4f, 0.6f, 1.0f))));
    }
    void TearDown() override
    {
        mScene.reset();
        releaseSparseImageGpuPrograms();
        // A texture set on a surface channel counts its histogram with a kept program.
        HistogramDB::clear();
        rux::test::GpuTest::TearDown();
    }

    void addDecalTestLayer(const SmartReference<LayerEffect>& effect)
    {
        SmartReference<Layer> layer(new Layer);
        effect->setOwner(layer.get());
        layer->effect = effect;
        for (int32_t c = 0; c < kChannelCount; ++c) {
            layer->blend[c] = kEffectGpuBlendStandard;
            layer->opacity[c] = 1.0f;
        }
        Layer* root = mScene->project.getRootLayer();
        layer->parent = root;
        root->colorChildren.push_back(layer);
    }

    // A red decal whose unit box sits about `at` on the plane, in the given mode, on top.
    SmartReference<EffectDecal> addRedDecalTestLayer(const vec3& at, Projector::Mode mode = Projector::DecalPlanar)
    {
        SmartReference<EffectDecal> decal(new EffectDecal());
        decal->surface.setColor(kEffectGpuAlbedo, vec4(1.0f, 0.0f, 0.0f, 1.0f));
        decal->surface.projector.mode = mode;
        decal->surface.projector.translation = at;
        addDecalTestLayer(decal);
        return decal;
    }

    // The composited Albedo as RGBA bytes, rows as the texture holds them; kept as
    // `keepAs` under $LANTRIX_TEST_IMAGES.
    std::vector<std::array<uint8_t, 4>> compositeDecalTest(const char* keepAs)
    {
        LayerProject& project = mScene->project;
        project.contentChanged(ChannelBitmask(1u << kEffectGpuAlbedo));
        Compositor* compositor = project.getFinalCompositor();
        compositor->gather(ChannelBitmask(1u << kEffectGpuAlbedo), true, 0);
        compositor->render(nullptr, Compositor::Config());
        SmartReference<Image> back =
            LayerPaintSupport::downloadTexture(project.getChannelSet(kEffectGpuAlbedo)->at(UDIMTile{}), false);
        std::vector<std::array<uint8_t, 4>> texels;
        if (!back)
            return texels;
        if (const char* folder = std::getenv("LANTRIX_TEST_IMAGES")) {
            EXPECT_TRUE(ImageLoader::writeFile(back.get(), (std::string(folder) + "/" + keepAs).c_str()));
        }
        for (uint32_t y = 0; y < kEffectGpuTileSide; ++y)
            for (uint32_t x = 0; x < kEffectGpuTileSide; ++x) {
                const uint8_t* p = back->getData() + uint64_t(y) * back->getRowSize() + x * 4;
                texels.push_back({p[2], p[1], p[0], p[3]});  // BGRA in memory
            }
        return texels;
    }

    // A fill of the ramp texture (red 4 x its column) on Albedo, laid tri-planar over the
    // plane by a projector 2.5 wide, turned by `rotation`; the fill goes on top.
    SmartReference<EffectFill> addTriPlanarRampFill(const vec3& rotation)
    {
        SmartReference<Image> ramp(new Image(ImageDesc(kEffectGpuTileSide, kEffectGpuTileSide, ImageFormat::BGRA8)));
        for (uint32_t y = 0; y < kEffectGpuTileSide; ++y)
            for (uint32_t x = 0; x < kEffectGpuTileSide; ++x) {
                uint8_t* p = ramp->getData() + y * ramp->getRowSize() + x * 4;
                p[0] = p[1] = p[2] = uint8_t(4 * x);
                p[3] = 255;
            }
        SmartReference<TextureResource> texture = TextureResource::create(
            ChannelFormat(4, 8, false).getTextureDesc(kEffectGpuTileSide, kEffectGpuTileSide, false, false), ramp, 0,
            1001);
        SmartReference<EffectFill> fill(new EffectFill());
        fill->setChannelImage(kEffectGpuAlbedo, texture);
        Projector& projector = fill->getSurface().projector;
        projector.mode = Projector::TriPlanar;
        projector.scale = vec3{2.5f, 2.5f, 2.5f};
        projector.rotation = rotation;
        addDecalTestLayer(fill);
        return fill;
    }
    // The composite's mean distance, in levels, from the ramp fill's z projection alone
    // (a ramp by q.x, the same whichever way the rows run), over every ninth row.
    double offTheZProjection(const Effect3D::Placement& placed, const char* keepAs)
    {
        const std::vector<std::array<uint8_t, 4>> after = compositeDecalTest(keepAs);
        EXPECT_EQ(after.size(), size_t(kEffectGpuTileSide * kEffectGpuTileSide));
        if (after.size() != size_t(kEffectGpuTileSide * kEffectGpuTileSide))
            return 1000.0;
        double sum = 0.0;
        uint32_t count = 0;
        for (uint32_t y = 4; y < kEffectGpuTileSide; y += 9)
            for (uint32_t x = 0; x < kEffectGpuTileSide; ++x) {
                const float wx = -1.0f + 2.0f * (float(x) + 0.5f) / float(kEffectGpuTileSide);
                const float qx = placed.origin.x + wx * placed.axisX.x;
                const float at = (qx + 0.5f) - std::floor(qx + 0.5f);
                const int column = int(std::floor(at * float(kEffectGpuTileSide)));
                sum += std::abs(int(after[y * kEffectGpuTileSide + x][0]) - 4 * column);
                ++count;
            }
        return sum / double(count);
    }

    std::unique_ptr<GBufferTestScene> mScene;
};

// The box, 1 x 1 about (0.5, 0, 0), covers world x 0..1 and y -0.5..0.5: texture
// columns 32..63 and rows 16..47 whichever way the rows run.
TEST_F(EffectDecalGpu, WritesItsColourInsideTheBoxAndLeavesTheRest)
{
    const std::vector<std::array<uint8_t, 4>> before = compositeDecalTest("fx_decal_in.png");
    ASSERT_EQ(before.size(), size_t(kEffectGpuTileSide * kEffectGpuTileSide));

    addRedDecalTestLayer(vec3{0.5f, 0.0f, 0.0f});
    ::qorv::testing::LogCapture errors(true);
    const std::vector<std::array<uint8_t, 4>> after = compositeDecalTest("fx_decal_out.png");
    ASSERT_EQ(after.size(), before.size());
    EXPECT_FALSE(errors.contains("unbound shader resource")) << errors.text();

    int inside = 0, outside = 0;
    for (uint32_t y = 0; y < kEffectGpuTileSide; ++y)
        for (uint32_t x = 0; x < kEffectGpuTileSide; ++x) {
            const bool in = x >= 33 && y >= 17 && y <= 46;
            const bool out = x <= 30 || y <= 14 || y >= 49;
            const std::array<uint8_t, 4>& t = after[y * kEffectGpuTileSide + x];
            if (in) {
                ++inside;
                EXPECT_EQ(t[0], 255) << x << "," << y;
                EXPECT_EQ(t[1], 0) << x << "," << y;
                EXPECT_EQ(t[2], 0) << x << "," << y;
            } else if (out) {
                ++outside;
                EXPECT_EQ(t, before[y * kEffectGpuTileSide + x]) << x << "," << y;
            }
        }
    EXPECT_GT(inside, 800);
    EXPECT_GT(outside, 2000);

    if (const char* folder = std::getenv("LANTRIX_TEST_IMAGES")) {
        std::ofstream box(std::string(folder) + "/fx_decal_box.json");
        box << "{\"box\": [32, 16, 64, 48], \"color\": [1, 0, 0, 1]}\n";
    }
}

// In sticker mode on the flat mesh the sticker lies where the planar box does: the same
// texels take the colour and the rest stay as they were.
TEST_F(EffectDecalGpu, StickerModeLandsWhereThePlanarBoxDoes)
{
    const std::vector<std::array<uint8_t, 4>> before = compositeDecalTest("fx_decal_sticker_in.png");
    addRedDecalTestLayer(vec3{0.5f, 0.0f, 0.0f}, Projector::DecalSticker);
    ::qorv::testing::LogCapture errors(true);
    const std::vector<std::array<uint8_t, 4>> after = compositeDecalTest("fx_decal_sticker_out.png");
    ASSERT_EQ(after.size(), before.size());
    EXPECT_FALSE(errors.contains("cannot be drawn")) << errors.text();
    int inside = 0, outside = 0;
    for (uint32_t y = 0; y < kEffectGpuTileSide; ++y)
        for (uint32_t x = 0; x < kEffectGpuTileSide; ++x) {
            const bool in = x >= 33 && x <= 62 && y >= 17 && y <= 46;
            const bool out = x <= 30 || y <= 14 || y >= 49;
            const std::array<uint8_t, 4>& t = after[y * kEffectGpuTileSide + x];
            if (in) {
                ++inside;
                EXPECT_EQ(t[0], 255) << x << "," << y;
                EXPECT_EQ(t[1], 0) << x << "," << y;
            } else if (out) {
                ++outside;
                EXPECT_EQ(t, before[y * kEffectGpuTileSide + x]) << x << "," << y;
            }
        }
    EXPECT_GT(inside, 800);
    EXPECT_GT(outside, 2000);
}

// A sheet folded down at x = 0: the left half of the texture is the top (z = 0, x -1..0),
// the right half the side (x = 0, z 0..-1, u 0.5 at the fold). A sticker 1 x 1 about
// (-0.25, 0, 0) reaches 0.25 past the fold and runs on down the side by arc length:
// columns 8..32 on the top, 32..40 on the side. The planar box would not reach the side.
TEST_F(EffectDecalGpu, StickerModeFollowsTheSurfaceRoundAFold)
{
    buildDecalTestScene({
        {{0.0f, 0.0f}, {0.5f, 1.0f}, {-1.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
        {{0.5f, 0.0f}, {1.0f, 1.0f}, {0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 2.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
    });
    const std::vector<std::array<uint8_t, 4>> before = compositeDecalTest("fx_decal_fold_in.png");
    addRedDecalTestLayer(vec3{-0.25f, 0.0f, 0.0f}, Projector::DecalSticker);
    const std::vector<std::array<uint8_t, 4>> after = compositeDecalTest("fx_decal_fold_out.png");
    ASSERT_EQ(after.size(), before.size());
    const struct {
        uint32_t first, last;
        bool red;
    } columns[] = {{0, 6, false}, {10, 30, true}, {34, 38, true}, {42, 63, false}};
    for (const auto& c : columns)
        for (uint32_t x = c.first; x <= c.last; ++x)
            for (uint32_t y = 18; y <= 45; ++y) {
                const std::array<uint8_t, 4>& t = after[y * kEffectGpuTileSide + x];
                if (c.red)
                    EXPECT_EQ(t[0], 255) << x << "," << y;
                else
                    EXPECT_EQ(t, before[y * kEffectGpuTileSide + x]) << x << "," << y;
            }
}

// An alpha texture whose left half is 1 and right half 0: only the box's left half
// (world x 0..0.5, columns 32..47) takes the colour; inverted, only the right half.
TEST_F(EffectDecalGpu, TheAlphaMaskCutsTheDecal)
{
    const std::vector<std::array<uint8_t, 4>> before = compositeDecalTest("fx_decal_alpha_in.png");
    SmartReference<TextureResource> alphaTexture = decalTestMask({255, 0});
    ASSERT_TRUE(alphaTexture);

    SmartReference<EffectDecal> decal = addRedDecalTestLayer(vec3{0.5f, 0.0f, 0.0f});
    decal->alpha.setTextures(TextureResourceSet::create(alphaTexture));
    decal->alphaComponent = 0;
    for (bool invert : {false, true}) {
        SCOPED_TRACE(invert ? "inverted" : "plain");
        if (invert)
            decal->alpha.toggleInvert();
        const std::vector<std::array<uint8_t, 4>> after = compositeDecalTest("fx_decal_alpha_out.png");
        ASSERT_EQ(after.size(), before.size());
        for (uint32_t y = 20; y <= 43; y += 23)
            for (uint32_t x : {34u, 45u, 50u, 61u}) {
                const bool red = (x < 48) != invert;
                const std::array<uint8_t, 4>& t = after[y * kEffectGpuTileSide + x];
                if (red)
                    EXPECT_EQ(t[0], 255) << x << "," << y;
                else
                    EXPECT_EQ(t, before[y * kEffectGpuTileSide + x]) << x << "," << y;
            }
    }
}

// The "Decal Alpha" value is the goal of the mask's mean: without a mask it is the
// decal's alpha; with one the mask is scaled so that its mean lands on it. Each row
// against the same decal drawn with a mask that holds the expected alpha itself and no
// goal; columns 34 and 45 lie under the mask's left half, 50 and 61 under its right.
TEST_F(EffectDecalGpu, TheAlphaValueIsTheGoalOfTheMasksMean)
{
    const std::vector<std::array<uint8_t, 4>> before = compositeDecalTest("fx_decal_goal_in.png");
    ASSERT_EQ(before.size(), size_t(kEffectGpuTileSide * kEffectGpuTileSide));
    SmartReference<EffectDecal> decal = addRedDecalTestLayer(vec3{0.5f, 0.0f, 0.0f});
    decal->alphaComponent = 0;
    const struct {
        const char* name;
        std::vector<uint8_t> mask;  // empty: no mask texture
        float goal;
        float scale;
        std::vector<uint8_t> reference;
    } rows[] = {
        {"no mask: the value is the alpha", {}, 0.25f, 0.25f, {64, 64}},
        {"a mask of mean 0.5 aimed at 0.25 halves", {255, 0}, 0.25f, 0.5f, {128, 0}},
        {"aimed at its own mean it draws as it is", {255, 0}, 0.5f, 1.0f, {255, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        decal->alpha.setTextures(row.mask.empty() ? SmartReference<TextureResourceSet>()
                                                  : TextureResourceSet::create(decalTestMask(row.mask)));
        decal->alpha.setColor(row.goal, row.goal, row.goal);
        ASSERT_TRUE(decal->alpha.hasCustomGoalColor() || row.scale == 1.0f);
        EXPECT_NEAR(decal->getAlphaScale(), row.scale, 0.002f);
        const std::vector<std::array<uint8_t, 4>> aimed = compositeDecalTest("fx_decal_goal_out.png");

        decal->alpha.setTextures(TextureResourceSet::create(decalTestMask(row.reference)));
        decal->alpha.resetColor(0);
        ASSERT_EQ(decal->getAlphaScale(), 1.0f);
        const std::vector<std::array<uint8_t, 4>> reference = compositeDecalTest("fx_decal_goal_ref.png");
        ASSERT_EQ(aimed.size(), before.size());
        ASSERT_EQ(reference.size(), before.size());
        for (uint32_t y : {20u, 43u})
            for (uint32_t x : {34u, 45u, 50u, 61u}) {
                const size_t at = y * kEffectGpuTileSide + x;
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(aimed[at][c], reference[at][c], 1) << x << "," << y << " component " << c;
            }
        EXPECT_GT(int(aimed[20 * kEffectGpuTileSide + 34][0]), int(before[20 * kEffectGpuTileSide + 34][0]))
            << "the decal shows";
    }
}

// A stored decal comes back with its mask and its channel textures, drawn as before the
// save; a mask whose file is gone is said, leaves the tile as it was (drawing the box
// without it would cover what the mask cut out) and is written back as it was stored.
TEST_F(EffectDecalGpu, AStoredDecalDrawsWithItsMaskAndTextures)
{
    const std::vector<std::array<uint8_t, 4>> before = compositeDecalTest("fx_decal_stored_in.png");
    ASSERT_EQ(before.size(), size_t(kEffectGpuTileSide * kEffectGpuTileSide));
    const std::string folder = std::string(std::getenv("HOME") ? std::getenv("HOME") : ".") + "/decal_stored";
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    ASSERT_FALSE(made) << made.message();
    SmartReference<Image> halves = Image::create(ImageDesc(2, 1, ImageFormat::BGRA8), "halves");
    const uint8_t halfTexels[8] = {255, 255, 255, 255, 0, 0, 0, 255};  // BGRA: white, then black
    std::memcpy(halves->getData(), halfTexels, sizeof halfTexels);
    SmartReference<Image> green = Image::create(ImageDesc(4, 4, ImageFormat::BGRA8), "green");
    for (uint32_t i = 0; i < 16; ++i) {
        uint8_t* p = green->getData() + 4 * i;
        p[0] = 0, p[1] = 255, p[2] = 0, p[3] = 255;
    }
    const std::string maskPath = folder + "/mask.png", greenPath = folder + "/green.png";
    ASSERT_TRUE(ImageLoader::writeFile(halves.get(), maskPath.c_str()));
    ASSERT_TRUE(ImageLoader::writeFile(green.get(), greenPath.c_str()));
    const auto stored = [](const std::string& mask, const std::string& albedo) {
        EffectDecal decal;
        decal.surface.projector.translation = vec3{0.5f, 0.0f, 0.0f};
        decal.surface.channel(kEffectGpuAlbedo).descriptorText = "@Tex file \"" + albedo + "\" @EndTex";
        decal.alpha.descriptorText = "@Tex file \"" + mask + "\" @EndTex";
        decal.alphaComponent = 0;
        MemoryWriteStream out(4096, 4096);
        {
            Serializer writer(&out, Serializer::HintSceneFile);
            decal.write(writer);
        }
        return std::string((const char*)out.data, size_t(out.length()));
    };
    const auto read = [](const std::string& bytes) {
        SmartReference<EffectDecal> decal(new EffectDecal());
        MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
        Serializer reader(&in, Serializer::HintSceneFile);
        decal->read(reader);
        return decal;
    };

    SmartReference<EffectDecal> back = read(stored(maskPath, greenPath));
    EXPECT_TRUE(back->alpha.hasTextures());
    EXPECT_EQ(back->getColorSource(kEffectGpuAlbedo), EffectDecal::kBoxTexture);
    addDecalTestLayer(back);
    std::vector<std::array<uint8_t, 4>> after = compositeDecalTest("fx_decal_stored_out.png");
    ASSERT_EQ(after.size(), before.size());
    for (uint32_t y : {20u, 43u})
        for (uint32_t x : {34u, 45u, 50u, 61u}) {
            const std::array<uint8_t, 4>& t = after[y * kEffectGpuTileSide + x];
            if (x < 48)
                EXPECT_EQ(t, (std::array<uint8_t, 4>{0, 255, 0, 255})) << x << "," << y;
            else
                EXPECT_EQ(t, before[y * kEffectGpuTileSide + x]) << x << "," << y << ": the mask cuts";
        }

    const std::string lost = stored(folder + "/gone.png", greenPath);
    ::qorv::testing::LogCapture log(false);
    SmartReference<EffectDecal> missing = read(lost);
    EXPECT_TRUE(log.contains("alpha mask could not be loaded")) << log.text();
    MemoryWriteStream again(4096, 4096);
    {
        Serializer writer(&again, Serializer::HintSceneFile);
        missing->write(writer);
    }
    const std::string goneMask = "@Tex file \"" + folder + "/gone.png\" @EndTex";
    EXPECT_NE(std::string((const char*)again.data, size_t(again.length())).find(goneMask), std::string::npos)
        << "the mask is written back as stored";
    back->getOwner()->visible = false;
    addDecalTestLayer(missing);
    after = compositeDecalTest("fx_decal_stored_lost.png");
    EXPECT_EQ(after, before);
}

// Brush presets, with their textures written beside them.
TEST_F(EffectDecalGpu, BrushPresetsKeepThePlacementAndCountFrames)
{
    const std::string folder = std::string(std::getenv("HOME") ? std::getenv("HOME") : ".") + "/decal_presets";
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    ASSERT_FALSE(made) << made.message();
    SmartReference<Image> strip = Image::create(ImageDesc(128, 8, ImageFormat::BGRA8), "strip");
    std::memset(strip->getData(), 255, size_t(strip->getDataSize()));
    const std::string alphaPath = folder + "/leaf_8x.png";
    ASSERT_TRUE(ImageLoader::writeFile(strip.get(), alphaPath.c_str()));
    const auto writePreset = [&folder](const char* name, const std::string& text) {
        const std::string path = folder + "/" + name;
        std::ofstream(path) << text;
        return path;
    };
    const std::string texture = "{\"file\": \"" + alphaPath +
                                "\", \"SRGB\": false, \"filter\": true, \"mipmaps\": false, \"anisoFiltering\": 1, "
                                "\"wrap\": 1}";
    const std::string framed = writePreset("framed.json", "{\"Brush\": {\"texFrames\": 4, \"texture\": " + texture + "}}");
    const std::string bare = writePreset("bare.json", "{\"Brush\": {\"size\": 3}}");
    const std::string broken = writePreset("broken.json", "{\"Brush\": ");

    EffectDecal decal;
    decal.surface.projector.mode = Projector::DecalSticker;
    decal.surface.projector.translation = vec3{1.0f, 2.0f, 3.0f};
    ::qorv::testing::LogCapture log(false);
    ASSERT_TRUE(decal.loadFromBrush(framed));
    EXPECT_TRUE(log.contains("Brush has inconsistent number of frames: previously had 4 but texture")) << log.text();
    EXPECT_EQ(decal.frameCount, 8);
    EXPECT_TRUE(decal.framesOnAllChannels);
    ASSERT_TRUE(decal.alpha.textures);
    EXPECT_EQ(decal.alphaComponent, 0);
    EXPECT_EQ(decal.surface.projector.mode, Projector::DecalSticker) << "the preset keeps the decal's mode";
    EXPECT_EQ(decal.surface.projector.translation.y, 2.0f) << "and its placement";
    // Frames are inconsistent: the ratio is not applied.
    EXPECT_EQ(decal.aspectRatio, 1.0f);

    const TextureResourceSet* alphaSet = decal.alpha.textures.get();
    ASSERT_TRUE(decal.loadFromBrush(bare));
    EXPECT_EQ(decal.alpha.textures.get(), alphaSet) << "without a texture the alpha stays";
    EXPECT_EQ(decal.frameCount, 1) << "a preset without frames starts from one";

    EXPECT_FALSE(decal.loadFromBrush(broken));
    EXPECT_FALSE(decal.loadFromBrush(folder + "/missing.json"));

    // A preset dragged from the library onto the panel loads as the file does (asking
    // first loads nothing); a drop of another kind of item is refused and changes nothing.
    auto* item = new DragPayloadLibrary();
    const SmartReference<DragPayload> drop(item);
    item->path = framed;
    item->nodeKind = DragPayloadLibrary::kKindMaterial;
    EXPECT_FALSE(decal.dragDropped(drop, false));
    EXPECT_FALSE(decal.dragDropped(drop, true));
    EXPECT_EQ(decal.frameCount, 1);
    item->nodeKind = DragPayloadLibrary::kKindBrush;
    EXPECT_TRUE(decal.dragDropped(drop, false));
    EXPECT_EQ(decal.frameCount, 1) << "only asked";
    EXPECT_TRUE(decal.dragDropped(drop, true));
    EXPECT_EQ(decal.frameCount, 8);
    EXPECT_FALSE(decal.dragDropped(SmartReference<DragPayload>(), true));

    // One consistent ratio applies: 128 / 8 frames = 16 texels over 8 rows.
    EffectDecal fresh;
    const std::string single = writePreset("single.json", "{\"Brush\": {\"texture\": " + texture + "}}");
    ASSERT_TRUE(fresh.loadFromBrush(single));
    EXPECT_EQ(fresh.frameCount, 8);
    EXPECT_FLOAT_EQ(fresh.aspectRatio, 2.0f);
    // The preset's mask draws as it is; a goal the user had set stays the mask's goal.
    EXPECT_FALSE(fresh.alpha.hasCustomGoalColor());
    EXPECT_EQ(fresh.getAlphaScale(), 1.0f);
    EffectDecal aimed;
    aimed.alpha.setColor(0.3f, 0.3f, 0.3f);
    ASSERT_TRUE(aimed.loadFromBrush(single));
    EXPECT_TRUE(aimed.alpha.hasCustomGoalColor());
    EXPECT_FLOAT_EQ(aimed.alpha.getGoalColor().x, 0.3f);
}

// A preset's "Active Maps" become the layer's channels; a preset without them keeps
// the layer's. The walk for a ratio follows those channels: a channel texture outside
// them gives none.
TEST_F(EffectDecalGpu, BrushPresetsTakeTheirActiveMaps)
{
    const std::string folder = std::string(std::getenv("HOME") ? std::getenv("HOME") : ".") + "/decal_maps";
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    ASSERT_FALSE(made) << made.message();
    SmartReference<Image> wide = Image::create(ImageDesc(32, 8, ImageFormat::BGRA8), "wide");
    std::memset(wide->getData(), 255, size_t(wide->getDataSize()));
    const std::string widePath = folder + "/wide.png";
    ASSERT_TRUE(ImageLoader::writeFile(wide.get(), widePath.c_str()));
    const std::string texture = "{\"file\": \"" + widePath + "\", \"SRGB\": false}";
    const auto writePreset = [&folder](const char* name, const std::string& text) {
        const std::string path = folder + "/" + name;
        std::ofstream(path) << text;
        return path;
    };
    // Roughness alone is active; the Albedo texture lies outside.
    const std::string rough = writePreset(
        "rough.json", "{\"Active Maps\": {\"Roughness\": true}, \"Material\": {\"channels\": [{\"id\": \"Albedo\", "
                      "\"data\": {\"texture\": " +
                          texture + "}}]}}");
    const std::string plain = writePreset("plain.json", "{\"Brush\": {\"size\": 3}}");

    EffectDecal decal;
    ASSERT_TRUE(decal.loadFromBrush(rough));
    EXPECT_EQ(decal.channelMask.word(), 1u << 5);
    EXPECT_FALSE(decal.alpha.textures) << "no active channel has a texture";
    EXPECT_EQ(decal.aspectRatio, 1.0f);
    decal.channelMask = ChannelBitmask(0x26u);
    ASSERT_TRUE(decal.loadFromBrush(plain));
    EXPECT_EQ(decal.channelMask.word(), 0x26u) << "a preset without maps keeps the layer's";
}

// After a texture of the panel changed the ratio is one frame's width over the height:
// the changed channel's texture, else the alpha's, else Albedo's, else the first of the
// layer's channels in display order with one.
TEST_F(EffectDecalGpu, ATextureChangeSetsTheAspectRatio)
{
    const struct {
        const char* name;
        int32_t changed;            // the channel whose texture changed, -1 for none
        uint32_t roughW, roughH;    // Roughness's texture (0: none)
        uint32_t albedoW, albedoH;  // Albedo's
        uint32_t alphaW, alphaH;    // the alpha's
        const char* alphaName;
        bool framesOnAll;
        bool found;
        float ratio;
    } cases[] = {
        {"the changed channel", 5, 64, 16, 32, 32, 16, 32, "a", false, true, 4.0f},
        {"a channel without one: the alpha", 1, 64, 16, 32, 32, 16, 32, "a", false, true, 0.5f},
        {"no channel, no alpha: Albedo", -1, 64, 16, 32, 16, 0, 0, "a", false, true, 2.0f},
        {"nothing but Roughness", -1, 64, 16, 0, 0, 0, 0, "a", false, true, 4.0f},
        {"the alpha's frames on all channels", 5, 64, 16, 0, 0, 16, 16, "leaf_4x", true, true, 1.0f},
        {"no texture anywhere", -1, 0, 0, 0, 0, 0, 0, "a", false, false, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EffectDecal decal;
        decal.channelMask = ChannelBitmask((1u << 2) | (1u << 5));
        decal.framesOnAllChannels = c.framesOnAll;
        if (c.roughW)
            decal.surface.setTextures(5, TextureResourceSet::create(decalTestTexture(c.roughW, c.roughH, "rough")));
        if (c.albedoW)
            decal.surface.setTextures(2, TextureResourceSet::create(decalTestTexture(c.albedoW, c.albedoH, "albedo")));
        if (c.alphaW)
            decal.alpha.setTextures(TextureResourceSet::create(decalTestTexture(c.alphaW, c.alphaH, c.alphaName)));
        EXPECT_EQ(decal.updateAspectFromTextures(c.changed), c.found);
        EXPECT_FLOAT_EQ(decal.aspectRatio, c.ratio);
    }
}

// What a layer copy or a packed scene carries along: a fill's and a decal's channel
// textures (the decal's alpha too) and their reference material.
TEST_F(EffectDecalGpu, SurfaceLayersNameTheirTexturesAndMaterial)
{
    SmartReference<Material> material(new Material());
    material->name = "Crate";
    const SmartReference<TextureResource> albedo = decalTestTexture(8, 8, "albedo");
    const SmartReference<TextureResource> mask = decalTestTexture(8, 8, "mask");
    ASSERT_TRUE(albedo && mask);
    SmartReference<EffectFill> fill(new EffectFill());
    fill->getSurface().setTextures(2, TextureResourceSet::create(albedo));
    fill->getSurface().setMaterial(material, true);
    SmartReference<EffectDecal> decal(new EffectDecal());
    decal->surface.setTextures(2, TextureResourceSet::create(albedo));
    decal->alpha.setTextures(TextureResourceSet::create(mask));
    decal->surface.setMaterial(material, true);
    const struct {
        const char* name;
        const LayerEffect* effect;
        std::vector<const TextureResource*> textures;
    } cases[] = {{"fill", fill.get(), {albedo.get()}}, {"decal", decal.get(), {albedo.get(), mask.get()}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SmartReference<TextureResource>> textures;
        c.effect->collectTextureRefs(textures);
        std::vector<const TextureResource*> found;
        for (const SmartReference<TextureResource>& t : textures)
            found.push_back(t.get());
        EXPECT_EQ(found, c.textures);
        std::vector<SmartReference<Material>> materials;
        c.effect->collectMaterialRefs(materials, false);
        ASSERT_EQ(materials.size(), 1u);
        EXPECT_EQ(materials[0].get(), material.get());
    }
}

// 20 radial copies about Z of a 0.2 x 0.2 box at (0.7, 0, 0): two chained passes of 16
// and 4 copies. Copy 3 (54 degrees, first pass) and copy 17 (306 degrees, second pass)
// lie at (0.41, +-0.57): both are drawn whichever way the rows run; between two copies
// nothing is.
TEST_F(EffectDecalGpu, SymmetryCopiesBeyondSixteenAreDrawnByAChainedPass)
{
    const std::vector<std::array<uint8_t, 4>> before = compositeDecalTest("fx_decal_radial_in.png");
    SmartReference<EffectDecal> decal(new EffectDecal());
    decal->surface.setColor(kEffectGpuAlbedo, vec4(1.0f, 0.0f, 0.0f, 1.0f));
    decal->surface.projector.translation = vec3{0.7f, 0.0f, 0.0f};
    decal->surface.projector.scale = vec3{0.2f, 0.2f, 1.0f};
    decal->symmetry.enabled = true;
    decal->symmetry.type = BrushSymmetrySettings::Radial;
    decal->symmetry.radialCount = 20;
    decal->symmetry.axisPreset[1] = 2;
    ASSERT_EQ(decal->getSymmetryPasses().size(), 2u);
    addDecalTestLayer(decal);
    const std::vector<std::array<uint8_t, 4>> after = compositeDecalTest("fx_decal_radial_out.png");
    ASSERT_EQ(after.size(), before.size());
    const auto texelAt = [&after](double x, double y) {
        const uint32_t column = uint32_t((x + 1.0) / 2.0 * kEffectGpuTileSide);
        const uint32_t row = uint32_t((y + 1.0) / 2.0 * kEffectGpuTileSide);
        return after[row * kEffectGpuTileSide + column];
    };
    const double pi = 3.14159265358979;
    for (int copy : {0, 3, 17}) {
        const double a = copy * 18.0 * pi / 180.0;
        EXPECT_EQ(texelAt(0.7 * std::cos(a), 0.7 * std::sin(a))[0], 255) << "copy " << copy;
    }
    // Half-way between copies 0 and 1, and the centre: untouched.
    const double between = 9.0 * pi / 180.0;
    // (The chained pass re-blends what the first one wrote: one 8-bit step of rounding.)
    for (const std::array<uint8_t, 4>& t : {texelAt(0.72 * std::cos(between), 0.72 * std::sin(between)), texelAt(0.0, 0.0)})
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(t[c], before[0][c], 1) << c;
}

// Placing along a ray puts the box on the nearest surface facing back along the ray,
// keeping its size: from (-0.5, 0.5, 5) straight down, the box lands at (-0.5, 0.5, 0)
// and paints columns 8..24 and the matching rows; a ray past the mesh, or at the
// plane's back, changes nothing.
// A decal made without a viewport counts as placed and stays where it is.
TEST_F(EffectDecalGpu, PlacingAlongARayPutsTheBoxOnTheNearestSurface)
{
    const std::vector<std::array<uint8_t, 4>> before = compositeDecalTest("fx_decal_placed_in.png");
    SmartReference<EffectDecal> decal(new EffectDecal());
    decal->surface.setColor(kEffectGpuAlbedo, vec4(1.0f, 0.0f, 0.0f, 1.0f));
    decal->surface.projector.scale = vec3{0.5f, 0.5f, 1.0f};
    addDecalTestLayer(decal);
    decal->hierarchyFinalize();
    EXPECT_TRUE(decal->placed);
    EXPECT_EQ(decal->surface.projector.translation.x, 0.0f);

    EXPECT_FALSE(decal->placeAlongRay(vec4(5.0f, 5.0f, 5.0f, 1.0f), vec4(0.0f, 0.0f, -1.0f, 0.0f)));
    EXPECT_EQ(decal->surface.projector.translation.x, 0.0f);
    ASSERT_TRUE(decal->placeAlongRay(vec4(-0.5f, 0.5f, 5.0f, 1.0f), vec4(0.0f, 0.0f, -1.0f, 0.0f)));
    const Projector& p = decal->surface.projector;
    EXPECT_NEAR(p.translation.x, -0.5f, 1e-5f);
    EXPECT_NEAR(p.translation.y, 0.5f, 1e-5f);
    EXPECT_NEAR(p.translation.z, 0.0f, 1e-5f);
    EXPECT_NEAR(p.scale.x, 0.5f, 1e-5f);
    EXPECT_NEAR(p.scale.y, 0.5f, 1e-5f);
    EXPECT_NEAR(p.getTransform().m[10], 1.0f, 1e-5f) << "the box's third axis is the surface normal";
    // The plane shows its front only: from below the ray meets nothing.
    EXPECT_FALSE(decal->placeAlongRay(vec4(-0.5f, 0.5f, -5.0f, 1.0f), vec4(0.0f, 0.0f, 1.0f, 0.0f)));
    const std::vector<std::array<uint8_t, 4>> after = compositeDecalTest("fx_decal_placed_out.png");
    ASSERT_EQ(after.size(), before.size());
    // World x -0.75..-0.25 is columns 8..24; the rows run either way.
    int red = 0;
    for (uint32_t y = 0; y < kEffectGpuTileSide; ++y)
        for (uint32_t x = 0; x < kEffectGpuTileSide; ++x) {
            const std::array<uint8_t, 4>& t = after[y * kEffectGpuTileSide + x];
            if (x <= 6 || x >= 26)
                EXPECT_EQ(t, before[y * kEffectGpuTileSide + x]) << x << "," << y;
            else if (x >= 10 && x <= 22 && t[0] == 255 && t[1] == 0)
                ++red;
        }
    EXPECT_GT(red, 13 * 13);
    EXPECT_LT(red, 17 * 17);
}

// A channel with a texture paints the texture read through the box: a 2 x 1 texture,
// green then blue, gives pure green on the box's left quarter (columns 32..39) and pure
// blue on its right quarter (56..63); a surface with a material paints its albedo where
// the box covers. Outside the box nothing changes either way.
TEST_F(EffectDecalGpu, TextureAndMaterialChannelsPaintInsideTheBox)
{
    const std::vector<std::array<uint8_t, 4>> before = compositeDecalTest("fx_decal_texture_in.png");
    SmartReference<Image> image = Image::create(ImageDesc(2, 1, ImageFormat::BGRA8), "decal colour");
    const uint8_t texels[8] = {0, 255, 0, 255, 255, 0, 0, 255};  // BGRA: green, then blue
    std::memcpy(image->getData(), texels, sizeof texels);
    SmartReference<TextureResource> texture =
        TextureResource::create(ChannelFormat(4, 8, false).getTextureDesc(2, 1, false, false), image, 0, 1001);
    ASSERT_TRUE(texture);
    SmartReference<Material> material(new Material());
    material->name = "Magenta";
    ASSERT_TRUE(material->fromString("@Sub SRAlbedo = SRAlbedoMap\n    Color = 1 0 1\n@End\n"
                                     "@Sub SRMerge = SRMerge\n@End\n"));
    using Texel = std::array<uint8_t, 3>;
    const struct {
        const char* name;
        bool useMaterial;
        Texel left, right;
    } cases[] = {
        {"texture", false, {0, 255, 0}, {0, 0, 255}},
        {"material", true, {255, 0, 255}, {255, 0, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        buildDecalTestScene(kDecalTestPlane);
        SmartReference<EffectDecal> decal(new EffectDecal());
        decal->surface.projector.translation = vec3{0.5f, 0.0f, 0.0f};
        if (c.useMaterial)
            decal->surface.setMaterial(material, true);
        else
            decal->surface.setTexture(kEffectGpuAlbedo, texture);
        ASSERT_EQ(decal->getColorSource(kEffectGpuAlbedo),
                  c.useMaterial ? EffectDecal::kTilePaint : EffectDecal::kBoxTexture);
        addDecalTestLayer(decal);
        ::qorv::testing::LogCapture log(false);
        const std::vector<std::array<uint8_t, 4>> after =
            compositeDecalTest(c.useMaterial ? "fx_decal_material_out.png" : "fx_decal_texture_out.png");
        ASSERT_EQ(after.size(), before.size());
        EXPECT_FALSE(log.contains("cannot be drawn")) << log.text();
        for (uint32_t y = 20; y <= 43; y += 23) {
            for (uint32_t x : {33u, 38u}) {
                const std::array<uint8_t, 4>& t = after[y * kEffectGpuTileSide + x];
                EXPECT_EQ((Texel{t[0], t[1], t[2]}), c.left) << x << "," << y;
            }
            for (uint32_t x : {57u, 62u}) {
                const std::array<uint8_t, 4>& t = after[y * kEffectGpuTileSide + x];
                EXPECT_EQ((Texel{t[0], t[1], t[2]}), c.right) << x << "," << y;
            }
        }
        for (uint32_t y = 0; y < kEffectGpuTileSide; y += 3)
            for (uint32_t x = 0; x <= 30; x += 5)
                EXPECT_EQ(after[y * kEffectGpuTileSide + x], before[y * kEffectGpuTileSide + x]) << x << "," << y;
    }
}

// A material's roughness, and gloss from it, land inside the box, and so does the
// default of a channel the material has no value for (no metalness: 0); outside the box
// the layer below stays.
TEST_F(EffectDecalGpu, AMaterialsSingleValueChannelsPaintInsideTheBox)
{
    // Goals are measured against the material's means, drawn as the program draws them.
    installMaterialSurfaceFill();
    constexpr int32_t kGloss = 4, kRoughness = 5, kMetalness = 6;
    LayerProject& project = mScene->project;
    for (int32_t c : {kGloss, kRoughness, kMetalness}) {
        project.channels = ChannelBitmask(project.channels.word() | (1u << c));
        rux::TextureDesc desc =
            ChannelFormat(4, 8, false).getTextureDesc(kEffectGpuTileSide, kEffectGpuTileSide, false, true);
        desc.loadStore = false;
        project.setChannelSet(c, TextureResourceSet::create(TextureResource::create(desc, nullptr, 0, 1001)));
    }
    project.getRootLayer()->channels = project.channels;
    SmartReference<Material> material(new Material());
    material->name = "Rough";
    ASSERT_TRUE(material->fromString("@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap\n    Roughness = 0.25\n@End\n"
                                     "@Sub SRMerge = SRMerge\n@End\n"));
    SmartReference<EffectDecal> decal(new EffectDecal());
    decal->surface.projector.translation = vec3{0.5f, 0.0f, 0.0f};
    decal->surface.setMaterial(material, true);
    EXPECT_EQ(decal->getColorSource(kRoughness), EffectDecal::kTilePaint);
    EXPECT_EQ(decal->getColorSource(kMetalness), EffectDecal::kTilePaint);
    addDecalTestLayer(decal);

    project.contentChanged(project.channels);
    Compositor* compositor = project.getFinalCompositor();
    compositor->gather(project.channels, true, 0);
    compositor->render(nullptr, Compositor::Config());
    const struct {
        int32_t channel;
        int inside;
    } cases[] = {{kRoughness, 64}, {kGloss, 191}, {kMetalness, 0}};
    for (const auto& c : cases) {
        SmartReference<Image> back =
            LayerPaintSupport::downloadTexture(project.getChannelSet(c.channel)->at(UDIMTile{}), false);
        ASSERT_TRUE(back) << c.channel;
        auto red = [&](uint32_t x, uint32_t y) { return int(back->getData()[uint64_t(y) * back->getRowSize() + x * 4 + 2]); };
        for (uint32_t y : {20u, 43u})
            for (uint32_t x : {36u, 60u})
                EXPECT_NEAR(red(x, y), c.inside, 2) << "channel " << c.channel << " inside at " << x << "," << y;
        for (uint32_t y : {5u, 30u, 58u})
            EXPECT_NEAR(red(10, y), 51, 1) << "channel " << c.channel << " outside the box";
    }

    // The material's channels come through the surface's fill, with its adjustments: a
    // goal set on the Roughness channel lands inside the box.
    decal->surface.channel(kRoughness).setColor(0.5f, 0.5f, 0.5f);
    project.contentChanged(ChannelBitmask(1u << kRoughness));
    compositor->gather(ChannelBitmask(1u << kRoughness), true, 0);
    compositor->render(nullptr, Compositor::Config());
    SmartReference<Image> aimed =
        LayerPaintSupport::downloadTexture(project.getChannelSet(kRoughness)->at(UDIMTile{}), false);
    ASSERT_TRUE(aimed);
    EXPECT_NEAR(int(aimed->getData()[20 * aimed->getRowSize() + 36 * 4 + 2]), 128, 2) << "inside";
    EXPECT_NEAR(int(aimed->getData()[20 * aimed->getRowSize() + 10 * 4 + 2]), 51, 1) << "outside";
}

// A fill's texture over the same flat mesh, laid by its projector: Tri-Planar (the plane
// faces +z, so the z projection alone shows) and Planar read the texture at
// frac(q.xy + 0.5), q the surface point in the box frame; the box (scale 2.5) is larger
// than the plane, so no column wraps. The ramp's red is 4 x its column.
// Tri-Planar's "Edge Fade" sets how far the three projections blend: with the box
// turned 30 degrees about y the plane facing +z sees mostly the z projection (a ramp by
// q.x, the same whichever way the rows run) and some of the x one. Fade 0 reads the z
// projection alone; a larger fade mixes in more of the x projection.
TEST_F(EffectDecalGpu, TriPlanarEdgeFadeSetsHowFarTheProjectionsBlend)
{
    SmartReference<EffectFill> fill = addTriPlanarRampFill(vec3{0.0f, 30.0f, 0.0f});
    Projector& projector = fill->getSurface().projector;
    const Effect3D::Placement placed = Effect3D::placementOf(projector, Effect3D::axisBoundsOf(&mScene->project));
    ASSERT_GT(std::fabs(placed.axisX.z), 0.01f) << "the turn puts the plane's normal between two axes";
    auto offZ = [&](float fade) {
        projector.triplanarFade = fade;
        return offTheZProjection(placed, "fx_fill_triplanar_fade.png");
    };
    const double hard = offZ(0.0f), middle = offZ(0.5f), broad = offZ(1.0f);
    EXPECT_LT(hard, 1.5) << "fade 0: no blend";
    EXPECT_GT(middle, hard + 1.0);
    EXPECT_GT(broad, middle + 1.0);
}

// Tri-Planar's "Normal Map Influence" tilts the normal that weighs the projections
// toward the project's Normal map: a map leaning far toward the plane's tangent (+x)
// turns the +z plane to the x projection at influence 1 (edge fade 0: one projection
// alone, so any tilt past the diagonal shows at once); at 0, at a small influence, or
// without a map the z projection stays. The map is part of the fill's hash.
TEST_F(EffectDecalGpu, TriPlanarNormalMapInfluenceTiltsTheWeighingNormal)
{
    SmartReference<EffectFill> fill = addTriPlanarRampFill(vec3{0.0f, 0.0f, 0.0f});
    Projector& projector = fill->getSurface().projector;
    projector.triplanarFade = 0.0f;
    projector.triplanarFragNormal = 1.0f;
    const Effect3D::Placement placed = Effect3D::placementOf(projector, Effect3D::axisBoundsOf(&mScene->project));
    EXPECT_LT(offTheZProjection(placed, "fx_fill_triplanar_nomap.png"), 1.5) << "no Normal map";
    EXPECT_EQ(fill->textureNormalInfluence(UDIMTile{0, 0}), 0.0f);
    const uint64_t without = fill->getHash(kEffectGpuAlbedo, UDIMTile{0, 0});

    // (0.9, 0, 0.436) in tangent space, stored as (n + 1) / 2.
    SmartReference<Image> leaning(new Image(ImageDesc(kEffectGpuTileSide, kEffectGpuTileSide, ImageFormat::BGRA8)));
    for (uint32_t y = 0; y < kEffectGpuTileSide; ++y)
        for (uint32_t x = 0; x < kEffectGpuTileSide; ++x) {
            uint8_t* p = leaning->getData() + y * leaning->getRowSize() + x * 4;
            p[0] = 183, p[1] = 128, p[2] = 242, p[3] = 255;  // BGRA in memory
        }
    mScene->project.setInputMap(2, TextureResourceSet::create(TextureResource::create(
        ChannelFormat(4, 8, false).getTextureDesc(kEffectGpuTileSide, kEffectGpuTileSide, false, false), leaning, 0,
        1001)));
    EXPECT_NE(fill->getHash(kEffectGpuAlbedo, UDIMTile{0, 0}), without);
    const struct {
        float influence;
        bool turned;
    } cases[] = {{1.0f, true}, {0.0f, false}, {0.25f, false}, {std::nanf(""), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.influence);
        projector.triplanarFragNormal = c.influence;
        const double off = offTheZProjection(placed, "fx_fill_triplanar_normal.png");
        if (c.turned)
            EXPECT_GT(off, 20.0) << "the x projection, a ramp down the rows";
        else
            EXPECT_LT(off, 1.5);
    }
}

// A small texture laid larger than its texels is read filtered: across each texel edge
// the composite ramps from one texel's value to the next instead of stepping, laid by UV
// (as it is, and tiled) and over the mesh (Planar, Planar clamped, Tri-Planar).
TEST_F(EffectDecalGpu, AMagnifiedFillTextureRampsAcrossItsTexelEdges)
{
    // 4 x 4 texels, the columns black, white, black, white.
    SmartReference<Image> stripes = Image::create(ImageDesc(4, 4, ImageFormat::BGRA8), "stripes 4 x 4");
    ASSERT_TRUE(stripes);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            uint8_t* p = stripes->getData() + y * stripes->getRowSize() + x * 4;
            p[0] = p[1] = p[2] = x % 2 ? 255 : 0;
            p[3] = 255;
        }
    SmartReference<TextureResource> texture =
        TextureResource::create(ChannelFormat(4, 8, false).getTextureDesc(4, 4, false, false), stripes, 0, 1001);
    ASSERT_TRUE(texture);
    SmartReference<EffectFill> fill(new EffectFill());
    fill->setChannelImage(kEffectGpuAlbedo, texture);
    addDecalTestLayer(fill);
    Projector& projector = fill->getSurface().projector;
    const struct {
        const char* what;
        Projector::Mode mode;
        float tiling;  // by UV
        bool clamped;  // Planar
    } cases[] = {
        {"by UV", Projector::UV, 1.0f, false},
        {"by UV, tiled", Projector::UV, 0.5f, false},
        {"Planar", Projector::Planar, 1.0f, false},
        {"Planar, clamped", Projector::Planar, 1.0f, true},
        {"Tri-Planar", Projector::TriPlanar, 1.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        projector.mode = c.mode;
        projector.setUVTransform(c.tiling, c.tiling, 0.0f, 0.0f, 0.0f);
        // The box (2.5 wide) holds the plane, so the clamped face covers it all.
        projector.scale = vec3{2.5f, 2.5f, 2.5f};
        projector.clampPlanar = c.clamped;
        const std::vector<std::array<uint8_t, 4>> after = compositeDecalTest("fx_fill_magnified.png");
        ASSERT_EQ(after.size(), size_t(kEffectGpuTileSide * kEffectGpuTileSide));
        int steepest = 0, darkest = 255, lightest = 0;
        for (uint32_t x = 0; x < kEffectGpuTileSide; ++x) {
            const int red = after[32 * kEffectGpuTileSide + x][0];
            darkest = std::min(darkest, red);
            lightest = std::max(lightest, red);
            if (x > 0)
                steepest = std::max(steepest, std::abs(red - int(after[32 * kEffectGpuTileSide + x - 1][0])));
        }
        EXPECT_GT(lightest - darkest, 150) << "the stripes show";
        // A texel spans 16 to 32 columns here: a step would jump by 255.
        EXPECT_LT(steepest, 40) << "a ramp between the texels";
    }
}

TEST_F(EffectDecalGpu, AFillTextureFollowsItsTriPlanarAndPlanarProjector)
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
    SmartReference<EffectFill> fill(new EffectFill());
    fill->setChannelImage(kEffectGpuAlbedo, texture);
    Projector& projector = fill->getSurface().projector;
    projector.scale = vec3{2.5f, 2.5f, 2.5f};
    addDecalTestLayer(fill);
    for (Projector::Mode mode : {Projector::TriPlanar, Projector::Planar}) {
        SCOPED_TRACE(int(mode));
        projector.mode = mode;
        ASSERT_TRUE(fill->texturePositional());
        const Effect3D::Placement placed = Effect3D::placementOf(projector, Effect3D::axisBoundsOf(&mScene->project));
        const std::vector<std::array<uint8_t, 4>> after = compositeDecalTest("fx_fill_triplanar.png");
        ASSERT_EQ(after.size(), size_t(kEffectGpuTileSide * kEffectGpuTileSide));
        for (uint32_t y = 4; y < kEffectGpuTileSide; y += 9)
            for (uint32_t x = 0; x < kEffectGpuTileSide; ++x) {
                // Column x lies at world x -1 + 2u; q.x does not depend on y here.
                const float wx = -1.0f + 2.0f * (float(x) + 0.5f) / float(kEffectGpuTileSide);
                const float qx = placed.origin.x + wx * placed.axisX.x;
                const float at = (qx + 0.5f) - std::floor(qx + 0.5f);
                const int column = int(std::floor(at * float(kEffectGpuTileSide)));
                // A texel on a column edge may read its neighbour.
                EXPECT_NEAR(int(after[y * kEffectGpuTileSide + x][0]), 4 * column, 5) << x << "," << y;
            }
    }

    // Planar with "Clamp" and a unit box: the texture covers the box's face (q.xy + 0.5
    // within 0..1) once and the layer below shows around it (red 51 of the solid layer).
    projector.mode = Projector::Planar;
    projector.scale = vec3{1.0f, 1.0f, 1.0f};
    projector.clampPlanar = true;
    {
        const Effect3D::Placement placed = Effect3D::placementOf(projector, Effect3D::axisBoundsOf(&mScene->project));
        const std::vector<std::array<uint8_t, 4>> after = compositeDecalTest("fx_fill_planar_clamp.png");
        ASSERT_EQ(after.size(), size_t(kEffectGpuTileSide * kEffectGpuTileSide));
        int inside = 0, outside = 0;
        for (uint32_t y = 0; y < kEffectGpuTileSide; ++y)
            for (uint32_t x = 0; x < kEffectGpuTileSide; ++x) {
                const float wx = -1.0f + 2.0f * (float(x) + 0.5f) / float(kEffectGpuTileSide);
                const float wy = -1.0f + 2.0f * (float(y) + 0.5f) / float(kEffectGpuTileSide);
                const float cx = placed.origin.x + wx * placed.axisX.x + 0.5f;
                const float cy = placed.origin.y + wy * placed.axisY.y + 0.5f;
                // Away from the face's edges only: rows may run either way.
                const bool in = cx > 0.02f && cx < 0.98f && std::fabs(cy - 0.5f) < 0.2f;
                const bool out = cx < -0.05f || cx > 1.05f;
                const int red = after[y * kEffectGpuTileSide + x][0];
                if (in) {
                    ++inside;
                    EXPECT_NEAR(red, 4 * int(std::floor(cx * float(kEffectGpuTileSide))), 5) << x << "," << y;
                } else if (out) {
                    ++outside;
                    EXPECT_NEAR(red, 51, 1) << x << "," << y;
                }
            }
        EXPECT_GT(inside, 300);
        EXPECT_GT(outside, 1000);
    }

    // A plane facing +x (u along world y): Tri-Planar reads the x projection
    // frac(q.yz + 0.5), so the ramp runs along u again; Planar still reads q.xy, whose x
    // is the plane's 0 everywhere: the ramp's middle column, 128.
    buildDecalTestScene({{{0.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, -1.0f, -1.0f}, {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 2.0f},
                          {1.0f, 0.0f, 0.0f}}});
    SmartReference<EffectFill> side(new EffectFill());
    side->setChannelImage(kEffectGpuAlbedo, texture);
    side->getSurface().projector.scale = vec3{2.5f, 2.5f, 2.5f};
    addDecalTestLayer(side);
    for (Projector::Mode mode : {Projector::TriPlanar, Projector::Planar}) {
        SCOPED_TRACE(int(mode));
        side->getSurface().projector.mode = mode;
        const Effect3D::Placement placed =
            Effect3D::placementOf(side->getSurface().projector, Effect3D::axisBoundsOf(&mScene->project));
        const std::vector<std::array<uint8_t, 4>> after = compositeDecalTest("fx_fill_triplanar_side.png");
        ASSERT_EQ(after.size(), size_t(kEffectGpuTileSide * kEffectGpuTileSide));
        for (uint32_t y = 4; y < kEffectGpuTileSide; y += 9)
            for (uint32_t x = 0; x < kEffectGpuTileSide; ++x) {
                const float wy = -1.0f + 2.0f * (float(x) + 0.5f) / float(kEffectGpuTileSide);
                const float qy = placed.origin.y + wy * placed.axisY.y;
                const float at = (qy + 0.5f) - std::floor(qy + 0.5f);
                const int expected = mode == Projector::Planar ? 128 : 4 * int(std::floor(at * float(kEffectGpuTileSide)));
                EXPECT_NEAR(int(after[y * kEffectGpuTileSide + x][0]), expected, 5) << x << "," << y;
            }
    }
}

}  // namespace
}  // namespace qorv::testing
