#include "paint/CloneStampEditor.h"
#include "paint/SmudgeEditor.h"
#include "paint/StencilWidget.h"
#include "paint/SymmetryWidget.h"

#include "gui/Buttons.h"
#include "gui/DragDrop.h"
#include "gui/Drawer.h"
#include "gui/GUIDraw.h"
#include "gui/ListBox.h"
#include "gui/Slider.h"
#include "gui/ScrollBox.h"
#include "gui/TextBox.h"
#include "paint/TransferToolSettings.h"
#include "scene/History.h"
#include "scene/ToolSettingsWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace qorv {
namespace {

ToolPalette* gBrushEditorPanelPalette = nullptr;

class BrushEditorPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gBrushEditorPanelPalette = &palette;
        ToolPalette::editedSource = []() { return gBrushEditorPanelPalette; };
        SmudgeToolSettings::shared() = SmudgeToolSettings();
        CloneStampToolSettings::shared() = CloneStampToolSettings();
    }
    void TearDown() override
    {
        ToolPalette::editedSource = nullptr;
        gBrushEditorPanelPalette = nullptr;
    }

    ToolPalette palette;
};

// Every control below `root`, depth first, with every drawer opened: an auto-layout
// window's elements (hidden ones too), any other control's children.
void brushPanelControls(Control* root, std::vector<Control*>& out)
{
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
        if (auto* drawer = dynamic_cast<Drawer*>(control))
            drawer->setOpen(true);
        out.push_back(control);
        brushPanelControls(control, out);
    }
}

template <class T>
T* brushPanelFind(Control& root, const char* text)
{
    std::vector<Control*> all;
    brushPanelControls(&root, all);
    for (Control* control : all)
        if (auto* typed = dynamic_cast<T*>(control); typed && std::string(control->getText()) == text)
            return typed;
    return nullptr;
}

// The captions of the scroll area's drawers, top to bottom.
std::vector<std::string> brushPanelDrawers(Control& root)
{
    std::vector<Control*> all;
    brushPanelControls(&root, all);
    std::vector<std::string> titles;
    for (Control* control : all)
        if (dynamic_cast<Drawer*>(control))
            titles.push_back(control->getText());
    return titles;
}

TEST_F(BrushEditorPanelTest, EachEditorShowsItsToolsDrawerFirstAndItsOwnTipRows)
{
    SmudgeEditor smudge;
    CloneStampEditor clone;
    EXPECT_EQ(smudge.getId(), "smudgeeditor");
    EXPECT_EQ(clone.getId(), "clonestampeditor");
    EXPECT_EQ(smudge.toolId(), PaintToolSmudge);
    EXPECT_EQ(clone.toolId(), PaintToolCloneStamp);
    ASSERT_FALSE(brushPanelDrawers(smudge).empty());
    EXPECT_EQ(brushPanelDrawers(smudge)[0], "Smudge Settings");
    EXPECT_EQ(brushPanelDrawers(smudge)[1], "Brush Tip");
    EXPECT_EQ(brushPanelDrawers(clone)[0], "Clone Stamp Settings");

    struct Row {
        const char* label;
        bool inSmudge, inClone;
    };
    const Row rows[] = {{"Spacing", false, true}, {"Scatter", false, false}, {"Size", true, true}};
    for (const Row& r : rows) {
        EXPECT_EQ(brushPanelFind<Slider>(smudge, r.label) != nullptr, r.inSmudge) << "smudge " << r.label;
        EXPECT_EQ(brushPanelFind<Slider>(clone, r.label) != nullptr, r.inClone) << "clone " << r.label;
    }
    EXPECT_FALSE(brushPanelFind<CheckBox>(smudge, "Adaptive Flow"));
    EXPECT_TRUE(brushPanelFind<CheckBox>(clone, "Adaptive Flow"));
    for (BrushEditor* editor : {(BrushEditor*)&smudge, (BrushEditor*)&clone}) {
        ListBox* alignment = brushPanelFind<ListBox>(*editor, "Alignment");
        ASSERT_TRUE(alignment);
        EXPECT_TRUE(alignment->getHidden()) << editor->getId() << ": the brush keeps its alignment";
    }

    // The smudge's spacing is fixed, and lands in the smudge's palette entry only.
    smudge.animateSelf();
    EXPECT_FLOAT_EQ(palette.tools[PaintToolSmudge].brush.value(BrushSlot::Spacing), 0.01f);
    EXPECT_EQ(palette.tools[PaintToolSmudge].brush.spacing.jitter, 0.0f);
    EXPECT_NE(palette.tools[PaintToolBrush].brush.value(BrushSlot::Spacing), 0.01f);
}

TEST_F(BrushEditorPanelTest, DrawersSetTheToolsNotTheBrush)
{
    SmudgeEditor smudge;
    CloneStampEditor clone;
    smudge.animateSelf();
    const uint64_t smudgeBrush = palette.tools[PaintToolSmudge].brush.getHash();

    ListBox* over = brushPanelFind<ListBox>(smudge, "Smudge Over: ");
    ASSERT_TRUE(over);
    EXPECT_EQ(over->getSelectedItem(), 1) << "Contiguous Mesh by default";
    over->selectItem(2, true);
    EXPECT_EQ(SmudgeToolSettings::shared().smudgeOver, SmudgeOverUVIsland);
    ListBox* from = brushPanelFind<ListBox>(smudge, "Select From: ");
    ASSERT_TRUE(from);
    from->selectItem(0, true);
    EXPECT_EQ(SmudgeToolSettings::shared().selectFrom, SelectFromCurrentLayer);
    EXPECT_EQ(CloneStampToolSettings::shared().selectFrom, SelectFromAllLayers) << "each tool has its own";
    Slider* distance = brushPanelFind<Slider>(smudge, "Smudge Distance");
    ASSERT_TRUE(distance);
    distance->getConverter().fromFloat(0.25f);
    EXPECT_FLOAT_EQ(SmudgeToolSettings::shared().smudgeDistance, 0.25f);
    smudge.animateSelf();
    EXPECT_EQ(palette.tools[PaintToolSmudge].brush.getHash(), smudgeBrush) << "no brush write-back";

    CheckBox* reset = brushPanelFind<CheckBox>(clone, "Reset Position");
    ASSERT_TRUE(reset);
    reset->getConverter().fromBool(true);
    EXPECT_TRUE(CloneStampToolSettings::shared().resetPosition());
    reset->getConverter().fromBool(false);
    EXPECT_FALSE(CloneStampToolSettings::shared().resetPosition());
}

TEST_F(BrushEditorPanelTest, ToggleStencilChangesNothingInTheTransferEditors)
{
    SmudgeEditor smudge;
    CloneStampEditor clone;
    for (BrushEditor* editor : {(BrushEditor*)&smudge, (BrushEditor*)&clone}) {
        Brush stencilled = editor->brush();
        stencilled.stencil.texture = SmartReference<TextureResource>(new TextureResource());
        editor->setBrush(stencilled);
        const bool before = editor->brush().stencil.enabled;
        editor->toggleStencil();
        EXPECT_EQ(editor->brush().stencil.enabled, before) << editor->getId();
    }
}

// The slider captions of a bar, left to right.
std::vector<std::string> brushPanelSliders(AutoWindow& bar)
{
    std::vector<std::string> labels;
    for (size_t i = 0; i < bar.getElementCount(); ++i)
        if (auto* slider = dynamic_cast<Slider*>(bar.getElement(i).get()))
            labels.push_back(slider->getText());
    return labels;
}

TEST_F(BrushEditorPanelTest, MiniBarsHoldTheLayoutsSliders)
{
    bool mask = false;
    static bool* sMask = nullptr;
    sMask = &mask;
    BrushEditor::editingMask = []() { return *sMask; };
    using Labels = std::vector<std::string>;
    {
        BrushEditor editor;
        SmartReference<AutoWindow> bar(new AutoWindow());
        editor.placeMinibarUI(*bar);
        EXPECT_EQ(brushPanelSliders(*bar), (Labels{"Size", "Opacity", "Flow", "Culling", "Lazy Mouse"}));
        EXPECT_EQ(editor.miniBar(), bar.get());

        // A bar slider is an edit like any other: it reaches the palette.
        Slider* opacity = brushPanelFind<Slider>(*bar, "Opacity");
        ASSERT_TRUE(opacity);
        opacity->getConverter().fromFloat(0.4f);
        EXPECT_FLOAT_EQ(palette.tools[0].brush.value(BrushSlot::Opacity), 0.4f);
        Slider* lazy = brushPanelFind<Slider>(*bar, "Lazy Mouse");
        lazy->getConverter().fromFloat(12.6f);
        EXPECT_EQ(palette.tools[0].brush.smoothing.laziness, 13);

        // A Tube brush keeps size and lazy mouse only; the editor refills its bar itself.
        Brush tube = palette.tools[0].brush;
        tube.projection.projectionMode = uint8_t(BrushProjectionMode::Tube);
        palette.setBrush(0, tube);
        editor.animateSelf();
        ASSERT_EQ(editor.mode(), BrushEditor::StandaloneTube);
        EXPECT_EQ(brushPanelSliders(*bar), (Labels{"Size", "Lazy Mouse"}));
    }
    {
        // Inside a mask "Value" paints the mask's grey: the surface's colour, not the brush.
        mask = true;
        palette.tools[0].surface.channel(0).setColor(0.5f, 0.5f, 0.5f);
        BrushEditor editor;
        SmartReference<AutoWindow> bar(new AutoWindow());
        editor.placeMinibarUI(*bar);
        EXPECT_EQ(brushPanelSliders(*bar), (Labels{"Size", "Opacity", "Flow", "Culling", "Lazy Mouse", "Value"}));
        EXPECT_FLOAT_EQ(BrushEditor::paintValue(), 0.5f);
        const uint64_t brush = palette.tools[0].brush.getHash();
        brushPanelFind<Slider>(*bar, "Value")->getConverter().fromFloat(0.2f);
        EXPECT_FLOAT_EQ(palette.tools[0].surface.channel(0).getGoalColor().x, 0.2f);
        EXPECT_EQ(palette.tools[0].brush.getHash(), brush);
        mask = false;
    }
    {
        SmudgeEditor smudge;
        SmartReference<AutoWindow> bar(new AutoWindow());
        smudge.placeMinibarUI(*bar);
        ASSERT_FALSE(brushPanelSliders(*bar).empty());
        EXPECT_EQ(brushPanelSliders(*bar)[0], "Smudge Distance");
        brushPanelFind<Slider>(*bar, "Smudge Distance")->getConverter().fromFloat(7.0f);
        EXPECT_FLOAT_EQ(SmudgeToolSettings::shared().smudgeDistance, 1.0f) << "kept in range";
    }
    BrushEditor::editingMask = nullptr;
}

TEST_F(BrushEditorPanelTest, StencilNudgesAndTheToggleNameTheirUndoSteps)
{
    BrushEditor editor;
    struct Case {
        const char* undo;
        std::function<void()> nudge;
        std::function<bool(const BrushStencilSettings&)> check;
    };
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
        History::getAndClearHint();
        c.nudge();
        EXPECT_EQ(History::getAndClearHint(), c.undo);
        EXPECT_TRUE(c.check(palette.tools[0].brush.stencil)) << c.undo;
    }

    // Without a texture the toggle does nothing; with one, two toggles are two steps back
    // to where they began.
    editor.toggleStencil();
    EXPECT_EQ(History::getAndClearHint(), "");
    EXPECT_FALSE(palette.tools[0].brush.stencil.enabled);
    Brush textured = palette.tools[0].brush;
    textured.stencil.texture = SmartReference<TextureResource>(new TextureResource());
    editor.setBrush(textured);
    for (bool enabled : {true, false}) {
        editor.toggleStencil();
        EXPECT_EQ(History::getAndClearHint(), "Toggle Stencil");
        EXPECT_EQ(palette.tools[0].brush.stencil.enabled, enabled);
    }
}


// The Symmetry drawer grows with a custom axis's frame rows: before, the widget grew
// over the drawer's own first rows (the check box and the mode) and they could no longer
// be reached. The widget's edits name their own undo steps.
TEST_F(BrushEditorPanelTest, TheSymmetryDrawerMakesRoomForTheCustomFrame)
{
    BrushEditor editor;
    std::vector<Control*> all;
    brushPanelControls(&editor, all);
    SymmetryWidget* widget = nullptr;
    for (Control* control : all)
        if (auto* found = dynamic_cast<SymmetryWidget*>(control))
            widget = found;
    ASSERT_TRUE(widget && widget->getParent());
    const float plain = widget->getBounds().getHeight();
    widget->mSymmetry.enabled = true;
    widget->mSymmetry.axisPreset[widget->mSymmetry.activeSlot()] = BrushSymmetrySettings::AxisCustom;
    widget->updateLayout(true);
    EXPECT_GT(widget->getBounds().getHeight(), plain + 50.0f);
    EXPECT_GE(widget->getParent()->getBounds().getHeight(), widget->getBounds().getHeight());

    // Its edits are named as its own steps, not as the brush editor's.
    Control::setUndoHintHandler(&History::suggestUndoHint);
    History::getAndClearHint();
    widget->mEnableBox->applyUndoTag();
    EXPECT_EQ(History::getAndClearHint(), "Toggle Symmetry");
    widget->mCountSpinner->applyUndoTag();
    EXPECT_EQ(History::getAndClearHint(), "Modify Symmetry Settings");
    Control::setUndoHintHandler(nullptr);
}

TEST_F(BrushEditorPanelTest, TheStencilDrawerEditsTheBrushsStencil)
{
    BrushEditor editor;
    StencilWidget* widget = brushPanelFind<StencilWidget>(editor, "Stencil Widget");
    ASSERT_TRUE(widget);

    // An edit in the widget reaches the palette; a change in the palette reaches the widget.
    brushPanelFind<Slider>(*widget, "Fade")->getConverter().fromFloat(0.25f);
    EXPECT_FLOAT_EQ(palette.tools[0].brush.stencil.fade, 0.25f);
    Brush rotated = palette.tools[0].brush;
    rotated.stencil.rotation = 90.0f;
    palette.setBrush(0, rotated);
    editor.animateSelf();
    EXPECT_FLOAT_EQ(widget->settings.rotation, 90.0f);

    // Linked tiling keeps its ratio; unlinked, the typed value sets a new one.
    struct Case {
        bool linked, u;
        float typed, tileU, tileV;
    };
    const Case cases[] = {
        {true, true, 2.0f, 2.0f, 2.0f},
        {true, false, 4.0f, 4.0f, 4.0f},
        {false, true, 8.0f, 8.0f, 4.0f},
        {true, false, 2.0f, 4.0f, 2.0f},  // the ratio 2 taken unlinked holds
    };
    for (const Case& c : cases) {
        widget->linkTiling = c.linked;
        (c.u ? widget->settings.tileU : widget->settings.tileV) = c.typed;
        widget->adjustScaling(c.u);
        EXPECT_FLOAT_EQ(palette.tools[0].brush.stencil.tileU, c.tileU) << c.typed;
        EXPECT_FLOAT_EQ(palette.tools[0].brush.stencil.tileV, c.tileV) << c.typed;
    }
    Button* reset = brushPanelFind<Button>(*widget, "Reset Transforms");
    ASSERT_TRUE(reset);
    reset->callback(reset);
    EXPECT_EQ(palette.tools[0].brush.stencil.tileU, 1.0f);
    EXPECT_EQ(palette.tools[0].brush.stencil.rotation, 0.0f);
    EXPECT_FLOAT_EQ(palette.tools[0].brush.stencil.fade, 0.25f) << "the tone stays";

    // Only images become the stencil; one that does not load changes nothing.
    SmartReference<DragPayloadLibrary> sky(new DragPayloadLibrary());
    sky->nodeKind = DragPayloadLibrary::kKindSky;
    sky->path = "/lib/sky.png";
    EXPECT_FALSE(widget->dragDropped(0, 0, SmartReference<DragPayload>(sky.get())));
    EXPECT_FALSE(widget->setStencilTexture("/nowhere/missing.png"));
    EXPECT_FALSE(widget->setStencilTexture("/nowhere/notes.txt"));
    EXPECT_FALSE(palette.tools[0].brush.stencil.texture.get());

    // Only the window of its own has the drawer.
    editor.placeGUI(BrushEditor::Embedded);
    EXPECT_FALSE(brushPanelFind<StencilWidget>(editor, "Stencil Widget"));
}

TEST_F(BrushEditorPanelTest, LayoutsPlaceTheirOwnTipRows)
{
    BrushEditor editor;
    struct Case {
        BrushEditor::EditorMode mode;
        bool spacing, scatter, lazy;
    };
    const Case cases[] = {
        {BrushEditor::Standalone, true, true, true},
        {BrushEditor::Embedded, true, true, false},
        {BrushEditor::EmbeddedCompact, false, false, false},
        {BrushEditor::StandaloneTube, false, false, true},  // no tip panel; its own lazy mouse drawer
    };
    for (const Case& c : cases) {
        editor.placeGUI(c.mode);
        EXPECT_EQ(brushPanelFind<Slider>(editor, "Spacing") != nullptr, c.spacing) << c.mode;
        EXPECT_EQ(brushPanelFind<Slider>(editor, "Scatter") != nullptr, c.scatter) << c.mode;
        EXPECT_EQ(brushPanelFind<Slider>(editor, "Lazy Mouse") != nullptr, c.lazy) << c.mode;
    }

    // Scatter is the jitter of the position, not an offset of every dab.
    editor.placeGUI(BrushEditor::Standalone);
    Slider* scatter = brushPanelFind<Slider>(editor, "Scatter");
    ASSERT_TRUE(scatter);
    scatter->getConverter().fromFloat(0.5f);
    EXPECT_FLOAT_EQ(palette.tools[0].brush.positionJitter.jitter, 0.5f);
    EXPECT_FLOAT_EQ(palette.tools[0].brush.positionJitter.value, 0.0f);
}

// The Tool Settings window hosts the standalone editor as the painter places it: however
// short the window, every drawer is a scroll away (one scroll bar, the window's: the
// editor is given its whole height, so its own box never needs one), and the window
// asks for the editor's width and as much of its height as fits a screen.
TEST_F(BrushEditorPanelTest, TheToolSettingsWindowScrollsTheWholeEditor)
{
    SmartReference<ToolSettingsWindow> window(new ToolSettingsWindow());
    SmartReference<BrushEditor> editor(new BrushEditor());
    editor->placeGUI(BrushEditor::Standalone);
    window->settingsPanel().addElement(SmartReference<Control>(editor.get()));
    window->settingsPlaced();
    EXPECT_GE(window->getDefaultWidth(), ToolSettingsWindow::kMinWidth);
    EXPECT_EQ(window->getDefaultHeight(), ToolSettingsWindow::kMaxDefaultHeight) << "the editor is taller than that";
    ScrollBox* inner = brushPanelFind<ScrollBox>(*editor, "BrushEditor ScrollBox");
    ASSERT_NE(inner, nullptr);
    float position = 0.0f, size = 0.0f;
    for (float height : {180.0f, 400.0f, 640.0f}) {
        SCOPED_TRACE(height);
        window->setBounds(GUIRect(0.0f, 0.0f, 320.0f, height));
        EXPECT_TRUE(window->scrollBox().computeSliderPosition(position, size)) << "the window scrolls";
        EXPECT_FALSE(inner->computeSliderPosition(position, size)) << "the editor's own box shows all it holds";
        EXPECT_NEAR(window->scrollBox().getBounds().getHeight(), height - 6.0f, 0.5f) << "the box fills the window";
        // The wheel over the drawers scrolls the window (the editor's box has nothing to
        // scroll and passes it on).
        window->scrollBox().scrollHome();
        EXPECT_FALSE(inner->scrollWheel(-10.0f, Input()));
        EXPECT_TRUE(window->scrollBox().scrollWheel(-10.0f, Input()));
        EXPECT_EQ(window->scrollBox().getOffset(), 40.0f);
    }
    // The editor rebuilding itself in place (a Tube brush) tells nobody above it: the
    // window's next frame lays it out again.
    for (BrushEditor::EditorMode mode : {BrushEditor::StandaloneTube, BrushEditor::Standalone}) {
        SCOPED_TRACE(mode);
        editor->placeGUI(mode);
        window->animateSelf();
        float w = 0.0f, h = 0.0f;
        bool sx = false, sy = false;
        editor->getDesiredSize(w, h, sx, sy);
        EXPECT_NEAR(editor->getBounds().getHeight(), h, 0.5f);
        inner = brushPanelFind<ScrollBox>(*editor, "BrushEditor ScrollBox");
        ASSERT_NE(inner, nullptr);
        EXPECT_FALSE(inner->computeSliderPosition(position, size));
    }
    // A new tool's settings replace the old ones, from the top.
    window->clearSettings();
    EXPECT_EQ(window->settingsPanel().getElementCount(), 0u);
    EXPECT_EQ(window->scrollBox().getOffset(), 0.0f);
    window->settingsPlaced();
    EXPECT_EQ(window->getDefaultHeight(), ToolSettingsWindow::kMinHeight);
}

}  // namespace
}  // namespace qorv
