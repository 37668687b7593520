// The status bar: its texts (auto-save countdown, video memory share and colour), the
// bake group appearing at its reserved place, the bake queue's buttons, and the error
// line that only a left click clears.
#include "scene/StatusBar.h"

#include "app/AutoSave.h"
#include "app/Preferences.h"
#include "core/Log.h"
#include "gui/Buttons.h"
#include "gui/ProgressBar.h"
#include "gui/Theme.h"
#include "gui/Tooltip.h"
#include "scene/EditorTestSupport.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qorv {
namespace {

// A scene object of any type code (bake projects, meshes, groups).
class StatusBarProbeObject : public SceneObject {
public:
    // Taking the code by reference to a five-character array makes the compiler reject a literal
    // that is not exactly four letters plus its terminator.
    StatusBarProbeObject(Scene* scene, const char (&code)[5]) : SceneObject(scene), mType(fourCC(code)) {}
    uint32_t getType() const override { return mType; }

private:
    uint32_t mType;
};

// The rows with several flags set fix the order of precedence: done wins over saving, and saving
// wins over the queued countdown.
TEST(StatusBarTexts, AutoSaveCountdownAndItsLaterStates)
{
    struct Case {
        bool queued, saving, done;
        int32_t seconds;
        const char* text;
    };
    // 125 seconds is 2 * 60 + 5 and gives 2:05, with the seconds padded to two digits. The largest
    // int32_t is 35791394 * 60 + 7, so its text has 23 characters and a terminator.
    const Case cases[] = {
        {true, false, false, 125, "Autosave in 2:05"},
        {true, false, false, 59, "Autosave in 0:59"},
        {true, false, false, 0, "Autosave in 0:00"},
        {true, true, false, 0, "Autosaving..."},
        {true, true, true, 0, "Autosave Done"},
        {false, false, false, 30, ""},
        {true, false, false, 2147483647, "Autosave in 35791394:07"},  // fits the 32-byte buffer
    };
    for (const Case& c : cases)
        EXPECT_EQ(StatusBar::autoSaveText(c.queued, c.saving, c.done, c.seconds), c.text) << c.seconds;
}

TEST(StatusBarTexts, MemoryShareAndItsColour)
{
    // A decimal gigabyte. The table multiplies before it divides, so 4.5 and 5.4 GB come out exact
    // in integers.
    const uint64_t GB = 1000000000ull;
    struct Case {
        uint64_t allocated, total;
        const char* text;
        vec4 color;
    };
    const vec4 yellow(0.9f, 0.9f, 0.2f, 1.0f), red(0.9f, 0.2f, 0.2f, 1.0f);
    // 4.5 of 6 GB is exactly 75 % and 5.4 of 6 is exactly 90 %, so the first two rows show that
    // each limit belongs to the stronger colour. 746 of 1000 is 74.6 %: it prints as 75 % but
    // stays below the yellow limit.
    const Case cases[] = {
        {GB * 45 / 10, GB * 6, "VRAM: 75%", yellow},
        {GB * 54 / 10, GB * 6, "VRAM: 90%", red},
        {746, 1000, "VRAM: 75%", Theme::textColor},  // rounded text, colour by the true share
        {0, GB, "VRAM: 0%", Theme::textColor},
    };
    for (const Case& c : cases) {
        std::string text;
        vec4 color;
        ASSERT_TRUE(StatusBar::memoryText(c.allocated, c.total, text, color));
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(color, c.color) << c.text;
    }
    // The text starts non-empty so that an output left alone can be told from one that was
    // cleared.
    std::string text = "kept";
    vec4 color;
    EXPECT_FALSE(StatusBar::memoryText(5, 0, text, color)) << "no report";
    EXPECT_EQ(text, "kept");
}

TEST(StatusBarTexts, BakeProjectsUnderMeshesAndModelsDoNotCount)
{
    // Declared first and so released last: the objects below are built with a raw pointer to this
    // scene.
    SmartReference<Scene> scene(new Scene());
    SmartReference<SceneObject> root(new StatusBarProbeObject(scene.get(), "DOCO"));
    SmartReference<SceneObject> mesh(new StatusBarProbeObject(scene.get(), "MSHO"));
    SmartReference<SceneObject> model(new StatusBarProbeObject(scene.get(), "EXTO"));
    SmartReference<SceneObject> group(new StatusBarProbeObject(scene.get(), "GRPO"));
    // The mesh and the model each hide a bake project while the group is still empty, so the first
    // check is false only if both subtrees are skipped.
    mesh->children.emplace_back(new StatusBarProbeObject(scene.get(), "BAKO"));
    model->children.emplace_back(new StatusBarProbeObject(scene.get(), "BAKO"));
    root->children = {mesh, model, group};
    EXPECT_FALSE(StatusBar::anyBakersPresent(root.get()));
    EXPECT_FALSE(StatusBar::anyBakersPresent(nullptr));
    // The root's child list refers to this same group object, so a child added now is found
    // without building the root again.
    group->children.emplace_back(new StatusBarProbeObject(scene.get(), "BAKO"));
    EXPECT_TRUE(StatusBar::anyBakersPresent(root.get())) << "under a group it counts";
}

// The bake queue and the log's last error are static state that outlives a test, so both are reset
// before and after each one.
struct StatusBarEditorTest : testing::EditorFixture {
    void SetUp() override
    {
        EditorFixture::SetUp();
        Log::clearLastError();
        StatusBar::setBakeQueue({});
        // Made after the base fixture's SetUp, so the editor whose state the bar shows is there
        // before its first tick.
        bar = new StatusBar();
    }
    void TearDown() override
    {
        // The bar goes before the editor is torn down, the reverse of the order in SetUp.
        bar = nullptr;
        // A test's hooks may capture its local variables by reference. Those are gone by now, so
        // the hooks must not stay installed.
        StatusBar::setBakeQueue({});
        Log::clearLastError();
        EditorFixture::TearDown();
    }
    SmartReference<StatusBar> bar;
};

TEST_F(StatusBarEditorTest, TheBakeGroupAppearsAtItsPlaceAndTheTextsStay)
{
    // The row needs a real width before the first tick, because the test compares positions inside
    // it.
    bar->setBounds(GUIRect(0, 0, 1200, 28));
    Preferences::Global.autoSaves = true;
    bar->animateSelf();
    // Both positions are taken while the bake group is just a gap; they are the reference for the
    // checks after the group appears.
    const float memoryLeft = bar->getMemoryText()->getBounds().getX0();
    const float autoSaveLeft = bar->getAutoSaveText()->getBounds().getX0();
    // A control that is not part of the row has no parent, and that is how these tests tell hidden
    // from shown.
    EXPECT_EQ(bar->getProgressBar()->getParent(), nullptr) << "no bake project yet";
    EXPECT_NE(bar->getAutoSaveText()->getParent(), nullptr);

    SmartReference<SceneObject> project(new StatusBarProbeObject(editor->getScene(), "BAKO"));
    // Nothing notifies the bar of the new project; it finds it by searching the scene on the next
    // tick.
    editor->getScene()->root->children.push_back(project);
    bar->animateSelf();
    ASSERT_NE(bar->getProgressBar()->getParent(), nullptr);
    EXPECT_FLOAT_EQ(bar->getMemoryText()->getBounds().getX0(), memoryLeft);
    EXPECT_FLOAT_EQ(bar->getAutoSaveText()->getBounds().getX0(), autoSaveLeft);
    // Cancel stands at the right end of the bake group, so this shows that the whole group fits in
    // the gap kept for it.
    EXPECT_LT(bar->getCancelButton()->getBounds().getX1(), autoSaveLeft);

    Preferences::Global.autoSaves = false;
    bar->animateSelf();
    EXPECT_EQ(bar->getAutoSaveText()->getParent(), nullptr);
    EXPECT_FLOAT_EQ(bar->getMemoryText()->getBounds().getX0(), memoryLeft);
    editor->getScene()->root->children.pop_back();
}

TEST_F(StatusBarEditorTest, QueueStatesDriveTheButtonsAndTheProgressText)
{
    bool working = false, paused = false;
    int cancels = 0;
    // Holds the ids in call order, so the test can check the sequence as well as the set.
    std::vector<uint64_t> baked;
    StatusBar::BakeQueue queue;
    queue.inProgress = [&] { return working; };
    queue.paused = [&] { return paused; };
    queue.setPaused = [&](bool p) { paused = p; };
    queue.progressText = [] { return std::string("Baking 3 maps..."); };
    queue.cancelAll = [&] { ++cancels; };
    queue.bakeProject = [&](SceneObject* object) { baked.push_back(object->id); };
    StatusBar::setBakeQueue(queue);

    bar->animateSelf();
    // An idle queue that is not paused: nothing to cancel and no progress text.
    EXPECT_STREQ(bar->getBakeButton()->getText(), "Bake");
    EXPECT_FALSE(bar->getCancelButton()->getEnabled());
    EXPECT_STREQ(bar->getProgressBar()->getText(), "");

    // Nothing queued: Bake bakes every project, depth first.
    SmartReference<SceneObject> group(new StatusBarProbeObject(editor->getScene(), "GRPO"));
    // One project sits inside the group and the other follows the group under the root. Depth
    // first gives first, second; a search level by level would give second, first.
    SmartReference<SceneObject> first(new StatusBarProbeObject(editor->getScene(), "BAKO"));
    SmartReference<SceneObject> second(new StatusBarProbeObject(editor->getScene(), "BAKO"));
    group->children.push_back(first);
    editor->getScene()->root->children.push_back(group);
    editor->getScene()->root->children.push_back(second);
    // No tick runs between adding the projects and this click, so the action has to search the
    // scene itself.
    bar->getBakeButton()->click();
    EXPECT_EQ(baked, (std::vector<uint64_t>{first->id, second->id}));

    working = true;
    bar->animateSelf();
    EXPECT_STREQ(bar->getBakeButton()->getText(), "Pause");
    EXPECT_STREQ(bar->getProgressBar()->getText(), "Baking 3 maps...");
    EXPECT_TRUE(bar->getCancelButton()->getEnabled());
    // With the queue working, the same button flips the pause through setPaused instead of queuing
    // bakes.
    bar->getBakeButton()->click();
    EXPECT_TRUE(paused);
    bar->animateSelf();
    EXPECT_STREQ(bar->getBakeButton()->getText(), "Resume");
    EXPECT_TRUE(bar->getProgressBar()->paused);

    // Cancel empties the queue and leaves it paused.
    paused = false;
    // The pause was cleared just above, so the "(Paused)" text below can only come from this click
    // calling setPaused(true). The cancelAll hook merely counts, which is why the test ends the
    // work itself.
    bar->getCancelButton()->click();
    working = false;
    bar->animateSelf();
    EXPECT_EQ(cancels, 1);
    EXPECT_STREQ(bar->getProgressBar()->getText(), "(Paused)");
    // Pause and Resume are labels for a working queue; an empty one offers Bake even while it is
    // paused.
    EXPECT_STREQ(bar->getBakeButton()->getText(), "Bake");
    editor->getScene()->root->children.pop_back();
    editor->getScene()->root->children.pop_back();
}

TEST_F(StatusBarEditorTest, TheErrorLineIsClearedByALeftClickOnly)
{
    // The bar shows the formatted message after its next tick, as it polls the log.
    Log::error("status bar test: %s", "the disk is full");
    bar->animateSelf();
    StatusBar::BlockedTextBox* line = bar->getErrorLine();
    EXPECT_STREQ(line->getText(), "status bar test: the disk is full");
    EXPECT_TRUE(bar->getClearButton()->getEnabled());
    EXPECT_FALSE(line->acceptsTabFocus());
    Input input{};
    EXPECT_EQ(line->createContextMenu(1, 1, input), nullptr);
    line->mouseDown(Input::RMB, 1, 1, input);
    line->mouseUp(Input::RMB, 1, 1, input);
    // The override ignores the request, so the line cannot take the keyboard focus even when asked
    // directly.
    line->setFocused(true);
    EXPECT_FALSE(line->getFocused());
    bar->animateSelf();
    EXPECT_STREQ(line->getText(), "status bar test: the disk is full") << "a right click does nothing";
    line->mouseDown(Input::LMB, 1, 1, input);
    // The press does nothing in this class; the release of the left button runs the click action.
    // The text follows on the next tick, once the bar has polled the emptied log.
    line->mouseUp(Input::LMB, 1, 1, input);
    bar->animateSelf();
    EXPECT_STREQ(line->getText(), "");
    EXPECT_FALSE(bar->getClearButton()->getEnabled());
}

TEST_F(StatusBarEditorTest, TheAutoSaveTextFollowsTheEditorsAutoSaveSystem)
{
    Preferences::Global.autoSaves = true;
    AutoSaveSystem* autoSave = editor->getAutoSaveSystem();
    ASSERT_NE(autoSave, nullptr);
    // The state is set by hand, so the texts are checked without a save being written.
    autoSave->state = AutoSaveSystem::StateSaving;
    bar->animateSelf();
    EXPECT_STREQ(bar->getAutoSaveText()->getText(), "Autosaving...");
    autoSave->state = AutoSaveSystem::StateDone;
    bar->animateSelf();
    EXPECT_STREQ(bar->getAutoSaveText()->getText(), "Autosave Done");
    // The state is put back before the editor is torn down, and the preference because it is
    // global and would carry over into later tests.
    autoSave->state = AutoSaveSystem::StateOff;
    Preferences::Global.autoSaves = false;
}

TEST_F(StatusBarEditorTest, TheEditorMakesTheRealBar)
{
    // The cast fails for a window of another class registered under the same id, so a placeholder
    // would not pass.
    EXPECT_NE(dynamic_cast<StatusBar*>(editor->getWindow("statusbar")), nullptr);
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// The tooltips the tool bar, the status bar, the hotkey editor and its rows ask for.
TEST(BarTooltips, EveryKeyIsInTheDatabase)
{
    // The entries are looked up in the loaded database, so without it the loop below would have
    // nothing to test.
    ASSERT_TRUE(Tooltip::load(0));
    const char* const keys[] = {
        "vptool_Raster", "vptool_Hybrid", "vptool_RT", "vptool_Selection", "vptool_Translation", "vptool_Rotation",
        "vptool_Scale", "vptool_Transform", "vptool_Marquee Select", "vptool_Ellipse Select", "vptool_Lasso Select",
        "vptool_Polygon Select", "status_bar_console", "status_bar_clearerror", "status_bar_bake", "status_bar_cancel",
        "keybind_view_confirm", "keybind_view_cancel", "keybind_view_ignore", "keybind_view_reset_default",
        "keybind_view_clear", "outline_filter"};
    for (const char* key : keys) {
        SmartReference<TooltipString> entry = Tooltip::getEntry(key);
        // Asserted before the text is read, since a missing entry is a null reference. An entry
        // with an empty text also counts as a failure.
        ASSERT_TRUE(entry) << key;
        EXPECT_GT(std::strlen(entry->getText()), 0u) << key;
    }
    Tooltip::destroy();
}

}  // namespace
}  // namespace qorv
