// The hotkey editor's tree (nesting, order, filter, search, conflicts, collapse), the
// key binding rows' captures (Shift then K then Return, modifiers only, the command's
// own default, another context, Escape, clear, a second capture, blacklist, conflicts),
// and import and export of hotkeys files.
#include "scene/UserKeysEditor.h"

#include "app/Input.h"
#include "app/UserKeys.h"
#include "app/WindowSystem.h"
#include "core/FileSystem.h"
#include "core/FileSystem_testutil.h"
#include "gui/Buttons.h"
#include "gui/Drawer.h"
#include "gui/GUI.h"
#include "scene/KeybindView.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace qorv {
namespace {

// Stands in for the text tables. The table is static, so the returned pointers stay valid after
// the call; a key without an entry gives nullptr. "VIEW" is in capitals so that a search for
// "view" shows that case is ignored.
const char* hotkeyEditorText(const char* key)
{
    static const struct {
        const char* key;
        const char* text;
    } kTexts[] = {
        {"keybind_name_t_nested", "Nested Thing"}, {"keybind_desc_t_nested", "Does the nested thing"},
        {"keybind_name_t_top", "Top Level"},        {"keybind_desc_t_top", "Sits in A itself"},
        {"keybind_name_t_zed", "Zed"},              {"keybind_desc_t_zed", "Rotates the VIEW"},
        {"keybind_name_t_bare", "Loose"},            {"keybind_desc_t_bare", "No category"},
        {"keybind_name_t_paint", "Paint"},          {"keybind_desc_t_paint", "In another context"},
    };
    for (const auto& entry : kTexts)
        if (std::strcmp(entry.key, key) == 0)
            return entry.text;
    return nullptr;
}

// Binary mode keeps the bytes as they are, so two reads can be compared. A file that cannot be
// opened gives an empty string, not an error.
std::string hotkeyEditorFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class UserKeysEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WindowSystem::setHeadless(true);  // dialogs answer yes, panels cancel
        // The bindings are shared static state, so leftovers of an earlier test are dropped before
        // this one registers its own.
        UserKeys::clear();
        UserKeys::registerCommonHotkeys();
        UserKeys::registerBlacklistHotkeys();
        // The lookup and the bindings must be in place before the editor is made, because its
        // constructor already reads both to fill the filter menu and the tree.
        UserKeys::setTextLookup(&hotkeyEditorText);
        const std::string userPath(UserKeys::getUserHotkeysPath());
        // Captures write the user's file at once, so its folder has to exist. The path is cut at
        // the last slash to get the folder.
        FileSystem::createFolder(userPath.substr(0, userPath.rfind('/')).c_str());
        add("t_nested", "A/B", "", InputCommand(InputCommand::TypeKey, 0, Input::N));
        add("t_top", "A", "", InputCommand(InputCommand::TypeKey, Input::ModControl, Input::T));
        add("t_zed", "Z", "", InputCommand(InputCommand::TypeKey, 0, Input::Z));
        // An empty category still makes a group, with an empty name, and the command starts
        // without a key.
        add("t_bare", "", "", InputCommand());
        add("t_paint", "Z", "paint", InputCommand(InputCommand::TypeKey, Input::ModShift, Input::P));
        editor = new UserKeysEditor();
    }
    void TearDown() override
    {
        // The editor is released first, while the tables its rows were built from are still
        // filled.
        editor = nullptr;
        UserKeys::clear();
        UserKeys::setTextLookup(nullptr);
        WindowSystem::setHeadless(false);
    }
    // Registers the binding as a default, not as a user's choice, so resetToDefault in the tests
    // comes back to it.
    static void add(const char* id, const char* category, const char* context, InputCommand binding)
    {
        InputCommandMetadata meta;
        meta.userEditable = true;
        meta.category = category;
        meta.context = context;
        UserKeys::setDefaultHotkey(KeyBind(id), binding, meta);
    }
    std::string layout() const
    {
        std::string out;
        for (const std::string& line : editor->getLayout())
            out += line + "\n";
        return out;
    }
    // Returns the first match. Conflict rows come first, so a conflicting command gives its row in
    // the Conflicts group. The pointer is good until the next rebuild, so tests look the row up
    // again after placeGUI.
    KeybindView* row(const std::string& command) const
    {
        for (KeybindView* view : editor->getRowViews())
            if (view->getCommand() == command)
                return view;
        return nullptr;
    }
    // One tick of keys: the ones held now (the others up), to the recorder as the GUI
    // hands them: the focused control first, then global input, then animation.
    void frame(InputRecorder& recorder, std::initializer_list<Input::Key> held)
    {
        input.prepare();
        // Keys that are not in the list go up, so an empty list releases whatever the last tick
        // held.
        for (uint32_t k = 0; k < Input::kKeyCount; ++k)
            input.keys[k].down = false;
        for (Input::Key k : held)
            input.keys[k].down = true;
        input.finalize(1.0 / 60.0);
        // Global input gets the tick just when the focused handler did not take it.
        if (!recorder.focusedInputKey(input))
            recorder.globalInputKey(input);
        recorder.animateSelf();
    }
    InputCommand binding(const char* id) const { return UserKeys::getInputCommand(KeyBind(id)); }

    SmartReference<UserKeysEditor> editor;
    Input input{};
};

TEST_F(UserKeysEditorTest, TheTreeNestsCategoriesGroupsFirst)
{
    // Breadth first: the top groups by name (the empty category first), then their
    // children, subgroups before commands.
    EXPECT_EQ(layout(), "+\n+A\n+Z\n  t_bare\n  +B\n  t_top\n  t_paint\n  t_zed\n    t_nested\n");
    // The four are the empty category, A, Z and the nested B: subgroups count as well.
    EXPECT_EQ(editor->getCategoryDrawers().size(), 4u);
    EXPECT_EQ(UserKeysEditor::split("", '/'), std::vector<std::string>{""});
    EXPECT_EQ(UserKeysEditor::split("a//b", '/'), (std::vector<std::string>{"a", "", "b"}));
}

TEST_F(UserKeysEditorTest, SearchAndFilterNarrowTheTreeButNotTheConflicts)
{
    struct Case {
        const char* search;
        const char* layout;
    };
    // "b" occurs in none of the names or descriptions, so that case can match through the
    // component B alone. With "t_zed" nothing matches, and the layout is empty because groups
    // without commands are not made.
    const Case cases[] = {
        {"NESTED", "+A\n  +B\n    t_nested\n"},  // the name, in any case
        {"view", "+Z\n  t_zed\n"},             // the description
        {"b", "+A\n  +B\n    t_nested\n"},      // a category component
        {"t_zed", ""},                          // the command id is not searched
    };
    for (const Case& c : cases) {
        editor->setSearch(c.search);
        EXPECT_EQ(layout(), c.layout) << c.search;
    }
    editor->setSearch("");
    EXPECT_EQ(editor->getRowViews().size(), 5u) << "Escape's empty search shows everything";

    UserKeys::setUserHotkey(KeyBind("t_top"), InputCommand());
    // Registering the command again with the conflict flag set is what puts it in the Conflicts
    // group at the next rebuild.
    InputCommandMetadata meta;
    meta.userEditable = true;
    meta.category = "A";
    meta.conflict = true;
    UserKeys::setDefaultHotkey(KeyBind("t_top"), InputCommand(), meta);
    // Checks Z, which hides category A, yet t_top from A must stay listed under Conflicts.
    editor->toggleCategory("Z");
    EXPECT_EQ(layout(), "+Conflicts\n  !t_top\n+Z\n  t_paint\n  t_zed\n");
    EXPECT_EQ(editor->getCategoryDrawers().size(), 1u) << "the Conflicts drawer is not a category";
    editor->toggleCategory("Z");
    EXPECT_NE(layout().find("+A"), std::string::npos) << "unchecked again: no filter";
}

TEST_F(UserKeysEditorTest, CollapseAllAndLaterRebuildsOpenTheGroups)
{
    editor->toggleExpanded();
    EXPECT_STREQ(editor->getExpandToggle()->getText(), "Expand All");
    for (Drawer* drawer : editor->getCategoryDrawers())
        EXPECT_FALSE(drawer->getOpen());
    // An "a" occurs in a text or category of all five commands, so the whole tree is rebuilt and
    // its drawers can be checked.
    editor->setSearch("a");
    ASSERT_FALSE(editor->getCategoryDrawers().empty());
    for (Drawer* drawer : editor->getCategoryDrawers())
        EXPECT_TRUE(drawer->getOpen()) << "a new tree starts open";
    // A rebuild opens the drawers but leaves mExpanded alone. It is still false from the first
    // click, so the next click turns it true and the caption becomes "Collapse All".
    EXPECT_STREQ(editor->getExpandToggle()->getText(), "Expand All");
    editor->toggleExpanded();
    EXPECT_STREQ(editor->getExpandToggle()->getText(), "Collapse All");
}

TEST_F(UserKeysEditorTest, ShiftThenKThenReturnIsStoredAndWrittenAtOnce)
{
    KeybindView* view = row("t_zed");
    ASSERT_NE(view, nullptr);
    InputRecorder& recorder = *view->getRecorder();
    recorder.mouseDown(Input::LMB, 1, 1, input);
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_EQ(editor->getRecordingRow(), view);
    EXPECT_FALSE(view->getConfirmButton()->getHidden());
    EXPECT_EQ(recorder.shownText(), "Press a key...");
    // Shift is down in the first tick, up in the second, and K comes alone in the third. The
    // capture must still hold Shift+K, so modifiers add up over the ticks of one recording.
    frame(recorder, {Input::Shift});
    frame(recorder, {});
    frame(recorder, {Input::K});
    EXPECT_EQ(recorder.getCaptured(), InputCommand(InputCommand::TypeKey, Input::ModShift, Input::K))
        << "a modifier held at any moment stays";
    // Return ends the recording and stores what was captured before it; it does not become the key
    // itself.
    frame(recorder, {Input::Return});
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_TRUE(view->getConfirmButton()->getHidden()) << "on-finish hides confirm and cancel";
    EXPECT_EQ(binding("t_zed"), InputCommand(InputCommand::TypeKey, Input::ModShift, Input::K));
    const std::string file = hotkeyEditorFile(std::string(UserKeys::getUserHotkeysPath()));
    EXPECT_NE(file.find("t_zed"), std::string::npos) << "written at once: " << file;
}

TEST_F(UserKeysEditorTest, CapturesThatStoreNothingOrStoreWithoutAsking)
{
    const InputCommand zed = binding("t_zed");
    struct Case {
        const char* what;
        const char* command;
        std::initializer_list<Input::Key> keys;
        bool stored;
    };
    // An initializer_list does not own its elements and copying it does not copy them, so the
    // lists are named locals that live as long as the table.
    const std::initializer_list<Input::Key> shiftOnly{Input::Ctrl, Input::Shift};
    const std::initializer_list<Input::Key> ownDefault{Input::Z};
    // Shift+P belongs to "t_paint" in the "paint" context: no conflict for a global command.
    const std::initializer_list<Input::Key> otherContext{Input::Shift, Input::P};
    const Case cases[] = {
        {"modifiers only", "t_zed", shiftOnly, false},
        {"the command's own default", "t_zed", ownDefault, false},
        {"a key used in another context", "t_nested", otherContext, true},
    };
    // The user binding is moved to Y first. With Z still in force, pressing Z would leave the
    // binding equal whether or not it was stored, and the case would prove nothing.
    UserKeys::setUserHotkey(KeyBind("t_zed"), InputCommand(InputCommand::TypeKey, 0, Input::Y));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh rows for each case; the recorder is looked up after this call because the rebuild
        // replaces the old ones.
        editor->placeGUI();
        InputRecorder& recorder = *row(c.command)->getRecorder();
        const InputCommand before = binding(c.command);
        recorder.mouseDown(Input::LMB, 1, 1, input);
        frame(recorder, c.keys);
        recorder.finalizeChanges();
        // A refused capture must leave the binding as it was, and an accepted one must change it:
        // t_nested goes from N to Shift+P.
        EXPECT_EQ(binding(c.command) != before, c.stored);
        EXPECT_FALSE(recorder.isRecording());
    }
    EXPECT_EQ(binding("t_zed"), InputCommand(InputCommand::TypeKey, 0, Input::Y)) << "own default: user binding kept";
    // Headless dialogs answer yes, so a conflict wrongly found here would have taken Shift+P away
    // from t_paint.
    EXPECT_EQ(binding("t_paint"), InputCommand(InputCommand::TypeKey, Input::ModShift, Input::P)) << "untouched";
    (void)zed;
}

TEST_F(UserKeysEditorTest, EscapeClearAndASecondCaptureDropTheFirst)
{
    KeybindView* first = row("t_zed");
    KeybindView* second = row("t_nested");
    InputRecorder& recorder = *first->getRecorder();
    recorder.mouseDown(Input::LMB, 1, 1, input);
    // J is captured but not confirmed, so Escape must bring back Z both on the row and in the
    // tables.
    frame(recorder, {Input::J});
    frame(recorder, {Input::Escape});
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(recorder.shownText(), UserKeys::getDisplay(KeyBind("t_zed"))) << "the old binding shows again";
    EXPECT_EQ(binding("t_zed"), InputCommand(InputCommand::TypeKey, 0, Input::Z));

    recorder.mouseDown(Input::LMB, 1, 1, input);
    frame(recorder, {Input::J});
    // Starting on the second row has to stop the first, since the editor tracks a single recording
    // row.
    second->getRecorder()->mouseDown(Input::LMB, 1, 1, input);
    EXPECT_FALSE(recorder.isRecording()) << "the other row's capture is dropped";
    EXPECT_TRUE(first->getConfirmButton()->getHidden());
    EXPECT_EQ(editor->getRecordingRow(), second);
    // Called directly here; onHide and onDestroy go through the same method.
    editor->resetChanges();
    EXPECT_FALSE(second->getRecorder()->isRecording()) << "hiding the window drops it";

    // Clearing stores an empty command, which shows as empty text. The default N is kept apart
    // from it, so the reset can bring it back.
    second->clearBinding();
    EXPECT_EQ(binding("t_nested"), InputCommand());
    EXPECT_EQ(second->getRecorder()->shownText(), "");
    second->resetToDefault();
    EXPECT_EQ(binding("t_nested"), InputCommand(InputCommand::TypeKey, 0, Input::N));
}

// A rebuild while a row records: the recorder that had the keyboard focus neither keeps
// recording nor calls back into its row, which is gone.
TEST_F(UserKeysEditorTest, ARebuildWhileRecordingLeavesNoRecorderBehind)
{
    // The reference keeps the recorder alive after the rebuild drops its row; without it the
    // checks below could read a destroyed object.
    SmartReference<InputRecorder> recorder(row("t_zed")->getRecorder());
    GUI::setFocus(SmartReference<Control>(recorder.get()), nullptr);
    recorder->mouseDown(Input::LMB, 1, 1, input);
    ASSERT_TRUE(recorder->isRecording());
    editor->placeGUI();
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_NE(GUI::getFocus().get(), recorder.get());
    frame(*recorder, {Input::Escape});  // would reach the dead row's callbacks
    EXPECT_EQ(editor->getRecordingRow(), nullptr);
}

TEST_F(UserKeysEditorTest, BlacklistedAndConflictingCaptures)
{
    // Control+X is one of the combinations users may not take.
    InputRecorder& zed = *row("t_zed")->getRecorder();
    // The same recorder serves both captures of this test, as storing a binding does not rebuild
    // the tree.
    zed.mouseDown(Input::LMB, 1, 1, input);
    frame(zed, {Input::Ctrl, Input::X});
    zed.finalizeChanges();
    EXPECT_EQ(binding("t_zed"), InputCommand(InputCommand::TypeKey, 0, Input::Z)) << "refused";

    // N belongs to t_nested: headless, the conflict question answers yes.
    zed.mouseDown(Input::LMB, 1, 1, input);
    // Once the question is answered yes, t_zed holds N and t_nested holds nothing: a key moves
    // between commands and is not shared.
    frame(zed, {Input::N});
    zed.finalizeChanges();
    EXPECT_EQ(binding("t_zed"), InputCommand(InputCommand::TypeKey, 0, Input::N));
    EXPECT_EQ(binding("t_nested"), InputCommand()) << "the other command lost it";

    // Restoring the default of t_nested takes N back from t_zed.
    row("t_nested")->resetToDefault();
    EXPECT_EQ(binding("t_nested"), InputCommand(InputCommand::TypeKey, 0, Input::N));
    // t_zed ends up empty; it does not fall back to its own default Z.
    EXPECT_EQ(binding("t_zed"), InputCommand());
}

TEST_F(UserKeysEditorTest, IgnoringAConflictRebuildsTheTreeOnTheNextTick)
{
    InputCommandMetadata meta;
    meta.userEditable = true;
    meta.category = "Z";
    meta.conflict = true;
    UserKeys::setDefaultHotkey(KeyBind("t_zed"), InputCommand(InputCommand::TypeKey, 0, Input::Z), meta);
    // Changing the tables does not touch the tree, so the rebuild is asked for here.
    editor->placeGUI();
    // rfind with position 0 can match at index 0 alone, so this tests how the layout begins.
    ASSERT_EQ(layout().rfind("+Conflicts\n  !t_zed\n", 0), 0u) << layout();
    // Conflict rows are placed first, so the front row is the one for t_zed in the Conflicts
    // group.
    KeybindView* conflictRow = editor->getRowViews().front();
    ASSERT_NE(conflictRow->getIgnoreButton(), nullptr);
    EXPECT_EQ(row("t_nested")->getIgnoreButton(), nullptr) << "only conflict rows have one";
    conflictRow->getIgnoreButton()->click();
    EXPECT_EQ(layout().rfind("+Conflicts", 0), 0u) << "not rebuilt under the row's own callback";
    // Plays the next tick, in which the pending rebuild runs and the ignored conflict is gone.
    editor->animateSelf();
    EXPECT_EQ(layout().find("Conflicts"), std::string::npos) << layout();
}

TEST_F(UserKeysEditorTest, ImportTakesAWholeFileOrNothing)
{
    const testing::ScratchFolder folder;
    const std::string bad = folder / "hotkeys-bad.json", good = folder / "hotkeys-good.json";
    // The entry itself is complete, but the array and the object are not closed. An import that
    // applied entries while reading would already have bound Q, which the check for Z would catch.
    std::ofstream(bad) << "{\"hotkeys\": [ {\"command\": \"t_zed\", \"modifiers\": \"\", \"action\": \"Q\"} ";
    std::ofstream(good) << "{\"hotkeys\": [{\"command\": \"t_zed\", \"modifiers\": \"Shift\", \"action\": \"Q\"}]}";
    const std::string userPath(UserKeys::getUserHotkeysPath());
    // Saved first so that there is a real file to compare with; two failed reads would also be
    // equal.
    ASSERT_TRUE(UserKeys::saveUserHotkeys(userPath));
    const std::string before = hotkeyEditorFile(userPath);
    struct Case {
        std::string path;
        bool ok;
        const char* reason;
    };
    // Covers text that does not parse, a missing file and a folder in place of a file, each with
    // the reason that the message must contain.
    const Case cases[] = {
        {bad, false, "is not a hotkeys file"},
        {folder / "no-such-file.json", false, "cannot be read"},
        {folder.path(), false, "cannot be read"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(UserKeys::importUserHotkeys(c.path, error)) << c.path;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(binding("t_zed"), InputCommand(InputCommand::TypeKey, 0, Input::Z));
        EXPECT_EQ(hotkeyEditorFile(userPath), before) << "the user file is unchanged";
    }
    std::string error;
    ASSERT_TRUE(UserKeys::importUserHotkeys(good, error)) << error;
    EXPECT_EQ(binding("t_zed"), InputCommand(InputCommand::TypeKey, Input::ModShift, Input::Q));
    EXPECT_NE(hotkeyEditorFile(userPath).find("t_zed"), std::string::npos) << "written to the user file";

    // The panels answer cancel when headless: nothing happens.
    editor->importHotkeys();
    editor->exportHotkeys();
    // Still Shift+Q from the good file, so the cancelled panels changed nothing.
    EXPECT_EQ(binding("t_zed"), InputCommand(InputCommand::TypeKey, Input::ModShift, Input::Q));
}

TEST_F(UserKeysEditorTest, ExportWritesToThePickedPath)
{
    const testing::ScratchFolder folder;
    // Static, so the lambda below can use it without a capture.
    static std::string picked;
    picked = folder / "exported-hotkeys.json";
    // The file panels have a headless switch of their own; with it on they would answer cancel and
    // the panel function's path would not be used.
    FileSystem::setHeadless(false);
    FileSystem::setPanelFunction([](const FileSystem::PanelRequest& request, std::vector<std::string>& chosen) {
        EXPECT_EQ(request.suggestedName, "userHotkeys");
        chosen.push_back(picked);
        return true;
    });
    // Gives t_zed a user binding, so the exported file has an entry to look for.
    UserKeys::setUserHotkey(KeyBind("t_zed"), InputCommand(InputCommand::TypeKey, 0, Input::Y));
    editor->exportHotkeys();
    // TearDown does not reset these two, so the test puts them back before its last check.
    FileSystem::setPanelFunction(nullptr);
    FileSystem::setHeadless(true);
    EXPECT_NE(hotkeyEditorFile(picked).find("t_zed"), std::string::npos);
}

}  // namespace
}  // namespace qorv
