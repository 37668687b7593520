// The scene window through the editor, headless: its registration, the workspace
// height, the selection across undo, the keys, the search suggestions and Escape, and
// the properties window's notes.

#include "scene/SceneWindow.h"

#include "app/Input.h"
#include "app/UserKeys.h"
#include "core/FileSystem.h"
#include "gui/docking/DockTestKit.h"
#include "gui/UIFrameHeadless.h"
#include "gui/Workspace.h"
#include "gui/GUI.h"
#include "gui/MenuButton.h"
#include "gui/ScrollBox.h"
#include "gui/SearchBar.h"
#include "gui/SearchTag.h"
#include "scene/SceneWindowTestSupport.h"
#include "scene/PropertiesWindow.h"
#include "scene/SceneOutline.h"
#include "scene/SearchMenu.h"
#include "scene/ToolBar.h"
#include "scene/camera/VPToolCamera.h"
#include "render/ToolState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qorv;

namespace {

// Drives the window through its own entry points (bounds, callbacks, key input, menu items) and
// reads back the state each one leaves, without a frame except in the last case. The fixture
// resets the user keys around a live editor, so a case starts from the default scene with its
// "Main Camera" and adds the objects it needs. Typed text travels from the search bar to the
// window, which fills the suggestions, the pop-up and the outline's filter. Undo cases depend on
// order: build the state, force a history step, change the scene, force another, then go back one.
struct SceneWindowTest : qorv::testing::SceneWindowFixture {
    void SetUp() override
    {
        // The base goes first because it fills in window, outline and scene. A failed ASSERT there
        // leaves only the base function, so the lines below still run, and gtest then skips the
        // test body.
        SceneWindowFixture::SetUp();
        UserKeys::clear();
        UserKeys::registerCommonHotkeys();
    }
    void TearDown() override
    {
        // The keys are reached without an object and would outlive this test's editor, so they are
        // emptied before the next test starts.
        UserKeys::clear();
        SceneWindowFixture::TearDown();
    }
    // Returns a plain pointer: the local reference ends with the call and the scene's own keeps
    // the object alive. After a deletion or an undo the pointer may dangle, so a test that crosses
    // one keeps the id or a reference instead. The type must be one the scene can allocate, since
    // the result is used unchecked.
    SceneObject* add(uint32_t type, const char* name)
    {
        SmartReference<SceneObject> o = scene->allocateObjectByType(type);
        o->name = name;
        scene->addObject(o);
        return o.get();
    }
    // Types text into the search bar as the keyboard does.
    void type(const char* text) { window->getSearchBar()->forceString(text); }
    // Sets both the held and the just-pressed state of a single key and leaves the others at their
    // defaults. A plain Input() serves as the opposite case, with no key at all.
    static Input keyInput(Input::Key key)
    {
        Input in;
        in.keys[key].down = in.keys[key].pressed = true;
        return in;
    }
};

TEST_F(SceneWindowTest, RegisteredAsSceneWithItsOutlineAndAnEmptyPanel)
{
    EXPECT_EQ(window->getId(), "scene");
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(window->getPropertiesWindow()->getNote(), "No Selection");
    // With nothing selected the note has just read "No Selection"; passing false switches it to
    // the other text without selecting anything.
    window->getPropertiesWindow()->clearProperties(false);
    EXPECT_EQ(window->getPropertiesWindow()->getNote(), "Multiple Selections");
}

TEST_F(SceneWindowTest, WorkspaceOutlineSizeOutsideItsRangeIsIgnored)
{
    window->setOutlineHeight(150.0f);
    struct Case {
        double value;
        float expected;
    };
    // Both ends of the range are exclusive: 32 and 10000 are refused while 33 and 9999 are taken.
    // The values are whole numbers that a float holds exactly, so they can be compared with plain
    // equality.
    const Case cases[] = {{20.0, 150.0f}, {20000.0, 150.0f}, {32.0, 150.0f}, {10000.0, 150.0f},
                          {33.0, 33.0f}, {9999.0, 9999.0f}};
    for (const Case& c : cases) {
        // Back to 150 before each value, so that a refused one shows as 150 and not as the height
        // the previous case left.
        window->setOutlineHeight(150.0f);
        Window::WorkspaceAux aux;
        aux.name = "outlineSize";
        aux.numVal = c.value;
        window->deserializeWorkspaceAux({aux});
        EXPECT_EQ(window->getOutlineHeight(), c.expected) << c.value;
    }
    window->setOutlineHeight(123.0f);
    std::vector<Window::WorkspaceAux> out;
    window->serializeWorkspaceAux(out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].name, "outlineSize");
    EXPECT_EQ(out[0].numVal, 123.0);
}

TEST_F(SceneWindowTest, LayoutSplitsOnceThenShrinksTheOutlineToFit)
{
    // The first layout halves the height: 410 / 2 = 205. The properties box gets what remains
    // after 67 units of other rows, 410 - 67 - 205 = 138.
    window->setBounds(GUIRect(0, 0, 300, 410));
    EXPECT_EQ(window->getOutlineHeight(), 205.0f);
    EXPECT_EQ(window->getPropertiesBox()->getBounds().getHeight(), 410.0f - 67.0f - 205.0f);
    // The outline keeps its 205 instead of being halved again to 150. It still fits, since 205 +
    // 71 = 276 is below 300, so the properties box alone gives way, down to 28.
    window->setBounds(GUIRect(0, 0, 300, 300));
    EXPECT_EQ(window->getOutlineHeight(), 205.0f);
    EXPECT_EQ(window->getPropertiesBox()->getBounds().getHeight(), 300.0f - 67.0f - 205.0f);
    // 205 + 71 no longer fits in 250: the separator moves by ceil(26 / 2) + ceil(50 / 2).
    window->setBounds(GUIRect(0, 0, 300, 250));
    // The excess is 276 - 250 = 26, so the shift is 13 + 25 = 38 and the outline ends at 167.
    EXPECT_EQ(window->getOutlineHeight(), 205.0f - 38.0f);
    // Below the minimum height nothing moves.
    window->setBounds(GUIRect(0, 0, 300, 150));
    EXPECT_EQ(window->getOutlineHeight(), 205.0f - 38.0f);
}

TEST_F(SceneWindowTest, DraggingRowsNearTheEdgesScrollsTheOutline)
{
    window->setBounds(GUIRect(0, 0, 300, 410));
    const GUIRect box = window->getOutlineBox()->getBounds();
    const float x = (box.getX0() + box.getX1()) / 2;
    struct Case {
        float x, y, speed;
    };
    // Two units inside the top edge scroll up, two inside the bottom edge scroll down, and the
    // middle stands still. The last case is level with the top band but 5 units to the right of
    // the box, which shows that x counts as well as y.
    const Case cases[] = {{x, box.getY0() + 2, -15.0f}, {x, box.getY1() - 2, 15.0f},
                          {x, (box.getY0() + box.getY1()) / 2, 0.0f}, {box.getX1() + 5, box.getY0() + 2, 0.0f}};
    for (const Case& c : cases) {
        window->getOutline()->dragCallback(c.x, c.y);
        EXPECT_EQ(window->getDragSpeed(), c.speed) << c.x << ", " << c.y;
    }
    // Starts the scrolling again first: the last case above left the speed at 0, so without this
    // the check after the release would pass even if the release did nothing.
    window->getOutline()->dragCallback(x, box.getY1() - 2);
    window->getOutline()->releaseCallback(x, 0);
    EXPECT_EQ(window->getDragSpeed(), 0.0f);
}

TEST_F(SceneWindowTest, FilterMenuTogglesKindsAndLightsTheButton)
{
    add(SceneOutline::kMesh, "Body");
    Menu* menu = window->getFilterButton()->getMenu().get();
    // The item is picked by its index below, so a reordered menu has to stop the test here and not
    // toggle some other kind.
    ASSERT_EQ(menu->getItem(1)->caption, "Mesh");
    EXPECT_TRUE(menu->selectItem(1, true));
    EXPECT_TRUE(window->getFilterButton()->getLit());
    EXPECT_TRUE(outline->filtered);
    EXPECT_TRUE(outline->passesFilter(scene->findObjectByName("Body")));
    EXPECT_FALSE(outline->passesFilter(scene->findObjectByName("Main Camera")));
    // Choosing the same item a second time takes the kind out again; with no kind left, the filter
    // and the button's light both go off.
    EXPECT_TRUE(menu->selectItem(1, true));
    EXPECT_FALSE(window->getFilterButton()->getLit());
    EXPECT_FALSE(outline->filtered);
}

TEST_F(SceneWindowTest, SelectionIsKeptByIdAcrossUndo)
{
    SceneObject* a = add(SceneOutline::kGroup, "A");
    SceneObject* b = add(SceneOutline::kGroup, "B");
    // This step holds A and B. C gets a step of its own further down, so going back by one removes
    // C and keeps the other two.
    editor->forceHistory();
    // B is picked before A although A was added first, so the checks below can tell selection
    // order from scene order.
    outline->select(b, false, false);
    outline->select(a, true, false);
    // The ids are read while the pointers are good: the undo puts new objects in place of these,
    // and only the ids carry over.
    const uint64_t ida = a->id, idb = b->id;
    add(SceneOutline::kGroup, "C");
    editor->forceHistory();

    window->sceneRevert();
    EXPECT_EQ(window->getSavedSelection(), (std::vector<uint64_t>{idb, ida}));
    window->sceneChanged();  // nothing was replaced: the same selection, the list emptied
    EXPECT_TRUE(window->getSavedSelection().empty());
    // The undo itself tells the window before and after it re-reads the scene, so the
    // properties show the re-created objects at once (the old ones are kept alive here
    // only so that their addresses cannot come back).
    const SmartReference<SceneObject> oldA(a), oldB(b);
    editor->historyRevert(-1);
    ASSERT_EQ(scene->selection.size(), 2u);
    EXPECT_EQ(scene->selection[0]->id, idb);
    EXPECT_EQ(scene->selection[1]->id, ida);
    // The lookup compares addresses within the tree, so an old object with the right id would fail
    // here.
    EXPECT_TRUE(scene->findObject(scene->selection[0].get())) << "the live object, not the old one";
    EXPECT_EQ(outline->getPropertyObjects(),
              (std::vector<SceneObject*>{scene->selection[0].get(), scene->selection[1].get()}));
    EXPECT_EQ(scene->findObjectByName("C"), nullptr);
    EXPECT_TRUE(window->getSavedSelection().empty());

    // Ids whose objects are gone are dropped silently.
    window->sceneRevert();
    outline->deleteSelection();
    window->sceneChanged();
    EXPECT_TRUE(scene->selection.empty());
}

// An undo re-selects the re-created objects without passing through an empty selection:
// the tool the selection offers and the user picked (a camera's) stays the active tool.
TEST_F(SceneWindowTest, TheToolInUseStaysActiveAcrossUndo)
{
    auto* bar = editor->getWindow<ToolBar>("toolbar");
    ASSERT_NE(bar, nullptr);
    SceneObject* camera = add(SceneOutline::kCamera, "Cam");
    ASSERT_NE(camera, nullptr);
    // Selecting the camera is what makes the toolbar offer its tool; selectTool would have nothing
    // to pick otherwise.
    outline->select(camera, false, false);
    ASSERT_TRUE(bar->hasToolType(VPToolCamera::kType));
    ASSERT_TRUE(bar->selectTool(VPToolCamera::kType));
    const uint64_t cameraId = camera->id;  // the undo replaces the object
    editor->forceHistory();
    add(SceneOutline::kGroup, "Later");
    editor->forceHistory();
    // Taken before the undo, so the later comparison proves that the tools were rebuilt. Without
    // it the active tool could pass simply because nothing had happened.
    const int32_t rebuilds = bar->getSetToolsCount();
    editor->historyRevert(-1);
    ASSERT_EQ(scene->findObjectByName("Later"), nullptr);
    ASSERT_EQ(scene->selection.size(), 1u);
    EXPECT_EQ(scene->selection[0]->id, cameraId);
    EXPECT_GT(bar->getSetToolsCount(), rebuilds) << "the tools followed the re-created selection";
    const VPTool* active = ToolState::editor().getActiveTool();
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->getType(), VPToolCamera::kType);
    // The editor's tool state is shared beyond this fixture, so the camera tool is released before
    // the next test.
    ToolState::editor().setActiveTool(nullptr);
}

TEST_F(SceneWindowTest, BackspaceAndDeleteRemoveTheSelectionAsOneStep)
{
    // The second round can reuse the names A and B because the first has removed both objects.
    for (Input::Key key : {Input::Backspace, Input::Del}) {
        SceneObject* a = add(SceneOutline::kGroup, "A");
        outline->select(a, false, false);
        outline->select(add(SceneOutline::kGroup, "B"), true, false);
        const uint64_t changes = scene->changeCount;
        // Adding and selecting may already have left a hint or a pending push. Both are cleared so
        // that what is found afterwards comes from the key alone.
        History::getAndClearHint();
        editor->setHistoryPushPending(false);
        EXPECT_TRUE(window->focusedInputKey(keyInput(key)));
        EXPECT_EQ(scene->findObjectByName("A"), nullptr);
        EXPECT_EQ(scene->findObjectByName("B"), nullptr);
        EXPECT_EQ(History::getAndClearHint(), "Delete Objects");
        EXPECT_GT(scene->changeCount, changes);
        EXPECT_TRUE(editor->isHistoryPushPending());
    }
    // Input without a pressed key is reported as not handled.
    EXPECT_FALSE(window->focusedInputKey(Input()));
}

TEST_F(SceneWindowTest, SuggestionsListNamesByMatchPositionThenKinds)
{
    scene->findObjectByName("Main Camera")->name = "Main cam";
    add(SceneOutline::kCamera, "Camera");
    type("cam");
    ASSERT_NE(window->getSearchPopup(), nullptr);
    // "cam" is found at position 0 in "Camera" and at 5 in "Main cam", so the object added later
    // comes first. The kind follows both names, whatever its match position.
    EXPECT_EQ(window->getSuggestions(), (std::vector<std::string>{"Camera", "Main cam", "Cameras"}));
    // The outline already searches for the typed text, before any suggestion is chosen.
    EXPECT_EQ(outline->getSearchStrings(), (std::vector<std::string>{"cam"}));
}

TEST_F(SceneWindowTest, KindsOnlyFillWhatNamesLeave)
{
    // Adds the given number of matching objects, types "g" and returns the size of the list
    // together with how many entries are not "Grid" names. Objects from earlier calls stay in the
    // scene, so the counts add up.
    const auto kindsFor = [&](int objects) {
        for (int i = 0; i < objects; ++i)
            add(SceneOutline::kGroup, ("Grid " + std::to_string(i)).c_str());
        type("g");
        const std::vector<std::string> all = window->getSuggestions();
        size_t kinds = 0;
        for (const std::string& s : all)
            kinds += s.rfind("Grid ", 0) == 0 ? 0 : 1;
        // Empties the bar so that the next call enters "g" afresh instead of repeating the text
        // already there. The list was copied above and is not affected.
        window->getSearchBar()->replaceString("");
        return std::make_pair(all.size(), kinds);
    };
    // "g" also matches the kinds group(s), groom(s), high(s) and so on.
    const auto three = kindsFor(3);
    // Three names leave two of the five places to kinds.
    EXPECT_EQ(three.second, 2u);
    EXPECT_EQ(three.first, 5u);
    // Adds a second "Grid 0" and "Grid 1" to the three objects of the first call. All five places
    // go to names, so objects that share a name are listed separately.
    const auto five = kindsFor(2);  // five objects now pass
    EXPECT_EQ(five.second, 0u);
    EXPECT_EQ(five.first, 5u);
}

TEST_F(SceneWindowTest, EscapeClosesThePopupThenClearsTheTextThenDropsFocus)
{
    add(SceneOutline::kCamera, "Camera");
    type("cam");
    ASSERT_NE(window->getSearchPopup(), nullptr);
    SearchBar* bar = window->getSearchBar();

    // Each press undoes one stage only: this one closes the pop-up and leaves "cam" in the bar,
    // the next empties the text, and the third, with nothing left to close or clear, gives up the
    // focus.
    window->getSearchBar()->escapeFunction();
    EXPECT_EQ(window->getSearchPopup(), nullptr);
    EXPECT_EQ(bar->getText(), "cam");
    bar->escapeFunction();
    EXPECT_EQ(bar->getText(), "");
    bar->escapeFunction();
    EXPECT_FALSE(bar->isFocused());
}

TEST_F(SceneWindowTest, ClearingTheTextClosesThePopupButKeepsTheTags)
{
    add(SceneOutline::kCamera, "Camera");
    SearchBar* bar = window->getSearchBar();
    bar->forceTags("sky");
    type("cam");
    ASSERT_NE(window->getSearchPopup(), nullptr);
    // The empty text goes straight to the window and not through the bar, so the tag can only
    // vanish if the window itself removes it.
    window->updateSearchList("");
    EXPECT_EQ(window->getSearchPopup(), nullptr);
    ASSERT_EQ(bar->getTags().size(), 1u);
    EXPECT_STREQ(bar->getTags()[0]->getText(), "sky");
}

TEST_F(SceneWindowTest, ChoosingASuggestionMakesItATag)
{
    add(SceneOutline::kCamera, "Camera");
    type("cam");
    ASSERT_NE(window->getSearchPopup(), nullptr);
    // Item 0 is "Camera", matched at its start; "Main Camera" matches further in and comes later.
    EXPECT_TRUE(window->getSearchPopup()->selectItem(0, true));
    EXPECT_EQ(window->getSearchPopup(), nullptr);
    ASSERT_EQ(window->getSearchBar()->getTags().size(), 1u);
    EXPECT_STREQ(window->getSearchBar()->getTags()[0]->getText(), "Camera");
    window->animateSelf();  // releases the closed pop-up
}

TEST_F(SceneWindowTest, AClosedWindowLeavesNoFocusOnItsSearchField)
{
    // The focused field writes its text into the bar when it loses the focus: it must
    // not keep the focus past the bar.
    SmartReference<SceneWindow> other(new SceneWindow());
    other->getSearchBar()->forceString("x");
    ASSERT_TRUE(other->getSearchBar()->isFocused());
    other = nullptr;
    EXPECT_EQ(GUI::getFocus().get(), nullptr);
}

TEST_F(SceneWindowTest, SearchMenuForwardsItsKeys)
{
    SmartReference<SearchMenu> menu(new SearchMenu());
    std::string log;
    menu->onBackspace = [&] { log += "b"; };
    menu->onEscape = [&] { log += "e"; };
    menu->onText = [&](const std::string& t) { log += t; };
    EXPECT_TRUE(menu->focusedInputKey(keyInput(Input::Backspace)));
    // The log must not change here: Return has no callback set, and "bex" at the end shows that
    // nothing was added between b and e.
    EXPECT_TRUE(menu->focusedInputKey(keyInput(Input::Return)));  // no callback: still consumed
    EXPECT_TRUE(menu->focusedInputKey(keyInput(Input::Escape)));
    EXPECT_FALSE(menu->focusedInputKey(Input()));
    menu->focusedInputText("x");
    EXPECT_EQ(log, "bex");
}

// Docked in the main frame of a headless desktop, as the program shows it.
struct SceneWindowInFrameTest : qorv::testing::SceneWindowFixture {
    void beforeEditor() override
    {
        docktest::setUpArt();
        // The platform is handed over by address, so the member has to outlive the frames that use
        // it.
        UIFrame::setPlatform(&desktop);
        FileSystem::createFolder(Workspace::getFolder().c_str());
    }
    void afterEditor() override
    {
        // The frames go while their platform is still set; only then is the pointer to this
        // fixture's member dropped.
        UIFrame::destroyAll();
        UIFrame::setPlatform(nullptr);
    }
    UIFrameHeadlessPlatform desktop;
};

TEST_F(SceneWindowInFrameTest, SuggestionsOpenBesideTheBarAndTheHeightSurvivesTheWorkspace)
{
    // The editor loads a layout by name from a file, so the default one is written out first.
    Workspace layout;
    layout.loadDefault();
    ASSERT_TRUE(layout.writeToFile("Layout"));
    ASSERT_TRUE(editor->loadWorkspace("Layout"));
    UIFrame::updateAll();
    ASSERT_NE(window->getFrame(), nullptr);
    ASSERT_GT(window->getBounds().getHeight(), SceneWindow::kMinHeight);

    SmartReference<SceneObject> camera = scene->allocateObjectByType(SceneOutline::kCamera);
    camera->name = "Camera";
    scene->addObject(camera);
    window->getSearchBar()->forceString("cam");
    ASSERT_NE(window->getSearchPopup(), nullptr);
    EXPECT_TRUE(window->getSearchPopup()->isOpen());
    window->getSearchBar()->escapeFunction();
    EXPECT_EQ(window->getSearchPopup(), nullptr);
    UIFrame::updateAll();
    UIFrame::updateAll();

    window->setOutlineHeight(77.0f);
    ASSERT_TRUE(editor->saveWorkspace("Saved"));
    // Moves the height away from the saved 77, so that only the load can bring it back.
    window->setOutlineHeight(150.0f);
    ASSERT_TRUE(editor->loadWorkspace("Saved"));
    UIFrame::updateAll();
    // Loading a workspace keeps the same window object, which is also why the fixture's pointer
    // can still be used below.
    EXPECT_EQ(window, editor->getWindow<SceneWindow>("scene"));
    EXPECT_EQ(window->getOutlineHeight(), 77.0f);
}

}  // namespace
