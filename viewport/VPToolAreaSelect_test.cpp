/*
 * Exercises the area selection end to end without a graphics device: mask shapes are filled and
 * read back pixel by pixel, tools are driven with hand-made presses and releases, and hits are
 * applied to a small scene. The input tests load the default hotkeys first, because a press is
 * judged by the selection click's binding, and clear them at the end. Those that place polygon
 * points also swap the drawer's shared clock and put the old one back. The scene tests skip the
 * tool's input and pass hit slots straight to the selection step, then compare the names left
 * selected.
 */
#include "viewport/VPToolAreaSelect.h"

#include "app/UserKeys.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneOutline.h"
#include "scene/SceneWindow.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/TransformSceneObject.h"
#include "viewport/VPInputParams.h"
#include "viewport/ViewportTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qorv {
namespace {

int coveredPixels(const AreaSelectMask& mask)
{
    // Counts pixels rather than summing values: the comparison adds 1 for a non-zero byte, so the
    // result does not depend on which value the mask writes.
    int n = 0;
    for (uint8_t v : mask.pixels())
        n += v != 0;
    return n;
}

TEST(AreaSelectMaskTest, ShapesCoverThePixelsWhoseCentresTheyHold)
{
    // For a rectangle the two points are opposite corners, for an ellipse the centre and the
    // radii, for a polygon its vertices in order.
    struct Case {
        const char* what;
        int kind;  // 0 rectangle, 1 ellipse, 2 polygon
        std::vector<vec4> points;
        int covered;
        std::vector<std::pair<int, int>> inside, outside;
    };
    // A pixel belongs to a shape when its centre, half a pixel in from its corner, lies inside.
    // The first rectangle holds centres 2.5 to 5.5 across and 3.5 to 4.5 down, so 4 * 2 = 8
    // pixels. In the ellipse, pixel (11, 8) gives (3.5/4)² + (0.5/2)² = 0.83 and is in, while (12,
    // 8) gives more than 1 and is out. In the triangle, (3, 3) has centre sum 7, under 8, and (4,
    // 4) has 9.
    const Case cases[] = {
        {"rectangle", 0, {vec4(2, 3, 0, 0), vec4(6, 5, 0, 0)}, 8, {{2, 3}, {5, 4}}, {{1, 3}, {6, 4}, {2, 5}}},
        {"rectangle, corners swapped", 0, {vec4(6, 5, 0, 0), vec4(2, 3, 0, 0)}, 8, {{2, 3}}, {{6, 5}}},
        {"rectangle past the edges is clipped", 0, {vec4(-5, -5, 0, 0), vec4(3, 100, 0, 0)}, 3 * 16, {{0, 0}},
         {{3, 0}}},
        {"zero-width rectangle", 0, {vec4(4, 4, 0, 0), vec4(4, 9, 0, 0)}, 0, {}, {{4, 4}}},
        {"ellipse", 1, {vec4(8, 8, 0, 0), vec4(4, 2, 0, 0)}, 0, {{8, 8}, {11, 8}, {8, 9}}, {{12, 8}, {8, 10}}},
        {"flat ellipse covers nothing", 1, {vec4(8, 8, 0, 0), vec4(4, 0, 0, 0)}, 0, {}, {{8, 8}}},
        {"triangle", 2, {vec4(0, 0, 0, 0), vec4(8, 0, 0, 0), vec4(0, 8, 0, 0)}, 0, {{0, 0}, {3, 3}}, {{4, 4}, {7, 7}}},
        {"two points are no area", 2, {vec4(0, 0, 0, 0), vec4(8, 8, 0, 0)}, 0, {}, {{0, 0}}},
    };
    for (const Case& c : cases) {
        // A fresh mask for each case, since fills leave their pixels set and would otherwise count
        // towards the next shape.
        AreaSelectMask mask(16, 16);
        if (c.kind == 0)
            mask.fillRectangle(c.points[0], c.points[1]);
        else if (c.kind == 1)
            mask.fillEllipse(c.points[0], c.points[1]);
        else
            mask.fillPolygon(c.points);
        // Only rectangles have an exact count to meet; the 0 in the other rows is a filler, and
        // those shapes are judged by their sample pixels.
        if (c.kind == 0) {
            EXPECT_EQ(coveredPixels(mask), c.covered) << c.what;
        }
        for (auto [x, y] : c.inside)
            EXPECT_NE(mask.at(x, y), 0) << c.what << " at " << x << "," << y;
        for (auto [x, y] : c.outside)
            EXPECT_EQ(mask.at(x, y), 0) << c.what << " at " << x << "," << y;
    }
    // A negative size must give an empty mask on which filling and reading still work, with 0 read
    // back for a pixel it does not have.
    AreaSelectMask none(-3, 4);
    EXPECT_TRUE(none.empty());
    none.fillRectangle(vec4(0, 0, 0, 0), vec4(9, 9, 0, 0));
    EXPECT_EQ(none.at(0, 0), 0);
}

TEST(AreaSelectToolTest, FactoryCodesNamesAndCursor)
{
    // Registration comes before the lookups, which find each tool by its four-character code.
    registerAreaSelectTools();
    struct Case {
        const char* code;
        const char* name;
    };
    for (const Case& c : {Case{"SASM", "Marquee Select"}, Case{"SASE", "Ellipse Select"},
                          Case{"LAPS", "Polygon Select"}, Case{"LAPL", "Lasso Select"}}) {
        SmartReference<VPTool> tool(VPTool::allocByType(makeToolCode(c.code[0], c.code[1], c.code[2], c.code[3])));
        // Stops the test here when a code yields no tool, as the lines below dereference it.
        ASSERT_TRUE(tool) << c.code;
        EXPECT_STREQ(tool->getName(), c.name);
        EXPECT_EQ(tool->getMouseCursor(nullptr, 0, 0), 2) << c.code;
        // Loading the settings has to leave a record of the area tools' own type under the tool's
        // type; the cast gives null for any other record, and the assertion then keeps the next
        // line from reading through it.
        tool->loadSettings();
        auto* record = dynamic_cast<VPToolAreaSelect::AreaSelectSettings*>(
            VPTool::Prefs[tool->getType()].get());
        ASSERT_NE(record, nullptr) << c.code;
        EXPECT_TRUE(record->shadowing);
    }
}

TEST(AreaSelectToolTest, ReleaseWithoutAPressDoesNothingAndAreasOutsideSceneViewportsSelectNothing)
{
    VPToolAreaSelectEllipse tool;
    VPInputParams params;
    tool.mouseUp(params);  // no press counted: nothing to select, nothing to crash on
    EXPECT_FALSE(tool.isDragging());
    AreaSelectMask mask(8, 8);
    mask.fillRectangle(vec4(0, 0, 0, 0), vec4(8, 8, 0, 0));
    // A filled mask without a viewport, then no mask at all. There is no result to compare: the
    // calls pass by returning.
    tool.selectFromBuffer(&mask, nullptr);
    tool.selectFromBuffer(nullptr, nullptr);
}

TEST(AreaSelectToolTest, DeactivatingThePolygonToolDiscardsItsPoints)
{
    VPToolAreaSelectLasso tool;
    EXPECT_TRUE(tool.drawer().lassoMode);
    tool.setActive(true);
    // The drawer is exposed read-only, so the const is cast away to place a point without
    // simulating a press, which would need hotkeys and a viewport.
    const_cast<PolyDrawer&>(tool.drawer()).addPoint(vec4(1, 2, 0, 0));
    tool.setActive(false);
    EXPECT_TRUE(tool.drawer().points.empty());
    // The lasso and polygon tools share a drawer type and differ here in its mode flag, so both
    // values are checked.
    VPToolAreaSelectPoly polygon;
    EXPECT_FALSE(polygon.drawer().lassoMode);
}

TEST(AreaSelectToolTest, SwitchingViewportsMidPolygonDiscardsThePointsOfTheFirst)
{
    UserKeys::loadDefaultHotkeys();  // the selection click's binding
    // Presses a second apart: none of them is a double click that would end the polygon.
    static double pressClock = 0.0;
    double (*const savedClock)() = PolyDrawer::clock;
    // The clock is a plain function pointer, so the lambda may not capture; that is why its
    // counter is a static. Each reading is one second later than the last.
    PolyDrawer::clock = [] { return pressClock += 1.0; };
    // Stand-ins for two viewports: the tool only compares them.
    static int firstView = 0, secondView = 0;
    VPToolAreaSelectPoly tool;
    VPInputParams params;
    params.input.mouse.left.down = true;
    params.viewport = reinterpret_cast<Viewport*>(&firstView);
    const float corners[][2] = {{10, 10}, {60, 10}};
    for (const auto& p : corners) {
        params.x = p[0];
        params.y = p[1];
        ASSERT_TRUE(tool.mouseDown(params));
        tool.mouseUp(params);
    }
    // Both presses came from the first viewport, so they build up one polygon.
    EXPECT_EQ(tool.drawer().points.size(), 2u);
    params.viewport = reinterpret_cast<Viewport*>(&secondView);
    params.x = 30;
    params.y = 50;
    ASSERT_TRUE(tool.mouseDown(params));
    tool.mouseUp(params);
    // The press in the second viewport starts afresh: one point, not three, and it is the new one
    // at x = 30.
    ASSERT_EQ(tool.drawer().points.size(), 1u);
    EXPECT_EQ(tool.drawer().points[0].x, 30.0f);
    params.input.mouse.left.down = false;
    // Here the button is neither held nor marked as pressed in this tick, which sets it apart from
    // a quick click.
    EXPECT_FALSE(tool.mouseDown(params)) << "a press without the selection click is not taken";

    // The viewport going away drops its polygon: Return then has nothing to finish.
    tool.viewportGettingDeleted(reinterpret_cast<Viewport*>(&firstView));
    EXPECT_EQ(tool.drawer().points.size(), 1u) << "another viewport's polygon stays";
    tool.viewportGettingDeleted(reinterpret_cast<Viewport*>(&secondView));
    EXPECT_TRUE(tool.drawer().points.empty());
    // The key event goes in with no points left, so the tool must report it as not handled and
    // leave it to others.
    Input enter;
    enter.keys[Input::Return].pressed = true;
    EXPECT_FALSE(tool.focusedInputKey(enter));
    PolyDrawer::clock = savedClock;
    UserKeys::clear();
}

// A polygon is clicked point by point, and a quick click's press and release reach the
// tool in one tick with the button already up: each such click still places its point.
TEST(AreaSelectToolTest, QuickClicksPlaceThePolygonsPoints)
{
    UserKeys::loadDefaultHotkeys();
    static double quickClock = 0.0;
    double (*const savedClock)() = PolyDrawer::clock;
    PolyDrawer::clock = [] { return quickClock += 1.0; };  // no two clicks make a double click
    static int view = 0;
    VPToolAreaSelectPoly tool;
    VPInputParams params;
    params.viewport = reinterpret_cast<Viewport*>(&view);
    // Only the pressed and released flags are set, never the held state, so a tool that looked at
    // the held state alone would refuse these clicks.
    params.input.mouse.left.pressed = params.input.mouse.left.released = true;
    const float corners[][2] = {{10, 10}, {60, 10}, {60, 50}};
    for (const auto& p : corners) {
        params.x = p[0];
        params.y = p[1];
        EXPECT_TRUE(tool.mouseDown(params));
        tool.mouseUp(params);
    }
    EXPECT_EQ(tool.drawer().points.size(), 3u);
    PolyDrawer::clock = savedClock;
    UserKeys::clear();
}

TEST(AreaSelectToolTest, PressesWithShiftOrCtrlStartADragForAddingOrRemoving)
{
    UserKeys::loadDefaultHotkeys();  // the selection click's binding: the bare left button
    struct Case {
        const char* what;
        bool button, shift, ctrl, alt;
        bool taken;
        // Defaults to false so that just the quick-click rows need to spell it out.
        bool releasedInTheSameTick = false;
    };
    const Case cases[] = {
        {"the bare click", true, false, false, false, true},
        {"Shift, to add", true, true, false, false, true},
        {"Ctrl, to remove", true, false, true, false, true},
        {"Shift and Ctrl", true, true, true, false, true},
        {"Alt is another binding's", true, false, false, true, false},
        {"no button", false, false, true, false, false},
        {"a quick click, pressed and released within the tick", true, false, false, false, true, true},
        {"a quick Ctrl click", true, false, true, false, true, true},
    };
    for (const Case& c : cases) {
        // A new tool for each row, so modifier flags taken from one press cannot show up in the
        // next.
        VPToolAreaSelectMarquee tool;
        VPInputParams params;
        params.input.mouse.left.down = c.button;
        if (c.releasedInTheSameTick) {
            params.input.mouse.left.down = false;
            params.input.mouse.left.pressed = params.input.mouse.left.released = true;
        }
        params.input.keys[Input::Shift].down = c.shift;
        params.input.keys[Input::Ctrl].down = c.ctrl;
        params.input.keys[Input::Alt].down = c.alt;
        // Called once the button and key states are complete, and before the tool sees them.
        params.input.finalize(1.0 / 60.0);
        EXPECT_EQ(tool.mouseDown(params), c.taken) << c.what;
        // The tool takes the keys from its own press: no tool bar needs to hand them over.
        EXPECT_EQ(tool.isShiftDown(), c.taken && c.shift) << c.what;
        EXPECT_EQ(tool.isCtrlDown(), c.taken && c.ctrl) << c.what;
    }
    UserKeys::clear();
}

// Hits applied to a model as an import leaves it: a group holding two meshes, each drawn
// by one sub-mesh, and a lone mesh beside it. The sub-mesh slots stand for the hits the
// device pass would report.
class AreaSelectApplyTest : public test::ViewportFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first because the editor used below comes from it.
        test::ViewportFixture::SetUp();
        scene = editor->getScene();
        outline = editor->getWindow<SceneWindow>("scene")->getOutline();
        ASSERT_NE(outline, nullptr);
        // The group pointer kept here owns nothing; the reference handed to the scene keeps the
        // object alive.
        group = new GroupSceneObject(scene);
        group->name = "Model";
        scene->addObject(SmartReference<SceneObject>(group));
        // The order of these calls fixes the slot numbers used by the cases: Cube is 0, Lid 1 and
        // Lone 2.
        for (const char* name : {"Cube", "Lid"})
            addMesh(name, group);
        addMesh("Lone", nullptr);
    }
    void TearDown() override
    {
        // These are bare pointers into the scene, so they are dropped before the base fixture
        // takes its objects down.
        drawn.clear();
        test::ViewportFixture::TearDown();
    }
    void addMesh(const char* name, SceneObject* under)
    {
        SmartReference<MeshSceneObject> mesh(new MeshSceneObject(scene));
        mesh->name = name;
        if (under)
            under->addChild(mesh.get(), false);
        else
            scene->addObject(SmartReference<SceneObject>(mesh.get()));
        // The sub-mesh survives this function through its parent's child list, which is what keeps
        // the pointer stored in the drawn list valid.
        SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene));
        mesh->addChild(sub.get(), false);
        drawn.push_back(sub.get());
    }
    // Names of the selection, sorted and joined by commas.
    std::string selected() const
    {
        // The set makes the result independent of selection order; an empty selection gives an
        // empty string.
        std::set<std::string> names;
        for (const SmartReference<SceneObject>& o : scene->selection)
            if (o)
                names.insert(o->name);
        std::string joined;
        for (const std::string& n : names)
            joined += (joined.empty() ? "" : ",") + n;
        return joined;
    }
    SceneObject* byName(const std::string& name) const
    {
        if (name == "Model")
            return group;
        // Meshes are found through their sub-meshes, so the name compared is the parent's and the
        // mesh is returned, not the part that is drawn. An unknown name gives null.
        for (SceneObject* sub : drawn)
            if (sub->parent && sub->parent->name == name)
                return sub->parent;
        return nullptr;
    }

    Scene* scene = nullptr;
    SceneOutline* outline = nullptr;
    GroupSceneObject* group = nullptr;
    std::vector<SceneObject*> drawn;  // sub-meshes of Cube, Lid, Lone
};

TEST_F(AreaSelectApplyTest, RemovingTakesOutTheSelectedAncestorsThatMakeAnObjectShowSelected)
{
    struct Case {
        const char* what;
        std::vector<const char*> before;
        std::vector<int> hits;  // 0 Cube, 1 Lid, 2 Lone
        bool subtract;
        const char* after;
    };
    // In the first row only the group is selected, but the hit lands on Cube's sub-mesh; removal
    // has to climb past the unselected Cube to Model, leaving nothing. In the sibling row the
    // climb from Cube must not touch Lid.
    const Case cases[] = {
        {"Ctrl over a mesh of the selected imported group drops the group", {"Model"}, {0}, true, ""},
        {"the group and the mesh both selected: both go", {"Model", "Cube"}, {0}, true, ""},
        {"a selected mesh outside the area stays", {"Model", "Lone"}, {1}, true, "Lone"},
        {"a selected sibling inside the group stays when only the other is covered", {"Cube", "Lid"}, {0}, true,
            "Lid"},
        {"Ctrl over an unselected model changes nothing", {"Lone"}, {0, 1}, true, "Lone"},
        {"a plain area over the group's mesh selects the mesh alone", {"Model"}, {0}, false, "Cube"},
    };
    for (const Case& c : cases) {
        // Empties the selection left by the previous case, then the names are added one at a time
        // on top of each other.
        outline->select(static_cast<SceneObject*>(nullptr), false, false);
        for (const char* name : c.before)
            outline->select(byName(name), true, false);
        // Slot i belongs to entry i of the drawn list, and a non-zero value marks it as hit. The
        // array has the full slot count even though three are in use.
        std::vector<uint32_t> slots(VPToolAreaSelect::kHitSlots, 0);
        for (int hit : c.hits)
            slots[size_t(hit)] = 1;
        VPToolAreaSelect::applyHits(*outline, drawn, slots, false, c.subtract);
        EXPECT_EQ(selected(), c.after) << c.what;
    }
}

}  // namespace
}  // namespace qorv
