// The layer settings window headless: what it shows for groups, content layers and
// masks, the channel mask it hands the effect, "Active Maps" and the tool rebuild rule.
#include "texproject/ui/LayerEffectWindow.h"

#include "gui/AutoImageBox.h"
#include "gui/Drawer.h"
#include "gui/ScrollBox.h"
#include "scene/History.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerTestSupport.h"
#include "texproject/PaintingTile.h"
#include "texproject/ui/ChannelSelector.h"
#include "texproject/ui/TileSelector.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

using testing::RecordingEffect;
using testing::ScopedRecordingEffects;

template <class T>
T* settingsContents(const LayerEffectWindow& window)
{
    const AutoWindow* props = window.getProperties();
    for (size_t i = 0; props && i < props->getElementCount(); ++i)
        if (auto* drawer = dynamic_cast<Drawer*>(props->getElement(i).get()))
            if (auto* contents = dynamic_cast<T*>(drawer->getContainedWindow()))
                return contents;
    return nullptr;
}

class LayerSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        project.channels = ChannelBitmask(0x0Eu);
        project.getRootLayer()->channels = project.channels;
        for (int32_t u : {0, 1}) {
            PaintingTileDesc desc;
            desc.tile = UDIMTile{u, 0};
            project.paintingTiles.emplace_back(desc, true, &project);
        }
        LayerProject::setSelectedProject(&project);
        LayerEffectWindow::effectPanel = [this](LayerEffect* effect, Layer*, AutoWindow*, AutoWindow* tools,
                                                ChannelBitmask channels) {
            shown.push_back({effect, channels.word()});
            if (effect && effect->getType() == kEffectTypePaint)
                tools->addElement(SmartReference<Control>(new Control()));
        };
        window = new LayerEffectWindow();
    }
    void TearDown() override
    {
        window = nullptr;
        LayerEffectWindow::effectPanel = nullptr;
        LayerProject::setSelectedProject(nullptr);
        History::getAndClearHint();
    }
    Layer* add(uint32_t type, Layer* parent = nullptr)
    {
        Layer* layer = project.addChild(parent ? parent : project.getRootLayer(), type, false);
        History::getAndClearHint();
        return layer;
    }

    struct Shown {
        LayerEffect* effect;
        uint32_t channels;
    };
    std::vector<Shown> shown;
    ScopedRecordingEffects effects{true};
    LayerProject project;
    SmartReference<LayerEffectWindow> window;
};

TEST_F(LayerSettingsTest, WhatEachSelectionShows)
{
    constexpr uint32_t kBlur = 0x424c5552;  // an adjustment: its maps are chosen here
    Layer* group = add(0);
    group->channels = ChannelBitmask(0x06u);
    window->setLayer(group);
    EXPECT_EQ(window->getEffect(), nullptr);
    EXPECT_EQ(window->getGroupLayer(), group);
    ASSERT_NE(settingsContents<TileSelector>(*window), nullptr);
    EXPECT_EQ(settingsContents<TileSelector>(*window)->tiles.size(), 2u);
    ASSERT_NE(settingsContents<ChannelSelector>(*window), nullptr);
    EXPECT_EQ(settingsContents<ChannelSelector>(*window)->getAvailableChannels().word(), 0x0Eu);
    EXPECT_EQ(window->getToolArea(), nullptr) << "nothing placed tool controls";
    EXPECT_TRUE(shown.empty());
    // The grids draw their buttons themselves; their drawers stay open over a tick.
    const AutoWindow* props = window->getProperties();
    for (size_t i = 0; i < props->getElementCount(); ++i)
        if (auto* drawer = dynamic_cast<Drawer*>(props->getElement(i).get())) {
            drawer->animateSelf();
            EXPECT_TRUE(drawer->getOpen()) << drawer->getText();
        }

    Layer* fill = add(kEffectTypeFill);
    fill->channels = ChannelBitmask(0x0Au);
    window->setLayer(fill);
    EXPECT_EQ(window->getEffect(), fill->effect.get());
    EXPECT_EQ(settingsContents<ChannelSelector>(*window), nullptr) << "fills choose their own maps";
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.back().channels, 0x0Au);

    Layer* blur = add(kBlur);
    window->setLayer(blur);
    EXPECT_NE(settingsContents<ChannelSelector>(*window), nullptr);

    // A layer editing its mask: its mask effect over the Mask channel only.
    fill->maskEffect = new RecordingEffect(kEffectTypeFill);
    fill->maskMode = true;
    window->setLayer(fill);
    EXPECT_EQ(window->getEffect(), fill->maskEffect.get());
    EXPECT_EQ(shown.back().channels, 1u);
    EXPECT_EQ(settingsContents<ChannelSelector>(*window), nullptr);

    window->setLayer(nullptr);
    EXPECT_EQ(window->getEffect(), nullptr);
    EXPECT_EQ(settingsContents<TileSelector>(*window), nullptr);
}

TEST_F(LayerSettingsTest, ActiveMapsAndTilesWriteTheLayer)
{
    Layer* group = add(0);
    group->channels = ChannelBitmask(0x0Eu);
    window->setLayer(group);
    const uint32_t rebuilds = window->getRebuildCount();
    ChannelSelector* maps = settingsContents<ChannelSelector>(*window);
    ASSERT_NE(maps, nullptr);
    maps->setSelectedChannels(ChannelBitmask(0x06u), true);
    EXPECT_EQ(group->channels.word(), 0x06u);
    EXPECT_EQ(window->getRebuildCount(), rebuilds + 1);

    TileSelector* tiles = settingsContents<TileSelector>(*window);
    ASSERT_NE(tiles, nullptr);
    tiles->setUnselectedTiles({UDIMTile{1, 0}}, true);
    EXPECT_EQ(group->excludedTiles, (std::set<UDIMTile>{UDIMTile{1, 0}}));
}

TEST_F(LayerSettingsTest, ToolChangesRebuildOnlyThePaintEffect)
{
    Layer* paint = add(kEffectTypePaint);
    project.clearSelection();
    project.select(paint);
    window->syncUI(false);
    EXPECT_NE(window->getToolArea(), nullptr) << "the paint effect placed tool controls";
    uint32_t rebuilds = window->getRebuildCount();
    window->toolWasChanged();
    EXPECT_EQ(window->getRebuildCount(), rebuilds + 1);

    Layer* fill = add(kEffectTypeFill);
    project.clearSelection();
    project.select(fill);
    window->syncUI(false);
    rebuilds = window->getRebuildCount();
    window->toolWasChanged();
    EXPECT_EQ(window->getRebuildCount(), rebuilds);
    // Forced, the same effect rebuilds.
    window->syncUI(true);
    EXPECT_EQ(window->getRebuildCount(), rebuilds + 1);
}

// The paint layer's panel keeps the tool area it was handed and fills it when the tool
// in hand changes, without the window being rebuilt: what it places there shows, above
// the settings, and a wide preview box fits in it whole at the window's width.
TEST_F(LayerSettingsTest, ToolControlsPlacedLaterShowWholeAboveTheSettings)
{
    // A preview box as the surface editor makes it: 2:1, laid out at 320 x 160 first.
    SmartReference<AutoImageBox> box(new AutoImageBox());
    box->aspect = 2.0f;
    bool toolInHand = false;  // the panel places its box only for the painter
    SmartReference<AutoWindow> kept;
    const auto placeBox = [&box](AutoWindow& into) {
        box->setBounds(GUIRect(0.0f, 0.0f, 320.0f, 160.0f));
        into.addElement(SmartReference<Control>(box.get()));
        into.addReturn();
        into.arrangeElements();
    };
    LayerEffectWindow::effectPanel = [&](LayerEffect*, Layer*, AutoWindow*, AutoWindow* tools, ChannelBitmask) {
        kept = tools;
        if (toolInHand)
            placeBox(*tools);
    };
    Layer* paint = add(kEffectTypePaint);
    project.clearSelection();
    project.select(paint);
    window->setBounds(GUIRect(0.0f, 0.0f, 336.0f, 544.0f));
    window->syncUI(true);
    ASSERT_TRUE(kept);
    EXPECT_EQ(window->getToolArea(), nullptr) << "nothing placed yet";

    // The painter is taken up: the panel fills the area it holds, by itself.
    toolInHand = true;
    placeBox(*kept);
    for (int tick = 0; tick < 3; ++tick)
        window->animate();
    ASSERT_NE(window->getToolArea(), nullptr) << "the controls placed later show";
    ASSERT_EQ(window->getToolArea(), kept.get());
    bool inWindow = false;
    for (const Control* c = box.get(); c && !inWindow; c = c->getParent())
        inWindow = c == window.get();
    EXPECT_TRUE(inWindow);

    // Each width, narrowest first; the box keeps its aspect and lies inside the area.
    for (const float width : {336.0f, 420.0f, 300.0f}) {
        SCOPED_TRACE(width);
        window->setBounds(GUIRect(0.0f, 0.0f, width, 544.0f));
        window->animate();
        const GUIRect& area = kept->getBounds();
        const GUIRect& b = box->getBounds();
        EXPECT_NEAR(b.getHeight(), b.getWidth() / 2.0f, 1.0f);
        EXPECT_LE(b.getY1(), area.getHeight() + 0.5f) << "the box is cut at its foot";
        EXPECT_GE(b.getY0(), -0.5f);
        EXPECT_LE(b.getX1(), area.getWidth() + 0.5f);
        const ScrollBox* scroll = window->getScrollArea();
        ASSERT_NE(scroll, nullptr);
        // Rows run from the top down (y grows upwards).
        EXPECT_LE(scroll->getBounds().getY1(), area.getY0() + 0.5f) << "the settings start below the area";
    }
}

}  // namespace
}  // namespace qorv
