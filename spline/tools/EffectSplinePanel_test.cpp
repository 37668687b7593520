/*
 * Builds the vector layer's settings panel in a bare AutoWindow, works its controls through their
 * hooks and callbacks, and checks that edits land in the layer's style, its spline or the user's
 * preferences. The usual path is to make an EffectSpline, set its mode, call placeGUI, walk the
 * control tree for the wanted control and then act on it. The mode has to be set before placeGUI,
 * because the set of controls is decided while the panel is built. Several tests swap state shared
 * by the whole process (Editor::Main, LayerProject::selected, static hooks, preferences) and put
 * it back at the end, since later tests run in the same process. Other tests apply the same method
 * to drops on layers, the paint layer's tube drawer, the 2D symmetry tool and the stroke preview.
 */
#include "spline/tools/EffectSpline.h"
#include "spline/tools/EffectSplinePanel.h"

#include "app/Preferences.h"
#include "effects/EffectDecal.h"
#include "effects/EffectFactory.h"
#include "gui/AutoImageBox.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/DragDrop.h"
#include "gui/DragPayloadFiles.h"
#include "gui/Drawer.h"
#include "gui/ListBox.h"
#include "gui/Menu.h"
#include "gui/ScrollBox.h"
#include "gui/Slider.h"
#include "gui/Tooltip.h"
#include "paint/BrushEditor.h"
#include "effects/EffectRasterized.h"
#include "paint/PaintEffectEditor.h"
#include "paint/SymmetryWidget.h"
#include "paint/VPToolPaintBase.h"
#include "render/ToolState.h"
#include "spline/tools/TubeProfilePanel.h"
#include "texproject/ui/PaintSurfaceEditor.h"
#include "spline/tools/ProjectedSpline.h"
#include "texproject/Projector.h"
#include "texproject/ProjectorDrawer.h"
#include "texproject/ui/ChannelEditor.h"
#include "texproject/ui/LayerEffectWindow.h"
#include "texproject/ui/MaterialSurfaceEditor.h"
#include "spline/tools/SplineShapeTable.h"
#include "scene/Editor.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/StasisLocker.h"
#include "spline/tools/ProjectSplinePreviewer.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"
#include "texproject/StrokePreviewer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qorv {
namespace {

// Every control under the panel by its text (first one wins), and the scroll boxes.
struct VectorPanelView {
    // The root itself is not recorded, only what lies below it. The view is a snapshot of raw
    // pointers: it must be built again after a rebuild, and what it returns stays valid as long as
    // the panel keeps the control, even if the view was a temporary.
    explicit VectorPanelView(const Control& root) { walk(root); }
    bool has(const char* text) const { return byText.count(text) != 0; }
    // Null means either that no control has this text or that the one recorded under it is not a
    // T, so callers assert on the result before using it.
    template <class T>
    T* get(const char* text) const
    {
        auto it = byText.find(text);
        return it == byText.end() ? nullptr : dynamic_cast<T*>(it->second);
    }
    std::map<std::string, Control*> byText;
    std::vector<ScrollBox*> scrollBoxes;
    std::vector<SplineShapeTable*> tables;

private:
    void walk(const Control& c)
    {
        for (unsigned i = 0; i < c.getChildCount(); ++i) {
            Control* child = c.getChild(i).get();
            if (!child)
                continue;
            // Map emplace leaves an existing entry alone, which is what makes the first control
            // win. As a parent is entered before its children are walked, a drawer titled
            // "Profile" takes that key ahead of a control of the same text inside it.
            byText.emplace(child->getText(), child);
            if (auto* box = dynamic_cast<ScrollBox*>(child))
                scrollBoxes.push_back(box);
            if (auto* table = dynamic_cast<SplineShapeTable*>(child))
                tables.push_back(table);
            // The descent comes after the child is recorded, giving a pre-order walk in child
            // order. The two vectors take each match, so their sizes also tell a test that no
            // second list or table was placed.
            walk(*child);
        }
    }
};

// Adds one shape of two points, from (0.2, 0.2) to (0.8, 0.3), with the uv equal to the position.
// That is enough for the shape to count as a stroke in the tests on shape loss, symmetry and list
// scrolling.
void addVectorPanelShape(SplineBase& spline)
{
    SplineShape& s = spline.addShape();
    for (vec4 p : {vec4(0.2f, 0.2f, 0, 1), vec4(0.8f, 0.3f, 0, 1)}) {
        SplinePoint point;
        point.position = p;
        point.uv = p;
        s.points.push_back(point);
    }
}

class EffectSplinePanelTest : public ::testing::Test {
protected:
    // The current factory is read before the two registrations, so that the destructor can hand
    // back the one that was there before the test. The drawer states are static and outlive a
    // panel; resetting them here keeps a drawer closed by one test from being closed in the next.
    EffectSplinePanelTest()
    {
        mPrevious = getLayerEffectFactory();
        registerEffectServices();
        registerVectorLayerEffect();
        EffectSpline::panelDrawers = VectorPanelDrawers();
    }
    ~EffectSplinePanelTest() override
    {
        // Tests install a lambda here that captures their local variables by reference, so it must
        // not stay in the static hook once the test body has returned.
        EffectSpline::confirmShapeLoss = nullptr;
        StasisLocker::disable();
        setLayerEffectFactory(std::move(mPrevious));
    }

private:
    LayerEffectFactory mPrevious;
};

// Each mode shows its own switch, and only Tube and Solid have a stroke profile to edit.
TEST_F(EffectSplinePanelTest, TheStyleDrawerShowsTheModesOwnControls)
{
    struct Case {
        SplineRenderMode mode;
        bool splots, overlap, profile;
    };
    // Expected controls per mode: Tube and Solid offer "Overlap Tubes" and "Profile" but no
    // "Splots at Points", and Brush offers exactly the reverse. The three entries above these
    // checks hold in each mode.
    for (const Case& c : {Case{SplineRenderMode::Tube, false, true, true},
                          Case{SplineRenderMode::Solid, false, true, true},
                          Case{SplineRenderMode::Brush, true, false, false}}) {
        EffectSpline effect;
        effect.setRenderMode(c.mode, false);
        // The panel is declared after the effect, so it is destroyed first, while the layer its
        // controls refer to is still alive. The other tests with a local effect keep the same
        // order.
        SmartReference<AutoWindow> panel(new AutoWindow());
        effect.placeGUI(panel.get(), 1u);
        const VectorPanelView view(*panel);
        const int mode = int(c.mode);
        EXPECT_TRUE(view.has("Vector Space")) << mode;
        EXPECT_TRUE(view.has("Vector Mode")) << mode;
        EXPECT_TRUE(view.has("Shapes")) << mode;
        EXPECT_EQ(view.has("Splots at Points"), c.splots) << mode;
        EXPECT_EQ(view.has("Overlap Tubes"), c.overlap) << mode;
        EXPECT_EQ(view.has("Profile"), c.profile) << mode;
        EXPECT_FALSE(view.has("Grid")) << "a 3D layer has no plane";
        ASSERT_EQ(view.tables.size(), 1u);
        // The effect keeps a raw pointer to the table inside its panel; this ties it to the one
        // table found in the tree.
        EXPECT_EQ(effect.shapeTable, view.tables[0]);
    }
}

// In Brush mode the program's brush editor takes the profile's place in the panel (without
// spacing and scatter when the layer lays one dab a point) and edits the layer's own brush;
// Tube and Solid keep the profile. (Brush mode had no brush controls at all.)
TEST_F(EffectSplinePanelTest, InBrushModeThePanelHoldsTheBrushEditorOnTheLayersBrush)
{
    // The panel borrows the program's one brush editor instead of making its own, so the test sets
    // up the hooks, a main Editor and a BrushEditor registered under its window id before it
    // places a panel.
    installBrushEditorHooks();
    auto editor = std::make_unique<Editor>();
    Editor::Main = editor.get();
    SmartReference<BrushEditor> brushes(new BrushEditor());
    editor->registerWindow(BrushEditor::kWindowId, SmartReference<Window>(brushes.get()));
    LayerProject project;
    Layer* layer = project.addChild(project.getRootLayer(), EffectSpline::kTypeCode, false);
    auto* effect = layer ? dynamic_cast<EffectSpline*>(layer->effect.get()) : nullptr;
    ASSERT_NE(effect, nullptr);
    // The selection is global. The layer must be the selected one of the selected project for
    // getEditorEffect to return it, and the assertion below stops the test early if that setup has
    // not worked.
    LayerProject* savedSelected = LayerProject::selected;
    LayerProject::selected = &project;
    project.clearSelection();
    project.select(layer);
    ASSERT_EQ(LayerUtil::getEditorEffect(), effect);

    // Compares by identity, not by type, so another BrushEditor in the tree would not count: the
    // panel has to hold the registered one. The search uses its own stack and looks only below the
    // root.
    const auto holdsEditor = [&brushes](const Control& root) {
        std::vector<const Control*> pending{&root};
        while (!pending.empty()) {
            const Control* c = pending.back();
            pending.pop_back();
            for (unsigned i = 0; i < c->getChildCount(); ++i) {
                if (c->getChild(i).get() == brushes.get())
                    return true;
                pending.push_back(c->getChild(i).get());
            }
        }
        return false;
    };
    struct Case {
        const char* what;
        SplineRenderMode mode;
        bool splots;
        bool held;
        BrushEditor::EditorMode layout;
    };
    // The layout column is read only for rows where the editor is held, so its value in the Tube
    // and Solid rows has no effect. The two Brush rows differ in pointSplots alone, which is what
    // selects between Embedded and EmbeddedCompact.
    const Case cases[] = {
        {"Brush", SplineRenderMode::Brush, false, true, BrushEditor::Embedded},
        {"Brush, a dab a point", SplineRenderMode::Brush, true, true, BrushEditor::EmbeddedCompact},
        {"Tube", SplineRenderMode::Tube, false, false, BrushEditor::Embedded},
        {"Solid", SplineRenderMode::Solid, false, false, BrushEditor::Embedded},
    };
    for (const Case& c : cases) {
        effect->setRenderMode(c.mode, false);
        effect->style().vector.pointSplots = c.splots;
        SmartReference<AutoWindow> panel(new AutoWindow());
        effect->placeGUI(panel.get(), 1u);
        EXPECT_EQ(holdsEditor(*panel), c.held) << c.what;
        // Profile and brush editor exclude each other: whichever mode is shown, exactly one of
        // them is in the panel.
        EXPECT_EQ(VectorPanelView(*panel).has("Profile"), !c.held) << c.what;
        if (c.held)
            EXPECT_EQ(brushes->mode(), c.layout) << c.what;
        // The brush editor is shared by the cases, so this panel lets go of it before the next
        // case places it in a new one.
        panel->clearElements();
    }

    effect->setRenderMode(SplineRenderMode::Brush, false);
    effect->style().vector.pointSplots = false;
    // The size is set before placeGUI, so the 30 read back from the editor shows that placing the
    // panel pointed it at this layer's brush. The nudge then goes the other way, from the editor
    // into the style; its step is left open, and the test asks only for more than 30.
    effect->style().brush.setValue(BrushSlot::Size, 30.0f);
    SmartReference<AutoWindow> panel(new AutoWindow());
    effect->placeGUI(panel.get(), 1u);
    EXPECT_FLOAT_EQ(brushes->brush().size.value, 30.0f) << "it shows the layer's brush";
    brushes->nudgeBrushSize(true, false);
    EXPECT_GT(effect->style().brush.value(BrushSlot::Size), 30.0f) << "and edits it";

    // Teardown runs from the inside out: the panel goes while the layer and the registered editor
    // still exist, then the selection is restored, and Editor::Main is cleared last because the
    // window is unregistered from that editor.
    panel = nullptr;
    project.clearSelection();
    LayerProject::selected = savedSelected;
    editor->unregisterWindow(BrushEditor::kWindowId);
    Editor::Main = nullptr;
}

// Depth-first search that returns the first surface editor below the root, or null if there is
// none. A null child passes through the dynamic_cast as null, so only the recursive call needs its
// own check.
MaterialSurfaceEditor* vectorPanelSurfaceEditor(const Control& root)
{
    for (unsigned i = 0; i < root.getChildCount(); ++i) {
        Control* child = root.getChild(i).get();
        if (auto* editor = dynamic_cast<MaterialSurfaceEditor*>(child))
            return editor;
        if (MaterialSurfaceEditor* found = child ? vectorPanelSurfaceEditor(*child) : nullptr)
            return found;
    }
    return nullptr;
}

// The strokes' material surface sits under the layer's drawers; Tube and Solid strokes
// carry the "Alpha" mask row, whose edits reach the layer's style, and whose alignment
// asks for the panel again (the rotation shows only while aligned).
TEST_F(EffectSplinePanelTest, TheSurfaceEditorCarriesTheStrokesAlphaRow)
{
    int rebuilds = 0;
    // The hook is static, so the earlier one is kept and put back at the end; the replacement
    // counts into a local variable and must not outlive this test.
    const Function<void(EffectSpline*)> previous = EffectSpline::rebuildPanel;
    EffectSpline::rebuildPanel = [&rebuilds](EffectSpline*) { ++rebuilds; };
    struct Case {
        SplineRenderMode mode;
        uint32_t projector;
        bool row;       // the Alpha row is placed
        bool checkBox;  // "Align To Profile" offered
    };
    // The Alpha row depends on the mode and the check box on the projector as well: Tube with UV
    // and Solid with Planar get both, Tube with FitToSpline gets the row without the box, and
    // Brush gets no row at all.
    for (const Case& c : {Case{SplineRenderMode::Tube, Projector::UV, true, true},
                          Case{SplineRenderMode::Solid, Projector::Planar, true, true},
                          Case{SplineRenderMode::Tube, Projector::FitToSpline, true, false},
                          Case{SplineRenderMode::Brush, Projector::UV, false, false}}) {
        SCOPED_TRACE("mode " + std::to_string(int(c.mode)) + " projector " + std::to_string(c.projector));
        rebuilds = 0;
        EffectSpline effect;
        effect.setRenderMode(c.mode, false);
        // Projector and alignment are written straight into the style before the panel is placed,
        // as the row's description is made from them at that time. Starting with alignMask off
        // makes the later tick a real change.
        effect.style().surface.projector.mode = Projector::Mode(c.projector);
        effect.style().vector.alignMask = false;
        SmartReference<AutoWindow> panel(new AutoWindow());
        effect.placeGUI(panel.get(), 0x7u);
        MaterialSurfaceEditor* editor = vectorPanelSurfaceEditor(*panel);
        ASSERT_NE(editor, nullptr);
        // The editor must work on the style's own surface, not on a copy, which is why the
        // addresses are compared.
        EXPECT_EQ(editor->getSurface(), &effect.style().surface);
        ASSERT_EQ(editor->getCustomEditors().size(), c.row ? 1u : 0u);
        if (!c.row)
            continue;
        ChannelEditor* row = editor->getCustomEditors()[0];
        EXPECT_STREQ(row->getText(), "Alpha");
        EXPECT_EQ(row->getDesc().showCustomCheckbox, c.checkBox);
        EXPECT_EQ(row->getDesc().customCheckboxName, "Align To Profile");
        // Setting a hook's value stands for the user's edit in the row. The value is then read
        // from the effect's style, which shows that the hook is bound to this layer.
        row->rotationHook.set(90.0f);
        EXPECT_EQ(effect.style().vector.maskRotation, 90.0f);
        row->texturesEnabledHook.set(true);
        EXPECT_TRUE(effect.style().vector.maskEnabled);
        if (c.checkBox) {
            row->customCheckboxHook.set(true);
            EXPECT_TRUE(effect.style().vector.alignMask);
            // The counter was zeroed before the effect was made, so exactly 1 also says that
            // placing the panel, turning the mask and enabling its texture asked for no rebuild.
            // Only the alignment did.
            EXPECT_EQ(rebuilds, 1) << "the rotation shows once the mask is aligned";
        }
    }
    // A new projection method asks for the panel again (the mask row and the tools
    // depend on it).
    {
        rebuilds = 0;
        EffectSpline effect;
        SmartReference<AutoWindow> panel(new AutoWindow());
        effect.placeGUI(panel.get(), 0x7u);
        ProjectorDrawer* projection = nullptr;
        std::vector<const Control*> open{panel.get()};
        while (!open.empty() && !projection) {
            const Control* c = open.back();
            open.pop_back();
            for (unsigned i = 0; i < c->getChildCount(); ++i)
                if (Control* child = c->getChild(i).get()) {
                    // Keeps the first drawer found. The inner loop still finishes the current
                    // control's children after a match, and the outer loop then stops.
                    projection = projection ? projection : dynamic_cast<ProjectorDrawer*>(child);
                    open.push_back(child);
                }
        }
        ASSERT_NE(projection, nullptr);
        EXPECT_STREQ(projection->getText(), "Material Projection");
        effect.style().surface.projector.mode = Projector::TileStrip;
        // The mode was changed directly in the data, so the handler is called by hand, standing in
        // for the drawer's own list. It has to lead to one request for a new panel.
        projection->onModeChanged(nullptr);
        EXPECT_EQ(rebuilds, 1);
    }
    EffectSpline::rebuildPanel = previous;
}

// Choosing the mode in the list switches the layer; the space list asks before shapes are
// lost and, declined, shows the space the layer still has.
TEST_F(EffectSplinePanelTest, TheSpaceListAsksOnlyWhenShapesWouldBeLost)
{
    struct Case {
        int shapes;
        bool answer;
        bool asked, changed;
    };
    // With no shapes the question is skipped, so the layer changes even though the answer would
    // have been no. With two shapes, "no" leaves the layer Geodesic with both shapes, and "yes"
    // makes it Projected with none.
    for (const Case& c : {Case{0, false, false, true}, Case{2, false, true, false}, Case{2, true, true, true}}) {
        EffectSpline effect;
        for (int i = 0; i < c.shapes; ++i)
            addVectorPanelShape(*effect.spline);
        int asked = 0;
        // Installed anew for each case, since it captures that case and its counter by reference.
        // It also checks the wording of the question the user gets to see.
        EffectSpline::confirmShapeLoss = [&asked, &c](const char* question) {
            ++asked;
            EXPECT_STREQ(question,
                         "Changing the mode will destroy any shapes on this layer.  Do you want to continue?");
            return c.answer;
        };
        SmartReference<AutoWindow> panel(new AutoWindow());
        effect.placeGUI(panel.get(), 1u);
        auto* space = VectorPanelView(*panel).get<ListBox>("Vector Space");
        ASSERT_NE(space, nullptr);
        EXPECT_EQ(space->getSelectedItem(), 1) << "a new layer is 3D";
        space->getMenu()->selectItem(0, true);  // as a pick from the open list does
        const std::string what = std::to_string(c.shapes) + (c.answer ? " yes" : " no");
        EXPECT_EQ(asked, c.asked ? 1 : 0) << what;
        EXPECT_EQ(effect.spline->getSplineType(), c.changed ? SplineType::Projected : SplineType::Geodesic) << what;
        EXPECT_EQ(effect.spline->getShapeCount(), c.changed ? 0 : c.shapes) << what;
        // Item 0 stands for Projected and item 1 for Geodesic. After a refusal the list has to go
        // back to 1 by itself, because the pick had already moved it to 0.
        EXPECT_EQ(space->getSelectedItem(), c.changed ? 0 : 1) << what;
    }

    EffectSpline effect;
    SmartReference<AutoWindow> panel(new AutoWindow());
    effect.placeGUI(panel.get(), 1u);
    auto* mode = VectorPanelView(*panel).get<ListBox>("Vector Mode");
    ASSERT_NE(mode, nullptr);
    // Only the vector space asks about shapes; the render mode is picked directly, and item 1 is
    // Solid.
    mode->selectItem(1, true);
    EXPECT_EQ(effect.getRenderMode(), SplineRenderMode::Solid);
}

// A decal layer's grid takes only counts the grid can draw.
TEST_F(EffectSplinePanelTest, TheGridCountsAreClampedIntoThePlane)
{
    EffectSpline effect;
    // Only a Projected layer has a plane, and so a Grid drawer and a ProjectedSpline to cast to
    // below.
    effect.setSplineType(SplineType::Projected);
    SmartReference<AutoWindow> panel(new AutoWindow());
    effect.placeGUI(panel.get(), 1u);
    EXPECT_TRUE(VectorPanelView(*panel).has("Grid"));
    struct Case {
        int32_t divisions, subdivisions, storedDivisions, storedSubdivisions;
    };
    // Divisions are held to 1..512 and subdivisions to 1..64. So 1000 and 100 become 512 and 64,
    // zero and negative counts become 1, and 7 and 3 are inside both ranges and pass unchanged.
    for (const Case& c : {Case{0, 0, 1, 1}, Case{1000, 100, 512, 64}, Case{-3, -1, 1, 1}, Case{7, 3, 7, 3}}) {
        effect.planePanel.gridDivisions = c.divisions;
        effect.planePanel.gridSubdivisions = c.subdivisions;
        // The panel's fields are the input: the call clamps them, stores the result in the plane
        // and writes it back to the fields, so the user does not go on seeing a 1000 that was
        // stored as 512.
        effect.changePlaneSettings();
        const auto* plane = dynamic_cast<const ProjectedSpline*>(effect.spline.get());
        ASSERT_NE(plane, nullptr);
        EXPECT_EQ(plane->gridDivisions, c.storedDivisions) << c.divisions;
        EXPECT_EQ(plane->gridSubdivisions, c.storedSubdivisions) << c.subdivisions;
        EXPECT_EQ(effect.planePanel.gridDivisions, c.storedDivisions) << "the panel shows what was stored";
    }
}

// The grid's two line strengths are the user's preferences, which the plane grid draws with.
TEST_F(EffectSplinePanelTest, TheGridsOpacitySlidersSetTheUsersPreferences)
{
    // These are the live global preferences, not a copy made for the test, so both values are
    // noted first and put back at the end.
    const float kept[2] = {Preferences::Global.vectorGridOpacity, Preferences::Global.vectorGridOpacitySecondary};
    EffectSpline effect;
    effect.setSplineType(SplineType::Projected);
    SmartReference<AutoWindow> panel(new AutoWindow());
    effect.placeGUI(panel.get(), 1u);
    Control* grid = VectorPanelView(*panel).get<Control>("Grid");
    ASSERT_NE(grid, nullptr);
    // A second view is built from the Grid drawer alone. A view keeps one control per text, so
    // searching the whole panel for a label as common as "Opacity" could return a slider from
    // another drawer.
    const VectorPanelView view(*grid);
    struct Case {
        const char* label;
        // A pointer to member lets both cases run through one loop body: each row names the
        // preference that its slider has to show first and then write.
        float Preferences::*value;
    };
    for (const Case& c : {Case{"Opacity", &Preferences::vectorGridOpacity},
                          Case{"Secondary Opacity", &Preferences::vectorGridOpacitySecondary}}) {
        auto* slider = view.get<Slider>(c.label);
        ASSERT_NE(slider, nullptr) << c.label;
        EXPECT_FLOAT_EQ(slider->getValue(), Preferences::Global.*c.value) << c.label;
        slider->setValue(0.625f);
        EXPECT_FLOAT_EQ(Preferences::Global.*c.value, 0.625f) << c.label;
    }
    Preferences::Global.vectorGridOpacity = kept[0];
    Preferences::Global.vectorGridOpacitySecondary = kept[1];
}

// A rebuilt panel opens its drawers and the shape list as the last one left them, and a
// torn-down panel leaves the layer no table to reach.
TEST_F(EffectSplinePanelTest, ARebuiltPanelKeepsDrawersAndTheShapeListsPlace)
{
    EffectSpline effect;
    // Forty shapes give the list enough rows to have a place worth remembering; the scroll
    // position is what the second half of the test compares.
    for (int i = 0; i < 40; ++i)
        addVectorPanelShape(*effect.spline);
    {
        SmartReference<AutoWindow> panel(new AutoWindow());
        effect.placeGUI(panel.get(), 1u);
        const VectorPanelView view(*panel);
        auto* style = view.get<Drawer>("Style");
        ASSERT_NE(style, nullptr);
        // setOpen changes the drawer's state and the callback is what reports it, so both are
        // needed for the effect to note that the drawer was closed.
        style->setOpen(false);
        style->callback(style);  // as the title click does
        ASSERT_EQ(view.scrollBoxes.size(), 1u);
        view.scrollBoxes[0]->scrollTo(60.0f);
        EXPECT_EQ(effect.shapeTableScroll, view.scrollBoxes[0]->getOffset());
        EXPECT_NE(effect.shapeTable, nullptr);
    }
    // The inner block has ended and the panel is gone. The effect lives on, so its raw table
    // pointer must have been cleared on the way, while the closed state of "Style" stays in the
    // static panelDrawers.
    EXPECT_EQ(effect.shapeTable, nullptr);
    EXPECT_FALSE(EffectSpline::panelDrawers.style);

    // The offset the box really reached is taken as the reference, not the 60 that was asked for,
    // as a scroll box may limit the request to its own range.
    const float kept = effect.shapeTableScroll;
    SmartReference<AutoWindow> panel(new AutoWindow());
    effect.placeGUI(panel.get(), 1u);
    const VectorPanelView view(*panel);
    ASSERT_NE(view.get<Drawer>("Style"), nullptr);
    EXPECT_FALSE(view.get<Drawer>("Style")->getOpen());
    // "Shapes" was not touched and must still be open, which shows that the drawers are remembered
    // one by one.
    EXPECT_TRUE(view.get<Drawer>("Shapes")->getOpen());
    ASSERT_EQ(view.scrollBoxes.size(), 1u);
    EXPECT_EQ(view.scrollBoxes[0]->getOffset(), kept);
}

// Brush files and library brushes are taken; anything else is refused.
TEST_F(EffectSplinePanelTest, OnlyBrushesDroppedOnTheLayerAreTaken)
{
    EffectSpline effect;
    const auto files = [](const char* path) {
        SmartReference<DragPayloadFiles> payload(new DragPayloadFiles());
        payload->paths.push_back(path);
        return SmartReference<DragPayload>(payload.get());
    };
    const auto item = [](int32_t kind) {
        SmartReference<DragPayloadLibrary> payload(new DragPayloadLibrary());
        payload->nodeKind = kind;
        payload->path = "/nowhere/brush.lqtool";
        return SmartReference<DragPayload>(payload.get());
    };
    // With false as the second argument the call only answers whether the payload would be taken.
    // It goes by extension or library kind and does not need the file: neither this path nor the
    // library item's path is created by the test.
    EXPECT_TRUE(effect.dragDropped(files("/a/b/round.lqtool"), false));
    EXPECT_FALSE(effect.dragDropped(files("/a/b/round.png"), false));
    EXPECT_FALSE(effect.dragDropped(SmartReference<DragPayload>(new DragPayloadFiles()), false));
    EXPECT_TRUE(effect.dragDropped(item(DragPayloadLibrary::kKindBrush), false));
    EXPECT_FALSE(effect.dragDropped(item(DragPayloadLibrary::kKindMaterial), false));
    // An empty reference is refused even when the drop is for real, so a caller need not check for
    // it first.
    EXPECT_FALSE(effect.dragDropped(SmartReference<DragPayload>(), true));

    const char* home = std::getenv("HOME");
    std::string folder = std::string(home && *home ? home : "/tmp") + "/vectordrop-XXXXXX";
    // mkdtemp replaces the six X characters inside the string's own buffer, so afterwards `folder`
    // holds the real name and the paths below can be built from it.
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string path = folder + "/plain.lqtool";
    // The stream is a temporary and is destroyed at the end of this statement, which writes out
    // and closes the file before the drop reads it.
    std::ofstream(path) << "{\"Brush\": {}}";
    EXPECT_TRUE(effect.dragDropped(files(path.c_str()), true));
    EXPECT_EQ(effect.getRenderMode(), SplineRenderMode::Brush) << "a dropped brush paints the strokes";
    // The same library item was accepted when only asked about. The real drop has to open the
    // file, and its failure comes back as false.
    EXPECT_FALSE(effect.dragDropped(item(DragPayloadLibrary::kKindBrush), true)) << "a missing file loads nothing";
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

// A drop on the layer settings window reaches the shown layer's own drop: a vector layer
// and a decal each take what they take (the decal is made again from the preset, as one
// undo step that composites the project); other layers take nothing. (A decal's drop
// used to be refused: only vector layers were asked.)
TEST_F(EffectSplinePanelTest, ADropOnTheLayerWindowReachesTheShownLayer)
{
    // The window reaches layers through this static hook, which must have been filled by the
    // registrations in the fixture; calling an empty one would end the test badly, hence the
    // assertion.
    ASSERT_TRUE(LayerEffectWindow::effectDrop);
    const char* home = std::getenv("HOME");
    std::string folder = std::string(home && *home ? home : "/tmp") + "/layerdrop-XXXXXX";
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string preset = folder + "/framed.json";
    // Four frames is the mark of this preset: a fresh decal has a frameCount of 1, so reading 4
    // later can only come from the file.
    std::ofstream(preset) << "{\"Brush\": {\"texFrames\": 4}}";

    LayerProject project;
    Layer* vector = project.addChild(project.getRootLayer(), EffectSpline::kTypeCode, false);
    Layer* decal = project.addChild(project.getRootLayer(), effectTypeCode("DECL"), false);
    Layer* fill = project.addChild(project.getRootLayer(), effectTypeCode("FILL"), false);
    ASSERT_TRUE(vector && decal && fill);
    ASSERT_NE(dynamic_cast<EffectDecal*>(decal->effect.get()), nullptr);

    const auto item = [&preset](int32_t kind) {
        SmartReference<DragPayloadLibrary> payload(new DragPayloadLibrary());
        payload->nodeKind = kind;
        payload->path = preset;
        return SmartReference<DragPayload>(payload.get());
    };
    SmartReference<DragPayloadFiles> file(new DragPayloadFiles());
    file->paths.push_back(folder + "/round.lqtool");
    const SmartReference<DragPayload> brush = item(DragPayloadLibrary::kKindBrush);
    const SmartReference<DragPayload> material = item(DragPayloadLibrary::kKindMaterial);
    const SmartReference<DragPayload> brushFile(file.get());
    struct Case {
        const char* what;
        Layer* layer;
        const SmartReference<DragPayload>* payload;
        bool taken;
    };
    // What is taken depends on the layer and the payload together. A brush file suits a vector
    // layer but not a decal, a library brush suits both, and a fill takes neither. The row without
    // a payload is passed on as an empty reference.
    const Case cases[] = {
        {"a library brush over a vector layer", vector, &brush, true},
        {"a brush file over a vector layer", vector, &brushFile, true},
        {"a material over a vector layer", vector, &material, false},
        {"a library brush over a decal", decal, &brush, true},
        {"a brush file over a decal", decal, &brushFile, false},
        {"a material over a decal", decal, &material, false},
        {"a library brush over a fill", fill, &brush, false},
        {"nothing over a decal", decal, nullptr, false},
    };
    const SmartReference<DragPayload> none;
    for (const Case& c : cases) {
        const SmartReference<DragPayload>& payload = c.payload ? *c.payload : none;
        // All rows only ask, with false, so no layer is changed by this loop and the decal is
        // still untouched for the real drops below.
        EXPECT_EQ(LayerEffectWindow::effectDrop(c.layer->effect.get(), payload, false), c.taken) << c.what;
    }

    auto* made = dynamic_cast<EffectDecal*>(decal->effect.get());
    // The pile of composite requests is shared and may already hold entries for this project from
    // the setup. Emptying it first means that a request found later was made by the drop under
    // test.
    LayerProject::clearRecompositePile();
    EXPECT_FALSE(LayerEffectWindow::effectDrop(made, material, true));
    EXPECT_EQ(made->frameCount, 1) << "a refused drop changes nothing";
    EXPECT_EQ(LayerProject::findRequest(&project), nullptr);
    EXPECT_TRUE(LayerEffectWindow::effectDrop(made, brush, true));
    // The pointer taken before the drop is still the one read here: the preset is loaded into the
    // existing effect, and the layer does not get a new effect object.
    EXPECT_EQ(made->frameCount, 4) << "the decal is made from the dropped preset";
    EXPECT_NE(LayerProject::findRequest(&project), nullptr) << "and the project composites it";
    // Emptied again, because the request from the successful drop would otherwise still be there
    // and hide whether the failed one below adds its own.
    LayerProject::clearRecompositePile();
    std::filesystem::remove(preset);
    EXPECT_FALSE(LayerEffectWindow::effectDrop(made, brush, true)) << "a preset gone since loads nothing";
    EXPECT_EQ(LayerProject::findRequest(&project), nullptr);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

// The Symmetry drawer's widget edits the spline's settings: a change gives the shapes
// their instances, and the widget reads the spline's settings back.
TEST_F(EffectSplinePanelTest, TheSymmetryDrawerEditsTheSplinesSymmetry)
{
    EffectSpline effect;
    addVectorPanelShape(*effect.spline);
    SmartReference<AutoWindow> panel(new AutoWindow());
    effect.placeGUI(panel.get(), 1u);
    const VectorPanelView view(*panel);
    ASSERT_TRUE(view.has("Symmetry"));
    SymmetryWidget* widget = nullptr;
    for (const auto& [text, control] : view.byText)
        if (auto* w = dynamic_cast<SymmetryWidget*>(control))
            widget = w;
    // The view holds one control per text, so a widget whose text is shared with an earlier
    // control is missing from it. This walk over the whole tree finds it in that case and does
    // nothing if it was found already.
    std::vector<Control*> pending{panel.get()};
    while (!widget && !pending.empty()) {
        Control* c = pending.back();
        pending.pop_back();
        for (unsigned i = 0; i < c->getChildCount(); ++i) {
            if (auto* w = dynamic_cast<SymmetryWidget*>(c->getChild(i).get()))
                widget = w;
            pending.push_back(c->getChild(i).get());
        }
    }
    ASSERT_NE(widget, nullptr);
    // The widget's own settings are changed first, and settingsChanged then carries them to the
    // spline. One shape with a mirror makes two, since instances count as shapes of the spline.
    widget->mSymmetry.enabled = true;
    widget->mSymmetry.type = BrushSymmetrySettings::Mirror;
    widget->settingsChanged();
    EXPECT_EQ(effect.spline->getShapeCount(), 2) << "the shape got its mirror";
    EXPECT_TRUE(effect.getSymmetrySettings().enabled);
    ASSERT_TRUE(widget->mSymmetrySource);
    EXPECT_TRUE(widget->mSymmetrySource()->enabled);
}

// Whether every ancestor up to `root` holds the control whole (bounds in parent space):
// a control that runs past one of them is cut off on the screen. (The root itself may
// run past its scroll box, which scrolls it.)
bool shownWhole(const Control& control, const Control* root)
{
    for (const Control* c = &control; c && c != root && c->getParent(); c = c->getParent()) {
        const GUIRect& r = c->getBounds();
        // Only the parent's width and height are used, as the control's bounds are already
        // relative to it. Half a unit is allowed for rounding: in a parent 100 wide a right edge
        // at 100.4 passes and one at 100.6 does not.
        const GUIRect& p = c->getParent()->getBounds();
        if (r.getX0() < -0.5f || r.getY0() < -0.5f || r.getX1() > p.getWidth() + 0.5f ||
            r.getY1() > p.getHeight() + 0.5f)
            return false;
    }
    return true;
}

// The symmetry widget grows when the custom axis is chosen (its frame rows) and shrinks
// again for a plain axis, whether the change came through the drawer's own list (which
// calls back) or from elsewhere, as the tool bar's axis list does (which does not): the
// drawer and the panel follow, within a tick, and no control is built again.
TEST_F(EffectSplinePanelTest, TheSymmetryDrawerFollowsItsWidgetsHeight)
{
    EffectSpline effect;
    addVectorPanelShape(*effect.spline);
    SmartReference<ScrollBox> scroll(new ScrollBox());
    // A fixed view of 320 by 300 gives the panel a real width to be laid out in. Without the
    // arrange and resize calls that follow, the bounds measured below would not mean anything yet.
    scroll->setBounds(GUIRect(0.0f, 0.0f, 320.0f, 300.0f));
    SmartReference<AutoWindow> panel(new AutoWindow());
    scroll->setContainedControl(panel);
    effect.placeGUI(panel.get(), 1u);
    panel->arrangeElements();
    scroll->checkResize();
    SymmetryWidget* widget = nullptr;
    std::vector<Control*> pending{panel.get()};
    while (!widget && !pending.empty()) {
        Control* c = pending.back();
        pending.pop_back();
        for (unsigned i = 0; i < c->getChildCount(); ++i) {
            if (auto* w = dynamic_cast<SymmetryWidget*>(c->getChild(i).get()))
                widget = w;
            pending.push_back(c->getChild(i).get());
        }
    }
    ASSERT_NE(widget, nullptr);
    ASSERT_NE(widget->mCustomPanel, nullptr);
    // Ticking the box goes through its callback, which the next line confirms. The plain height is
    // measured only after this, so that it is the height of an enabled widget without the frame
    // rows.
    widget->mEnableBox->setChecked(true);
    ASSERT_TRUE(effect.getSymmetrySettings().enabled);
    const float plain = widget->getBounds().getHeight();
    EXPECT_TRUE(shownWhole(*widget, panel.get()));

    struct Step {
        const char* name;
        int32_t axis;
        bool throughDrawerList;
    };
    const Step steps[] = {
        {"custom from the drawer's list", BrushSymmetrySettings::AxisCustom, true},
        {"X from the drawer's list", BrushSymmetrySettings::AxisX, true},
        {"custom from elsewhere", BrushSymmetrySettings::AxisCustom, false},
        {"Y from elsewhere", BrushSymmetrySettings::AxisY, false},
    };
    // The steps build on each other: custom, plain, custom, plain. Each one therefore makes the
    // widget really grow or shrink, once by each route, and the widget pointer found before the
    // loop has to remain good throughout.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.throughDrawerList) {
            // The return value is the index of the chosen item, so a result below 0 would mean
            // that the list has no such axis.
            ASSERT_GE(widget->mAxisList->selectItemByID(uint64_t(step.axis), true), 0);
        } else {
            // The effect's settings are changed and the widget only refreshed, with no callback to
            // the drawer. The new height can then be noticed only in the tick that follows.
            BrushSymmetrySettings settings = effect.getSymmetrySettings();
            settings.axisPreset[settings.activeSlot()] = step.axis;
            effect.setSymmetrySettings(settings);
            widget->refresh();
        }
        // One tick is all the layout gets to catch up. A drawer that needed more would fail the
        // checks below with the widget cut off or with space left over.
        scroll->animate();
        const bool custom = step.axis == BrushSymmetrySettings::AxisCustom;
        ASSERT_EQ(widget->customPanelShown(), custom);
        EXPECT_EQ(widget->getBounds().getHeight() > plain, custom);
        EXPECT_TRUE(shownWhole(*widget, panel.get())) << "the widget is cut off";
        if (custom) {
            EXPECT_TRUE(shownWhole(*widget->mCustomPanel, panel.get())) << "the frame rows are cut off";
        }
        // The drawer's contents hold the widget with no room left over below it.
        const Control* contents = widget->getParent();
        ASSERT_NE(contents, nullptr);
        // Guards the way back: a drawer that grew for the frame rows but did not shrink afterwards
        // would still show the widget whole, and only the spare height gives it away. The 20 units
        // leave room for margins.
        EXPECT_LT(contents->getBounds().getHeight() - widget->getBounds().getHeight(), 20.0f);
    }
}

}  // namespace
}  // namespace qorv

#include "render/ToolState.h"
#include "spline/tools/VPToolSplineSymmetry2D.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"

namespace qorv {
namespace {

int sBrushSymmetryStarts = 0;
// Takes the place of the brush tools' start hook: it ignores its arguments, counts the request and
// reports success, so a test can tell who was asked without starting a real tool.
bool vectorPanelBrushStart(int32_t, Function<BrushSymmetrySettings*()>, Function<void()>, Function<void()>,
                           Function<void()>)
{
    ++sBrushSymmetryStarts;
    return true;
}

// Returns the first symmetry widget met below the root, or null. The root is not const, since the
// caller goes on to change the widget.
SymmetryWidget* vectorPanelSymmetryWidget(Control& root)
{
    std::vector<Control*> pending{&root};
    while (!pending.empty()) {
        Control* c = pending.back();
        pending.pop_back();
        for (unsigned i = 0; i < c->getChildCount(); ++i) {
            if (auto* w = dynamic_cast<SymmetryWidget*>(c->getChild(i).get()))
                return w;
            pending.push_back(c->getChild(i).get());
        }
    }
    return nullptr;
}

// The symmetry widget of the edited decal-space layer places its symmetry with the 2D
// symmetry tool, which stands in for the active tool until the widget ends it; its
// "Align" and every other widget's requests go to the brush tools as before.
// The layer's own controls explain themselves: each shows a tooltip text from the
// program's text file (a key without a text shows nothing).
TEST_F(EffectSplinePanelTest, TheLayersControlsHaveTooltipTexts)
{
    // The texts must be loaded before the panel is placed and its tooltips are read. They are
    // shared by the program, so they are released at the end, after the panel whose controls refer
    // to them.
    ASSERT_TRUE(Tooltip::load(0));
    LayerProject project;
    Layer* layer = project.addChild(project.getRootLayer(), EffectSpline::kTypeCode, false);
    ASSERT_NE(layer, nullptr);
    auto* effect = dynamic_cast<EffectSpline*>(layer->effect.get());
    ASSERT_NE(effect, nullptr);
    effect->setSplineType(SplineType::Projected);
    SmartReference<AutoWindow> panel(new AutoWindow());
    effect->placeGUI(panel.get(), 1u);
    const VectorPanelView view(*panel);
    for (const char* text : {"Vector Space", "Vector Mode", "Profile", "Edit", "Delete Preset", "Save Preset",
                             "Profile Amount", "Length", "Width", "Random Width", "Random Width Frequency", "Warp",
                             "Warp Frequency", "Rounding", "Taper", "Fine-Tune"}) {
        const Control* control = view.get<Control>(text);
        ASSERT_NE(control, nullptr) << text;
        const SmartReference<TooltipString> tip = control->getTooltip();
        // A tooltip object alone is not enough: its first character must not be the terminator, so
        // a control with an empty text fails as well.
        EXPECT_TRUE(tip && *tip->getText()) << text;
    }
    ASSERT_EQ(view.tables.size(), 1u);
    const SmartReference<TooltipString> shapes = view.tables[0]->getTooltip();
    EXPECT_TRUE(shapes && *shapes->getText()) << "the shape list";
    panel = nullptr;
    Tooltip::destroy();
}

TEST_F(EffectSplinePanelTest, ADecalLayersSymmetryWidgetOpensThe2DSymmetryTool)
{
    const auto savedStart = SymmetryWidget::StartSymmetryToolHook;
    const auto savedEnd = SymmetryWidget::EndSymmetryToolHook;
    SymmetryWidget::StartSymmetryToolHook = &vectorPanelBrushStart;
    SymmetryWidget::EndSymmetryToolHook = nullptr;
    sBrushSymmetryStarts = 0;
    LayerProject project;
    Layer* layer = project.addChild(project.getRootLayer(), EffectSpline::kTypeCode, false);
    ASSERT_NE(layer, nullptr);
    auto* effect = dynamic_cast<EffectSpline*>(layer->effect.get());
    ASSERT_NE(effect, nullptr);
    effect->setSplineType(SplineType::Projected);
    LayerProject* savedSelected = LayerProject::selected;
    LayerProject::selected = &project;
    project.clearSelection();
    project.select(layer);
    ASSERT_EQ(LayerUtil::getEditorEffect(), effect);

    SmartReference<AutoWindow> panel(new AutoWindow());
    effect->placeGUI(panel.get(), 1u);
    SymmetryWidget* widget = vectorPanelSymmetryWidget(*panel);
    ASSERT_NE(widget, nullptr);
    widget->mSymmetry.enabled = true;
    widget->mSymmetry.type = BrushSymmetrySettings::Mirror;
    widget->settingsChanged();

    ASSERT_TRUE(widget->startSymmetryTool(0));
    auto* tool = dynamic_cast<VPToolSplineSymmetry2D*>(ToolState::editor().getActiveTool());
    ASSERT_NE(tool, nullptr) << "the 2D tool stands in";
    EXPECT_EQ(sBrushSymmetryStarts, 0);
    ASSERT_TRUE(tool->settingsGetter);
    // The addresses must match: the tool has to change the widget's settings themselves, or
    // dragging the symmetry would not show in the widget.
    EXPECT_EQ(tool->settingsGetter(), &widget->mSymmetry) << "it edits the widget's settings";
    widget->endSymmetryTool();
    EXPECT_EQ(dynamic_cast<VPToolSplineSymmetry2D*>(ToolState::editor().getActiveTool()), nullptr);

    // The drawer's "Fine-Tune" button starts the tool and, pressed again, puts it away.
    Control* place = nullptr;
    std::vector<Control*> pending{panel.get()};
    while (!pending.empty()) {
        Control* c = pending.back();
        pending.pop_back();
        if (c->getText() && std::string(c->getText()) == "Fine-Tune")
            place = c;
        for (unsigned i = 0; i < c->getChildCount(); ++i)
            pending.push_back(c->getChild(i).get());
    }
    auto* button = dynamic_cast<Button*>(place);
    ASSERT_NE(button, nullptr);
    // The button is a toggle that is pressed by calling its callback. The first press must find
    // the tool put away by endSymmetryTool above, or it would end the tool instead of starting it.
    button->callback(button);
    EXPECT_NE(dynamic_cast<VPToolSplineSymmetry2D*>(ToolState::editor().getActiveTool()), nullptr);
    button->callback(button);
    EXPECT_EQ(dynamic_cast<VPToolSplineSymmetry2D*>(ToolState::editor().getActiveTool()), nullptr);

    EXPECT_TRUE(widget->startSymmetryTool(2)) << "Align";
    EXPECT_EQ(sBrushSymmetryStarts, 1) << "goes to the brush tools";
    BrushSymmetrySettings other;
    // Calls the hook directly, with settings that belong to no layer. They are not the edited
    // layer's, so the request has to pass on to the brush tools even though a decal-space layer is
    // selected.
    EXPECT_TRUE(SymmetryWidget::StartSymmetryToolHook(
        0, [&other]() { return &other; }, nullptr, nullptr, nullptr));
    EXPECT_EQ(sBrushSymmetryStarts, 2) << "another widget's request";

    panel = nullptr;
    project.clearSelection();
    LayerProject::selected = savedSelected;
    SymmetryWidget::StartSymmetryToolHook = savedStart;
    SymmetryWidget::EndSymmetryToolHook = savedEnd;
}

// A paint layer whose brush paints tubes shows the same Profile drawer above its
// surface editor: its rows edit the brush tool's stroke style and brush size in the
// palette, and a frame after an edit keeps the drawer (the palette is in step).
TEST_F(EffectSplinePanelTest, APaintLayersTubeBrushEditsItsProfileInThePalette)
{
    // The editor reaches this palette through a lambda that captures it by reference, so it is
    // declared first and outlives the editor.
    ToolPalette palette;
    palette.tools[PaintToolBrush].brush.projection.projectionMode = uint8_t(BrushProjectionMode::Tube);
    palette.tools[PaintToolBrush].brush.size.value = 20.0f;
    SmartReference<VPToolLayerPainter> painter(new VPToolLayerPainter());
    ToolState::editor().setActiveTool(SmartReference<VPTool>(painter.get()));
    PaintEffectEditor::PaintLayer layer;
    layer.palette = [&palette]() { return &palette; };
    layer.insideMask = [] { return false; };
    layer.projectChannels = [] { return ChannelBitmask(0x7u); };
    layer.placeSurfaceEditor = placePaintSurfaceEditor;
    // The drawer is handed to the paint editor as a function, the same way as the surface editor,
    // so the paint side needs no knowledge of the spline panel.
    layer.placeTubeProfile = placeBrushTubeProfile;
    SmartReference<PaintEffectEditor> editor(new PaintEffectEditor(std::move(layer)));
    editor->setBounds(GUIRect(0.0f, 0.0f, 400.0f, 900.0f));
    editor->arrangeElements();
    const auto profilePanel = [&editor]() {
        std::vector<TubeProfilePanel*> found;
        // The lambda has to call itself, which it can do only through a named Function that it
        // captures by reference; that is why this is not declared with auto.
        const Function<void(const Control&)> walk = [&found, &walk](const Control& c) {
            for (unsigned i = 0; i < c.getChildCount(); ++i)
                if (Control* child = c.getChild(i).get()) {
                    if (auto* panel = dynamic_cast<TubeProfilePanel*>(child))
                        found.push_back(panel);
                    walk(*child);
                }
        };
        walk(*editor);
        // Null stands for none as well as for more than one, so each comparison with `panel` below
        // also checks that the drawer was not placed twice.
        return found.size() == 1 ? found.front() : nullptr;
    };
    TubeProfilePanel* panel = profilePanel();
    ASSERT_NE(panel, nullptr);
    // The drawer comes first, then the surface with its Alpha row.
    EXPECT_NE(dynamic_cast<Drawer*>(editor->getElement(0).get()), nullptr);
    auto* surface = dynamic_cast<MaterialSurfaceEditor*>(editor->surfaceEditor());
    ASSERT_NE(surface, nullptr);
    ASSERT_EQ(surface->getCustomEditors().size(), 1u);
    EXPECT_STREQ(surface->getCustomEditors()[0]->getText(), "Alpha");

    auto* warp = dynamic_cast<Slider*>(VectorPanelView(*panel).get<Control>("Warp"));
    auto* width = dynamic_cast<Slider*>(VectorPanelView(*panel).get<Control>("Width"));
    ASSERT_NE(warp, nullptr);
    ASSERT_NE(width, nullptr);
    EXPECT_FLOAT_EQ(width->getValue(), 20.0f) << "the brush's size";
    warp->setValue(0.5f);
    EXPECT_FLOAT_EQ(palette.tools[PaintToolBrush].vector.warp, 0.5f);
    width->setValue(35.0f);
    EXPECT_FLOAT_EQ(palette.tools[PaintToolBrush].brush.size.value, 35.0f);
    // One frame, in which the editor compares itself with the palette. The panel's own edits went
    // straight into the palette, so no difference may be seen and the same panel has to stay, or a
    // slider would vanish while it is dragged.
    editor->animateSelf();
    EXPECT_EQ(profilePanel(), panel) << "no rebuild for the panel's own edit";

    // The brush editor changes the size: the drawer shows it without a rebuild.
    palette.tools[PaintToolBrush].brush.size.value = 12.0f;
    editor->animateSelf();
    EXPECT_EQ(profilePanel(), panel);
    EXPECT_FLOAT_EQ(editor->brush().size.value, 12.0f);

    // Out of tubes: neither the drawer nor the row.
    palette.tools[PaintToolBrush].brush.projection.projectionMode = uint8_t(BrushProjectionMode::Tangent);
    editor->animateSelf();
    EXPECT_EQ(profilePanel(), nullptr);
    surface = dynamic_cast<MaterialSurfaceEditor*>(editor->surfaceEditor());
    ASSERT_NE(surface, nullptr);
    EXPECT_TRUE(surface->getCustomEditors().empty());
    editor = nullptr;
    // The tool state is global, so the painter is taken out of it before the next test; the editor
    // is released first, while the tool is still active.
    ToolState::editor().setActiveTool(SmartReference<VPTool>());
}

// Records what the panel's preview asks of the project's previewer.
class VectorPanelPreviewer : public StrokePreviewer {
public:
    // Only the width is kept, as the panel asks for a new drawing by the width of its box.
    void resize(uint32_t width, uint32_t) override { lastWidth = width; }
    // Draws nothing and notes the layer, so the length of the list is the number of drawings that
    // were asked for.
    void preview(const LayerEffect* source) override { sources.push_back(source); }
    TextureResource* previewTexture() const override { return nullptr; }
    uint32_t lastWidth = 0;
    std::vector<const LayerEffect*> sources;
};

// The panel's preview box goes into the tool area and shows the layer's strokes, drawn
// by the project's shared previewer from the layer, again only after a change of the
// strokes or of the box's width.
TEST_F(EffectSplinePanelTest, TheStrokePreviewGoesToTheToolAreaAndDrawsTheLayer)
{
    auto editor = std::make_unique<Editor>();
    Editor::Main = editor.get();
    editor->newScene(false);
    SmartReference<VectorPanelPreviewer> previewer(new VectorPanelPreviewer());
    int made = 0;
    // Each call is counted, though the same previewer is returned, so the count shows how often
    // the project asked for a new one.
    LayerProject::splinePreviewerFactory = [&](uint32_t, uint32_t, ChannelBitmask) {
        ++made;
        return SmartReference<StrokePreviewer>(previewer.get());
    };
    {
        // The inner block makes the panels, the project and its owner go away before the factory
        // is restored and the editor, whose scene the owner belongs to, is cleared.
        SmartReference<SceneObject> owner(new MeshSceneObject(editor->getScene()));
        LayerProject project;
        project.owner = owner.get();
        project.channels = ChannelBitmask(0x4u);
        Layer* layer = project.addChild(project.getRootLayer(), EffectSpline::kTypeCode, false);
        auto* effect = layer ? dynamic_cast<EffectSpline*>(layer->effect.get()) : nullptr;
        ASSERT_NE(effect, nullptr);
        effect->setRenderMode(SplineRenderMode::Tube, false);

        SmartReference<AutoWindow> panel(new AutoWindow()), tools(new AutoWindow());
        effect->placeGUI(panel.get(), 0x4u, tools.get());
        MaterialSurfaceEditor* surface = vectorPanelSurfaceEditor(*panel);
        ASSERT_NE(surface, nullptr);
        AutoImageBox* box = surface->getPreviewBox();
        ASSERT_TRUE(box);
        ASSERT_EQ(tools->getElementCount(), 2u) << "the box and its row end";
        EXPECT_EQ(tools->getElement(0).get(), box);
        EXPECT_FALSE(surface->previewEnabled) << "strokes, not the surface on the ball";

        // The bounds are set by hand because nothing lays out the panel here. The box's width
        // decides how wide the strokes are drawn, so the previewer must have been asked for at
        // least 256.
        box->setBounds(GUIRect(0.0f, 0.0f, 256.0f, 128.0f));
        ASSERT_TRUE(box->needsRefresh && box->render);
        EXPECT_TRUE(box->needsRefresh());
        box->render();
        ASSERT_EQ(previewer->sources.size(), 1u);
        EXPECT_EQ(previewer->sources[0], effect);
        EXPECT_GE(previewer->lastWidth, 256u);
        // Drawing has to remember the state it drew from, or the box would ask for a new picture
        // on every frame.
        EXPECT_FALSE(box->needsRefresh());

        effect->style().brush.setValue(BrushSlot::Size, 77.0f);
        EXPECT_TRUE(box->needsRefresh()) << "the brush changed";
        // Draws the brush change away before the box is resized, so that the next request can come
        // only from the new width. With the first drawing and the one after the resize this makes
        // the three expected below.
        box->render();
        box->setBounds(GUIRect(0.0f, 0.0f, 300.0f, 150.0f));
        EXPECT_TRUE(box->needsRefresh()) << "the box's width changed";
        box->render();
        EXPECT_EQ(previewer->sources.size(), 3u);
        EXPECT_EQ(made, 1) << "one previewer per project";
        // Takes the controls out while the layer and its project still exist, as the preview box's
        // callbacks reach both.
        panel->clearElements();
    }
    LayerProject::splinePreviewerFactory = ProjectSplinePreviewer::make;
    Editor::Main = nullptr;
}

}  // namespace
}  // namespace qorv
