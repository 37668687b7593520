/*
 * Checks that SavePresetWindow builds its boxes from a manifest, edits just its own copy and saves
 * by button or Return. Two helpers search the window's elements for the check boxes and the Save
 * button, so the tests depend on element order and labels rather than on layout.
 */
#include "gui/SavePresetWindow.h"

#include "app/UserKeys.h"
#include "gui/Buttons.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

// { "a": true, "g": { "b": false, "c": true }, "n": 3 }
JSONObject makeManifest()
{
    // Storage is set up before the first value is added.
    JSONObject m;
    m.initStorage();
    m.set("a", true);
    JSONObject g = m.createObject("g");
    g.set("b", false);
    g.set("c", true);
    m.set("n", 3);
    return m;
}

// Returns the boxes in element order, which follows the manifest depth first. The pointers are
// borrowed from the window and should be fetched again after setManifest.
std::vector<CheckBox*> boxes(const SavePresetWindow& w)
{
    std::vector<CheckBox*> out;
    for (size_t i = 0; i < w.getElementCount(); ++i)
        if (auto* box = dynamic_cast<CheckBox*>(w.getElement(i).get()))
            out.push_back(box);
    return out;
}

Button* saveButton(const SavePresetWindow& w)
{
    for (size_t i = 0; i < w.getElementCount(); ++i)
        if (auto* b = dynamic_cast<Button*>(w.getElement(i).get()); b && std::string(b->getText()) == "Save")
            return b;
    return nullptr;
}

TEST(SavePresetWindowTest, LeavesBecomeCheckBoxesEditingTheCopy)
{
    SmartReference<SavePresetWindow> w(new SavePresetWindow(true));
    JSONObject original = makeManifest();
    w->setManifest(original);
    const std::vector<CheckBox*> b = boxes(*w);
    ASSERT_EQ(b.size(), 4u);
    const struct {
        const char* label;
        bool ticked;
    } expected[] = {{"a", true}, {"b", false}, {"c", true}, {"n", true}};
    for (size_t i = 0; i < b.size(); ++i) {
        EXPECT_STREQ(b[i]->getText(), expected[i].label);
        EXPECT_EQ(b[i]->isChecked(), expected[i].ticked) << expected[i].label;
    }

    // Unticking "c" and ticking "b" edit the window's copy only.
    int saves = 0;
    w->callback = [&] { ++saves; };
    b[2]->setChecked(false);
    // The write into the manifest happens in the box's callback, so the test runs it by hand after
    // changing the tick.
    b[2]->callback(b[2]);
    b[1]->setChecked(true);
    b[1]->callback(b[1]);
    // Starts as the opposite of the expected result, so the false below must come from the
    // manifest. That false then serves the check of b in the same way.
    bool value = true;
    ASSERT_TRUE(w->getManifest().getObject("g").get("c", value));
    EXPECT_FALSE(value);
    ASSERT_TRUE(w->getManifest().getObject("g").get("b", value));
    EXPECT_TRUE(value);
    ASSERT_TRUE(original.getObject("g").get("c", value));
    EXPECT_TRUE(value) << "the caller's manifest keeps its values";

    Button* save = saveButton(*w);
    ASSERT_NE(save, nullptr);
    save->click();
    EXPECT_EQ(saves, 1);

    // A new manifest replaces every box.
    JSONObject small;
    small.initStorage();
    small.set("only", false);
    w->setManifest(small);
    ASSERT_EQ(boxes(*w).size(), 1u);
    EXPECT_STREQ(boxes(*w)[0]->getText(), "only");
}

TEST(SavePresetWindowTest, ReturnSavesOnlyWhenSavingIsEnabled)
{
    // The key bindings are shared by the whole process: they start from a known set here and are
    // cleared at the end so that other tests do not inherit them.
    UserKeys::clear();
    UserKeys::registerCommonHotkeys();
    Input in;
    in.keys[Input::Return].down = in.keys[Input::Return].pressed = true;
    for (bool enabled : {true, false}) {
        SmartReference<SavePresetWindow> w(new SavePresetWindow(enabled));
        w->setManifest(makeManifest());
        int saves = 0;
        w->callback = [&] { ++saves; };
        // With saving disabled the key is reported as not handled, the callback does not run and
        // there is no Save button.
        EXPECT_EQ(w->focusedInputKey(in), enabled);
        EXPECT_EQ(saves, enabled ? 1 : 0);
        EXPECT_EQ(saveButton(*w) != nullptr, enabled);
    }
    UserKeys::clear();
}

TEST(SavePresetWindowTest, AnInvalidManifestLeavesOnlyTheHeading)
{
    SmartReference<SavePresetWindow> w(new SavePresetWindow(true));
    w->setManifest(JSONObject());
    // addElements returns at once for an invalid node, while the heading and the Save button are
    // added outside it.
    EXPECT_TRUE(boxes(*w).empty());
    ASSERT_NE(saveButton(*w), nullptr);
    saveButton(*w)->click();  // no callback set: nothing happens
    EXPECT_FALSE(w->getManifest().isValid());
}

}  // namespace
}  // namespace qorv
