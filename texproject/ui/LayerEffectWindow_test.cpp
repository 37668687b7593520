// The layer settings window headless: what it shows for groups, content layers and
// masks, the channel mask it hands the effect, "Active Maps" and the tool rebuild rule.
#include "texproject/ui/LayerEffectWindow.h"

#include "gui/Drawer.h"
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

}  // namespace
}  // namespace qorv
