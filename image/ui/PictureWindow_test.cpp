#include "image/ui/PictureWindow.h"

#include "gui/GUIDrawRecorder.h"
#include "gui/ListBox.h"

#include <gtest/gtest.h>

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

    PictureTextureRef slot = a;
    window.open(&slot, "Slot");
    EXPECT_TRUE(window.watchesTexture(&slot));
    slot = b;  // the window follows the reference, not the value
    EXPECT_EQ(b, window.getTexture());

    window.pictureProvider = [a](PictureTextureRef& out, UDIMTile) { out = a; };
    EXPECT_EQ(a, window.getTexture());
    window.resetStorage();
    EXPECT_FALSE(window.watchesTexture(&slot));
    EXPECT_FALSE(window.getTexture());
}

TEST(PictureWindowTest, SetsOfferTheirTilesWhenTileDisplayIsOn)
{
    PictureWindow window{ControlCallback()};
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
    window.setSetDisplayEnabledIf(&set, false);
    EXPECT_TRUE(window.tileControl->getHidden());
    EXPECT_EQ(set->getEntries()[0], window.getTexture());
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
        canvas.setBounds(GUIRect(0, 0, 100, 60));
        canvas.drawSelf();
        EXPECT_TRUE(canvas.getTileIndices().empty());  // nothing but the checkerboard
        canvas.setTexture(PictureTextureRef(new TextureResource()));  // 1 x 1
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
    window.resetStorage();
}

}  // namespace
}  // namespace qorv
