// The drawing layer and fonts on the device: scenes rendered offscreen, read back and
// compared with the images in gui/golden/ within a tolerance. Set
// LANTRIX_UPDATE_GOLDENS=1 to write the goldens instead (then look at them).
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/Font.h"
#include "gui/TextBox.h"
#include "gui/GUI.h"
#include "gui/GUIDraw.h"
#include "gui/golden/GoldenTestSupport.h"
#include "gui/UIFrame.h"
#include "gui/Dial.h"
#include "gui/GradientSlider.h"
#include "gui/ProgressBar.h"
#include "gui/Menu.h"
#include "gui/TooltipWindow.h"
#include "app/UserKeys.h"
#include "app/KeyBind.h"
#include "gui/SearchBar.h"
#include "core/FileSystem_testutil.h"
#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "image/codecs/ImageLoader.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/Mat.h"
#include "rux/src/Output.h"
#include "rux/src/Texture.h"

#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace qorv {
namespace {

const std::string kDrawGoldenDir = LANTRIX_GOLDEN_DIR;

class GUIDrawGpuTest : public rux::test::GpuTest {
protected:
    void TearDown() override
    {
        // A focused control (the search bar's field) keeps its art alive.
        GUI::setFocus(SmartReference<Control>(), SmartReference<Control>());
        GUIDraw::destroy();
        UIFrame::sMaxPointToPixelMultiplier = 1.0f;
        rux::Render::setShader(nullptr);
        rux::Render::setVertexLayout(nullptr);
        rux::test::GpuTest::TearDown();
    }

    // Renders scene into a width x height pixel target at pixel ratio, the GUI's
    // projection in points, and compares the result with the golden of that name.
    void check(const char* name, uint16_t width, uint16_t height, float ratio, const std::function<void()>& scene)
    {
        golden::check(kDrawGoldenDir, name, width, height, ratio, scene);
    }
};

TEST_F(GUIDrawGpuTest, NineSliceFramesAtRatiosOneAndTwo)
{
    const auto scene = [] {
        SmartReference<GUITexture> button = GUIDraw::createTexture("button.tga");
        SmartReference<GUITexture> window = GUIDraw::createTexture("windowframe.tga");
        ASSERT_TRUE(button && button->texture);
        GUIDraw::frame(window.get(), GUIRect(2, 2, 62, 30));
        GUIDraw::frame(button.get(), GUIRect(6, 6, 40, 20));
        GUIRect tinted(44, 6, 58, 26);
        tinted.setColor(0.5f, 0.8f, 1.0f, 1.0f);
        GUIDraw::frame(button.get(), tinted, false);
    };
    check("nineslice_1x", 64, 32, 1.0f, scene);
    check("nineslice_2x", 128, 64, 2.0f, scene);
}

// A font read while no device runs (measuring text for a layout) is registered without
// glyph textures; once the device starts, the same font must draw. The case starts the
// device itself, so it checks only in a process where nothing started it earlier.
class FontBeforeTheDeviceTest : public rux::test::GpuTest {
protected:
    static void SetUpTestSuite() {}
    void SetUp() override {}
};

TEST_F(FontBeforeTheDeviceTest, GetsItsGlyphTexturesOnceTheDeviceStarts)
{
    if (RenderDevice::isBooted())
        GTEST_SKIP() << "an earlier case in this process started the device";
    SmartReference<FontResource> early = FontResource::create("data/gui/font/segoeui.slug");
    ASSERT_TRUE(early);
    EXPECT_EQ(early->getCurveTexture(), nullptr);
    rux::test::GpuTest::SetUpTestSuite();
    rux::test::GpuTest::SetUp();
    SmartReference<FontResource> later = FontResource::create("data/gui/font/segoeui.slug");
    ASSERT_TRUE(later);
    EXPECT_EQ(later.get(), early.get()) << "one registered font per file";
    EXPECT_NE(later->getCurveTexture(), nullptr);
    EXPECT_NE(later->getBandTexture(), nullptr);
}

TEST_F(GUIDrawGpuTest, TextAtTwelveAndTwentyFourPoints)
{
    check("text", 200, 60, 1.0f, [] {
        Font font;
        font.load("data/gui/font/segoeui.slug");
        ASSERT_TRUE(font.isLoaded());
        const float at12[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 40, 0, 1};
        rux::Mat::push(at12);
        font.print("Lantrix 12pt \xC3\xA9");
        rux::Mat::pop();
        font.setSize(24);
        font.setColor(1.0f, 0.8f, 0.2f, 1.0f);
        const float at24[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 10, 0, 1};
        rux::Mat::push(at24);
        font.print("Quick 24");
        rux::Mat::pop();
    });
}

// Fonts kept in controls from before a device's end (a session's end and the next one's
// start in one process) let go of their glyph textures and compiled strings with that
// device: the next device draws the same text with them, and dropping them afterwards
// hands the new device nothing of the old one to destroy.
TEST_F(GUIDrawGpuTest, FontsHeldAcrossADeviceRestartDrawTheSameTextAndLetGoCleanly)
{
    auto held = std::make_unique<Font[]>(2);
    Font& at12 = held[0];
    Font& at24 = held[1];
    at12.load("data/gui/font/segoeui.slug");
    at24.load("data/gui/font/segoeui.slug");
    ASSERT_TRUE(at12.isLoaded() && at24.isLoaded());
    at24.setSize(24);
    at24.setColor(1.0f, 0.8f, 0.2f, 1.0f);
    const auto scene = [&] {
        const float place12[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 40, 0, 1};
        rux::Mat::push(place12);
        at12.print("Lantrix 12pt \xC3\xA9");
        rux::Mat::pop();
        const float place24[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 10, 0, 1};
        rux::Mat::push(place24);
        at24.print("Quick 24");
        rux::Mat::pop();
    };
    check("text", 200, 60, 1.0f, scene);
    ASSERT_EQ(at12.getCache()->size(), 1u);
    GUIDraw::destroy();
    rux::test::restartDevice();
    check("text", 200, 60, 1.0f, scene);
    const uint32_t before = rux::vulkanValidationMessageCount();
    held.reset();
    rux::Render::finish();
    EXPECT_EQ(rux::vulkanValidationMessageCount(), before) << "the held fonts destroyed objects of the old device";
}

TEST_F(GUIDrawGpuTest, NestedScissorsClipToTheirIntersection)
{
    check("scissors", 64, 64, 1.0f, [] {
        const auto fill = [](float r, float g, float b) {
            GUIDraw::begin(nullptr);
            GUIRect all(0, 0, 64, 64);
            all.setColor(r, g, b, 1.0f);
            GUIDraw::rect(all);
            GUIDraw::end();
        };
        GUIDraw::pushScissor(rux::Rect{8, 8, 40, 40}, true);
        fill(0.2f, 0.2f, 0.8f);
        GUIDraw::pushScissor(rux::Rect{24, 24, 40, 40}, true);  // partly outside: 24..48
        fill(0.9f, 0.3f, 0.1f);
        GUIDraw::pushScissor(rux::Rect{0, 0, 4, 4}, true);  // no overlap: nothing drawn
        fill(1.0f, 1.0f, 1.0f);
        GUIDraw::popScissor();
        GUIDraw::popScissor();
        GUIDraw::begin(nullptr);
        GUIDraw::line(0, 0, 64, 64, 2, 0.1f, 0.9f, 0.2f, 1.0f);
        GUIDraw::end();
        GUIDraw::popScissor();
    });
}

TEST_F(GUIDrawGpuTest, FillModesAndChannels)
{
    // A 4 x 4 texture with distinct channels: red rises to the right, green upward,
    // blue constant, alpha opaque.
    SmartReference<GUITexture> texture(new GUITexture());
    rux::TextureDesc d;
    d.width = d.height = 4;
    d.format = rux::PIXEL_FORMAT_RGBA8;
    d.global = false;
    d.sampler.minifyFilter = d.sampler.magnifyFilter = d.sampler.mipFilter = 0;
    d.sampler.wrap[0] = d.sampler.wrap[1] = 0;
    uint8_t texels[64];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            uint8_t* t = &texels[(y * 4 + x) * 4];
            t[0] = uint8_t(x * 80), t[1] = uint8_t(y * 80), t[2] = 160, t[3] = 255;
        }
    texture->owned = std::make_unique<rux::Texture>();
    ASSERT_TRUE(texture->owned->create(d, texels));
    texture->texture = texture->owned.get();
    texture->width = texture->height = 4;
    check("fillmodes", 96, 32, 1.0f, [&] {
        struct Cell {
            GUIDraw::FillMode mode;
            int channel;
        };
        const Cell cells[] = {{GUIDraw::FillStandard, -1}, {GUIDraw::FillSRGB, -1},    {GUIDraw::FillGray, -1},
                              {GUIDraw::FillSRGBGray, -1}, {GUIDraw::FillGrayAlpha, -1}, {GUIDraw::FillStandard, 1},
                              {GUIDraw::FillStandard, 3},  {GUIDraw::FillStandard, 4},  {GUIDraw::FillStandard, 7},
                              {GUIDraw::FillGray, 0},      {GUIDraw::FillStandard, 2},  {GUIDraw::FillStandard, 0}};
        for (int i = 0; i < int(std::size(cells)); ++i) {
            GUIDraw::begin(texture.get(), cells[i].mode, cells[i].channel);
            GUIDraw::rect(GUIRect::fromXYWH(float(i % 6) * 16.0f, float(i / 6) * 16.0f, 16, 16));
            GUIDraw::end();
        }
    });
}

TEST_F(GUIDrawGpuTest, PanoramaAndVolumeFillModes)
{
    // A cube map with one solid colour per face (+x, -x, +y, -y, +z, -z) unrolled as a
    // latitude/longitude panorama, and a two-slice volume (red below, blue above) shown
    // at a depth in each slice.
    auto makeTexture = [](uint8_t type, uint16_t depth, const rux::TextureData* data, uint32_t count) {
        SmartReference<GUITexture> texture(new GUITexture());
        rux::TextureDesc d;
        d.width = d.height = 2;
        d.depth = depth;
        d.type = type;
        d.format = rux::PIXEL_FORMAT_RGBA8;
        d.global = false;
        d.sampler.minifyFilter = d.sampler.magnifyFilter = d.sampler.mipFilter = 0;
        d.sampler.wrap[0] = d.sampler.wrap[1] = d.sampler.wrap[2] = 0;
        texture->owned = std::make_unique<rux::Texture>();
        if (!texture->owned->create(d, data, count))
            return SmartReference<GUITexture>();
        texture->texture = texture->owned.get();
        texture->width = texture->height = 2;
        return texture;
    };
    const uint8_t faceColours[6][4] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},
                                       {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
    uint8_t faces[6][16];
    rux::TextureData faceData[6];
    for (int f = 0; f < 6; ++f) {
        for (int i = 0; i < 4; ++i)
            std::memcpy(&faces[f][i * 4], faceColours[f], 4);
        faceData[f].mips[0] = faces[f];
    }
    SmartReference<GUITexture> cube = makeTexture(rux::TEXTURE_CUBE, 1, faceData, 6);
    ASSERT_TRUE(cube);
    uint8_t slices[32];
    for (int i = 0; i < 8; ++i) {
        const uint8_t red[4] = {255, 0, 0, 255}, blue[4] = {0, 0, 255, 255};
        std::memcpy(&slices[i * 4], i < 4 ? red : blue, 4);
    }
    rux::TextureData volumeData;
    volumeData.mips[0] = slices;
    SmartReference<GUITexture> volume = makeTexture(rux::TEXTURE_3D, 2, &volumeData, 1);
    ASSERT_TRUE(volume);
    check("fillmodes_panorama_volume", 96, 32, 1.0f, [&] {
        GUIDraw::begin(cube.get(), GUIDraw::FillLatLong, -1);
        GUIDraw::rect(GUIRect::fromXYWH(0, 0, 64, 32));
        GUIDraw::end();
        const float depths[] = {0.25f, 0.75f};
        for (int i = 0; i < 2; ++i) {
            GUIDraw::setZCoordinate(depths[i]);
            GUIDraw::begin(volume.get(), GUIDraw::FillTexture3D, -1);
            GUIDraw::rect(GUIRect::fromXYWH(64.0f + float(i) * 16.0f, 0, 16, 32));
            GUIDraw::end();
        }
        GUIDraw::setZCoordinate(0.0f);
    });
}

TEST_F(GUIDrawGpuTest, AGalleryWindow)
{
    // Controls built before the scene so their art is loaded once.
    float value = 0.25f;
    bool checked = true;
    check("gallery", 220, 120, 1.0f, [&] {
        SmartReference<AutoWindow> panel(new AutoWindow("gallery"));
        auto* button = panel->emplaceElement<Button>("Apply");
        (void)button;
        panel->addReturn();
        auto* box = panel->emplaceElement<TextBox>();
        box->setFixedWidth(100);
        box->trackValue(value);
        panel->addReturn();
        auto* check = panel->emplaceElement<CheckBox>("Enabled");
        check->trackValue(checked);
        panel->setBounds(GUIRect(4, 4, 216, 116));
        panel->draw();
    });
}

TEST_F(GUIDrawGpuTest, ProgressBarAtHalfWithItsTwoToneCaption)
{
    check("progressbar", 160, 28, 1.0f, [&] {
        SmartReference<ProgressBar> bar(new ProgressBar("Baking textures"));
        bar->progressFunction = [] { return 0.5f; };
        bar->setBounds(GUIRect(4, 4, 156, 24));
        bar->draw();
    });
}

// A menu with independent check marks (one set), a separator, a shortcut and a
// submenu arrow; the highlight on the item under the pointer.
TEST_F(GUIDrawGpuTest, MenuWithCheckMarksShortcutAndSubmenuArrow)
{
    UserKeys::clear();
    UserKeys::registerCommonHotkeys();
    check("menu", 180, 110, 1.0f, [&] {
        SmartReference<Menu> menu(new Menu());
        menu->setCheckMarkMode(Menu::Independent);
        menu->addItem("Show Grid", ControlCallback(), KeyBind(), true);
        menu->addItem("Wireframe", ControlCallback(), KeyBind(), true);
        menu->checkItem(0, true);
        menu->addSeparator();
        menu->addItem("Copy", ControlCallback(), KeyBind("copy"));
        menu->addSubmenu("Export")->addItem("PNG");
        float w, h;
        bool sx, sy;
        menu->getDesiredSize(w, h, sx, sy);
        menu->setBounds(GUIRect(4, 106 - h, 4 + w, 106));
        menu->highlightItem(3, false);
        menu->draw();
    });
    UserKeys::clear();
}

// The tooltip window with a text wrapped at its width.
TEST_F(GUIDrawGpuTest, TooltipWindow)
{
    check("tooltip", 280, 70, 1.0f, [&] {
        SmartReference<TooltipWindow> tip(new TooltipWindow());
        tip->setText("Undock this window from its stack: it floats in a frame of its own until docked again.");
        float w, h;
        bool sx, sy;
        tip->getDesiredSize(w, h, sx, sy);
        tip->setBounds(GUIRect(4, 66 - h, 4 + w, 66));
        tip->draw();
    });
}

TEST_F(GUIDrawGpuTest, DialGradientSliderAndSearchChips)
{
    float fstop = 5.6f;
    GradientData gradient;
    gradient.resetDefaultColors();
    gradient.getColor(1)->color[1] = 0.2f;
    gradient.insertColor(0.5f, false);
    check("dial_gradient_search", 240, 140, 1.0f, [&] {
        SmartReference<Dial> dial(new Dial());
        dial->setBounds(GUIRect(4, 96, 236, 136));
        dial->setTickSpacing(15.0f);
        dial->setValues({{"2.8", 2.8f}, {"", 3.3f}, {"4", 4.0f}, {"", 4.8f}, {"5.6", 5.6f}, {"", 6.7f}, {"8", 8.0f}});
        dial->trackValue(fstop);
        dial->draw();

        SmartReference<GradientSlider> slider(new GradientSlider(gradient, nullptr));
        slider->refreshHandles();
        slider->refreshImageBox();
        slider->setBounds(GUIRect(4, 50, 236, 86));
        slider->draw();

        SmartReference<SearchBar> search(new SearchBar());
        search->setBounds(GUIRect(4, 12, 236, 32));
        search->forceTags("wood metal");
        search->draw();
    });
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// Switching the skin reloads the loaded GUI images from the new folder in place (every
// user keeps its image); a file the new skin lacks keeps the old picture; a reload
// without a folder reads the files again from disk.
TEST_F(GUIDrawGpuTest, SkinSwitchReloadsImagesInPlace)
{
    testing::ScratchFolder scratch;
    ASSERT_FALSE(scratch.path().empty());
    const std::string a = scratch / "a", b = scratch / "b";
    std::filesystem::create_directories(a);
    std::filesystem::create_directories(b);
    const auto write = [](const std::string& path, uint32_t w, uint32_t h) {
        SmartReference<Image> image(Image::create(ImageDesc(w, h, ImageFormat::BGRA8)));
        ASSERT_TRUE(image);
        std::memset(image->getData(), 200, size_t(w) * h * 4);
        ASSERT_TRUE(ImageLoader::writeFile(image.get(), path.c_str()));
    };
    write(a + "/knob.png", 8, 8);
    write(a + "/only_a.png", 4, 4);
    write(b + "/knob.png", 16, 12);
    GUIDraw::init(1.0f);
    GUIDraw::setImagePath(a.c_str(), false);
    SmartReference<GUITexture> knob = GUIDraw::createTexture((a + "/knob.png").c_str());
    SmartReference<GUITexture> onlyA = GUIDraw::createTexture((a + "/only_a.png").c_str());
    ASSERT_TRUE(knob && knob->resource && knob->texture);
    ASSERT_TRUE(onlyA && onlyA->resource);
    EXPECT_EQ(Resource::get((a + "/knob.png").c_str()), knob->resource.get()) << "registered under its path";

    GUIDraw::setImagePath(b.c_str(), true);
    EXPECT_EQ(knob->width, 16u);
    EXPECT_EQ(knob->height, 12u);
    EXPECT_EQ(knob->texture, &knob->resource->getTexture());
    EXPECT_EQ(Resource::get((b + "/knob.png").c_str()), knob->resource.get()) << "renamed to the new skin";
    EXPECT_EQ(onlyA->width, 4u) << "missing in the new skin: the old picture stays";
    EXPECT_EQ(GUIDraw::createTexture((a + "/knob.png").c_str()).get(), knob.get()) << "every user shares it";

    write(b + "/knob.png", 6, 10);
    GUIDraw::setImagePath(nullptr, true);
    EXPECT_EQ(knob->width, 6u) << "reloaded from disk";
    EXPECT_EQ(knob->height, 10u);
    EXPECT_STREQ(GUIDraw::getImagePath(), b.c_str());
    GUIDraw::setImagePath("data/gui/control", false);
    knob = nullptr;
    onlyA = nullptr;
    Resource::cleanCache(TextureResource::kType);
}

}  // namespace
}  // namespace qorv
