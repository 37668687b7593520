// The image viewer on the device: copies of render targets, the comparison drawn into
// the overlay texture, and the colour under the pointer read from the pick image.
#include "image/ui/TabbedPictureWindow.h"

#include "app/Input.h"
#include "gui/GUIDraw.h"
#include "gui/Buttons.h"
#include "gui/TabSelector.h"
#include "image/Histogram.h"
#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/ui/PreviewInputSurface.h"
#include "render/VPGuides.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/Texture.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace qorv {
namespace {

using Viewer = TabbedPictureWindow;

// A 4 x 4 RGBA8 image whose texel (x, y) is (16 x, 16 y, value, 255).
SmartReference<Image> viewerGpuImage(uint8_t value)
{
    SmartReference<Image> image(Image::create(ImageDesc(4, 4, ImageFormat::RGBA8)));
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            // Rows are packed with no padding, so texel (2, 1) starts at byte (1 * 4 + 2) * 4 = 24
            // and holds 32, 16, value, 255. The pick tests below expect exactly these numbers.
            uint8_t* t = image->getData() + (y * 4 + x) * 4;
            t[0] = uint8_t(16 * x), t[1] = uint8_t(16 * y), t[2] = value, t[3] = 255;
        }
    return image;
}

// Gives each test a freshly built GUI drawing state on top of what the base fixture sets up, and
// takes it down again before the base fixture goes. The tests can then build viewers without a
// running application.
class ViewerGpuTest : public rux::test::GpuTest {
protected:
    void SetUp() override
    {
        rux::test::GpuTest::SetUp();
        // A skip inside the base SetUp only leaves that function, so it has to be tested here
        // before the GUI is started. TearDown still runs for a skipped test, in which case init
        // below was never reached.
        if (IsSkipped())
            return;
        // Drops whatever an earlier user of the process left behind, so that init starts from
        // nothing.
        GUIDraw::destroy();
        GUIDraw::init(1.0f);
    }
    void TearDown() override
    {
        HistogramDB::clear();  // the viewer's histogram holds the counting shader
        GUIDraw::destroy();
        // The current shader and vertex layout are static render state. They are unset here so
        // that nothing made during this test stays current when the next one starts.
        rux::Render::setShader(nullptr);
        rux::Render::setVertexLayout(nullptr);
        // Last, mirroring SetUp: everything above is released while the base fixture is still in
        // place.
        rux::test::GpuTest::TearDown();
    }
};

// Builds an output with two colour attachments and one load/store attachment, and expects one tab
// for each, named by kind and slot. Only the first target is given known contents, so only its
// copy is compared.
TEST_F(ViewerGpuTest, RenderTargetsAreCopiedIntoTabs)
{
    SmartReference<Viewer> viewer(new Viewer());
    // A null output is accepted and adds no tab.
    viewer->addFromOutput(nullptr, 0);
    EXPECT_EQ(viewer->getTabBar()->getTabCount(), 0);

    Viewer::IVInput made(viewerGpuImage(7), false);
    ASSERT_TRUE(made.texture);
    // The description comes from a texture made from the test image, so size and format agree and
    // copyFrom can fill the first target directly. Only the usage flags are changed afterwards.
    rux::TextureDesc d = made.texture->getDesc();
    d.renderTarget = true;
    rux::TextureDesc stored = d;
    stored.renderTarget = false;
    stored.loadStore = true;
    rux::Texture first, second, image;
    ASSERT_TRUE(first.create(d) && second.create(d) && image.create(stored));
    ASSERT_TRUE(first.copyFrom(made.texture->getTexture()));
    rux::OutputDesc od;
    od.attachments[0].texture = &first;
    od.attachments[1].texture = &second;
    od.loadStoreAttachments[0].texture = &image;
    rux::Output output;
    ASSERT_TRUE(output.create(od));
    viewer->addFromOutput(&output, 0);
    // Fatal on a mismatch, because the lines below index tabs 0 to 2. Colour attachments come
    // first in slot order, and the load/store one follows.
    ASSERT_EQ(viewer->getTabBar()->getTabCount(), 3);
    EXPECT_STREQ(viewer->getTabBar()->getTab(0), "Color 0");
    EXPECT_STREQ(viewer->getTabBar()->getTab(1), "Color 1");
    EXPECT_STREQ(viewer->getTabBar()->getTab(2), "Load/Store 0");
    const Viewer::ImageTrack* track = viewer->getActiveTrack();
    ASSERT_TRUE(track && track->images[0].texture);
    EXPECT_NE(&track->images[0].texture->getTexture(), &first) << "a copy, not the target";
    SmartReference<Image> copied = LayerPaintSupport::downloadTexture(track->images[0].texture.get(), false);
    ASSERT_TRUE(copied);
    // 4 x 4 texels of 4 bytes make 64 bytes, and all of them must match, alpha included.
    EXPECT_EQ(0, std::memcmp(copied->getData(), viewerGpuImage(7)->getData(), 4 * 4 * 4));
}

// Follows one overlay texture through three states: identical images, images that differ
// everywhere, and no reference at all. Alpha carries the mark, so that is what is read back.
TEST_F(ViewerGpuTest, TheOverlayMarksThePixelsThatDiffer)
{
    SmartReference<Viewer> viewer(new Viewer());
    viewer->updateDiffOverlay();
    EXPECT_FALSE(viewer->getDiffOverlay()) << "nothing to compare, nothing made";

    viewer->add(Viewer::IVInput(viewerGpuImage(100), false), "Albedo", 0);
    // The only image becomes its own reference, so the first comparison has a difference of zero
    // at every pixel.
    viewer->setCurrentImageAsRef();
    viewer->updateDiffOverlay();
    ASSERT_TRUE(viewer->getDiffOverlay());
    EXPECT_EQ(viewer->getDiffOverlay()->getDesc().width, 4u);
    EXPECT_EQ(viewer->getDiffOverlay()->getDesc().format, rux::PIXEL_FORMAT_RGBA8);
    // Downloads the overlay anew on each call and gives one character per pixel, row by row, with
    // 1 where alpha is above 127. A failed download yields fewer than 16 characters and so matches
    // none of the expected strings.
    auto alphas = [&viewer] {
        SmartReference<Image> pixels = LayerPaintSupport::downloadTexture(viewer->getDiffOverlay().get(), false);
        std::string out;
        for (uint32_t i = 0; pixels && i < 16; ++i)
            out += pixels->getData()[i * 4 + 3] > 127 ? '1' : '0';
        return out;
    };
    EXPECT_EQ(alphas(), "0000000000000000") << "identical images";

    // Blue differs by 100/255 everywhere: every pixel marked, on the same texture.
    const TextureResource* overlay = viewer->getDiffOverlay().get();
    // The added image is now the displayed one, while the reference is still the image with blue
    // 100. Red, green and alpha are equal in both, so blue alone causes the marks.
    viewer->add(Viewer::IVInput(viewerGpuImage(200), false), "Changed", 0);
    viewer->updateDiffOverlay();
    EXPECT_EQ(viewer->getDiffOverlay().get(), overlay) << "same description, same texture";
    EXPECT_EQ(alphas(), "1111111111111111");

    // Without a reference the overlay is only cleared.
    viewer->clearReference();
    // The texture is kept and its old marks must go; otherwise the all-ones result from the step
    // before would still be showing.
    viewer->updateDiffOverlay();
    EXPECT_EQ(alphas(), "0000000000000000");
}

// Sends a pointer position through the same coordinate steps the GUI uses and checks the readouts:
// the UV line, the value line and the raw colour. A second move, outside the image, must leave the
// colour alone.
TEST_F(ViewerGpuTest, TheColourUnderThePointerComesFromThePickImage)
{
    SmartReference<Viewer> viewer(new Viewer());
    viewer->setBounds(GUIRect(0, 0, 524, 588));
    viewer->add(Viewer::IVInput(viewerGpuImage(50), false), "Picked", 0);
    viewer->setMouseOver(true);
    viewer->animateSelf();
    PreviewInputSurface* surface = viewer->getSurface();
    const GUIRect r = surface->getCanvasRect();
    // The UV used next is a texel centre: (2 + 0.5) / 4 = 0.625 and (1 + 0.5) / 4 = 0.375. Half a
    // texel of room on each side keeps rounding in the conversions from landing on a neighbour.
    float x = 0.0f, y = 0.0f;
    // Texel (2, 1): u 0.625, v 0.375.
    surface->UVToLocal(0.625f, 0.375f, x, y);
    const GUIRect& b = surface->getBounds();
    Input input;
    // UVToLocal answers relative to the surface. Adding the origin of its bounds gives a point in
    // the parent's space, which the parent then turns into world space in place, as mouseMove
    // expects.
    float wx = x + b.getX0(), wy = y + b.getY0();
    surface->getParent()->makeWorldSpace(wx, wy);
    surface->mouseMove(wx, wy, 0.0f, 0.0f, input);
    EXPECT_EQ(viewer->getDetailText(1), "Cursor UV:  0.625, 0.375 (2, 1)") << r.getWidth();
    const float* c = viewer->getMouseoverColor();
    // The colour is kept as fractions of one, so the stored byte 32 reads as 32 / 255, about
    // 0.125. The value line checked below shows the same texel on the 0 to 255 scale.
    EXPECT_NEAR(c[0], 32.0f / 255.0f, 1e-4f);
    EXPECT_NEAR(c[1], 16.0f / 255.0f, 1e-4f);
    EXPECT_NEAR(c[2], 50.0f / 255.0f, 1e-4f);
    EXPECT_EQ(viewer->getDetailText(2), "Values:  32.0, 16.0, 50.0, 255.0 ");

    // Off the image: the last colour stays.
    surface->UVToLocal(1.5f, 0.5f, x, y);
    // UVToLocal has overwritten x and y with the new local point, so the way to world space has to
    // be repeated in full.
    wx = x + b.getX0(), wy = y + b.getY0();
    surface->getParent()->makeWorldSpace(wx, wy);
    surface->mouseMove(wx, wy, 0.0f, 0.0f, input);
    EXPECT_NEAR(viewer->getMouseoverColor()[0], 32.0f / 255.0f, 1e-4f);
}

// Above the download limit the texture is never copied whole: the texel under the
// pointer is read back, and the readouts give the same answers.
TEST_F(ViewerGpuTest, ALargeTextureIsReadTexelByTexel)
{
    // The limit is a static shared by every viewer, so its value is kept to be put back after the
    // pick.
    const uint64_t limit = Viewer::pickDownloadLimit;
    // Low enough for the 4 x 4 texture to count as large, which picksByTexel confirms below.
    Viewer::pickDownloadLimit = 16;
    SmartReference<Viewer> viewer(new Viewer());
    viewer->setBounds(GUIRect(0, 0, 524, 588));
    const Viewer::IVInput made(viewerGpuImage(50), false);
    ASSERT_TRUE(made.texture);
    viewer->add(Viewer::IVInput(made.texture, 15), "Large", 0);  // no CPU image
    viewer->setMouseOver(true);
    viewer->animateSelf();
    EXPECT_TRUE(viewer->picksByTexel());
    PreviewInputSurface* surface = viewer->getSurface();
    float x = 0.0f, y = 0.0f;
    surface->UVToLocal(0.625f, 0.375f, x, y);
    float wx = x + surface->getBounds().getX0(), wy = y + surface->getBounds().getY0();
    surface->getParent()->makeWorldSpace(wx, wy);
    surface->mouseMove(wx, wy, 0.0f, 0.0f, Input());
    // Restored once the move has been handled, or later tests would pick texel by texel too.
    Viewer::pickDownloadLimit = limit;
    EXPECT_EQ(viewer->getDetailText(1), "Cursor UV:  0.625, 0.375 (2, 1)");
    EXPECT_EQ(viewer->getDetailText(2), "Values:  32.0, 16.0, 50.0, 255.0 ");
}

// The overlay button puts the overlay texture on the selected project's meshes and,
// pressed again, takes it away; without a selected project it does nothing.
TEST_F(ViewerGpuTest, TheOverlayButtonPreviewsTheComparisonOnTheProjectsMeshes)
{
    // Registered in the scene's guide list, because previewDiffInViewport looks there for the
    // first guide of this type. The plain pointer is used until the list is cleared at the end.
    auto* guide = new VPGuideTextureSetPreview();
    VPGuide::sceneGuides().emplace_back(guide);
    SmartReference<Viewer> viewer(new Viewer());
    viewer->add(Viewer::IVInput(viewerGpuImage(100), false), "Albedo", 0);
    viewer->setCurrentImageAsRef();

    // Copied by value, since the getter returns a reference to the hooks that are about to be
    // replaced.
    const CanvasProjectHooks saved = getCanvasProjectHooks();
    CanvasProjectHooks hooks = saved;
    bool selected = false;
    // Captures the flag by reference, so the test can switch between no project and a project with
    // meshes 7 and 9 without installing the hooks again.
    hooks.selectedProjectMeshIds = [&selected](std::vector<uint64_t>& ids) {
        if (selected)
            ids = {7, 9};
        return selected;
    };
    setCanvasProjectHooks(hooks);
    viewer->previewDiffInViewport();
    EXPECT_FALSE(guide->isActive()) << "no selected project";

    selected = true;
    viewer->previewDiffInViewport();
    ASSERT_EQ(guide->getPreviewedPairs().size(), 2u);
    // Pairs keep the order of the ids, so the second one belongs to mesh 9.
    EXPECT_EQ(guide->getPreviewedPairs()[1].meshObjectId, 9u);
    EXPECT_EQ(guide->getPreviewedPairs()[0].texture.get(), viewer->getDiffOverlay().get());
    EXPECT_TRUE(viewer->getDiffOverlay());
    EXPECT_EQ(VPGuideTexturePreviewBase::getWatchedButton(), viewer->getOverlayButton());
    // The ids and the overlay texture are unchanged, so the call finds its own pairs already shown
    // and clears them.
    viewer->previewDiffInViewport();
    EXPECT_FALSE(guide->isActive()) << "pressed again";

    // The test's hook refers to a local variable and the watched button belongs to the local
    // viewer. Both must be detached before the function returns.
    setCanvasProjectHooks(saved);
    VPGuideTexturePreviewBase::setWatchedButton(nullptr);
    VPGuide::sceneGuides().clear();
}

// "sRGB" reads a file-loaded texture again with the other choice, and makes a texture
// from a CPU image again.
TEST_F(ViewerGpuTest, TheSRGBChoiceReloadsOrRemakesTheTexture)
{
    const char* home = std::getenv("HOME");
    ASSERT_TRUE(home);
    const std::string path = std::string(home) + "/viewer_srgb.png";
    SmartReference<Image> picture(Image::create(ImageDesc(4, 4, ImageFormat::BGRA8)));
    std::memset(picture->getData(), 128, 4 * 4 * 4);
    ASSERT_TRUE(ImageLoader::writeFile(picture.get(), path.c_str()));
    SmartReference<Resource> loaded = TextureResource::create(path.c_str(), rux::TextureDesc(), 0, true);
    // The loader hands back the general resource type. The cast gives null for any other kind,
    // which the assertion below catches.
    SmartReference<TextureResource> file(dynamic_cast<TextureResource*>(loaded.get()));
    ASSERT_TRUE(file);
    SmartReference<Viewer> viewer(new Viewer());
    viewer->add(Viewer::IVInput(file, 15), "File", 0);
    // Read rather than assumed, so the test holds whichever choice the loader made for this file.
    const bool before = file->issRGB();
    EXPECT_TRUE(viewer->toggleSRGB());
    EXPECT_EQ(file->issRGB(), !before);
    EXPECT_EQ(viewer->getDisplayedPair()->texture.get(), file.get()) << "the same resource, read again";
    EXPECT_TRUE(viewer->toggleSRGB());
    EXPECT_EQ(file->issRGB(), before);

    viewer->add(Viewer::IVInput(viewerGpuImage(10), false), "Made", 0);
    // An image that exists only in memory has no file to read again, so here the toggle must put a
    // different texture into the pair, and getTexture must follow it.
    const TextureResource* made = viewer->getDisplayedPair()->texture.get();
    EXPECT_FALSE(made->issRGB());
    EXPECT_TRUE(viewer->toggleSRGB());
    EXPECT_TRUE(viewer->getDisplayedPair()->texture->issRGB());
    EXPECT_NE(viewer->getDisplayedPair()->texture.get(), made);
    EXPECT_EQ(viewer->getTexture(), viewer->getDisplayedPair()->texture.get());
    // The viewer lets go first, then the two references that name the same file texture.
    viewer = nullptr;
    file = nullptr;
    loaded = nullptr;
}

// "Export..." writes what the viewer shows: a texture held as RGBA8 reaches an 8-bit file
// with its channels in their places (the PNG writer takes BGRA8 only, and refused it).
TEST_F(ViewerGpuTest, ExportWritesAnRGBATextureWithItsChannelsInPlace)
{
    const char* home = std::getenv("HOME");
    ASSERT_TRUE(home);
    SmartReference<Image> picture(Image::create(ImageDesc(2, 2, ImageFormat::RGBA8)));
    // Three different colour values, so that exchanging any two channels would show in the result.
    const uint8_t texel[4] = {200, 100, 50, 255};  // red, green, blue, alpha
    for (int i = 0; i < 4; ++i)
        std::memcpy(picture->getData() + 4 * i, texel, 4);
    SmartReference<Viewer> viewer(new Viewer());
    viewer->add(Viewer::IVInput(picture, false), "RGBA", 0);
    const std::string path = std::string(home) + "/viewer_export.png";
    ASSERT_TRUE(viewer->exportDisplayedImage(path));
    SmartReference<Image> written = ImageLoader::readFile(path.c_str());
    ASSERT_TRUE(written);
    // Checked before the bytes are read, because the indices below hold for BGRA order only: blue
    // at 0, green at 1, red at 2.
    ASSERT_EQ(written->getFormat(), ImageFormat::BGRA8);
    const uint8_t* p = written->getData();
    EXPECT_EQ(p[2], 200);  // red
    EXPECT_EQ(p[1], 100);
    EXPECT_EQ(p[0], 50);  // blue
    SmartReference<Viewer> empty(new Viewer());
    EXPECT_FALSE(empty->exportDisplayedImage(std::string(home) + "/nothing.png")) << "nothing shown";
    viewer = nullptr;
}

}  // namespace
}  // namespace qorv
