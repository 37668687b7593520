/*
 * Drives the brush, smudge and clone stamp editors through their controls, as a user would. The
 * fixture installs its own palette as the edited one and resets the shared tool settings, helpers
 * find controls by type and caption, and the tests then check where an edit landed. Brush edits
 * belong in the palette, tool options in the shared settings, and stencil edits also leave the
 * name of an undo step in History. Several tests check the opposite too, that an edit did not
 * reach the place it doesn't belong.
 */
#include "paint/CloneStampEditor.h"
#include "paint/SmudgeEditor.h"

#include "gui/Buttons.h"
#include "gui/Drawer.h"
#include "gui/GUIDraw.h"
#include "gui/ListBox.h"
#include "gui/Slider.h"
#include "paint/TransferToolSettings.h"
#include "scene/History.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace qorv {
namespace {

// ToolPalette::editedSource is a plain function pointer, which a capturing lambda can't convert
// to, so the fixture's palette is reached through this global.
ToolPalette* gTransferEditorPalette = nullptr;

class TransferEditorTest : public ::testing::Test {
protected:
    // The shared settings outlive a single test. Without the reset, a value set in one test would
    // become the starting value of the next.
    void SetUp() override
    {
        gTransferEditorPalette = &palette;
        ToolPalette::editedSource = []() { return gTransferEditorPalette; };
        SmudgeToolSettings::shared() = SmudgeToolSettings();
        CloneStampToolSettings::shared() = CloneStampToolSettings();
    }
    // The palette is a member and dies with the fixture, so the source and the pointer are cleared
    // while it still exists.
    void TearDown() override
    {
        ToolPalette::editedSource = nullptr;
        gTransferEditorPalette = nullptr;
    }

    // GoogleTest builds a new fixture object for each test, so each one starts with a default
    // palette.
    ToolPalette palette;
};

// Every control below `root`, depth first, with every drawer opened: an auto-layout
// window's elements (hidden ones too), any other control's children.
void transferEditorControls(Control* root, std::vector<Control*>& out)
{
    // The next level is collected in full before any drawer is opened, so opening one can't
    // disturb the list being walked.
    std::vector<Control*> below;
    if (auto* window = dynamic_cast<AutoWindow*>(root)) {
        for (size_t i = 0; i < window->getElementCount(); ++i)
            if (Control* element = window->getElement(i).get())
                below.push_back(element);
    } else {
        for (const SmartReference<Control>& child : root->getChildren())
            below.push_back(child.get());
    }
    for (Control* control : below) {
        // Opened before the descent, so the controls inside are visited with their drawer already
        // open.
        if (auto* drawer = dynamic_cast<Drawer*>(control))
            drawer->setOpen(true);
        out.push_back(control);
        transferEditorControls(control, out);
    }
}

// Returns the first match in depth-first order, or null. Type and caption must both fit, so a
// label with the same text as a slider is passed over. The search opens the drawers it meets as a
// side effect.
template <class T>
T* transferEditorFind(Control& root, const char* text)
{
    std::vector<Control*> all;
    transferEditorControls(&root, all);
    for (Control* control : all)
        if (auto* typed = dynamic_cast<T*>(control); typed && std::string(control->getText()) == text)
            return typed;
    return nullptr;
}

// The captions of the scroll area's drawers, top to bottom.
std::vector<std::string> transferEditorDrawers(Control& root)
{
    // The walk lists a parent before its contents, so an outer drawer's title comes ahead of those
    // nested in it.
    std::vector<Control*> all;
    transferEditorControls(&root, all);
    std::vector<std::string> titles;
    for (Control* control : all)
        if (dynamic_cast<Drawer*>(control))
            titles.push_back(control->getText());
    return titles;
}

TEST_F(TransferEditorTest, EachEditorShowsItsToolsDrawerFirstAndItsOwnTipRows)
{
    SmudgeEditor smudge;
    CloneStampEditor clone;
    EXPECT_EQ(smudge.getId(), "smudgeeditor");
    EXPECT_EQ(clone.getId(), "clonestampeditor");
    EXPECT_EQ(smudge.toolId(), PaintToolSmudge);
    EXPECT_EQ(clone.toolId(), PaintToolCloneStamp);
    ASSERT_FALSE(transferEditorDrawers(smudge).empty());
    EXPECT_EQ(transferEditorDrawers(smudge)[0], "Smudge Settings");
    EXPECT_EQ(transferEditorDrawers(smudge)[1], "Brush Tip");
    EXPECT_EQ(transferEditorDrawers(clone)[0], "Clone Stamp Settings");

    struct Row {
        const char* label;
        bool inSmudge, inClone;
    };
    // "Size" is expected in both editors and so proves that the search works; without such a row,
    // a null for "Scatter" could just mean that nothing is ever found.
    const Row rows[] = {{"Spacing", false, true}, {"Scatter", false, false}, {"Size", true, true}};
    for (const Row& r : rows) {
        EXPECT_EQ(transferEditorFind<Slider>(smudge, r.label) != nullptr, r.inSmudge) << "smudge " << r.label;
        EXPECT_EQ(transferEditorFind<Slider>(clone, r.label) != nullptr, r.inClone) << "clone " << r.label;
    }
    EXPECT_FALSE(transferEditorFind<CheckBox>(smudge, "Adaptive Flow"));
    EXPECT_TRUE(transferEditorFind<CheckBox>(clone, "Adaptive Flow"));
    for (BrushEditor* editor : {(BrushEditor*)&smudge, (BrushEditor*)&clone}) {
        // The list is still found because the walk includes hidden elements; the test wants it
        // present but not shown.
        ListBox* alignment = transferEditorFind<ListBox>(*editor, "Alignment");
        ASSERT_TRUE(alignment);
        EXPECT_TRUE(alignment->getHidden()) << editor->getId() << ": the brush keeps its alignment";
    }

    // The smudge's spacing is fixed, and lands in the smudge's palette entry only.
    smudge.animateSelf();
    EXPECT_FLOAT_EQ(palette.tools[PaintToolSmudge].brush.value(BrushSlot::Spacing), 0.01f);
    EXPECT_EQ(palette.tools[PaintToolSmudge].brush.spacing.jitter, 0.0f);
    // The plain brush entry must differ, or the smudge editor would have written to the wrong
    // tool.
    EXPECT_NE(palette.tools[PaintToolBrush].brush.value(BrushSlot::Spacing), 0.01f);
}

TEST_F(TransferEditorTest, DrawersSetTheToolsNotTheBrush)
{
    SmudgeEditor smudge;
    CloneStampEditor clone;
    // Lets the editor put its spacing into the palette before the hash is taken, so that a later
    // difference can't come from that.
    smudge.animateSelf();
    const uint64_t smudgeBrush = palette.tools[PaintToolSmudge].brush.getHash();

    ListBox* over = transferEditorFind<ListBox>(smudge, "Smudge Over: ");
    ASSERT_TRUE(over);
    EXPECT_EQ(over->getSelectedItem(), 1) << "Contiguous Mesh by default";
    // Items are picked by position, while the expectation below is on the id that gets stored.
    over->selectItem(2, true);
    EXPECT_EQ(SmudgeToolSettings::shared().smudgeOver, SmudgeOverUVIsland);
    ListBox* from = transferEditorFind<ListBox>(smudge, "Select From: ");
    ASSERT_TRUE(from);
    from->selectItem(0, true);
    EXPECT_EQ(SmudgeToolSettings::shared().selectFrom, SelectFromCurrentLayer);
    // The clone stamp stays on its default; if both tools shared one value, the choice just made
    // would show here.
    EXPECT_EQ(CloneStampToolSettings::shared().selectFrom, SelectFromAllLayers) << "each tool has its own";
    Slider* distance = transferEditorFind<Slider>(smudge, "Smudge Distance");
    ASSERT_TRUE(distance);
    distance->getConverter().fromFloat(0.25f);
    EXPECT_FLOAT_EQ(SmudgeToolSettings::shared().smudgeDistance, 0.25f);
    // Gives the editor another chance to write its brush back before the hash is compared.
    smudge.animateSelf();
    EXPECT_EQ(palette.tools[PaintToolSmudge].brush.getHash(), smudgeBrush) << "no brush write-back";

    CheckBox* reset = transferEditorFind<CheckBox>(clone, "Reset Position");
    ASSERT_TRUE(reset);
    // Switched on and off again, since a box that could only set the flag would pass the first
    // check.
    reset->getConverter().fromBool(true);
    EXPECT_TRUE(CloneStampToolSettings::shared().resetPosition);
    reset->getConverter().fromBool(false);
    EXPECT_FALSE(CloneStampToolSettings::shared().resetPosition);
}

TEST_F(TransferEditorTest, ToggleStencilChangesNothingInTheTransferEditors)
{
    SmudgeEditor smudge;
    CloneStampEditor clone;
    for (BrushEditor* editor : {(BrushEditor*)&smudge, (BrushEditor*)&clone}) {
        Brush stencilled = editor->brush();
        // The stencil gets a texture because the toggle does nothing without one in the plain
        // brush editor either, and the test would then prove nothing.
        stencilled.stencil.texture = SmartReference<TextureResource>(new TextureResource());
        editor->setBrush(stencilled);
        // Taken after setBrush, so the comparison sees the effect of the toggle alone.
        const bool before = editor->brush().stencil.enabled;
        editor->toggleStencil();
        EXPECT_EQ(editor->brush().stencil.enabled, before) << editor->getId();
    }
}

// The slider captions of a bar, left to right.
std::vector<std::string> transferEditorSliders(AutoWindow& bar)
{
    std::vector<std::string> labels;
    // Looks at the bar's own elements and does not descend, so sliders inside nested controls are
    // not listed.
    for (size_t i = 0; i < bar.getElementCount(); ++i)
        if (auto* slider = dynamic_cast<Slider*>(bar.getElement(i).get()))
            labels.push_back(slider->getText());
    return labels;
}

TEST_F(TransferEditorTest, MiniBarsHoldTheLayoutsSliders)
{
    bool mask = false;
    // The hook's lambda captures nothing and reaches the local flag through this static pointer.
    // The pointer is good only while the test runs, which is why the hook is cleared at the end.
    static bool* sMask = nullptr;
    sMask = &mask;
    BrushEditor::editingMask = []() { return *sMask; };
    using Labels = std::vector<std::string>;
    {
        BrushEditor editor;
        SmartReference<AutoWindow> bar(new AutoWindow());
        editor.placeMinibarUI(*bar);
        EXPECT_EQ(transferEditorSliders(*bar), (Labels{"Size", "Opacity", "Flow", "Culling", "Lazy Mouse"}));
        EXPECT_EQ(editor.miniBar(), bar.get());

        // A bar slider is an edit like any other: it reaches the palette.
        Slider* opacity = transferEditorFind<Slider>(*bar, "Opacity");
        ASSERT_TRUE(opacity);
        opacity->getConverter().fromFloat(0.4f);
        EXPECT_FLOAT_EQ(palette.tools[0].brush.value(BrushSlot::Opacity), 0.4f);
        Slider* lazy = transferEditorFind<Slider>(*bar, "Lazy Mouse");
        lazy->getConverter().fromFloat(12.6f);
        // 12.6 has to arrive as 13: the value is rounded, where cutting off the fraction would
        // give 12.
        EXPECT_EQ(palette.tools[0].brush.smoothing.laziness, 13);

        // A Tube brush keeps size and lazy mouse only; the editor refills its bar itself.
        Brush tube = palette.tools[0].brush;
        tube.projection.projectionMode = uint8_t(BrushProjectionMode::Tube);
        // The brush is changed behind the editor's back, in the palette. The following animateSelf
        // is where the editor has to notice and rebuild the bar.
        palette.setBrush(0, tube);
        editor.animateSelf();
        ASSERT_EQ(editor.mode(), BrushEditor::StandaloneTube);
        EXPECT_EQ(transferEditorSliders(*bar), (Labels{"Size", "Lazy Mouse"}));
    }
    {
        // Inside a mask "Value" paints the mask's grey: the surface's colour, not the brush.
        mask = true;
        // Channel 0 is the one painted inside a mask. Its grey of 0.5 differs from the 0.2 set
        // below, so both reading and writing are really tested.
        palette.tools[0].surface.channel(0).setColor(0.5f, 0.5f, 0.5f);
        BrushEditor editor;
        SmartReference<AutoWindow> bar(new AutoWindow());
        editor.placeMinibarUI(*bar);
        EXPECT_EQ(transferEditorSliders(*bar), (Labels{"Size", "Opacity", "Flow", "Culling", "Lazy Mouse", "Value"}));
        EXPECT_FLOAT_EQ(BrushEditor::paintValue(), 0.5f);
        // The hash is taken before the slider moves, to show that the brush has no part in this
        // edit.
        const uint64_t brush = palette.tools[0].brush.getHash();
        transferEditorFind<Slider>(*bar, "Value")->getConverter().fromFloat(0.2f);
        EXPECT_FLOAT_EQ(palette.tools[0].surface.channel(0).getGoalColor().x, 0.2f);
        EXPECT_EQ(palette.tools[0].brush.getHash(), brush);
        mask = false;
    }
    {
        SmudgeEditor smudge;
        SmartReference<AutoWindow> bar(new AutoWindow());
        smudge.placeMinibarUI(*bar);
        ASSERT_FALSE(transferEditorSliders(*bar).empty());
        EXPECT_EQ(transferEditorSliders(*bar)[0], "Smudge Distance");
        // 7.0 lies beyond the upper end and must be stored as 1.0.
        transferEditorFind<Slider>(*bar, "Smudge Distance")->getConverter().fromFloat(7.0f);
        EXPECT_FLOAT_EQ(SmudgeToolSettings::shared().smudgeDistance, 1.0f) << "kept in range";
    }
    // Clears the hook so that later tests don't call into a pointer to this test's local flag.
    BrushEditor::editingMask = nullptr;
}

TEST_F(TransferEditorTest, StencilNudgesAndTheToggleNameTheirUndoSteps)
{
    BrushEditor editor;
    // One case is the undo name expected, the action, and a check on the stencil that the palette
    // then holds.
    struct Case {
        const char* undo;
        std::function<void()> nudge;
        std::function<bool(const BrushStencilSettings&)> check;
    };
    // The cases run in order on one editor and build on each other. The first takes the scale from
    // 1 to 1 / 1.02, about 0.98, and the second multiplies it back to 1, so swapping them breaks
    // both checks.
    const Case cases[] = {
        {"Adjust Stencil Scale", [&]() { editor.nudgeStencilScale(true); },
         [](const BrushStencilSettings& s) { return std::fabs(s.tileU - 1.0f / 1.02f) < 1e-6f && s.tileU == s.tileV; }},
        {"Adjust Stencil Scale", [&]() { editor.nudgeStencilScale(false); },
         [](const BrushStencilSettings& s) { return std::fabs(s.tileU - 1.0f) < 1e-6f; }},
        {"Adjust Stencil Angle", [&]() { editor.nudgeStencilRotation(true); },
         [](const BrushStencilSettings& s) { return s.rotation == 0.5f; }},
        {"Adjust Stencil Angle", [&]() { editor.setStencilRotation(30.0f); },
         [](const BrushStencilSettings& s) { return s.rotation == 30.0f; }},
        {"Adjust Stencil Position", [&]() { editor.nudgeStencilPosition(vec4(0.1f, 0.2f, 0, 0)); },
         [](const BrushStencilSettings& s) { return std::fabs(s.offsetX - 0.1f) < 1e-6f && s.offsetY == 0.2f; }},
    };
    for (const Case& c : cases) {
        // Drops any hint left from before, so the name read after the nudge must come from the
        // nudge itself.
        History::getAndClearHint();
        c.nudge();
        EXPECT_EQ(History::getAndClearHint(), c.undo);
        EXPECT_TRUE(c.check(palette.tools[0].brush.stencil)) << c.undo;
    }

    // Without a texture the toggle does nothing; with one, two toggles are two steps back
    // to where they began.
    editor.toggleStencil();
    // The loop's last read emptied the hint, so an empty string here means that the toggle
    // recorded no step.
    EXPECT_EQ(History::getAndClearHint(), "");
    EXPECT_FALSE(palette.tools[0].brush.stencil.enabled);
    Brush textured = palette.tools[0].brush;
    textured.stencil.texture = SmartReference<TextureResource>(new TextureResource());
    editor.setBrush(textured);
    // The stencil begins disabled, so the first toggle must enable it and the second disable it,
    // each leaving a hint of its own.
    for (bool enabled : {true, false}) {
        editor.toggleStencil();
        EXPECT_EQ(History::getAndClearHint(), "Toggle Stencil");
        EXPECT_EQ(palette.tools[0].brush.stencil.enabled, enabled);
    }
}

}  // namespace
}  // namespace qorv
