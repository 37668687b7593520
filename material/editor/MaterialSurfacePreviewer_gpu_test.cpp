// The surface previewer on the device: a material surface's channels drawn on the
// preview ball through the selected project's linker, and when it counts a call as a
// change.

#include "material/editor/MaterialSurfacePreviewer.h"

#include "material/MaterialSet.h"
#include "material/MaterialSubroutine.h"

#include "image/Histogram.h"
#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "material/editor/PreviewerGpuTestSupport.h"
#include "material/editor/SurfacePreviewFill.h"
#include "rux/src/Texture.h"
#include "texproject/LayerProject.h"
#include "texproject/MaterialSurface.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace qorv {
namespace {

constexpr int32_t kSurfaceAlbedo = 2;

class MaterialPreviewerSurface : public test::PreviewerGpuTest {
protected:
    void SetUp() override
    {
        test::PreviewerGpuTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        project = std::make_unique<LayerProject>();
        project->channels = ChannelBitmask((1u << kSurfaceAlbedo) | 1u);
        LayerProject::selected = project.get();
    }
    void TearDown() override
    {
        LayerProject::selected = nullptr;
        project.reset();
        // A texture set on a surface channel counts its histogram with a kept program.
        HistogramDB::clear();
        test::PreviewerGpuTest::TearDown();
    }

    // A render-target thumbnail of side x side texels, RGBA8.
    static SmartReference<TextureResource> thumbnail(uint32_t side)
    {
        rux::TextureDesc desc;
        desc.width = desc.height = side;
        desc.format = rux::PIXEL_FORMAT_RGBA8;
        desc.renderTarget = true;
        return TextureResource::create(desc, SmartReference<Image>(), 0, 1001);
    }
    // The thumbnail's middle texel as RGBA.
    static std::array<int, 4> middleOf(const SmartReference<TextureResource>& texture)
    {
        return texelOf(texture, -1, -1);
    }
    // Texel (x, y) of an 8-bit texture as RGBA (-1, -1: the middle one).
    static std::array<int, 4> texelOf(const SmartReference<TextureResource>& texture, int32_t x, int32_t y)
    {
        SmartReference<Image> back = texture ? LayerPaintSupport::downloadTexture(texture.get(), false) : nullptr;
        if (!back)
            return {-1, -1, -1, -1};
        if (x < 0)
            x = int32_t(back->getWidth() / 2), y = int32_t(back->getHeight() / 2);
        const uint8_t* p = back->getData() + uint32_t(y) * back->getRowSize() + uint32_t(x) * 4;
        if (back->getFormat() == ImageFormat::BGRA8)
            return {p[2], p[1], p[0], p[3]};
        return {p[0], p[1], p[2], p[3]};
    }
    // n x n texels, black in the left half and white in the right, linear 8-bit.
    static SmartReference<TextureResource> halves(uint32_t n)
    {
        SmartReference<Image> image = Image::create(ImageDesc(n, n, ImageFormat::BGRA8), "halves");
        for (uint32_t y = 0; y < n; ++y)
            for (uint32_t x = 0; x < n; ++x) {
                uint8_t* p = image->getData() + uint64_t(y) * image->getRowSize() + x * 4;
                p[0] = p[1] = p[2] = x < n / 2 ? 0 : 255;
                p[3] = 255;
            }
        return TextureResource::create(ChannelFormat(4, 8, false).getTextureDesc(n, n, false, false), image, 0, 1001);
    }

    std::unique_ptr<LayerProject> project;
};

TEST_F(MaterialPreviewerSurface, TheBallShowsTheSurfacesChannels)
{
    MaterialSurface surface;
    surface.setColor(kSurfaceAlbedo, vec4(1.0f, 0.0f, 0.0f, 1.0f));
    MaterialSurfacePreviewer previewer;
    ASSERT_TRUE(previewer.material);
    EXPECT_EQ(previewer.material->name, "Surface Previewer");
    SmartReference<TextureResource> target = thumbnail(64);
    EXPECT_TRUE(previewer.updateSurfacePreview(surface, project.get(), ChannelBitmask(1u << kSurfaceAlbedo), target,
                                               false, 1));
    const std::array<int, 4> red = middleOf(target);
    EXPECT_GT(red[0], 2 * red[1] + 20) << "the lit ball is red";
    EXPECT_GT(red[0], 2 * red[2] + 20);

    // A mask alone shows as grey.
    surface.setColor(0, vec4(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_TRUE(previewer.updateSurfacePreview(surface, project.get(), ChannelBitmask(1u), target, false, 1));
    const std::array<int, 4> grey = middleOf(target);
    EXPECT_GT(grey[0], 20);
    EXPECT_NEAR(grey[0], grey[1], 6) << "the mask preview is grey";
    EXPECT_NEAR(grey[1], grey[2], 6);
}

// An Albedo taken from the reference material shows that material's albedo.
TEST_F(MaterialPreviewerSurface, AMaterialChannelShowsTheReferencesAlbedo)
{
    SmartReference<Material> blue(new Material());
    ASSERT_TRUE(blue->fromString(MaterialSet::getDefaultMaterial()));
    const float color[3] = {0.0f, 0.1f, 1.0f};
    ASSERT_TRUE(blue->getSubroutine(2)->getLayerData(0)->setValueColor("Color", color));
    blue->build();
    MaterialSurface surface;
    surface.setColor(kSurfaceAlbedo, vec4(1.0f, 0.0f, 0.0f, 1.0f));
    surface.setMaterial(blue, false);
    ASSERT_EQ(surface.channel(kSurfaceAlbedo).chMode, 1u);
    MaterialSurfacePreviewer previewer;
    SmartReference<TextureResource> target = thumbnail(48);
    previewer.updateSurfacePreview(surface, project.get(), ChannelBitmask(1u << kSurfaceAlbedo), target, true, 1);
    const std::array<int, 4> seen = middleOf(target);
    EXPECT_GT(seen[2], 2 * seen[0] + 20) << "the material's blue, not the channel's goal colour";
    EXPECT_GT(seen[2], 60);
}

TEST_F(MaterialPreviewerSurface, ChangesAreToldByTheChannelsHashesAndTheFrameCount)
{
    MaterialSurface surface;
    MaterialSurfacePreviewer previewer;
    SmartReference<TextureResource> target = thumbnail(16);
    const ChannelBitmask albedo(1u << kSurfaceAlbedo);
    ASSERT_TRUE(previewer.updateSurfacePreview(surface, project.get(), albedo, target, false, 1));
    const uint64_t first = previewer.channelHashes[kSurfaceAlbedo];
    // The same call again still draws (the channel is visited) and keeps the hash.
    EXPECT_TRUE(previewer.updateSurfacePreview(surface, project.get(), albedo, target, false, 1));
    EXPECT_EQ(previewer.channelHashes[kSurfaceAlbedo], first);
    // Another frame count is another hash.
    EXPECT_TRUE(previewer.updateSurfacePreview(surface, project.get(), albedo, target, false, 4));
    EXPECT_NE(previewer.channelHashes[kSurfaceAlbedo], first);
    // A channel that left the set is visited once more, then nothing is left to draw.
    EXPECT_TRUE(previewer.updateSurfacePreview(surface, project.get(), ChannelBitmask(0), target, false, 4));
    EXPECT_FALSE(previewer.updateSurfacePreview(surface, project.get(), ChannelBitmask(0), target, false, 4));
    EXPECT_EQ(previewer.lastChannels.word(), 0u);

    // Without a target one of 512 x 512 is made.
    SmartReference<TextureResource> none;
    EXPECT_TRUE(previewer.updateSurfacePreview(surface, nullptr, ChannelBitmask(0), none, false, 1));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->getTexture().getDesc().width, 512u);
    EXPECT_EQ(none->getTile(), 1001u);
}

// What the preview's projector is: one frame of a sprite sheet laid by the brush, the
// placements over the mesh laid by UV.
TEST(SurfacePreviewProjector, ASpriteSheetShowsOneFrameAndMeshPlacementsBecomeUV)
{
    struct Case {
        Projector::Mode mode;
        int32_t frames;
        Projector::Mode seen;
        float scaleX;
    };
    const Case cases[] = {
        {Projector::FitToBrush, 4, Projector::FitToBrush, 0.5f},   {Projector::FitToBrush, 1, Projector::FitToBrush, 2.0f},
        {Projector::UV, 4, Projector::UV, 2.0f},                   {Projector::TriPlanar, 1, Projector::UV, 2.0f},
        {Projector::Positional, 4, Projector::UV, 2.0f},           {Projector::Planar, 1, Projector::UV, 2.0f},
        {Projector::FitToSpline, 1, Projector::UV, 2.0f},          {Projector::TileStrip, 1, Projector::UV, 2.0f},
        {Projector::DecalPlanar, 1, Projector::UV, 2.0f},          {Projector::DecalSticker, 1, Projector::UV, 2.0f},
        {Projector::DecalSpline, 1, Projector::DecalSpline, 2.0f},
    };
    for (const Case& c : cases) {
        Projector projector(c.mode);
        projector.setUVScale(vec2(2.0f, 3.0f));
        const Projector seen = surfacePreviewProjector(projector, c.frames);
        EXPECT_EQ(seen.mode, c.seen) << c.mode << " x" << c.frames;
        EXPECT_FLOAT_EQ(seen.uvScale.x, c.scaleX) << c.mode << " x" << c.frames;
        EXPECT_FLOAT_EQ(seen.uvScale.y, 3.0f) << c.mode;
    }
}

// A channel's texture is laid by the projector's tiling and takes its adjustments, as
// the fill layer draws it; a tri-planar projector lays it by UV on the ball.
TEST_F(MaterialPreviewerSurface, ChannelsAreDrawnByTheFillWithTheProjectorAndTheAdjustments)
{
    MaterialSurface surface;
    surface.setTexture(kSurfaceAlbedo, halves(16));
    surface.projector.mode = Projector::UV;
    const ChannelFormat rgba8(4, 8, false);
    SurfacePreviewFill fill;
    // Columns 4, 12, 20, 28 of 32: the first and second quarter, then the third, fourth.
    const auto row = [&](const char* what) {
        SmartReference<TextureResource> slot = fill.render(surface, uint32_t(kSurfaceAlbedo), rgba8, 32, 1);
        EXPECT_TRUE(slot) << what;
        std::array<int, 4> seen{};
        for (int32_t i = 0; i < 4; ++i)
            seen[size_t(i)] = texelOf(slot, 4 + 8 * i, 16)[0];
        return seen;
    };
    EXPECT_EQ(row("as it is"), (std::array<int, 4>{0, 0, 255, 255}));
    surface.projector.setUVScale(vec2(2.0f, 1.0f));
    EXPECT_EQ(row("tiled twice"), (std::array<int, 4>{0, 255, 0, 255}));
    surface.projector.mode = Projector::TriPlanar;
    EXPECT_EQ(row("tri-planar laid by UV"), (std::array<int, 4>{0, 255, 0, 255}));
    surface.channel(kSurfaceAlbedo).toggleInvert();
    EXPECT_EQ(row("inverted"), (std::array<int, 4>{255, 0, 255, 0}));

    // A colour channel is its colour; a size of 0 gives no slot.
    surface.setColor(5, vec4(0.25f, 0.25f, 0.25f, 1.0f));
    const std::array<int, 4> grey = texelOf(fill.render(surface, 5, rgba8, 8, 1), 4, 4);
    EXPECT_NEAR(grey[0], 64, 1);
    EXPECT_EQ(fill.render(surface, 5, rgba8, 0, 1), nullptr);
}

// The mask, a texture or a value, becomes the grey RGBA picture the ball shows.
TEST_F(MaterialPreviewerSurface, TheMaskIsShownAsGrey)
{
    MaterialSurface surface;
    surface.setTexture(0, halves(16));
    MaterialSurfacePreviewer previewer;
    SmartReference<TextureResource> target = thumbnail(16);
    previewer.updateSurfacePreview(surface, project.get(), ChannelBitmask(1u), target, true, 1);
    ASSERT_TRUE(previewer.maskTexture);
    EXPECT_EQ(previewer.maskTexture->getTexture().getDesc().format, rux::PIXEL_FORMAT_RGBA8);
    EXPECT_EQ(texelOf(previewer.maskTexture, 2, 16), (std::array<int, 4>{0, 0, 0, 255}));
    EXPECT_EQ(texelOf(previewer.maskTexture, 29, 16), (std::array<int, 4>{255, 255, 255, 255}));
}

// A flat colour's invert button shows on the ball and in the channel's slot as the fill
// layer lays it: 1 - rgb.
TEST_F(MaterialPreviewerSurface, AnInvertedFlatColourShowsInverted)
{
    MaterialSurface surface;
    surface.setColor(kSurfaceAlbedo, vec4(1.0f, 0.0f, 0.0f, 1.0f));
    surface.channel(kSurfaceAlbedo).toggleInvert();
    MaterialSurfacePreviewer previewer;
    SmartReference<TextureResource> target = thumbnail(64);
    previewer.updateSurfacePreview(surface, project.get(), ChannelBitmask(1u << kSurfaceAlbedo), target, true, 1);
    const std::array<int, 4> cyan = middleOf(target);
    EXPECT_GT(cyan[1], 2 * cyan[0] + 20) << "the lit ball is cyan, not red";
    EXPECT_GT(cyan[2], 2 * cyan[0] + 20);

    const ChannelFormat rgba8(4, 8, false);
    SurfacePreviewFill fill;
    surface.setColor(5, vec4(0.25f, 0.25f, 0.25f, 1.0f));
    surface.channel(5).toggleInvert();
    EXPECT_NEAR(texelOf(fill.render(surface, 5, rgba8, 8, 1), 4, 4)[0], 191, 1);
    surface.channel(5).toggleInvert();
    EXPECT_NEAR(texelOf(fill.render(surface, 5, rgba8, 8, 1), 4, 4)[0], 64, 1);
}

}  // namespace
}  // namespace qorv
