// The model's animation panel on the headless GUI: the entry list, speed and loop, the
// clip table with its lengths, adding and deleting clips, and what each change asks the
// owner to pose again.

#include "anim/AnimationSet.h"

#include "anim/AnimTestSupport.h"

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

// Takes of another file join in take 0's part order: matched by name and kind (a kind
// that differs is no match), parents found again by name, placeholders where nothing
// matched, and a one-take file's take named after the file.
TEST_F(AnimationSetPanelTest, ImportedTakesAreMatchedToTheModelsParts)
{
    const auto part = [](const char* name, const char* kind, uint32_t parent, int32_t deformer) {
        ImportedObjectAnimation r;
        r.realName = name;
        r.kind = kind;
        r.parentIndex = parent;
        r.deformer = deformer;
        r.fps = 30.0f;
        r.frameCount = 61;
        return r;
    };
    std::vector<ImportedObjectAnimation>& model = set.importedAnimation.animations[0].objects;
    model.push_back(part("Root", "Node", 0, -1));
    model.push_back(part("Arm", "Node", 0, -1));
    model.push_back(part("Body", "Mesh", 0, 0));
    for (uint32_t j = 0; j < 3; ++j)
        model[j].nodeIndex = model[j].targetIndex = j;

    ImportedAnimationSet file;
    file.setNumAnimations(1);
    file.animations[0].setPlaybackTiming(0.0, 1.0, 30.0f);
    std::vector<ImportedObjectAnimation>& records = file.animations[0].objects;
    records.push_back(part("Extra", "Node", 0, -1));
    records.push_back(part("Body", "Mesh", 2, 5));
    records.push_back(part("Root", "Node", 2, -1));
    records.push_back(part("Arm", "Mesh", 2, -1));  // another kind: no match
    records[1].transform.setTranslationAtFrameIndex(0, 1, 2, 3, KeyFrameSequence::Linear);

    AnimLogWatch log;
    EXPECT_EQ(set.appendMatchedTakes(file, "/models/walk.cycle.fbx"), 1u);
    EXPECT_NE(log.text().find("Mapped 2 out of 3 objects - 2 parent links)"), std::string::npos) << log.text();
    ASSERT_EQ(set.importedAnimation.getNumAnimations(), 4u);
    const ImportedAnimation& added = set.importedAnimation.animations[3];
    EXPECT_EQ(added.name, "walk.cycle");
    ASSERT_EQ(added.objects.size(), 3u);
    EXPECT_EQ(added.objects[0].realName, "Root");
    EXPECT_EQ(added.objects[0].parentIndex, 0u);
    EXPECT_EQ(added.objects[1].realName, "None");
    EXPECT_EQ(added.objects[1].nodeIndex, 1u);
    EXPECT_EQ(added.objects[1].frameCount, 0u);
    EXPECT_EQ(added.objects[2].realName, "Body");
    EXPECT_EQ(added.objects[2].nodeIndex, 2u);
    EXPECT_EQ(added.objects[2].parentIndex, 0u);
    EXPECT_EQ(added.objects[2].deformer, 0) << "the model's deformer, not the file's";
    EXPECT_EQ(added.objects[2].transform.channels[AnimatedTransform::TY].valueAtFrame(0, 0), 2.0);
    EXPECT_TRUE(file.animations.empty());
    EXPECT_EQ(set.selectedAnimation, 3u);
    set.refreshAnimationList();
    EXPECT_EQ(panelListItems(*set.animationList)[3], "walk.cycle");

    // Without take 0 there are no parts to match.
    AnimationSet bare;
    ImportedAnimationSet another;
    another.setNumAnimations(2);
    EXPECT_EQ(bare.appendMatchedTakes(another, "x.fbx"), 0u);
    EXPECT_EQ(another.animations.size(), 2u);
}

}  // namespace
}  // namespace qorv
