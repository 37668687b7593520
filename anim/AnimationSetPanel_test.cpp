// The model's animation panel on the headless GUI: the entry list, speed and loop, the
// clip table with its lengths, adding and deleting clips, and what each change asks the
// owner to pose again.

#include "anim/AnimationSet.h"

#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/GuiTestSupport.h"
#include "gui/ListBox.h"
#include "gui/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

// Takes named "take<i>" of two seconds at 30 frames per second.
void panelFillTakes(AnimationSet& set, uint32_t count)
{
    set.importedAnimation.setNumAnimations(count);
    for (uint32_t i = 0; i < count; ++i) {
        ImportedAnimation& take = set.importedAnimation.animations[i];
        take.name = "take" + std::to_string(i);
        take.setPlaybackTiming(0.0, 2.0, 30.0f);
    }
}

std::vector<std::string> panelListItems(const ListBox& list)
{
    std::vector<std::string> names;
    for (unsigned i = 0; i < list.getItemCount(); ++i)
        names.push_back(list.getMenu()->getItem(int(i))->caption);
    return names;
}

// The first button of the table with that caption, or null.
Button* panelButton(const AutoWindow& table, const char* caption)
{
    for (size_t i = 0; i < table.getElementCount(); ++i)
        if (auto* button = dynamic_cast<Button*>(table.getElement(i).get()))
            if (std::string(button->getText()) == caption)
                return button;
    return nullptr;
}

class AnimationSetPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gui.start();
        panelFillTakes(set, 3);
        set.customClips = {{"Walk", 15, 45, 0.0f}, {"Idle", 0, 60, 0.0f}};
        hooks.repose = [this](bool keepKeys) { reposes.push_back(keepKeys); };
        hooks.fps = [] { return 30.0f; };
        hooks.importTakes = [this] { ++imports; };
        header = new AutoWindow();
        table = new AutoWindow();
        set.placeGUIHeader(header.get(), hooks);
        set.placeGUIPanel(table.get());
    }
    void TearDown() override
    {
        header = nullptr;
        table = nullptr;
        gui.stop();
    }

    test::HeadlessGui gui;
    AnimationSet set;
    AnimationSet::PanelHooks hooks;
    std::vector<bool> reposes;
    int imports = 0;
    SmartReference<AutoWindow> header, table;
};

TEST_F(AnimationSetPanelTest, ListReadsTakesBasePoseAndClipsWithTheirLengths)
{
    ASSERT_NE(set.animationList, nullptr);
    EXPECT_EQ(panelListItems(*set.animationList),
              (std::vector<std::string>{"take0", "take1", "take2", "Base Pose(None)", "Walk", "Idle"}));
    EXPECT_EQ(set.animationList->getSelectedItem(), 0);
    ASSERT_NE(set.customClips[0].lengthLabel, nullptr);
    EXPECT_STREQ(set.customClips[0].lengthLabel->getText(), "1.00");
    EXPECT_STREQ(set.customClips[1].lengthLabel->getText(), "2.00");
    ASSERT_NE(panelButton(*table, "Add New Set"), nullptr);
    ASSERT_NE(panelButton(*table, "Import From Model"), nullptr);

    // Twice the speed halves the lengths.
    set.speed = 2.0f;
    AnimationSet::onChangeSpeed(nullptr, &set);
    EXPECT_STREQ(set.customClips[0].lengthLabel->getText(), "0.50");

    // Without takes there is nothing to choose.
    AnimationSet empty;
    SmartReference<AutoWindow> bare(new AutoWindow());
    empty.placeGUIHeader(bare.get(), hooks);
    empty.placeGUIPanel(bare.get());
    EXPECT_EQ(bare->getElementCount(), 0u);
    EXPECT_EQ(empty.animationList, nullptr);
}

TEST_F(AnimationSetPanelTest, ClipsAreAddedAndDeletedThroughTheTable)
{
    panelButton(*table, "Add New Set")->callback(panelButton(*table, "Add New Set"));
    ASSERT_EQ(set.customClips.size(), 3u);
    EXPECT_EQ(set.customClips[2].name, "Custom #3");
    EXPECT_EQ(panelListItems(*set.animationList).back(), "Custom #3");
    EXPECT_STREQ(set.customClips[2].lengthLabel->getText(), "0.00");

    Button* deleteWalk = set.customClips[0].deleteButton;
    ASSERT_NE(deleteWalk, nullptr);
    deleteWalk->callback(deleteWalk);
    ASSERT_EQ(set.customClips.size(), 2u);
    EXPECT_EQ(set.customClips[0].name, "Idle");
    EXPECT_EQ(panelListItems(*set.animationList),
              (std::vector<std::string>{"take0", "take1", "take2", "Base Pose(None)", "Idle", "Custom #3"}));

    panelButton(*table, "Import From Model")->callback(panelButton(*table, "Import From Model"));
    EXPECT_EQ(imports, 1);
    EXPECT_TRUE(reposes.empty());
}

// Choosing an entry poses the parts again after they took their keys; the loop switch
// poses again only when the speed is not 1, where looping changes nothing before the end.
TEST_F(AnimationSetPanelTest, SelectionAndLoopAskForANewPose)
{
    ASSERT_TRUE(set.animationList->selectItem(4, true));
    EXPECT_EQ(set.selectedAnimation, 4u);
    EXPECT_EQ(reposes, std::vector<bool>{true});
    EXPECT_FLOAT_EQ(set.selectedLength, 1.0f);
    set.animationList->selectItem(4, true);
    EXPECT_EQ(reposes.size(), 1u) << "the same entry again poses nothing";

    reposes.clear();
    AnimationSet::onChangeLoop(nullptr, &set);
    EXPECT_TRUE(reposes.empty());
    set.speed = -1.0f;
    AnimationSet::onChangeLoop(nullptr, &set);
    EXPECT_EQ(reposes, std::vector<bool>{false});
}

}  // namespace
}  // namespace qorv
