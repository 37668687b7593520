// The "Alpha" row of a vector stroke's surface editor headless: which controls it shows
// for each projection and alignment, and that its edits reach the stroke settings.
#include "texproject/ui/VectorMaskRow.h"

#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/Spinner.h"
#include "gui/Text.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "image/ui/TextureBox.h"
#include "paint/VectorSettings.h"
#include "scene/History.h"
#include "texproject/Projector.h"
#include "texproject/ui/ChannelEditor.h"
#include "texproject/ui/MaterialSurfaceEditor.h"

#include <gtest/gtest.h>

#include <string>

namespace qorv {
namespace {

// What maskRowControls found in a row. A null pointer means the row has no such control, which
// tells a left-out check box from an unchecked one. The pointers are borrowed from the row's
// window.
struct MaskRowControls {
    CheckBox* align = nullptr;
    Spinner* rotation = nullptr;
    std::string alignCaption;
};

// Walks the direct elements of the row's window and picks the controls by their dynamic type; with
// two of a kind the later one would win.
MaskRowControls maskRowControls(const ChannelEditor& row)
{
    MaskRowControls found;
    const AutoWindow* w = row.getRowWindow();
    for (size_t i = 0; i < w->getElementCount(); ++i) {
        Control* c = w->getElement(i).get();
        if (auto* box = dynamic_cast<CheckBox*>(c)) {
            found.align = box;
            found.alignCaption = box->getText() ? box->getText() : "";
        }
        if (auto* spin = dynamic_cast<Spinner*>(c))
            found.rotation = spin;
    }
    return found;
}

// Holds the settings and the editor a row works on, and counts the hook calls. The counters run on
// through a test, so compare them with an earlier value where several edits came before.
class VectorMaskRowTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Drops the editor before the texture box windows are released; the hint is fetched here
        // just to clear it for the next test.
        editor = nullptr;
        TextureBox::releaseWindows();
        History::getAndClearHint();
    }
    ChannelEditor* place(uint32_t projectorMode)
    {
        activeChannels = ChannelBitmask(1u << 2);
        editor = new MaterialSurfaceEditor(&surface, &activeChannels, ChannelBitmask(0xFFFFFFu),
                                           MaterialSurfaceEditor::VectorTube);
        // The placer must be set before finalizeUI, as the row is read back right after it. The
        // mode is captured by value because the placer stays in the editor after place() has
        // returned.
        editor->customChannelPlacer = [this, projectorMode](MaterialSurfaceEditor* owner) {
            VectorMaskRowHooks hooks;
            hooks.changed = [this] { ++changes; };
            hooks.alignmentChanged = [this] { ++realigned; };
            placeVectorMaskRow(*owner, settings, projectorMode, hooks);
        };
        editor->finalizeUI();
        return editor->getCustomEditors().empty() ? nullptr : editor->getCustomEditors()[0];
    }

    // Declared before the editor, which gets pointers to the surface and the channels and reaches
    // the settings through its placer; members are destroyed in reverse order, so these outlast
    // it.
    MaterialSurface surface;
    ChannelBitmask activeChannels;
    VectorSettings settings;
    SmartReference<MaterialSurfaceEditor> editor;
    int changes = 0;
    int realigned = 0;
};

TEST_F(VectorMaskRowTest, TheCheckBoxAndTheRotationFollowTheProjectionAndTheAlignment)
{
    struct Case {
        uint32_t mode;
        bool alignMask;
        bool checkBox;  // offered
        bool rotation;  // shown
        bool checked;   // the box, or the alignment the row reads
    };
    const Case cases[] = {
        {Projector::UV, true, true, true, true},
        {Projector::UV, false, true, false, false},
        {Projector::Planar, false, true, false, false},
        // Along the spline the mask always follows the profile.
        {Projector::FitToSpline, false, false, true, true},
        {Projector::TileStrip, false, false, true, true},
        {Projector::TileStrip, true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.alignMask ? " aligned" : " free"));
        // Set before place(), since the row is built for the alignment it finds. TileStrip with a
        // free mask then has no box, a rotation, and still reads as aligned.
        settings.alignMask = c.alignMask;
        ChannelEditor* row = place(c.mode);
        ASSERT_TRUE(row);
        EXPECT_STREQ(row->getText(), "Alpha");
        EXPECT_EQ(row->getDesc().fileKey, "ALPHA");
        const MaskRowControls controls = maskRowControls(*row);
        EXPECT_EQ(controls.align != nullptr, c.checkBox);
        if (controls.align) {
            EXPECT_EQ(controls.alignCaption, "Align To Profile");
            EXPECT_EQ(controls.align->isChecked(), c.checked);
        }
        EXPECT_EQ(controls.rotation != nullptr, c.rotation);
        if (controls.align && controls.rotation) {
            // One line: the check box, then the rotation at its right.
            const GUIRect& box = controls.align->getBounds();
            const GUIRect& spin = controls.rotation->getBounds();
            // Two ranges overlap when each starts before the other ends: a box at 10 to 30 and a
            // spinner at 12 to 34 pass, as 10 < 34 and 12 < 30.
            EXPECT_LT(box.getY0(), spin.getY1());
            EXPECT_LT(spin.getY0(), box.getY1());
            EXPECT_LT(box.getX1(), spin.getX0());
        }
        // Asked of the row itself, so the alignment is checked for the modes without a box too.
        EXPECT_EQ(row->getCustomCheckbox(), c.checked);
        EXPECT_FLOAT_EQ(row->getDesc().rotationStep, 90.0f);
    }
}

TEST_F(VectorMaskRowTest, EditsReachTheStrokeSettings)
{
    settings.alignMask = false;
    ChannelEditor* row = place(Projector::UV);
    ASSERT_TRUE(row);
    MaskRowControls controls = maskRowControls(*row);
    ASSERT_TRUE(controls.align);
    EXPECT_FALSE(controls.rotation);

    // Aligning asks the owner to place the panel again (the rotation now shows).
    controls.align->getConverter().fromBool(true);
    EXPECT_TRUE(settings.alignMask);
    EXPECT_EQ(realigned, 1);
    EXPECT_EQ(changes, 1);
    row->setCustomCheckbox(true);  // unchanged: no second placing
    EXPECT_EQ(realigned, 1);
    // The hooks just count, so the test rebuilds the rows itself, then fetches the row and its
    // controls afresh.
    editor->redoUI();
    row = editor->getCustomEditors()[0];
    controls = maskRowControls(*row);
    ASSERT_TRUE(controls.rotation);

    const int before = changes;
    controls.rotation->setValue(90.0f);
    EXPECT_FLOAT_EQ(settings.maskRotation, 90.0f);
    row->setTexturesEnabled(false);
    EXPECT_FALSE(settings.maskEnabled);
    EXPECT_FALSE(row->getTexturesEnabled());
    SmartReference<TextureResource> mask(new TextureResource());
    row->setTextures(TextureResourceSet::create(mask), true);
    EXPECT_EQ(settings.alphaMask.get(), mask.get());
    EXPECT_EQ(row->getTextures()->getEntries().front().get(), mask.get());
    // The rotation, the toggle and the texture each report at least once; the lower bound lets an
    // edit report more often.
    EXPECT_GE(changes, before + 3);
}

}  // namespace
}  // namespace qorv
