// The tile and channel selectors: their grids by width, clicks, Alt-clicks and drags
// with the undo names they give, and the channel selector's target.
#include "texproject/ui/ChannelSelector.h"

#include "app/Input.h"
#include "scene/History.h"
#include "texproject/ui/TileSelector.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

// A press at a button's centre, optionally dragged over others, then released.
void gridGesture(ToggleGrid& grid, const std::vector<int32_t>& buttons, bool alt = false)
{
    Input input;
    input.keys[Input::Alt].down = alt;
    auto centre = [&grid](int32_t i, float& x, float& y) {
        const GUIRect r = grid.buttonRect(i);
        x = r.getCenterX(), y = r.getCenterY();
        grid.makeWorldSpace(x, y);
    };
    float x = 0.0f, y = 0.0f;
    if (buttons.front() < 0)
        x = y = -100.0f;
    else
        centre(buttons.front(), x, y);
    grid.mouseDown(Input::LMB, x, y, input);
    for (size_t i = 1; i < buttons.size(); ++i) {
        centre(buttons[i], x, y);
        grid.mouseDrag(Input::LMB, x, y, 0.0f, 0.0f, input);
    }
    grid.mouseUp(Input::LMB, x, y, input);
}

std::set<UDIMTile> tileRange(uint32_t count)
{
    std::set<UDIMTile> tiles;
    for (uint32_t i = 0; i < count; ++i)
        tiles.insert(UDIMTile{int32_t(i % 10), int32_t(i / 10)});
    return tiles;
}

TEST(TileChannelSelectors, GridsByWidth)
{
    struct Case {
        bool named;
        uint32_t tiles;
        int32_t columns;
        float buttonWidth;
        float height;
    };
    for (const Case& c : {Case{false, 12, 5, 35.2f, 88.0f}, Case{true, 3, 2, 94.0f, 60.0f}, Case{false, 1, 5, 35.2f, 32.0f}}) {
        SmartReference<TileSelector> selector(new TileSelector(c.named));
        selector->tiles = tileRange(c.tiles);
        selector->setBounds(GUIRect(0.0f, 0.0f, 200.0f, 100.0f));
        float w = 0.0f, h = 0.0f;
        bool sx = false, sy = true;
        selector->getDesiredSize(w, h, sx, sy);
        EXPECT_EQ(selector->getColumns(), c.columns);
        EXPECT_FLOAT_EQ(selector->getButtonWidth(), c.buttonWidth);
        EXPECT_EQ(h, c.height) << c.tiles;
        EXPECT_TRUE(sx);
        EXPECT_FALSE(sy);
    }
    // Nine channels: three rows of four, in display order.
    SmartReference<ChannelSelector> channels(new ChannelSelector());
    ChannelBitmask offered(0);
    for (int32_t c : {1, 2, 3, 4, 5, 6, 7, 8, 9})
        offered.set(c);
    channels->setAvailableChannels(offered);
    channels->setBounds(GUIRect(0.0f, 0.0f, 220.0f, 100.0f));
    float w = 0.0f, h = 0.0f;
    bool sx = false, sy = false;
    channels->getDesiredSize(w, h, sx, sy);
    EXPECT_EQ(h, 88.0f);
    EXPECT_FLOAT_EQ(channels->getButtonWidth(), 50.0f);
    EXPECT_EQ(channels->channelAt(0), offered.firstOrdered());
    EXPECT_EQ(channels->channelAt(1), offered.nextOrdered(offered.firstOrdered()));
    EXPECT_EQ(channels->channelAt(9), -1);
    // The first row lies at the top.
    EXPECT_GT(channels->buttonRect(0).getY0(), channels->buttonRect(4).getY0());
    EXPECT_EQ(channels->buttonRect(12).getWidth(), 0.0f);
}

TEST(TileChannelSelectors, TileGestures)
{
    SmartReference<TileSelector> selector(new TileSelector(false));
    selector->tiles = tileRange(6);
    selector->setBounds(GUIRect(10.0f, 20.0f, 210.0f, 120.0f));
    int fired = 0;
    selector->callback = [&fired] { ++fired; };
    selector->setUnselectedTiles({UDIMTile{1, 0}, UDIMTile{2, 0}}, false);
    EXPECT_EQ(fired, 0);

    History::getAndClearHint();
    // From an on tile across two off ones: all three off.
    gridGesture(*selector, {0, 1, 2});
    EXPECT_EQ(History::getAndClearHint(), "Disable Tiles");
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(selector->getSelectedTiles().size(), 3u);
    EXPECT_EQ(selector->getUnselectedTiles().count(UDIMTile{0, 0}), 1u);

    // Pressed on one, released on another: nothing.
    Input input;
    GUIRect a = selector->buttonRect(3), b = selector->buttonRect(5);
    a.shift(10.0f, 20.0f), b.shift(10.0f, 20.0f);
    selector->mouseDown(Input::LMB, a.getCenterX(), a.getCenterY(), input);
    selector->mouseUp(Input::LMB, b.getCenterX(), b.getCenterY(), input);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(selector->getSelectedTiles().size(), 3u);

    // A click toggles; Alt-click isolates.
    gridGesture(*selector, {3});
    EXPECT_EQ(History::getAndClearHint(), "Disable Tile");
    gridGesture(*selector, {3});
    EXPECT_EQ(History::getAndClearHint(), "Enable Tile");
    gridGesture(*selector, {4}, true);
    EXPECT_EQ(History::getAndClearHint(), "Isolate Tile");
    EXPECT_EQ(selector->getSelectedTiles(), (std::set<UDIMTile>{UDIMTile{4, 0}}));
    // Alt-click beside every button: all off.
    gridGesture(*selector, {-1}, true);
    EXPECT_TRUE(selector->getSelectedTiles().empty());
    EXPECT_EQ(fired, 5);
    selector->setUnselectedTiles({}, true);
    EXPECT_EQ(fired, 6);
}

TEST(TileChannelSelectors, ChannelTargetAndIsolation)
{
    SmartReference<ChannelSelector> selector(new ChannelSelector());
    selector->setBounds(GUIRect(0.0f, 0.0f, 220.0f, 100.0f));
    EXPECT_STREQ(selector->getText(), "Channel Selector");
    ChannelBitmask target(1u << 9);
    int fired = 0;
    selector->callback = [&fired] { ++fired; };
    selector->linkBitmask(&target);
    selector->setAvailableChannels(ChannelBitmask((1u << 1) | (1u << 2) | (1u << 5)));
    EXPECT_EQ(target.word(), 1u << 9) << "offering channels writes nothing";

    // Quietly, as a panel sets it up; channel 9 is not offered and stays out.
    selector->setSelectedChannels(ChannelBitmask((1u << 2) | (1u << 9)), false);
    EXPECT_EQ(target.word(), 1u << 2);
    EXPECT_EQ(fired, 0);
    selector->setSelectedChannels(ChannelBitmask((1u << 2) | (1u << 9)), true);
    EXPECT_EQ(fired, 0) << "the same mask again fires nothing";
    EXPECT_EQ(selector->getDeselectedChannels().word(), (1u << 1) | (1u << 5));

    // Alt-click when all are selected: only that channel, in the target too.
    selector->setSelectedChannels(ChannelBitmask(0xFFFFFFu), false);
    History::getAndClearHint();
    gridGesture(*selector, {1}, true);
    const int32_t isolated = selector->channelAt(1);
    EXPECT_EQ(History::getAndClearHint(), "Isolate Channel");
    EXPECT_EQ(target.word(), 1u << isolated);
    EXPECT_EQ(fired, 1);
    // A drag writes the target only when it ends.
    gridGesture(*selector, {0, 2});
    EXPECT_EQ(History::getAndClearHint(), "Enable Channels");
    EXPECT_EQ(target.word(), (1u << 1) | (1u << 2) | (1u << 5));

    // Without a target the selector still tracks and calls back.
    selector->linkBitmask(nullptr);
    gridGesture(*selector, {0});
    EXPECT_EQ(History::getAndClearHint(), "Disable Channel");
    EXPECT_EQ(fired, 3);
    EXPECT_FALSE(selector->getSelectedChannels().has(selector->channelAt(0)));
}

}  // namespace
}  // namespace qorv
