/*
 * Selects scene objects by an area the user draws in a 3D viewport. The mouse handlers collect a
 * box, an ellipse or a polygon, and doSelect fills it into a mask with one pixel per viewport
 * unit. selectFromBuffer then lists the drawn objects, has renderHits mark which of them the mask
 * covers, and applyHits turns those marks into changes of the scene outline's selection. The tools
 * share the Shift and Ctrl state, which has to be noted before a selection runs because it decides
 * between replacing, adding and removing.
 */
#include "viewport/VPToolAreaSelect.h"

#include "app/Input.h"
#include "app/InputCommand.h"
#include "app/KeyBind.h"
#include "app/UserKeys.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "render/VPDrawParams.h"
#include "viewport/VPInputParams.h"
#include "scene/Editor.h"
#include "scene/LightSceneObject.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"
#include "scene/SceneOutline.h"
#include "scene/SceneWindow.h"
#include "scene/SubMeshSceneObject.h"
#include "viewport/QuickDraw.h"
#include "viewport/ViewportScene.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

// Null without an editor or an open scene window, so callers check it before each use.
SceneOutline* areaSelectOutline()
{
    SceneWindow* window = Editor::Main ? Editor::Main->getWindow<SceneWindow>("scene") : nullptr;
    return window ? window->getOutline() : nullptr;
}

// A press counts only while the selection click holds with its own modifiers. Shift and
// Ctrl may be held besides (they make the area add or remove), so they are not asked to
// match the binding's; any other modifier held beyond the binding's belongs to another
// binding.
bool areaSelectClickHeld(const VPInputParams& params)
{
    static constexpr KeyBind kClick("lmb");
    const InputCommand click = UserKeys::getInputCommand(kClick);
    // A quick click's press and release reach the viewport in one tick: the button reads
    // as pressed this tick but already up. It still counts (the release that follows in
    // the same tick ends it as a click, which clears the selection).
    if (!click.applied(params.input, true, true, false) && !click.applied(params.input, true, false, false))
        return false;
    constexpr uint32_t kAreaModifiers = Input::ModShift | Input::ModControl;
    for (uint32_t bit = 0; bit < Input::kModifierCount; ++bit) {
        const bool wanted = (click.modifiers() & (1u << bit)) != 0;
        const bool down = params.input.isModifierDown(bit, true);
        // With a binding that has no modifiers, Shift held passes because it is an area modifier,
        // while a held modifier outside that pair fails. A modifier the binding does ask for must
        // be down, even Shift or Ctrl.
        if (wanted != down && (wanted || !(kAreaModifiers & (1u << bit))))
            return false;
    }
    return true;
}

// The pointer of an event in the viewport's own units, which the mask has one pixel each
// of (as the viewport's pick image).
vec4 areaSelectPointer(const VPInputParams& params) { return vec4(params.x, params.y, 0.0f, 0.0f); }

void placeAreaSelectControls(Window& window, VPToolAreaSelect::AreaSelectSettings* record)
{
    auto* panel = dynamic_cast<AutoWindow*>(&window);
    if (!panel || !record)
        return;
    auto* box = panel->emplaceElement<CheckBox>("Shadowing");
    // Both lambdas keep the raw record pointer, so the record must outlive the check box.
    box->trackLambda<bool>([record] { return record->shadowing; }, [record](bool v) { record->shadowing = v; });
    panel->arrangeElements();
}

// Gives each tool type a plain function of one signature, whose address can be registered under
// the type code.
template <class Tool>
VPTool* makeAreaSelectTool()
{
    return new Tool();
}

}  // namespace

// ---- mask -------------------------------------------------------------------------

AreaSelectMask::AreaSelectMask(int width, int height)
    : mWidth(std::max(0, width)), mHeight(std::max(0, height)), mPixels(size_t(mWidth) * size_t(mHeight), 0)
{
}

uint8_t AreaSelectMask::at(int x, int y) const
{
    // Positions outside the mask read as not covered, so callers need no clipping of their own.
    if (x < 0 || y < 0 || x >= mWidth || y >= mHeight)
        return 0;
    return mPixels[size_t(y) * size_t(mWidth) + size_t(x)];
}

// The corners may come in any order. A pixel counts by its centre: x from 1.0 to 3.0 covers pixels
// 1 and 2 (centres 1.5 and 2.5), while 1.6 to 2.4 covers none. Like the other fills, it sets
// pixels and leaves the rest as they were.
void AreaSelectMask::fillRectangle(const vec4& a, const vec4& b)
{
    const float x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
    const float y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
    for (int y = 0; y < mHeight; ++y) {
        const float cy = float(y) + 0.5f;
        if (cy < y0 || cy > y1)
            continue;
        for (int x = 0; x < mWidth; ++x) {
            const float cx = float(x) + 0.5f;
            if (cx >= x0 && cx <= x1)
                mPixels[size_t(y) * size_t(mWidth) + size_t(x)] = 255;
        }
    }
}

void AreaSelectMask::fillEllipse(const vec4& c, const vec4& h)
{
    // The half extents are signed by the drag direction, so only their size counts. A zero one
    // covers nothing and would divide by zero below.
    const float rx = std::fabs(h.x), ry = std::fabs(h.y);
    if (rx <= 0.0f || ry <= 0.0f)
        return;
    for (int y = 0; y < mHeight; ++y) {
        const float dy = (float(y) + 0.5f - c.y) / ry;
        // The vertical part alone is already outside the ellipse, so the row has no covered pixel.
        if (dy * dy > 1.0f)
            continue;
        for (int x = 0; x < mWidth; ++x) {
            const float dx = (float(x) + 0.5f - c.x) / rx;
            if (dx * dx + dy * dy <= 1.0f)
                mPixels[size_t(y) * size_t(mWidth) + size_t(x)] = 255;
        }
    }
}

// Fills row by row with the even-odd rule: the outline's crossings with the row's centre line are
// sorted, and the spans between the 1st and 2nd, 3rd and 4th and so on are inside. Where a
// self-crossing lasso overlaps itself twice, the overlap stays empty.
void AreaSelectMask::fillPolygon(const std::vector<vec4>& points)
{
    if (points.size() < 3)
        return;
    std::vector<float> crossings;
    for (int y = 0; y < mHeight; ++y) {
        const float cy = float(y) + 0.5f;
        crossings.clear();
        // j trails i by one and starts at the last point, which closes the outline without a
        // repeated first point.
        for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            const vec4& a = points[i];
            const vec4& b = points[j];
            // One strict test for both ends counts a corner lying exactly on the centre line
            // consistently, so crossings come in pairs. It also skips horizontal edges, which
            // keeps the divisor below from being zero.
            if ((a.y > cy) != (b.y > cy))
                crossings.push_back(a.x + (cy - a.y) * (b.x - a.x) / (b.y - a.y));
        }
        std::sort(crossings.begin(), crossings.end());
        for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
            // Rounds to the pixels whose centres lie in the span: crossings at 1.2 and 4.0 give
            // ceil(0.7) = 1 to floor(3.5) = 3. The clamp keeps points dragged outside the viewport
            // from writing outside the mask.
            const int from = std::max(0, int(std::ceil(crossings[k] - 0.5f)));
            const int to = std::min(mWidth - 1, int(std::floor(crossings[k + 1] - 0.5f)));
            for (int x = from; x <= to; ++x)
                mPixels[size_t(y) * size_t(mWidth) + size_t(x)] = 255;
        }
    }
}

// ---- shared selection -------------------------------------------------------------

void VPToolAreaSelect::setActive(bool active)
{
    VPTool::setActive(active);
    // Dropped on activation and deactivation alike, so a release that arrives after a tool switch
    // does not finish an old marquee.
    mDragging = false;
}

// Shadowing is on when the settings are missing or of another type.
bool VPToolAreaSelect::shadowing() const
{
    const auto* record = dynamic_cast<const AreaSelectSettings*>(mToolSettings);
    return record ? record->shadowing : true;
}

void VPToolAreaSelect::placeUI(Window& window)
{
    placeAreaSelectControls(window, dynamic_cast<AreaSelectSettings*>(mToolSettings));
}

void VPToolAreaSelect::clearSelection()
{
    // The typed null selects nothing, and the false after it replaces the old selection instead of
    // adding to it.
    if (SceneOutline* outline = areaSelectOutline())
        outline->select(static_cast<SceneObject*>(nullptr), false, false);
}

// Lists the visible sub-meshes, plus lights and cameras when icons are shown, parents before
// children. An object's position in this list is its identity in the hit slots, so the order must
// stay the same between renderHits and applyHits.
std::vector<SceneObject*> VPToolAreaSelect::drawnObjects(Scene& scene, bool icons, const SceneObject* eye)
{
    std::vector<SceneObject*> drawn;
    if (!scene.root)
        return drawn;
    std::vector<SceneObject*> pending{scene.root.get()};
    while (!pending.empty()) {
        SceneObject* object = pending.back();
        pending.pop_back();
        const uint32_t type = object->getType();
        const bool shown = !object->hidden && !(object->flags & SceneObject::FlagHidden);
        // The camera the viewport looks through is left out, as are the icons of hidden objects.
        if (shown && (type == SubMeshSceneObject::kType ||
                         (icons && object != eye &&
                             (type == LightSceneObject::kType || type == CameraSceneObject::kType))))
            drawn.push_back(object);
        // Pushed in reverse, because the stack hands back the last one first; children are thus
        // listed in their own order.
        for (auto it = object->children.rbegin(); it != object->children.rend(); ++it)
            if (*it)
                pending.push_back(it->get());
    }
    return drawn;
}

// An object shows as selected while it or an ancestor is in the selection (the highlight
// and the transform tools act on a selected group's whole subtree; an import leaves its
// top group selected). Removing what an area covers must therefore also drop the selected
// ancestors, or a Ctrl-drag over a highlighted model would leave it highlighted.
void VPToolAreaSelect::deselectWithAncestors(SceneOutline& outline, SceneObject& object)
{
    // The selection is read in full before the first deselect, which would shift the indices being
    // walked.
    std::vector<const SceneObject*> selected;
    Outline::Entry entry;
    for (unsigned i = 0, n = outline.getSelectedCount(); i < n; ++i)
        if (outline.getSelected(entry, i))
            selected.push_back(SceneOutline::objectOf(entry));
    std::vector<SmartReference<SceneObject>> chain;
    // Walks from the object up to the root: for a sub-mesh whose group is selected but which is
    // not selected itself, the chain holds just the group. The references keep the chain alive
    // while deselecting.
    for (SceneObject* at = &object; at; at = at->parent)
        if (std::find(selected.begin(), selected.end(), at) != selected.end())
            chain.emplace_back(at);
    for (const SmartReference<SceneObject>& selected : chain)
        outline.deselect(selected.get());
}

void VPToolAreaSelect::applyHits(SceneOutline& outline, const std::vector<SceneObject*>& drawn,
    const std::vector<uint32_t>& slots, bool add, bool subtract)
{
    // References, so that a reaction to one change cannot free the objects still to come.
    std::vector<SmartReference<SceneObject>> collected;
    // The list position picks the slot, so drawn must be the very list renderHits was given. An
    // index past the end of slots counts as not hit.
    for (size_t i = 0; i < drawn.size(); ++i)
        if (drawn[i] && i % kHitSlots < slots.size() && slots[i % kHitSlots] != 0)
            collected.emplace_back(drawn[i]);
    // An area over nothing clears the selection like a click on empty space, but with Shift or
    // Ctrl it changes nothing.
    if (collected.empty()) {
        if (!add && !subtract)
            outline.select(static_cast<SceneObject*>(nullptr), false, false);
        return;
    }
    // The first object actually applied replaces the selection: a skipped first one
    // must not turn the rest into additions to the old selection.
    size_t applied = 0;
    for (const SmartReference<SceneObject>& found : collected) {
        SmartReference<SceneObject> object = found;
        // Visibility is tested again because a reaction to an earlier selection may have changed
        // it; locked objects are filtered only here. If each object is skipped, the old selection
        // stays.
        if (!object || object->hidden || (object->flags & (SceneObject::FlagHidden | SceneObject::FlagLocked)))
            continue;
        if (object->getType() == SubMeshSceneObject::kType && object->parent)
            object = SmartReference<SceneObject>(object->parent);
        if (SmartReference<SceneObject> standIn = object->selectionOverride())
            object = standIn;
        // Ctrl wins when both keys are held. Without either, the first object applied passes false
        // and replaces the selection, and the second passes true and joins it.
        if (subtract)
            deselectWithAncestors(outline, *object);
        else
            outline.select(object.get(), applied > 0 || add, false);
        ++applied;
    }
    outline.scrollToSelection();
}

// A null mask means a click without an area: it clears the selection unless Shift or Ctrl is held.
void VPToolAreaSelect::selectFromBuffer(const AreaSelectMask* mask, Viewport* viewport)
{
    const bool add = mShiftDown;
    const bool subtract = mCtrlDown;
    auto* view = dynamic_cast<ViewportScene*>(viewport);
    if (!view)
        return;
    if (!mask) {
        if (!add && !subtract)
            clearSelection();
        return;
    }
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    SceneOutline* outline = areaSelectOutline();
    if (!scene || !outline)
        return;
    const std::vector<SceneObject*> drawn =
        drawnObjects(*scene, view->areGuidesDisplayed(), view->getCurrentCamera());
    std::vector<uint32_t> slots;
    if (!renderHits(*view, *mask, drawn, shadowing(), slots))
        return;  // logged by the pass; the selection stays as it was
    applyHits(*outline, drawn, slots, add, subtract);
}

// ---- marquee and ellipse ----------------------------------------------------------

void VPToolAreaSelect::noteModifiers(const Input& input)
{
    // Noted at the press and again at the release, so the keys at the release count: Shift pressed
    // in mid-drag still makes the area add.
    mShiftDown = input.isShiftModDown(true);
    mCtrlDown = input.isControlModDown(true);
}

bool VPToolAreaSelectMarquee::mouseDown(const VPInputParams& params)
{
    if (!areaSelectClickHeld(params))
        return false;
    noteModifiers(params.input);
    mDragging = true;
    mDragStart = areaSelectPointer(params);
    // Start and current begin equal, which is how mouseUp recognises a press without a drag.
    mDragCurrent = mDragStart;
    return true;
}

void VPToolAreaSelectMarquee::mouseDrag(const VPInputParams& params) { mDragCurrent = areaSelectPointer(params); }

void VPToolAreaSelectMarquee::mouseUp(const VPInputParams& params)
{
    if (!mDragging)
        return;
    noteModifiers(params.input);
    // The comparison is exact and uses the last drag position, so a drag that returns to its
    // starting point also counts as a click.
    if (mDragCurrent.x == mDragStart.x && mDragCurrent.y == mDragStart.y)
        selectFromBuffer(nullptr, params.viewport);
    else
        doSelect(params.viewport);
    mDragging = false;
}

void VPToolAreaSelectMarquee::drawOverlay(const VPDrawParams& params)
{
    if (!mDragging || !params.viewport || !Editor::Main || params.viewport != Editor::Main->getCurrentViewport())
        return;
    // Centre and signed half extents: a drag from (10, 20) to (30, 60) gives c = (20, 40) and h =
    // (-10, -20). The rectangle below then starts at (10, 20) from the centre with a negative
    // size, which spans the same box.
    const vec4 c((mDragStart.x + mDragCurrent.x) * 0.5f, (mDragStart.y + mDragCurrent.y) * 0.5f, 0.0f, 0.0f);
    const vec4 h(mDragStart.x - c.x, mDragStart.y - c.y, 0.0f, 0.0f);
    // Black under white, a pixel apart, so the outline shows on any background.
    for (int pass = 0; pass < 2; ++pass) {
        QuickDraw draw(QuickDraw::Raster);
        draw.lineWidth = 2.0f;
        draw.translateRaster(c.x + (pass ? -1.0f : 0.0f), c.y + (pass ? 1.0f : 0.0f));
        draw.setColor(float(pass), float(pass), float(pass), 1.0f);
        if (mEllipse)
            draw.drawEllipse(vec4(0, 0, 0, 1), vec4(h.x, 0, 0, 0), vec4(0, h.y, 0, 0), 64, false);
        else
            draw.drawXYRect(-h.x, -h.y, 2.0f * h.x, 2.0f * h.y, false);
    }
}

void VPToolAreaSelectMarquee::doSelect(Viewport* viewport)
{
    if (!viewport)
        return;
    // Fractions of the viewport size are cut off: a width of 400.6 gives 400 mask columns.
    AreaSelectMask mask(int(viewport->getBounds().getWidth()), int(viewport->getBounds().getHeight()));
    if (mEllipse) {
        const vec4 c((mDragStart.x + mDragCurrent.x) * 0.5f, (mDragStart.y + mDragCurrent.y) * 0.5f, 0.0f, 0.0f);
        // The ellipse is the one inscribed in the drag box, the same as drawOverlay outlines.
        mask.fillEllipse(c, vec4(mDragStart.x - c.x, mDragStart.y - c.y, 0.0f, 0.0f));
    } else {
        mask.fillRectangle(mDragStart, mDragCurrent);
    }
    selectFromBuffer(&mask, viewport);
}

// ---- polygon and lasso ------------------------------------------------------------

VPToolAreaSelectPoly::VPToolAreaSelectPoly(uint32_t typeCode, const char* name) : VPToolAreaSelect(typeCode, name)
{
    // The viewport is read when the polygon completes, not when the callback is set, so it is the
    // one last pressed in. The captured pointer stays valid because the drawer is a member of this
    // tool.
    mPolyDrawer.onComplete = [this] { doSelect(mPolyViewport); };
}

bool VPToolAreaSelectPoly::mouseDown(const VPInputParams& params)
{
    if (!areaSelectClickHeld(params))
        return false;
    // Points are in the units of the viewport they were clicked in, so a press in another viewport
    // starts a new polygon.
    if (params.viewport != mPolyViewport) {
        mPolyViewport = params.viewport;
        mPolyDrawer.points.clear();
    }
    noteModifiers(params.input);
    const vec4 p = areaSelectPointer(params);
    mPolyDrawer.mouseDown(p.x, p.y);
    return true;
}

void VPToolAreaSelectPoly::mouseUp(const VPInputParams& params)
{
    // Noted before the event is passed on: if the drawer completes the polygon during the call,
    // doSelect reads these flags at once.
    noteModifiers(params.input);
    const vec4 p = areaSelectPointer(params);
    mPolyDrawer.mouseUp(p.x, p.y);
}

void VPToolAreaSelectPoly::mouseDrag(const VPInputParams& params)
{
    const vec4 p = areaSelectPointer(params);
    mPolyDrawer.mouseDrag(p.x, p.y);
}

void VPToolAreaSelectPoly::mouseMove(const VPInputParams& params)
{
    // A position in another viewport means nothing to the polygon being drawn here.
    if (params.viewport != mPolyViewport)
        return;
    const vec4 p = areaSelectPointer(params);
    mPolyDrawer.mouseMove(p.x, p.y);
}

bool VPToolAreaSelectPoly::focusedInputKey(const Input& input)
{
    // Return finishes the polygon: the keys held with it decide how it selects.
    noteModifiers(input);
    return mPolyDrawer.focusedInputKey(input);
}

void VPToolAreaSelectPoly::drawOverlay(const VPDrawParams& params)
{
    if (!params.viewport || !Editor::Main || params.viewport != Editor::Main->getCurrentViewport())
        return;
    mPolyDrawer.drawViewportOverlay(params.viewport, params.viewport->getBounds().getWidth(),
        params.viewport->getBounds().getHeight(), mPolyPreview);
}

void VPToolAreaSelectPoly::setActive(bool active)
{
    VPToolAreaSelect::setActive(active);
    // An unfinished polygon does not survive a tool switch; coming back starts with no points.
    if (!active) {
        mPolyPreview = nullptr;
        mPolyDrawer.points.clear();
    }
}

void VPToolAreaSelectPoly::viewportGettingDeleted(Viewport* viewport)
{
    if (viewport != mPolyViewport)
        return;
    // Forgetting the viewport here keeps a later completion from running doSelect on a deleted
    // one. Other viewports' deletion leaves the polygon alone.
    mPolyViewport = nullptr;
    mPolyDrawer.points.clear();
    mPolyPreview = nullptr;
}

void VPToolAreaSelectPoly::doSelect(Viewport* viewport)
{
    std::vector<vec4> points;
    // Swapping takes the points and empties the drawer in one step, before the early return, so
    // the next polygon starts fresh even without a viewport.
    points.swap(mPolyDrawer.points);
    if (!viewport)
        return;
    AreaSelectMask mask(int(viewport->getBounds().getWidth()), int(viewport->getBounds().getHeight()));
    // Fewer than three points leave the mask empty, and the selection still runs with it.
    mask.fillPolygon(points);
    selectFromBuffer(&mask, viewport);
}

// Ties each tool's type code to the function that creates it. A further area tool needs its own
// entry here before it can be created by its code.
void registerAreaSelectTools()
{
    VPTool::registerType(VPToolAreaSelectMarquee::kType, &makeAreaSelectTool<VPToolAreaSelectMarquee>);
    VPTool::registerType(VPToolAreaSelectEllipse::kType, &makeAreaSelectTool<VPToolAreaSelectEllipse>);
    VPTool::registerType(VPToolAreaSelectPoly::kType, &makeAreaSelectTool<VPToolAreaSelectPoly>);
    VPTool::registerType(VPToolAreaSelectLasso::kType, &makeAreaSelectTool<VPToolAreaSelectLasso>);
}

}  // namespace qorv
