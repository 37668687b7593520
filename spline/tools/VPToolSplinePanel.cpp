// The spline tools' settings: the drawing tool's snapping drawer and mode row, and the
// select tool's transform permissions.
#include "spline/tools/VPSplineTools.h"

#include "app/Preferences.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/ListBox.h"
#include "gui/Slider.h"
#include "gui/Spinner.h"
#include "gui/Text.h"
#include "gui/TextBox.h"
#include "scene/History.h"
#include "spline/tools/SplineDelegate.h"
#include "spline/SplineBase.h"

#include <algorithm>
#include <tuple>

namespace qorv {

namespace {

// The drawer stays as the user left it, across tools and panel rebuilds.
bool sSnappingOpen = true;
// The four open flags are handed to placeGUIDrawer by address, so they live at namespace scope and
// outlast the windows that hold the pointers.
bool sTransformOptionsOpen = true;
bool sPointSettingsOpen = true;
bool sPolyToolOpen = true;

// Binds a box to one bool of Preferences::Global through a member pointer. The lambdas capture
// that pointer alone and look the global up at each call, so the box still shows the right value
// after the preferences are assigned as a whole. The box is returned so that a caller can adjust
// it further, as the "Grid" box is.
CheckBox* preferenceBox(AutoWindow& panel, const char* label, bool Preferences::*value, const char* tooltip)
{
    auto* box = panel.emplaceElement<CheckBox>(label);
    box->trackLambda<bool>([value] { return Preferences::Global.*value; },
                           [value](bool on) { Preferences::Global.*value = on; });
    box->setTooltip(tooltip, false);
    return box;
}

// The select tool's three transform permissions: one row of short labels, or a box a row.
void placePermissions(AutoWindow& panel, VPToolSpline::SplineToolSettings& record, bool compact)
{
    const struct {
        const char* shortLabel;
        const char* label;
        bool VPToolSpline::SplineToolSettings::*value;
    } permissions[] = {{"Move", "Allow Move", &VPToolSpline::SplineToolSettings::allowMove},
                       {"Scale", "Allow Scale", &VPToolSpline::SplineToolSettings::allowScale},
                       {"Rotate", "Allow Rotate", &VPToolSpline::SplineToolSettings::allowRotate}};
    VPToolSpline::SplineToolSettings* kept = &record;  // one record per tool type, kept for the run
    for (const auto& p : permissions) {
        auto* box = panel.emplaceElement<CheckBox>(compact ? p.shortLabel : p.label);
        // Copied out of the table because the lambdas outlive this function, while p refers to a
        // local array that ends with it.
        const auto value = p.value;
        box->trackLambda<bool>([kept, value] { return kept->*value; }, [kept, value](bool on) { kept->*value = on; });
        if (!compact)
            panel.addReturn();
    }
}

}  // namespace

// Places one of two layouts: the row of mode buttons when mini, else the "Snapping" drawer. The
// select, point and polygon tools call this from their own placeUI, and where it stands among
// their own controls decides the order on the panel. A window that is not an AutoWindow is left
// untouched.
void VPToolSpline::placeUI(Window& window, bool mini)
{
    auto* outer = dynamic_cast<AutoWindow*>(&window);
    if (!outer)
        return;
    if (mini) {
        // The labels must keep the order of SplineToolAction, since a button's index is cast
        // straight to it and compared with the stored mode. Clicking "Mold", index 6, sets
        // SplineToolAction(6) and lights button 6.
        static const char* const kModes[] = {"Edit",      "Create", "Delete",  "Rotate", "Scale",
                                             "Subdivide", "Mold",   "Handles", "Measure"};
        // A rebuilt row has to start from an empty list. Otherwise the new buttons would sit at 9
        // to 17, and a click on the new "Edit" (index 0) would light the old row's button instead.
        modeButtons.clear();
        for (int32_t i = 0; i < int32_t(std::size(kModes)); ++i) {
            SmartReference<Button> button(new Button(kModes[i]));
            button->setLit(i == settings().mode);
            // Walks the member list rather than a captured one, because the buttons after this one
            // do not exist yet when the callback is made.
            button->callback = [this, i](Control*) {
                setMode(SplineToolAction(i));
                for (size_t k = 0; k < modeButtons.size(); ++k)
                    modeButtons[k]->setLit(int32_t(k) == i);
            };
            modeButtons.push_back(button);
            outer->addElement(SmartReference<Control>(button.get()));
        }
        outer->arrangeElements();
        return;
    }
    AutoWindow* snapping = outer->placeGUIDrawer("Snapping", &sSnappingOpen, nullptr, nullptr);
    if (!snapping)
        return;
    snapping->setAutoRowBreaks(true);
    // The main switch: snapToSymmetryPlane, for one, needs both this and its own box on.
    preferenceBox(*snapping, "Enable Snapping", &Preferences::vectorSnapEnabled, "vptool_Spline_snapEnable");
    snapping->addReturn();
    preferenceBox(*snapping, "Points", &Preferences::vectorSnapPoints, "vptool_Spline_snapPoint");
    preferenceBox(*snapping, "Lines", &Preferences::vectorSnapSplines, "vptool_Spline_snapLine");
    // A grid lies in a plane: a surface spline has none.
    const SplineBase* spline = getSpline(nullptr);
    CheckBox* grid = preferenceBox(*snapping, "Grid", &Preferences::vectorSnapGrid, "vptool_Spline_snapGrid");
    // Decided once, while the panel is built, so the box follows a change of spline only after a
    // rebuild. No spline disables it too. The preference itself is not altered by this.
    grid->setEnabled(spline && spline->isPlanar());
    preferenceBox(*snapping, "Symmetry Plane", &Preferences::vectorSnapSymPlane, "vptool_Spline_snapSym");
    snapping->arrangeElements();
    outer->arrangeElements();
}

void VPToolSplineSelect::placeUI(Window& window, bool compact)
{
    auto* outer = dynamic_cast<AutoWindow*>(&window);
    if (!outer)
        return;
    if (compact) {
        placePermissions(*outer, settings(), true);
    } else if (AutoWindow* panel = outer->placeGUIDrawer("Transform Options", &sTransformOptionsOpen, nullptr, nullptr)) {
        placePermissions(*panel, settings(), false);
        panel->arrangeElements();
    }
    // Called last because it also arranges the outer window, which this method does not do itself.
    // When compact it adds the nine mode buttons after the three permissions.
    VPToolSpline::placeUI(window, compact);
}

// Places the permissions directly instead of calling placeUI in its compact form, which would
// bring the mode buttons along.
void VPToolSplineSelect::placeMiniUI(Window& window)
{
    if (auto* outer = dynamic_cast<AutoWindow*>(&window)) {
        placePermissions(*outer, settings(), true);
        outer->arrangeElements();
    }
}

// ---- Point tool ----

void VPToolSplinePoint::placeUI(Window& window, bool mini)
{
    auto* outer = dynamic_cast<AutoWindow*>(&window);
    if (!outer)
        return;
    // Every selected point of the edited layer, in the selection's order (by shape, then point).
    const auto forEachSelected = [this](const Function<void(SplineBase&, const SplineIndex&)>& edit) {
        // Looked up on each call, not captured, so a control used later edits the spline that is
        // current then.
        SplineDelegate* delegate = getDelegate(nullptr);
        SplineBase* spline = delegate ? delegate->getSpline() : nullptr;
        if (!spline)
            return;
        // The hash has to be taken before the first edit: requestPreprocess is given the state the
        // spline had before the change.
        const uint64_t before = spline->getHash();
        for (const SplineIndex& at : delegate->getSelectedPoints())
            if (spline->indexExists({at.point, at.shape, 0, 0.0f, SplinePointElement::Point}))
                edit(*spline, at);
        requestPreprocess(nullptr, before);
    };
    const auto button = [&](const char* icon, const char* tooltip, const char* undo,
                            Function<void(SplineBase&, const SplineSubPoint&)> edit) {
        auto* b = outer->emplaceElement<Button>();
        b->setIcon(GUIDraw::createIcon(icon).get());
        b->setTooltip(tooltip, false);
        // Captures copies, as the locals of placeUI are gone by the time of a click. The undo text
        // is kept as a bare pointer, so it must be a string that lasts, such as a literal.
        b->callback = [forEachSelected, undo, edit](Control*) {
            forEachSelected([&](SplineBase& spline, const SplineIndex& at) {
                edit(spline, SplineSubPoint{at.point, at.shape, 0, 0.0f, SplinePointElement::Point});
                // Set inside the loop, so a click with no existing point selected leaves no undo
                // hint behind.
                History::setUndoHint(undo);
            });
        };
    };
    button("beziersharpen.tga", "profile_editor_sharpen_vertex", "Sharpen Point",
           [](SplineBase& spline, const SplineSubPoint& at) { spline.retractHandles(at); });
    SplineToolSettings* record = &settings();  // one record per tool type, kept for the run
    // The smoothing amount is read through the record at the click, not fixed when the button is
    // built.
    button("beziersmooth.tga", "profile_editor_smooth_vertex", "Smooth Point",
           [record](SplineBase& spline, const SplineSubPoint& at) { spline.autoPlaceHandles(at, record->smoothing); });
    // A flag shows as the first selected point has it; switching sets every selected point's.
    for (const auto& [icon, tooltip, flag] :
         {std::tuple{"beziermirrorangle_on.tga", "profile_editor_mirror_tangent_angle", &SplinePoint::mirroredHandles},
          std::tuple{"beziermirrorpos_on.tga", "profile_editor_mirror_tangent_length", &SplinePoint::linkedLengths}}) {
        auto* toggle = outer->emplaceElement<ToggleButton>();
        SmartReference<GUITexture> on = GUIDraw::createIcon(icon);
        toggle->setIcons(on.get(), on.get());
        toggle->setTooltip(tooltip, false);
        // A plain copy, since capturing a structured binding in a lambda is not allowed before
        // C++20.
        const auto member = flag;
        toggle->trackLambda(
            [this, member] {
                SplineDelegate* delegate = getDelegate(nullptr);
                SplineBase* spline = delegate ? delegate->getSpline() : nullptr;
                // Without a delegate the index is -1, -1. The existence test in the return must
                // come before getPoint, so that a missing point shows as off instead of being
                // read.
                const SplineIndex first = delegate ? delegate->getFirstSelectedPoint() : SplineIndex{-1, -1};
                return spline && spline->indexExists({first.point, first.shape, 0, 0.0f, SplinePointElement::Point}) &&
                       spline->getPoint(first).*member;
            },
            [forEachSelected, member](bool value) {
                History::setUndoHint("Change Point Properties");
                // Mixed selections become uniform: if the first point has the flag and the second
                // has not, the toggle shows on, and switching it writes false to both.
                forEachSelected([&](SplineBase& spline, const SplineIndex& at) { spline.getPoint(at).*member = value; });
            });
    }
    AutoWindow* panel = outer;
    if (!mini) {
        outer->addReturn();
        panel = outer->placeGUIDrawer("Settings", &sPointSettingsOpen, nullptr, nullptr);
        if (!panel)
            return;
        panel->addReturn();
    }
    auto* clicks = panel->emplaceElement<ListBox>("Click On Curve");
    // The position in the list is the stored value: 0 adds a point, 1 shapes the curve, 2 is
    // disabled. New items need the clamp below widened to match.
    for (const char* item : {"Add Point", "Shape Curve", "Disabled"})
        clicks->addItem(item);
    clicks->trackLambda<int>([record] { return record->clickOnCurve; },
                             [record](int v) { record->clickOnCurve = std::clamp(v, 0, 2); });
    panel->arrangeElements();
    // Left out of the mini row, which is not meant to carry the drawing tool's controls; here it
    // puts the "Snapping" drawer below "Settings".
    if (!mini)
        VPToolSpline::placeUI(window, false);
    outer->arrangeElements();
}

// ---- Polygon tool ----

void VPToolSplinePoly::placeUI(Window& window, bool mini)
{
    auto* outer = dynamic_cast<AutoWindow*>(&window);
    if (!outer)
        return;
    AutoWindow* panel = outer;
    if (!mini) {
        // Comes first so that "Poly Tool" lands below "Snapping". The outer window is then
        // arranged again at the end, because this call arranged it before the new drawer existed.
        VPToolSpline::placeUI(window, false);
        panel = outer->placeGUIDrawer("Poly Tool", &sPolyToolOpen, nullptr, nullptr);
        if (!panel)
            return;
    }
    SplineToolSettings* record = &settings();
    panel->emplaceElement<Text>("Sides");
    // Fewer than 4 sides make a triangle.
    const auto setSides = [this, record](int sides) {
        // 0, 2 and negative numbers are all stored as 3, while 4 or 8 is kept as typed. There is
        // no upper limit here.
        record->polygonSides = sides < 4 ? 3 : sides;
        buildShape();
    };
    auto* field = panel->emplaceElement<TextBox>();
    auto* spinner = panel->emplaceElement<Spinner>(nullptr);
    spinner->setIncrement(1.0f);
    // Both controls share one getter and setter, so they show the same number whichever was used.
    // The casts give the braced list the single element type it needs.
    for (ValueTracker* control : {(ValueTracker*)field, (ValueTracker*)spinner})
        control->trackLambda<int>([record] { return int(record->polygonSides); }, setSides);
    auto* star = panel->emplaceElement<CheckBox>("Star");
    // The stamp depends on this flag as well as on the sides, so it is rebuilt at once: 5 sides
    // give 5 points, or 10 as a star.
    star->trackLambda<bool>([record] { return record->polygonStar; }, [this, record](bool on) {
        record->polygonStar = on;
        buildShape();
    });
    if (!mini)
        panel->addReturn();
    panel->arrangeElements();
    outer->arrangeElements();
}

// ---- Curve tool ----

void VPToolSplineCurve::placeMiniUI(Window& window)
{
    auto* outer = dynamic_cast<AutoWindow*>(&window);
    if (!outer)
        return;
    SplineToolSettings* record = &settings();
    auto* slider = outer->emplaceElement<Slider>("Smoothing");
    slider->setRange(0.0f, 1.0f);
    slider->setStretchable(false, false);
    slider->trackLambda<float>([record] { return record->smoothing; }, [record](float v) { record->smoothing = v; });
    auto* field = outer->emplaceElement<TextBox>();
    // Typed numbers are not bound by the slider's range, so they are clamped here: 1.5 is stored
    // as 1 and -2 as 0.
    field->trackLambda<float>([record] { return record->smoothing; },
                              [record](float v) { record->smoothing = std::min(std::max(v, 0.0f), 1.0f); });
    outer->arrangeElements();
}

}  // namespace qorv
