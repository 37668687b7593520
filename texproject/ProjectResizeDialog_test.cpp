// The resize dialog on headless frames: it shows the project's size, keeps entries
// within 8192 and in proportion, and Resize / Return / Cancel / Escape do what they say.
#include "texproject/ProjectResizeDialog.h"

#include "app/Input.h"
#include "gui/Buttons.h"
#include "gui/SizeEditor.h"
#include "gui/TextBox.h"
#include "scene/History.h"
#include "texproject/LayerProject.h"

#include <gtest/gtest.h>

#include <string>

namespace qorv {
namespace {

// Replaces the whole text of a box the way a user would. The dialog's values are to be looked at
// only after this returns, since the entry counts once focus is lost.
void resizeDialogType(TextBox* box, const char* text)
{
    box->setFocused(true);  // selects all
    box->focusedInputText(text);
    box->setFocused(false);  // commits
}

// Finds a button among the dialog's direct elements by its exact caption and returns the first
// match, or null if there is none. The dialog keeps ownership, so the pointer is good only while
// the dialog lives.
Button* resizeDialogButton(const ProjectResizeDialog& dialog, const char* caption)
{
    for (size_t i = 0; i < dialog.getElementCount(); ++i)
        if (auto* b = dynamic_cast<Button*>(dialog.getElement(i).get()); b && std::string(b->getText()) == caption)
            return b;
    return nullptr;
}

TEST(ProjectResizeDialogTest, SizeEntriesStartAtTheProjectSizeStayInRangeAndInProportion)
{
    LayerProject project;
    project.options.width = 2048;
    project.options.height = 1024;
    // The test's own reference keeps the dialog alive, so its values can still be read whatever
    // happens to it on closing.
    SmartReference<ProjectResizeDialog> dialog(new ProjectResizeDialog(&project));
    EXPECT_STREQ(dialog->getText(), "Resize Texture Project");
    EXPECT_EQ(dialog->getWidth(), 2048u);
    EXPECT_EQ(dialog->getHeight(), 1024u);
    SizeEditor* size = dialog->getSizeEditor();
    ASSERT_NE(size, nullptr);
    EXPECT_TRUE(size->getLockAspect());
    EXPECT_TRUE(size->powerOfTwo);

    // The project is 2048 by 1024, so the locked ratio is 2:1 and a width of 1024 brings the
    // height to 512.
    resizeDialogType(size->getWidthBox(), "1024");
    EXPECT_EQ(dialog->getWidth(), 1024u);
    EXPECT_EQ(dialog->getHeight(), 512u) << "aspect lock";
    // 9000 is above the maximum: the dialog's onChange sets the width back to 8192, and the lock
    // then makes the height 4096.
    resizeDialogType(size->getWidthBox(), "9000");
    EXPECT_EQ(dialog->getWidth(), 8192u);
    EXPECT_EQ(dialog->getHeight(), 4096u);
    EXPECT_EQ(project.options.width, 2048u) << "the dialog only edits its own values";
}

// What the resize action is handed after an entry: never a side of 0 (a project or
// tile of no texels), never more than 8192, whichever box was typed into.
TEST(ProjectResizeDialogTest, TheActionIsHandedASizeInRange)
{
    LayerProject project;
    project.options.width = 2048;
    project.options.height = 1024;
    // One entry typed into one box, and the size the action must then see. The side not typed into
    // starts from 2048 by 1024.
    struct Case {
        const char* text;
        bool widthBox;
        bool lock;
        uint32_t width, height;
    };
    // A 0 becomes 1 while the other side keeps its starting value, locked or not. 512 with the
    // lock gives 256, and 9000 without it is cut to 8192 beside an unchanged 2048.
    const Case cases[] = {
        {"0", true, true, 1, 1024},     // the lock has no height for a width of 0
        {"0", false, true, 2048, 1},
        {"0", true, false, 1, 1024},
        {"0", false, false, 2048, 1},
        {"512", true, true, 512, 256},
        {"9000", false, false, 2048, 8192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.widthBox ? "width " : "height ") + c.text + (c.lock ? " locked" : ""));
        SmartReference<ProjectResizeDialog> dialog(new ProjectResizeDialog(&project));
        uint32_t seenWidth = 0, seenHeight = 0;
        // Runs inside goResize, after both sides have been raised to at least 1, so it records
        // what a real action would be handed.
        dialog->resizeAction = [&] {
            seenWidth = dialog->getWidth();
            seenHeight = dialog->getHeight();
        };
        SizeEditor* size = dialog->getSizeEditor();
        size->setLockAspect(c.lock);
        resizeDialogType(c.widthBox ? size->getWidthBox() : size->getHeightBox(), c.text);
        dialog->goResize();
        EXPECT_EQ(seenWidth, c.width);
        EXPECT_EQ(seenHeight, c.height);
        // The pile is static and outlives this loop's dialogs, so it is emptied before the next
        // case and before the project goes away.
        LayerProject::clearRecompositePile();
    }
}

TEST(ProjectResizeDialogTest, ResizeReturnCancelAndEscape)
{
    // The handler is static. It is installed so that a click's undo tag reaches History, and taken
    // out again at the end so that later tests do not inherit it.
    Control::setUndoHintHandler(&History::suggestUndoHint);
    LayerProject project;
    project.options.width = project.options.height = 512;
    // A way of ending the dialog: by key or by button, with or without resizing, and with or
    // without an action set.
    struct Case {
        const char* what;
        bool viaKey;
        bool resize;
        bool withAction;
    };
    // The last case leaves resizeAction empty: goResize must then skip the call and still run the
    // pile and close.
    const Case cases[] = {
        {"Resize button", false, true, true}, {"Return", true, true, true},
        {"Cancel button", false, false, true}, {"Escape", true, false, true},
        {"Resize without an action", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmartReference<ProjectResizeDialog> dialog(new ProjectResizeDialog(&project));
        int applied = 0;
        uint32_t seenWidth = 0;
        if (c.withAction)
            dialog->resizeAction = [&] {
                ++applied;
                seenWidth = dialog->getWidth();
            };
        resizeDialogType(dialog->getSizeEditor()->getWidthBox(), "256");
        // Files a request under a known text, which later shows whether the pile was processed.
        project.recomposite(true, "resize test");
        ASSERT_NE(LayerProject::findRequest(&project), nullptr);
        // Drops any hint left by an earlier case, so that one found after the click comes from the
        // click.
        History::getAndClearHint();
        if (c.viaKey) {
            Input input;
            input.keys[c.resize ? Input::Return : Input::Escape].down = true;
            input.keys[c.resize ? Input::Return : Input::Escape].pressed = true;
            EXPECT_TRUE(dialog->focusedInputKey(input));
        } else {
            Button* button = resizeDialogButton(*dialog, c.resize ? "Resize" : "Cancel");
            ASSERT_NE(button, nullptr);
            button->click();
            // The tag belongs to the Resize button, so it is expected on that route only and not
            // for Return.
            if (c.resize) {
                EXPECT_EQ(History::getAndClearHint(), "Adjust Project Resolution");
            }
        }
        EXPECT_TRUE(dialog->isClosed());
        EXPECT_EQ(applied, c.resize && c.withAction ? 1 : 0);
        if (applied) {
            EXPECT_EQ(seenWidth, 256u);
        }
        // Processing may file a follow-up request of its own, never this one again.
        const LayerProject::CompositeRequest* left = LayerProject::findRequest(&project);
        // After a resize the filed request must be gone, so the left side is true. After a cancel
        // it is still there with its text, so the left side is false, which again equals c.resize.
        EXPECT_EQ(!left || left->text != "resize test", c.resize) << "the pile runs on resize only";
        LayerProject::clearRecompositePile();

        // A closed dialog does nothing more.
        dialog->goResize();
        EXPECT_EQ(applied, c.resize && c.withAction ? 1 : 0);
    }
    // A key that is neither Return nor Escape must be reported as not handled and must leave the
    // dialog open.
    Input other;
    other.keys[Input::Space].pressed = true;
    SmartReference<ProjectResizeDialog> dialog(new ProjectResizeDialog(&project));
    EXPECT_FALSE(dialog->focusedInputKey(other));
    EXPECT_FALSE(dialog->isClosed());
    Control::setUndoHintHandler(nullptr);
}

} // namespace
} // namespace qorv
