// The surface previewer on the device: a material surface's channels drawn on the
// preview ball through the selected project's linker, and when it counts a call as a
// change.

#include "material/editor/MaterialSurfacePreviewer.h"

#include "material/MaterialSet.h"
#include "material/MaterialSubroutine.h"

#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "material/editor/PreviewerGpuTestSupport.h"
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
        SmartReference<Image> back = LayerPaintSupport::downloadTexture(texture.get(), false);
        if (!back)
            return {-1, -1, -1, -1};
        const uint8_t* p = back->getData() + (back->getHeight() / 2) * back->getRowSize() + (back->getWidth() / 2) * 4;
        if (back->getFormat() == ImageFormat::BGRA8)
            return {p[2], p[1], p[0], p[3]};
        return {p[0], p[1], p[2], p[3]};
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

}  // namespace
}  // namespace qorv
