#include "gui/TextBox.h"

#include "app/UserKeys.h"
#include "app/WindowSystem.h"
#include "gui/ContextMenu.h"
#include "gui/GUI.h"
#include "gui/GUIDraw.h"
#include "gui/GUIDrawRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

class TextBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UserKeys::clear();
        UserKeys::registerCommonHotkeys();
        box = new TextBox();
        box->setBounds(GUIRect(0, 0, 200, 20));
        box->changeCallback = [this] { calls.push_back("change"); };
        box->cancelCallback = [this] { calls.push_back("cancel"); };
        box->enterCallback = [this] { calls.push_back("enter"); };
        box->editCallback = [this] { calls.push_back("edit"); };
    }
    void TearDown() override
    {
        GUI::reset();
        UserKeys::clear();
    }

    void focus() { GUI::setFocus(SmartReference<Control>(box.get()), nullptr); }

    // One tick with key k pressed (and the given modifiers held) and optional typed text.
    void press(Input::Key k, std::vector<Input::Key> held = {}, const char* text = "")
    {
        Input in;
        in.keys[k].down = in.keys[k].pressed = true;
        for (Input::Key h : held)
            in.keys[h].down = true;
        std::snprintf(in.text, sizeof(in.text), "%s", text);
        box->globalInputKey(in);  // the GUI hands global keys to the exclusive focus each tick
        box->focusedInputKey(in);
        if (*text)
            box->focusedInputText(text);
    }
    // A tick with k held but not newly pressed.
    void hold(Input::Key k, float step)
    {
        Input in;
        in.keys[k].down = true;
        box->globalInputKey(in);
        box->animateBy(step);
    }
    void type(const char* text) { box->focusedInputText(text); }

    SmartReference<TextBox> box;
    std::vector<std::string> calls;
    // Values a focused box tracks: the box keeps the focus until TearDown, which
    // writes the text back as it takes the focus away, after a test's locals are gone.
    std::string text;
    float number = 0.0f;
};

TEST_F(TextBoxTest, UnparsableTextIsReplacedByTheValueOnReturn)
{
    int value = 7;
    box->trackValue(value);
    EXPECT_STREQ(box->getText(), "7");
    focus();
    type("abc");
    calls.clear();
    press(Input::Return);
    EXPECT_STREQ(box->getText(), "7");
    EXPECT_EQ(value, 7);
    EXPECT_EQ(calls, (std::vector<std::string>{"cancel", "enter"}));

    focus();
    type("42");
    calls.clear();
    press(Input::Return);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(calls, (std::vector<std::string>{"change", "enter"}));
}

TEST_F(TextBoxTest, EscapeRestoresTheValueAndReleasesFocus)
{
    float value = 3.14159f;
    box->trackValue(value);
    EXPECT_STREQ(box->getText(), "3.142") << "four significant figures";
    focus();
    type("9");
    calls.clear();
    press(Input::Escape);
    EXPECT_STREQ(box->getText(), "3.142");
    EXPECT_FALSE(GUI::getFocus());
    EXPECT_EQ(calls, (std::vector<std::string>{"cancel", "cancel"}));
    EXPECT_FLOAT_EQ(value, 3.14159f) << "the clipped text is not written back";

    focus();  // focus and leave without editing: the value keeps its precision
    GUI::setFocus(nullptr, nullptr);
    EXPECT_FLOAT_EQ(value, 3.14159f);
}

TEST_F(TextBoxTest, NumbersAreClippedButTextBindingsPassThrough)
{
    // Texts that look like numbers stay whole in a text binding (the search field, names).
    const char* const texts[] = {"3.14159", "12345.678", "-0.000123", "abc", "v1.2345", ""};
    for (const char* text : texts) {
        std::string s = text;
        box->trackValue(s);
        EXPECT_EQ(std::string(box->getText()), text);
    }
    float f = 3.14159f;
    box->trackValue(f);
    EXPECT_STREQ(box->getText(), "3.142");
    f = 12345.678f;
    box->trackValue(f);
    EXPECT_STREQ(box->getText(), "12345");
}

TEST_F(TextBoxTest, CaretStepsByWholeUtf8Characters)
{
    text.clear();
    box->trackValue(text);
    focus();
    type("a\xC3\xA9\xE2\x80\xA6");  // a é …
    EXPECT_EQ(box->getCursor(), 6u);
    press(Input::Left);
    EXPECT_EQ(box->getCursor(), 3u);
    press(Input::Left);
    EXPECT_EQ(box->getCursor(), 1u);
    press(Input::Right);
    EXPECT_EQ(box->getCursor(), 3u);
    press(Input::Del);  // removes the whole "…"
    EXPECT_STREQ(box->getText(), "a\xC3\xA9");
    press(Input::Backspace);  // removes the whole "é"
    EXPECT_STREQ(box->getText(), "a");
    EXPECT_EQ(box->getCursor(), 1u);
    press(Input::Return);
    EXPECT_EQ(text, "a");
}

TEST_F(TextBoxTest, HeldBackspaceRepeatsAfterTheDelayThenAtTheInterval)
{
    text = "abcdefghij";
    box->trackValue(text);
    focus();
    box->setCursorPosition(10, false);
    calls.clear();
    press(Input::Backspace);
    EXPECT_STREQ(box->getText(), "abcdefghi");
    hold(Input::Backspace, 0.39f);
    EXPECT_STREQ(box->getText(), "abcdefghi") << "nothing before 0.4 s";
    hold(Input::Backspace, 0.02f);
    EXPECT_STREQ(box->getText(), "abcdefgh");
    hold(Input::Backspace, 0.031f);
    EXPECT_STREQ(box->getText(), "abcdefg");
    EXPECT_EQ(calls.size(), 3u) << "every deletion runs the edit callback";
    Input released;
    box->globalInputKey(released);
    box->animateBy(1.0f);
    EXPECT_STREQ(box->getText(), "abcdefg") << "releasing the key stops the repeat";
}

TEST_F(TextBoxTest, SelectionAndDoubleClick)
{
    text = "hello world";
    box->trackValue(text);
    focus();
    EXPECT_EQ(box->getCursor(), 0u) << "focusing selects all";
    EXPECT_EQ(box->getSelectionAnchor(), 11u);
    press(Input::Right);
    EXPECT_EQ(box->getCursor(), 11u) << "Right without Shift collapses onto the anchor";
    box->mouseDown(Input::LMB, 5.0f, 10.0f, Input());
    EXPECT_EQ(box->getCursor(), 0u);
    box->mouseDown(Input::LMB, 5.0f, 10.0f, Input());
    EXPECT_EQ(box->getSelectionAnchor(), 11u) << "a second quick click selects all";
    EXPECT_EQ(box->pickCursorPosition(10000.0f), 11u);
}

// A loaded machine handles a press long after it was made: the pair is judged by the
// presses' own times, not by the ticks between their handling.
TEST_F(TextBoxTest, ADoubleClickIsJudgedByThePressesOwnTimes)
{
    text = "hello world";
    box->trackValue(text);
    focus();
    auto pressAt = [&](double made) {
        Input at;
        at.mouse.pressSeconds[Input::LMB] = made;
        box->mouseDown(Input::LMB, 5.0f, 10.0f, at);
    };
    pressAt(50.0);
    EXPECT_EQ(box->getSelectionAnchor(), 0u);
    pressAt(50.6);
    EXPECT_EQ(box->getSelectionAnchor(), 0u) << "made 0.6 s apart, handled at once: a single click";
    box->animateBy(1.0f);
    pressAt(60.0);
    box->animateBy(1.0f);  // handled a second later
    pressAt(60.2);
    EXPECT_EQ(box->getSelectionAnchor(), 11u) << "made 0.2 s apart: selects all";
}

// The context menu's items act on the selection through the clipboard; a protected box
// keeps its text off the clipboard; Paste follows what the clipboard held as the menu was
// built; the owner's items come last.
TEST_F(TextBoxTest, ContextMenuCutCopyPasteAndOwnerItems)
{
    GUIDraw::setBackend(std::make_unique<GUIDrawRecorder>());
    enum { Cut = 0, Copy = 1, Paste = 2 };
    const struct {
        bool isProtected;
        int item;
        const char* clipboardBefore;  // null: empty clipboard
        bool runs;
        const char* textAfter;
        const char* clipboardAfter;  // null: empty clipboard
    } cases[] = {
        {false, Cut, nullptr, true, "he world", "llo"},
        {false, Copy, "old", true, "hello world", "llo"},
        {false, Paste, "XY", true, "heXY world", "XY"},
        {false, Paste, nullptr, false, "hello world", nullptr},
        {true, Cut, "old", true, "hello world", "old"},
        {true, Copy, "old", true, "hello world", "old"},
        {true, Paste, "XY", true, "heXY world", "XY"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.item) + (c.isProtected ? " protected" : ""));
        std::string value = "hello world";
        SmartReference<TextBox> b(new TextBox());
        b->setProtected(c.isProtected);
        b->trackValue(value);
        b->setCursorPosition(2, false);
        b->setCursorPosition(5, true);
        if (c.clipboardBefore)
            WindowSystem::copyToClipboard(c.clipboardBefore);
        else
            WindowSystem::clearClipboard();
        int ownerMenus = 0;
        b->contextMenuFunction = [&](ContextMenu* m) {
            ++ownerMenus;
            m->addItem("Owner");
        };
        SmartReference<ContextMenu> menu(b->createContextMenu(0, 0, Input()));
        ASSERT_TRUE(menu);
        ASSERT_EQ(menu->getItemCount(), 4u);
        const char* captions[] = {"Cut", "Copy", "Paste", "Owner"};
        for (unsigned i = 0; i < 4; ++i)
            EXPECT_EQ(menu->getItem(int(i))->caption, captions[i]);
        EXPECT_EQ(ownerMenus, 1);
        EXPECT_EQ(menu->selectItem(c.item, true), c.runs);
        EXPECT_STREQ(b->getText(), c.textAfter);
        std::string clip;
        EXPECT_EQ(WindowSystem::pasteFromClipboard(clip), c.clipboardAfter != nullptr);
        if (c.clipboardAfter) {
            EXPECT_EQ(clip, c.clipboardAfter);
        }
    }
    WindowSystem::clearClipboard();
    GUIDraw::destroy();
}

}  // namespace
}  // namespace qorv
namespace qorv {
namespace {
TEST_F(TextBoxTest, TypedFloatCommits)
{
    number = 1.5f;
    box->trackValue(number);
    focus();
    box->selectAll();
    type("2");
    type(".");
    type("5");
    EXPECT_STREQ(box->getText(), "2.5");
    press(Input::Return);
    EXPECT_FLOAT_EQ(number, 2.5f);
}
}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

TEST(ContextTextBoxTest, OpensInsideTheRootAndLeavesWithTheFocus)
{
    SmartReference<Control> root(new Control()), panel(new Control());
    root->setBounds(GUIRect(0, 0, 300, 200));
    panel->setBounds(GUIRect(100, 50, 300, 150));
    root->add(panel);
    float value = 1.0f;
    SmartReference<ContextTextBox> box(new ContextTextBox());
    box->setFixedWidth(60);
    box->trackValue(value);
    box->open(190, 10, panel.get());  // world (290, 60): pushed inside, 8 from the right
    EXPECT_EQ(box->getParent(), root.get());
    EXPECT_EQ(box->getBounds().getX1(), 300.0f - 8.0f);
    EXPECT_EQ(box->getBounds().getY0(), 60.0f);
    EXPECT_EQ(GUI::getFocus().get(), box.get());
    GUI::setFocus(nullptr, nullptr);  // a click elsewhere
    box->animateBy(0.0f);
    box->animateSelf();
    EXPECT_EQ(box->getParent(), nullptr) << "removed once it lost the focus";
}

}  // namespace
}  // namespace qorv
