#include "image/ui/PictureWindow.h"

#include "gui/ListBox.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

using TextureRef = PictureWindow::TextureRef;
using SetRef = PictureWindow::SetRef;

TextureRef tileTexture(uint32_t tile)
{
    TextureRef t(new TextureResource());
    t->setTile(tile);
    return t;
}

TEST(PictureWindowTest, ShowsAValueAWatchedReferenceOrTheProvidersPicture)
{
    PictureWindow window{ControlCallback()};
    TextureRef a(new TextureResource()), b(new TextureResource());
    window.open(a, "A");
    EXPECT_EQ(a, window.getTexture());
    EXPECT_STREQ("A", window.getText());

    TextureRef slot = a;
    window.open(&slot, "Slot");
    EXPECT_TRUE(window.watchesTexture(&slot));
    slot = b;  // the window follows the reference, not the value
    EXPECT_EQ(b, window.getTexture());

    window.pictureProvider = [a](TextureRef& out, UDIMTile) { out = a; };
    EXPECT_EQ(a, window.getTexture());
    window.resetStorage();
    EXPECT_FALSE(window.watchesTexture(&slot));
    EXPECT_FALSE(window.getTexture());
}

TEST(PictureWindowTest, SetsOfferTheirTilesWhenTileDisplayIsOn)
{
    PictureWindow window{ControlCallback()};
    SetRef set = TextureResourceSet::create(TextureResourceSet::TextureList{tileTexture(1001), tileTexture(1012)});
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
    SetRef other;
    window.setSetDisplayEnabledIf(&other, true);  // another reference: ignored
    EXPECT_TRUE(window.tileControl->getHidden());
}

}  // namespace
}  // namespace qorv
