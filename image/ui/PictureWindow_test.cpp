/*
 * Drives a PictureWindow through its public methods and fields and checks which texture it gives
 * back, what reaches its canvas, and what its tile list, slider and detail line show. A changed
 * channel toggle or a replaced slot reaches the canvas when animateSelf runs, so the canvas checks
 * call it first; getTexture needs no such step. One case draws a bare CanvasInputSurface into a
 * recording backend instead and reads the rectangles back.
 */
#include "image/ui/PictureWindow.h"

#include "gui/DragPayloadFiles.h"
#include "gui/GUIDrawRecorder.h"
#include "gui/ListBox.h"
#include "gui/Slider.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace qorv {
namespace {

using PictureTextureRef = PictureWindow::TextureRef;
using PictureSetRef = PictureWindow::SetRef;

PictureTextureRef tileTexture(uint32_t tile)
{
    PictureTextureRef t(new TextureResource());
    t->setTile(tile);
    return t;
}

TEST(PictureWindowTest, ShowsAValueAWatchedReferenceOrTheProvidersPicture)
{
    PictureWindow window{ControlCallback()};
    PictureTextureRef a(new TextureResource()), b(new TextureResource());
    window.open(a, "A");
    EXPECT_EQ(a, window.getTexture());
    EXPECT_STREQ("A", window.getText());

    // The slot starts with the texture already shown, so the check after the swap to b passes only
    // if the window reads the slot anew.
    PictureTextureRef slot = a;
    window.open(&slot, "Slot");
    EXPECT_TRUE(window.watchesTexture(&slot));
    slot = b;  // the window follows the reference, not the value
    EXPECT_EQ(b, window.getTexture());

    // The slot still holds b here, so getting a back shows that the provider goes before the
    // watched reference. After resetStorage neither answers, although both textures are still
    // alive.
    window.pictureProvider = [a](PictureTextureRef& out, UDIMTile) { out = a; };
    EXPECT_EQ(a, window.getTexture());
    window.resetStorage();
    EXPECT_FALSE(window.watchesTexture(&slot));
    EXPECT_FALSE(window.getTexture());
}

TEST(PictureWindowTest, SetsOfferTheirTilesWhenTileDisplayIsOn)
{
    PictureWindow window{ControlCallback()};
    // UDIM numbers run as 1001 + u + 10 * v, so 1012 lies at u = 1, v = 1, the values expected
    // once the second list item is selected.
    PictureSetRef set = TextureResourceSet::create(TextureResourceSet::TextureList{tileTexture(1001), tileTexture(1012)});
    ASSERT_EQ(2u, set->getEntries().size());
    window.open(&set, "Wood", true, false);
    EXPECT_TRUE(window.showsSet());
    EXPECT_FALSE(window.tileControl->getHidden());
    EXPECT_EQ(2u, window.tileControl->getItemCount());
    window.tileControl->selectItem(1, false);
    EXPECT_EQ(1, window.getSelectedTile().u);
    EXPECT_EQ(1, window.getSelectedTile().v);
    EXPECT_EQ(set->getEntries()[1], window.getTexture());
    // Reopened keeping the tile, the choice stays; the display can be turned off.
    window.open(&set, "Wood", true, true);
    EXPECT_EQ(set->getEntries()[1], window.getTexture());
    // Turning the display off also ends the effect of the selection: the second tile was chosen,
    // yet the first entry is shown again.
    window.setSetDisplayEnabledIf(&set, false);
    EXPECT_TRUE(window.tileControl->getHidden());
    EXPECT_EQ(set->getEntries()[0], window.getTexture());
    // This reference differs from the watched one by its address, which is what counts, so the
    // request must leave the list hidden.
    PictureSetRef other;
    window.setSetDisplayEnabledIf(&other, true);  // another reference: ignored
    EXPECT_TRUE(window.tileControl->getHidden());
}

TEST(PictureWindowTest, TheCanvasFitsThePictureKeepingItsShape)
{
    auto recorder = std::make_unique<GUIDrawRecorder>(rux::Rect{0, 0, 400, 300});
    GUIDrawRecorder* rec = recorder.get();
    GUIDraw::setBackend(std::move(recorder));
    GUIDraw::init(1.0f);
    GUIDraw::beginScene(false);
    {
        CanvasInputSurface canvas;
        // A 1 x 1 picture in a 100 x 60 canvas is limited by the height: it becomes 60 x 60,
        // centred at x = (100 - 60) / 2 = 20, the numbers searched for below.
        canvas.setBounds(GUIRect(0, 0, 100, 60));
        canvas.drawSelf();
        EXPECT_TRUE(canvas.getTileIndices().empty());  // nothing but the checkerboard
        canvas.setTexture(PictureTextureRef(new TextureResource()));  // 1 x 1
        // Forgets the rectangles of the first pass, so the search sees only what is drawn with a
        // texture set.
        rec->draws.clear();
        canvas.drawSelf();
        bool fitted = false;
        for (const auto& draw : rec->draws)
            for (const GUIRect& r : draw.rects)
                fitted = fitted || (r.getX0() == 20.0f && r.getWidth() == 60.0f && r.getHeight() == 60.0f);
        EXPECT_TRUE(fitted);
        EXPECT_EQ(1u, canvas.getTileIndices().size());
    }
    GUIDraw::endScene();
    GUIDraw::destroy();
}

TEST(PictureWindowTest, ChannelTogglesPanAndFollowingTheSlot)
{
    PictureWindow window{ControlCallback()};
    window.setBounds(GUIRect(0, 0, 400, 400));
    // The 1 x 1 picture fits this canvas as 100 x 100, so a drag of 10 units to the left is a
    // tenth of its width, the pan of 0.1 checked below.
    window.canvas->setBounds(GUIRect(0, 0, 200, 100));
    PictureTextureRef slot(new TextureResource());
    window.open(&slot, "Slot");
    window.animateSelf();
    EXPECT_EQ(1.0f, window.canvas->channelColor[0]);
    EXPECT_FALSE(window.canvas->blendTextures) << "Alpha is off at start: opaque";
    window.channelEnabled[0] = false;
    window.channelEnabled[3] = true;
    window.animateSelf();
    EXPECT_EQ(0.0f, window.canvas->channelColor[0]) << "red masked";
    EXPECT_EQ(1.0f, window.canvas->channelColor[1]);
    EXPECT_TRUE(window.canvas->blendTextures);

    // The owner replaces the texture in its slot: the window follows.
    slot = tileTexture(1001);
    window.animateSelf();
    ASSERT_TRUE(window.canvas->getDisplayTextures());
    EXPECT_EQ(slot.get(), window.canvas->getDisplayTextures()->firstValidOrDefault(nullptr));

    // A left drag pans by the pointer's motion over the canvas; Reset View frames again.
    Input input;
    window.canvas->mouseDown(Input::LMB, 100, 50, input);
    window.canvas->mouseDrag(Input::LMB, 90, 50, -10, 0, input);
    EXPECT_NEAR(0.1f, window.canvas->getView().pan[0], 1e-5);
    window.resetViewButton->callback(window.resetViewButton.get());
    EXPECT_EQ(0.0f, window.canvas->getView().pan[0]);
    // The slot was declared after the window and is destroyed first, so the watch has to end here.
    window.resetStorage();
}

// The detail line: the file name without folders, size, bits per pixel and the memory
// of every level and layer in MB with one decimal.
TEST(PictureWindowTest, TheDetailLineCountsEveryLevelAndLayer)
{
    struct Case {
        const char* name;
        uint16_t width, height, depth;
        uint8_t type, format;
        bool fullMips;
        const char* expected;
    };
    // With 1 MB = 1048576 bytes, 2048 x 2048 x 4 bytes are 16 MB, and the mip chain adds about a
    // third: 21.3. Depth counts as layers for the array (256 x 256 x 4 x 6 = 1.5 MB) and as slices
    // for the 3D texture (128 x 128 x 128 = 2.0 MB).
    const Case cases[] = {
        {"/tex/rock/albedo.png", 2048, 2048, 1, rux::TEXTURE_2D, rux::PIXEL_FORMAT_RGBA8, true,
         "albedo.png:  2048 x 2048 / 32 bpp / 21.3 MB"},
        {"one.tga", 1024, 512, 1, rux::TEXTURE_2D, rux::PIXEL_FORMAT_R8, false, "one.tga:  1024 x 512 / 8 bpp / 0.5 MB"},
        {"", 256, 256, 6, rux::TEXTURE_2D_ARRAY, rux::PIXEL_FORMAT_RGBA8, false, ":  256 x 256 / 32 bpp / 1.5 MB"},
        {"fog.dds", 128, 128, 128, rux::TEXTURE_3D, rux::PIXEL_FORMAT_R8, false, "fog.dds:  128 x 128 / 8 bpp / 2.0 MB"},
    };
    for (const Case& c : cases) {
        rux::TextureDesc desc;
        desc.width = c.width, desc.height = c.height, desc.depth = c.depth;
        desc.type = c.type, desc.format = c.format;
        if (c.fullMips)
            desc.determineMipLevelsFromSize();
        EXPECT_EQ(PictureWindow::detailLine(c.name, desc), c.expected);
    }
}

// The slider biases mips (0-9) for 2D pictures and picks the slice (0-1) of 3D ones; it
// hides when nothing is shown.
TEST(PictureWindowTest, TheSliderFollowsTheKindOfTexture)
{
    PictureWindow window{ControlCallback()};
    EXPECT_TRUE(window.mipBiasSlider->getHidden());
    window.set3DSlider();
    EXPECT_STREQ(window.mipBiasSlider->getText(), "Z Coordinate");
    EXPECT_EQ(window.mipBiasSlider->getMax(), 1.0f);
    // The value goes into a setting of GUIDraw, not of the window, so it would outlive this test
    // if it were not set back to 0 after the check.
    window.mipBiasSlider->setValue(0.25f);
    EXPECT_EQ(*GUIDraw::getZCoordinateSetting(), 0.25f) << "the slice is the drawer's 3D setting";
    *GUIDraw::getZCoordinateSetting() = 0.0f;
    PictureTextureRef t(new TextureResource());
    // A null title falls back to a default one, and opening a 2D texture also undoes the 3D label
    // and range set above.
    window.open(t, nullptr);
    EXPECT_STREQ(window.getText(), "Texture Preview");
    EXPECT_FALSE(window.mipBiasSlider->getHidden());
    EXPECT_STREQ(window.mipBiasSlider->getText(), "Mip Bias Preview");
    EXPECT_EQ(window.mipBiasSlider->getMin(), 0.0f);
    EXPECT_EQ(window.mipBiasSlider->getMax(), 9.0f);
    window.mipBiasSlider->setValue(3.0f);
    EXPECT_EQ(window.mipBias, 3.0f);
    window.resetStorage();
    EXPECT_TRUE(window.mipBiasSlider->getHidden());
    EXPECT_TRUE(window.getDetails().empty());
}

// Files dragged from the desktop: the first path must be an image; an image that cannot
// be read is still taken and leaves the picture as it was.
TEST(PictureWindowTest, DropsTakeImageFilesOnly)
{
    // Each test process its own folder: tests run side by side.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("picture_drop_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string broken = (dir / "broken.png").string();
    // The name passes as an image but the content cannot be decoded, so the drop is taken and
    // yields no texture. The notes.txt used below is never written, so its cases rest on the path
    // alone.
    std::ofstream(broken) << "not a picture";
    auto files = [](std::vector<std::string> paths) {
        SmartReference<DragPayloadFiles> payload(new DragPayloadFiles());
        payload->paths = std::move(paths);
        return SmartReference<DragPayload>(payload.get());
    };
    PictureWindow window{ControlCallback()};
    PictureTextureRef shown(new TextureResource());
    window.open(shown, "Shown");
    // Order within a list matters: a text file ahead of the image refuses the whole drop, while
    // the image ahead of the text file accepts it.
    const struct {
        std::vector<std::string> paths;
        bool taken;
    } cases[] = {
        {{}, false},
        {{(dir / "notes.txt").string()}, false},
        {{(dir / "notes.txt").string(), broken}, false},
        {{broken}, true},
        {{broken, (dir / "notes.txt").string()}, true},
    };
    for (const auto& c : cases) {
        const std::string what = c.paths.empty() ? "no paths" : c.paths.front();
        EXPECT_EQ(window.dragHover(0, 0, files(c.paths)), c.taken) << what;
        EXPECT_EQ(window.dragDropped(0, 0, files(c.paths)), c.taken) << what;
        EXPECT_EQ(window.getTexture(), shown) << what << ": nothing new is shown";
        EXPECT_STREQ(window.getText(), "Shown") << what;
    }
    EXPECT_FALSE(window.dragHover(0, 0, SmartReference<DragPayload>())) << "no payload";
    window.resetStorage();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qorv
