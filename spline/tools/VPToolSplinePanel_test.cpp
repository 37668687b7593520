// The spline tools' settings panels: the snapping drawer's preferences, the mode row and
// the select tool's transform permissions.
#include "spline/tools/VPSplineTools.h"

#include "app/Preferences.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/GUI.h"
#include "gui/GUIDraw.h"
#include "gui/GUIDrawRecorder.h"
#include "gui/ListBox.h"
#include "gui/Slider.h"
#include "gui/Spinner.h"
#include "gui/TextBox.h"
#include "scene/History.h"
#include "spline/GeodesicSpline.h"
#include "spline/tools/SplineDelegateTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

template <typename Base>
class PanelTool : public Base {
public:
    SplineDelegate* getDelegate(Viewport*) const override { return &delegate; }
    mutable TestSplineDelegate delegate;
};

void walk(const Control& root, std::vector<Control*>& out)
{
    for (unsigned i = 0; i < root.getChildCount(); ++i)
        if (Control* c = root.getChild(i).get()) {
            out.push_back(c);
            walk(*c, out);
        }
}

// The texts of the panel's controls of that type, in their order.
template <typename T>
std::vector<std::string> texts(const Control& root)
{
    std::vector<Control*> all;
    walk(root, all);
    std::vector<std::string> out;
    for (Control* c : all)
        if (dynamic_cast<T*>(c))
            out.push_back(c->getText());
    return out;
}

template <typename T>
T* find(const Control& root, const std::string& text)
{
    std::vector<Control*> all;
    walk(root, all);
    for (Control* c : all)
        if (auto* t = dynamic_cast<T*>(c); t && text == c->getText())
            return t;
    return nullptr;
}

class VPToolSplinePanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        GUIDraw::setBackend(std::make_unique<GUIDrawRecorder>());
        prefs = Preferences::Global;
        window = SmartReference<AutoWindow>(new AutoWindow());
    }
    void TearDown() override
    {
        window = nullptr;
        GUI::reset();
        GUIDraw::destroy();
        Preferences::Global = prefs;
    }
    Preferences prefs;
    SmartReference<AutoWindow> window;
};

// The drawing tool's panel is a "Snapping" drawer whose boxes show and write the snapping
// preferences; "Grid" is offered only for a spline that lies in a plane.
TEST_F(VPToolSplinePanel, TheSnappingDrawerShowsAndWritesTheSnapPreferences)
{
    PanelTool<VPToolSpline> tool;
    tool.placeUI(*window);
    EXPECT_EQ(texts<CheckBox>(*window),
              (std::vector<std::string>{"Enable Snapping", "Points", "Lines", "Grid", "Symmetry Plane"}));
    const struct {
        const char* label;
        bool Preferences::*value;
    } boxes[] = {{"Enable Snapping", &Preferences::vectorSnapEnabled},
                 {"Points", &Preferences::vectorSnapPoints},
                 {"Lines", &Preferences::vectorSnapSplines},
                 {"Grid", &Preferences::vectorSnapGrid},
                 {"Symmetry Plane", &Preferences::vectorSnapSymPlane}};
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.label);
        auto* box = find<CheckBox>(*window, b.label);
        ASSERT_NE(box, nullptr);
        Preferences::Global.*b.value = false;
        EXPECT_FALSE(box->isChecked());
        box->setChecked(true);
        EXPECT_TRUE(Preferences::Global.*b.value);
        for (const auto& other : boxes)
            if (other.value != b.value)
                Preferences::Global.*other.value = true;
        box->setChecked(false);
        EXPECT_FALSE(Preferences::Global.*b.value);
        for (const auto& other : boxes)
            EXPECT_EQ(Preferences::Global.*other.value, other.value != b.value) << "only its own: " << other.label;
    }
    EXPECT_TRUE(find<CheckBox>(*window, "Grid")->getEnabled());

    PanelTool<VPToolSpline> surface;
    surface.delegate.spline = SmartReference<SplineBase>(new GeodesicSpline);
    SmartReference<AutoWindow> other(new AutoWindow());
    surface.placeUI(*other);
    EXPECT_FALSE(find<CheckBox>(*other, "Grid")->getEnabled()) << "a surface spline has no grid";
}

// The tool bar's row holds the nine mode buttons; a click sets the mode and lights that
// button alone.
TEST_F(VPToolSplinePanel, TheModeRowSetsTheModeAndLightsItsButton)
{
    PanelTool<VPToolSpline> tool;
    tool.setActive(true);
    tool.placeMiniUI(*window);
    const std::vector<std::string> modes{"Edit",      "Create", "Delete",  "Rotate", "Scale",
                                         "Subdivide", "Mold",   "Handles", "Measure"};
    ASSERT_EQ(texts<Button>(*window), modes);
    for (size_t i = 0; i < modes.size(); ++i)
        EXPECT_EQ(find<Button>(*window, modes[i])->getLit(), int32_t(i) == int32_t(tool.mode())) << modes[i];
    for (size_t i : {size_t(6), size_t(0), size_t(8)}) {
        find<Button>(*window, modes[i])->click();
        EXPECT_EQ(int32_t(tool.mode()), int32_t(i));
        for (size_t k = 0; k < modes.size(); ++k)
            EXPECT_EQ(find<Button>(*window, modes[k])->getLit(), k == i) << modes[i] << " then " << modes[k];
    }
    EXPECT_TRUE(texts<CheckBox>(*window).empty()) << "no snapping in the row";
}

// The select tool's panel: its transform permissions in a drawer (short labels in one
// row when compact), then the drawing tool's own; the tool bar row has the permissions
// alone. Each box shows and writes its permission, which the presses read.
TEST_F(VPToolSplinePanel, TheSelectToolsBoxesShowAndWriteItsTransformPermissions)
{
    PanelTool<VPToolSplineSelect> tool;
    const struct {
        const char* what;
        Function<void(Window&)> place;
        std::vector<std::string> boxes;
        size_t buttons;
    } cases[] = {
        {"panel", [&](Window& w) { tool.placeUI(w); },
         {"Allow Move", "Allow Scale", "Allow Rotate", "Enable Snapping", "Points", "Lines", "Grid", "Symmetry Plane"},
         0},
        {"compact", [&](Window& w) { tool.placeUI(w, true); }, {"Move", "Scale", "Rotate"}, 9},
        {"tool bar", [&](Window& w) { tool.placeMiniUI(w); }, {"Move", "Scale", "Rotate"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SmartReference<AutoWindow> panel(new AutoWindow());
        c.place(*panel);
        const std::vector<std::string> boxes = texts<CheckBox>(*panel);
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(texts<Button>(*panel).size(), c.buttons);
        const struct {
            size_t box;
            bool VPToolSpline::SplineToolSettings::*value;
        } permissions[] = {{0, &VPToolSpline::SplineToolSettings::allowMove},
                           {1, &VPToolSpline::SplineToolSettings::allowScale},
                           {2, &VPToolSpline::SplineToolSettings::allowRotate}};
        for (const auto& p : permissions) {
            ASSERT_LT(p.box, boxes.size());
            auto* box = find<CheckBox>(*panel, boxes[p.box]);
            EXPECT_TRUE(box->isChecked()) << boxes[p.box];
            box->setChecked(false);
            EXPECT_FALSE(tool.settings().*p.value) << boxes[p.box];
            box->setChecked(true);
            EXPECT_TRUE(tool.settings().*p.value) << boxes[p.box];
        }
    }
}

// The point tool's row: Sharpen and Smooth act on every selected point (each an undo
// step), the two flag toggles show the first selected point's flag and set every
// selected point's, "Click On Curve" shows and writes its choice; the panel puts the list
// under "Settings" and then the snapping drawer, the row has no mode buttons.
TEST_F(VPToolSplinePanel, ThePointToolsControlsEditTheSelectedPoints)
{
    PanelTool<VPToolSplinePoint> tool;
    SplineBase& spline = *tool.delegate.spline;
    const int32_t shape = addDelegateTestShape(spline, "Zigzag", 4);
    for (SplinePoint& p : spline.getShape(shape).points) {
        p.inHandle = vec4(-0.3f, 0.0f, 0.0f, 0.0f);
        p.outHandle = vec4(0.3f, 0.0f, 0.0f, 0.0f);
    }
    tool.delegate.selectPoint(shape, 1, false, false);
    tool.delegate.selectPoint(shape, 2, true, false);
    tool.placeMiniUI(*window);
    EXPECT_TRUE(texts<CheckBox>(*window).empty());
    std::vector<Control*> all;
    walk(*window, all);
    std::vector<Button*> buttons;
    std::vector<ToggleButton*> toggles;
    ListBox* clicks = nullptr;
    for (Control* c : all) {
        if (auto* t = dynamic_cast<ToggleButton*>(c))
            toggles.push_back(t);
        else if (auto* b = dynamic_cast<Button*>(c))
            buttons.push_back(b);
        else if (auto* l = dynamic_cast<ListBox*>(c))
            clicks = l;
    }
    ASSERT_EQ(buttons.size(), 2u) << "Sharpen and Smooth, no mode buttons";
    ASSERT_EQ(toggles.size(), 2u);
    ASSERT_NE(clicks, nullptr);

    buttons[0]->click();
    EXPECT_EQ(History::getAndClearHint(), "Sharpen Point");
    const SplineShape& s = spline.getShape(shape);
    for (int32_t i : {1, 2})
        EXPECT_EQ(s.points[size_t(i)].outHandle.x, 0.0f) << "sharpened " << i;
    EXPECT_EQ(s.points[0].outHandle.x, 0.3f) << "not selected";
    buttons[1]->click();
    EXPECT_EQ(History::getAndClearHint(), "Smooth Point");
    EXPECT_NE(s.points[1].outHandle.x, 0.0f) << "smoothed";

    const struct {
        ToggleButton* toggle;
        bool SplinePoint::*flag;
    } flags[] = {{toggles[0], &SplinePoint::mirroredHandles}, {toggles[1], &SplinePoint::linkedLengths}};
    for (const auto& f : flags) {
        spline.getShape(shape).points[1].*f.flag = false;
        f.toggle->animateSelf();
        EXPECT_FALSE(f.toggle->isToggledOn()) << "as the first selected point";
        spline.getShape(shape).points[1].*f.flag = true;
        f.toggle->animateSelf();
        EXPECT_TRUE(f.toggle->isToggledOn());
        f.toggle->setToggleState(!f.toggle->isToggledOn());  // what a click does
        EXPECT_EQ(History::getAndClearHint(), "Change Point Properties");
        EXPECT_FALSE(s.points[1].*f.flag);
        EXPECT_FALSE(s.points[2].*f.flag);
        EXPECT_TRUE(s.points[0].*f.flag) << "not selected";
    }

    for (int choice : {0, 2, 1}) {
        clicks->selectItem(choice, true);
        EXPECT_EQ(tool.settings().clickOnCurve, choice);
    }

    SmartReference<AutoWindow> panel(new AutoWindow());
    tool.placeUI(*panel);
    std::vector<Control*> placed;
    walk(*panel, placed);
    const auto index = [&](const char* text) {
        for (size_t i = 0; i < placed.size(); ++i)
            if (std::string(placed[i]->getText()) == text)
                return int(i);
        return -1;
    };
    EXPECT_GE(index("Settings"), 0);
    EXPECT_LT(index("Settings"), index("Click On Curve"));
    EXPECT_LT(index("Click On Curve"), index("Snapping"));
}

// The polygon tool's "Sides" (fewer than 4 make a triangle) and "Star" rebuild its stamp
// at once; the panel puts them under "Poly Tool" after the snapping drawer.
TEST_F(VPToolSplinePanel, ThePolygonToolsSidesAndStarRebuildItsStamp)
{
    PanelTool<VPToolSplinePoly> tool;
    tool.setActive(true);
    tool.placeMiniUI(*window);
    auto* spinner = find<Spinner>(*window, "");
    auto* star = find<CheckBox>(*window, "Star");
    ASSERT_NE(spinner, nullptr);
    ASSERT_NE(star, nullptr);
    const struct {
        float typed;
        bool star;
        int32_t sides;
        size_t points;
    } cases[] = {{8.0f, false, 8, 8}, {2.0f, false, 3, 3}, {0.0f, false, 3, 3}, {3.0f, true, 3, 6}, {5.0f, true, 5, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        star->setChecked(c.star);
        spinner->setValue(c.typed);
        EXPECT_EQ(tool.settings().polygonSides, c.sides);
        EXPECT_EQ(tool.stampShape.points.size(), c.points);
    }
    star->setChecked(false);

    SmartReference<AutoWindow> panel(new AutoWindow());
    tool.placeUI(*panel);
    std::vector<Control*> placed;
    walk(*panel, placed);
    int snapping = -1, poly = -1;
    for (size_t i = 0; i < placed.size(); ++i) {
        if (std::string(placed[i]->getText()) == "Snapping")
            snapping = int(i);
        if (std::string(placed[i]->getText()) == "Poly Tool")
            poly = int(i);
    }
    EXPECT_GE(snapping, 0);
    EXPECT_GT(poly, snapping);
}

// Which tools have a tool bar row and what it holds: no tool but the drawing tool itself
// shows the nine mode buttons; the curve tool's row is its "Smoothing", whose number is
// kept within 0 to 1; the tile strip tool has no settings at all.
TEST_F(VPToolSplinePanel, EachToolsRowHoldsItsOwnControls)
{
    PanelTool<VPToolSplinePen> pen;
    PanelTool<VPToolSplineCurve> curve;
    PanelTool<VPToolSplineShape> rectangle;
    PanelTool<VPToolSplineOval> ellipse;
    PanelTool<VPToolSplineLine> line;
    PanelTool<VPToolSplineBrush> brush;
    PanelTool<VPToolSplineTile> tile;
    const struct {
        VPToolSpline* tool;
        size_t rowControls;
        bool panel;
    } cases[] = {{&pen, 0, true},  {&curve, 2, true}, {&rectangle, 0, true}, {&ellipse, 0, true},
                 {&line, 0, true}, {&brush, 0, true}, {&tile, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool->getName());
        SmartReference<AutoWindow> row(new AutoWindow()), panel(new AutoWindow());
        c.tool->placeMiniUI(*row);
        c.tool->placeUI(*panel);
        EXPECT_EQ(row->getElementCount(), c.rowControls);
        EXPECT_EQ(find<CheckBox>(*panel, "Enable Snapping") != nullptr, c.panel);
    }
    SmartReference<AutoWindow> row(new AutoWindow());
    curve.placeMiniUI(*row);
    std::vector<Control*> placed;
    walk(*row, placed);
    TextBox* field = nullptr;
    for (Control* c : placed)
        if (auto* t = dynamic_cast<TextBox*>(c); t && !field)
            field = t;
    ASSERT_NE(find<Slider>(*row, "Smoothing"), nullptr);
    ASSERT_NE(field, nullptr);
    for (const auto& [typed, kept] : {std::pair{0.25f, 0.25f}, std::pair{1.5f, 1.0f}, std::pair{-2.0f, 0.0f}}) {
        field->getConverter().fromFloat(typed);
        EXPECT_EQ(curve.settings().smoothing, kept) << typed;
    }
}

}  // namespace
}  // namespace qorv
