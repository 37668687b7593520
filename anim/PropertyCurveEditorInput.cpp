// The curve editor's mouse and command editing: knot selection by click, Ctrl click and
// rectangle, dragging knots in time or value (a Ctrl drag locked to the axis of its
// first movement), dragging tangent handles, a key added by double click on a curve,
// dragging the playback line, view pan and zoom, copy and paste, and the insert, delete
// and style edits. Scale boxes: PropertyCurveEditorScaleBoxes.cpp; typed values:
// PropertyCurveEditorValueBox.cpp.
// A left press starts exactly one gesture, chosen in that order; the release ends it.

#include "anim/PropertyCurveEditor.h"

#include "anim/AnimatedProperty.h"
#include "anim/AnimatedPropertySet.h"
#include "anim/GraphCurveData.h"
#include "anim/Timeline.h"
#include "app/Input.h"
#include "app/KeyBind.h"

#include <algorithm>
#include <cmath>

namespace qorv {
namespace {

// Turns mouse and key events into edits of the keys behind the shown curves. Each press resets the
// gesture state (press point, rectangle corners, frame shift) and then sets flags that mouseDrag
// reads and mouseUp clears. Positions travel in two forms: scissor fractions for the rectangle,
// pan and zoom, and render fractions u, v for hit tests against the curves. Edits go through the
// GraphCurveData or KeyFrameSequence of each curve. Most then end in refreshSceneToReflectChanges,
// while selection changes end in selectionChangedNow, so that the scale boxes and listeners
// follow.
constexpr KeyBind kCurveKeyForwardDelete("forward_delete"), kCurveKeyBackspace("backspace"),
    kCurveKeyInsert("insert"), kCurveKeyEscape("escape"), kCurveKeySelectAll("select_all"), kCurveKeyLeft("left"),
    kCurveKeyRight("right"), kCurveKeyUp("up"), kCurveKeyDown("down"), kCurveKeyEquals("equals"),
    kCurveKeyHyphen("hyphen"), kCurveKeyHome("home"), kCurveKeyCopy("copy"), kCurveKeyPaste("paste"),
    kCurveKeyNudgeUp("animation_nudge_kf_up"),
    kCurveKeyNudgeDown("animation_nudge_kf_down");

// The hook is optional; with none installed the label is dropped and the edit itself is
// unaffected.
void curveEditUndoHint(const char* label)
{
    if (GraphCurveData::SetUndoHintHook)
        GraphCurveData::SetUndoHintHook(label);
}

}  // namespace

void (*PropertyCurveEditor::RefreshSceneHook)(const std::vector<uint64_t>& objectIds,
                                              const std::string& materialName) = nullptr;
const AnimatedPropertySet* (*PropertyCurveEditor::SelectedMaterialPropertiesHook)() = nullptr;
std::vector<PropertyCurveEditor::ObjectProperty> (*PropertyCurveEditor::SelectedObjectPropertiesHook)() = nullptr;

void PropertyCurveEditor::setMouse(float x, float y)
{
    // The world position has to be stored first, because makeLocalSpace rewrites x and y in place
    // and the local pair is read from them afterwards.
    mouseWorld[0] = x;
    mouseWorld[1] = y;
    makeLocalSpace(x, y);
    mouseLocal[0] = x;
    mouseLocal[1] = y;
}

void PropertyCurveEditor::selectionChangedNow()
{
    // The scale boxes are rebuilt before the hook runs, so a listener that looks at them finds
    // them matching the new selection.
    refreshKeyFrameScalers();
    if (hooks.selectionChanged)
        hooks.selectionChanged();
}

// Maps a v over the whole graph to the v inside one curve's track. Stacked tracks share the height
// equally, and curve 0 takes the band with the largest v. With three curves and v = 0.75, index 0
// gives 3 * 0.75 - 2 = 0.25, while index 1 gives 1.25, which lies outside its track. Overlapped
// curves all use the full height, so v passes through.
float PropertyCurveEditor::curveTrackV(size_t index, float v) const
{
    if (overlapped)
        return v;
    const float n = float(curves.size());
    return n * v - (n - 1.0f - float(index));
}

// Stacked tracks test only the curve under the mouse, in that track's own v. Overlapped curves are
// tried in list order and the first hit wins. The curve output is written only on a hit, so
// callers must check the result before using it.
bool PropertyCurveEditor::hitKnotAt(float x, float y, GraphCurveData*& curve, uint32_t& frame) const
{
    float u = 0.0f, v = 0.0f;
    getRenderPercent(x, y, u, v);
    if (!overlapped) {
        float trackV = v;
        GraphCurveData* over = getMouseOverCurve(u, v, trackV);
        if (over && over->hitKeyFrameKnot(u, trackV, frame, knotTolerance)) {
            curve = over;
            return true;
        }
        return false;
    }
    for (const auto& c : curves)
        if (c->hitKeyFrameKnot(u, v, frame, knotTolerance)) {
            curve = c.get();
            return true;
        }
    return false;
}

// Follows the same track rule as hitKnotAt, but accepts a point anywhere along the curve within
// curveTolerance. Callers test knots first, since a knot lies on its curve and would otherwise be
// taken for the line.
GraphCurveData* PropertyCurveEditor::hitCurveAt(float x, float y) const
{
    float u = 0.0f, v = 0.0f;
    getRenderPercent(x, y, u, v);
    if (!overlapped) {
        float trackV = v;
        GraphCurveData* over = getMouseOverCurve(u, v, trackV);
        return over && over->clickedCurveSample(u, trackV, curveTolerance) ? over : nullptr;
    }
    for (const auto& c : curves)
        if (c->clickedCurveSample(u, v, curveTolerance))
            return c.get();
    return nullptr;
}

// Works from the position last stored by setMouse, so it reflects the latest mouse event rather
// than a position of its own.
bool PropertyCurveEditor::mouseIsOverSelectedKeyFrame() const
{
    GraphCurveData* curve = nullptr;
    uint32_t frame = 0;
    return hitKnotAt(mouseWorld[0], mouseWorld[1], curve, frame) && curve->keyFrameKnotIsSelected(frame);
}

// Stops at the first curve that accepts the press. The grab itself is kept in that curve's
// handles, where mouseDrag looks for inGrabbed and outGrabbed.
bool PropertyCurveEditor::clickSplineHandles(float x, float y)
{
    float u = 0.0f, v = 0.0f;
    getRenderPercent(x, y, u, v);
    for (size_t i = 0; i < curves.size(); ++i)
        if (curves[i]->clickSplineHandles(u, curveTrackV(i, v), knotTolerance))
            return true;
    return false;
}

bool PropertyCurveEditor::clickPlaybackLine(float x, float y)
{
    // Cleared before the early return, so a missing timeline or an empty graph can't leave an
    // earlier line drag active.
    draggingPlaybackLine = false;
    const Timeline* t = timeline();
    const GUIRect r = getRenderBounds();
    if (!t || !(t->fps > 0.0f) || !(r.getWidth() > 0.0f))
        return false;
    float u = 0.0f, v = 0.0f;
    getRenderPercent(x, y, u, v);
    // The range runs to the end of the last selected frame, hence the + 1, which also keeps t1 -
    // t0 above zero for a single frame. Frames 0 to 59 at 30 fps span 0 to 2 seconds, so a current
    // time of 0.5 puts the line at p = 0.25.
    const float t0 = float(t->selectedStart) / t->fps, t1 = float(t->selectedEnd + 1) / t->fps;
    const float p = (t->currentTime() - t0) / (t1 - t0);
    // The tolerance is in the units of the width, so dividing turns it into a fraction comparable
    // with u: 4 over a width of 400 accepts a distance of 0.01.
    draggingPlaybackLine = std::fabs(p - u) <= playbackLineTolerance / r.getWidth();
    return draggingPlaybackLine;
}

void PropertyCurveEditor::mouseDown(MouseButton button, float x, float y, const Input& input)
{
    Control::mouseDown(button, x, y, input);
    const uint32_t nearest = getNearestFrameIndex(x, y);
    setMouse(x, y);
    // The press point stays fixed for the whole gesture; zoomDrag uses it as its anchor while
    // rectStart moves along with the mouse.
    pressLocal[0] = mouseLocal[0];
    pressLocal[1] = mouseLocal[1];
    getScissorPercent(x, y, rectStart[0], rectStart[1]);
    rectEnd[0] = rectStart[0];
    rectEnd[1] = rectStart[1];
    // Counts the frames already applied in this drag. It must start at zero because
    // shiftSelectionFramesFromDrag compares it with the total distance since the press.
    dragFrameShift = 0;
    leftButtonDown = leftButtonDown || button == MouseButton::LMB;
    middleButtonDown = middleButtonDown || button == MouseButton::MMB;
    rightButtonDown = rightButtonDown || button == MouseButton::RMB;
    Timeline* t = timeline();
    if (button == MouseButton::MMB && !altDown && !shiftDown && !ctrlDown && t)
        t->setCurrentFrame(nearest);
    // A scale box edge in reach takes the press before anything under it.
    if (clickKeyFrameScalers())
        return;
    if (button == MouseButton::LMB && !altDown) {
        // Set only after the scale boxes have declined the press and only without Alt. mouseDrag
        // stops early without it, so scaling or moving the view never drags knots as well.
        leftDragActive = true;
        if (clickToEditKeyFrameValue(x, y)) {
            selectionChangedNow();
            return;
        }
        rectSelecting = draggingPlaybackLine = false;
        GraphCurveData* hit = nullptr;
        uint32_t frame = 0;
        GraphCurveData* curve = nullptr;
        if (hitKnotAt(x, y, hit, frame)) {
            if (ctrlDown) {
                if (ctrlStartedOffSelectedKnot) {
                    // Ctrl toggles a knot only if ctrlStartedOffSelectedKnot is set; otherwise the
                    // press prepares an axis locked drag and leaves the selection alone.
                    hit->toggleSelectionState(frame);
                    selectionChangedNow();
                } else {
                    // Both flags must be equal for mouseDrag to choose an axis from the first
                    // movement.
                    allowFrameDrag = allowValueDrag = true;
                }
            } else if (!hit->keyFrameKnotIsSelected(frame)) {
                // An unselected knot replaces the whole selection. A knot that is already selected
                // skips this branch, so pressing on it keeps the group together for dragging.
                selectAllKeyFramesForOpenTracks(false, false);
                hit->selectKeyFrame(frame, true);
                selectionChangedNow();
            }
        } else if (clickSplineHandles(x, y)) {
        } else if ((curve = hitCurveAt(x, y)) && curve->allowEdits() && doubleClickTimer > 0.0f && t &&
                   curve->property) {
            // A double click on a curve keys its value at the nearest frame (never past
            // the sequence's last frame).
            const uint32_t keyFrame = std::min(nearest, t->totalFrames > 0 ? t->totalFrames - 1 : 0u);
            curve->clearSelection();
            // The value is sampled before the key is written, so the new key lands on the existing
            // curve and not at the height of the mouse.
            const double value = curve->property->getValueAtFramePercent(float(keyFrame));
            curve->property->sequence.setValueAtFrameIndex(value, keyFrame, curve->property->defaultStyle);
            curve->selectKeyFrame(keyFrame, true);
            curveEditUndoHint("Add Keyframe");
            refreshSceneToReflectChanges();
            selectionChangedNow();
            clickPlaybackLine(x, y);
        } else {
            // Reached with a curve when its line was hit but the press added no key. A press that
            // hit no curve leaves curve null.
            if (curve && curve->allowEdits())
                curve->clearSelection();
            if (!clickPlaybackLine(x, y)) {
                if (!ctrlDown)
                    selectAllKeyFramesForOpenTracks(false, false);
                // Without Ctrl the selection has just been emptied, so the toggle on release
                // amounts to a plain select. With Ctrl the existing selection stays and keys
                // inside the rectangle flip.
                rectSelecting = true;
            }
        }
    }
    selectionChangedNow();
}

void PropertyCurveEditor::zoomDrag(float su, float sv)
{
    const float d = sv - rectStart[1];
    rectStart[0] = rectEnd[0] = su;
    rectStart[1] = rectEnd[1] = sv;
    const GUIRect& b = getBounds();
    const float ax = b.getWidth() != 0.0f ? 0.5f - pressLocal[0] / b.getWidth() : 0.0f;
    const float ay = b.getHeight() != 0.0f ? 0.5f - pressLocal[1] / b.getHeight() : 0.0f;
    if (d > 0.0f) {
        pan[0] += d * ax / zoom;
        pan[1] += d * ay / zoom;
    }
    zoom *= 1.0f + d;
    // Zooming out divides by the new, smaller zoom, where zooming in above divided by the old one,
    // so this has to come after the multiplication.
    if (d < 0.0f) {
        pan[0] += d * ax / zoom;
        pan[1] += d * ay / zoom;
    }
    clampPanZoom();
}

void PropertyCurveEditor::mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input)
{
    Control::mouseDrag(button, x, y, dx, dy, input);
    setMouse(x, y);
    float su = 0.0f, sv = 0.0f, u = 0.0f, v = 0.0f;
    getScissorPercent(x, y, su, sv);
    getRenderPercent(x, y, u, v);
    if (altDown) {
        if (button == MouseButton::RMB) {
            zoomDrag(su, sv);
        } else if (button == MouseButton::MMB) {
            // Dividing by the zoom keeps the pan in unzoomed units. rectStart then takes the
            // current position, so the next event adds only its own movement.
            pan[0] += (su - rectStart[0]) / zoom;
            pan[1] += (sv - rectStart[1]) / zoom;
            rectStart[0] = su;
            rectStart[1] = sv;
        }
    }
    rectEnd[0] = su;
    rectEnd[1] = sv;
    // The first movement of a Ctrl drag locks it to time or to value.
    if (ctrlDown && allowFrameDrag == allowValueDrag && std::fabs(dx) != std::fabs(dy)) {
        // An exactly diagonal movement decides nothing and waits for the next event. After dx = 3,
        // dy = 1 only frames may move; the flags now differ, so the choice holds until the left
        // release makes both true again.
        allowFrameDrag = std::fabs(dx) > std::fabs(dy);
        allowValueDrag = !allowFrameDrag;
    }
    if (button != MouseButton::LMB) {
        refreshKeyFrameScalers();
        return;
    }
    if (dragKeyFrameScalers() || !leftDragActive)
        return;
    bool handled = false;
    for (size_t i = 0; i < curves.size(); ++i) {
        GraphCurveData& curve = *curves[i];
        // Handles are dragged only on a curve with exactly one selected knot.
        if (curve.numSelectedKnots() != 1 || !(curve.handles.inGrabbed || curve.handles.outGrabbed))
            continue;
        // Set even if the handle did not change, so a held handle never lets the same event fall
        // through to moving the knots.
        handled = true;
        if (curve.dragSplineHandles(u, curveTrackV(i, v)))
            refreshSceneToReflectChanges();
    }
    // A rectangle needs nothing more here: rectEnd is already updated and the keys are toggled on
    // release.
    if (handled || rectSelecting)
        return;
    Timeline* t = timeline();
    if (draggingPlaybackLine) {
        if (t && t->fps > 0.0f) {
            // The inverse of the mapping in clickPlaybackLine, so both must use the same t0 and
            // t1. For frames 0 to 59 at 30 fps, u = 0.25 gives 0.5 seconds.
            const float t0 = float(t->selectedStart) / t->fps, t1 = float(t->selectedEnd + 1) / t->fps;
            t->setCurrentFrame(t->getClosestFrameIndexAtTime(t0 + u * (t1 - t0), false));
            if (hooks.sceneChanged)
                hooks.sceneChanged();
        }
        return;
    }
    if (totalSelectedKnots() > 0 && dragSelectedKnots(dy)) {
        refreshKeyFrameScalers();
        refreshSceneToReflectChanges();
    }
}

// With both axes allowed, value movement has priority. Frames skipped this way are not lost, since
// the frame shift is worked out from the whole distance since the press, whereas values use only
// this event's dy.
bool PropertyCurveEditor::dragSelectedKnots(float dy)
{
    bool changed = false;
    if (allowValueDrag) {
        // A movement that changed values moves no frames in the same step.
        changed = shiftSelectionValues(dy);
        if (allowFrameDrag && !changed)
            changed = shiftSelectionFramesFromDrag();
    } else if (allowFrameDrag) {
        changed = shiftSelectionFramesFromDrag();
    }
    curveEditUndoHint("Adjust Keyframe");
    return changed;
}

// Converts the drag since the press into whole frames and applies only the part not yet applied.
// Over a span of 100 frames at zoom 2, a drag of 0.11 gives d = 5.5, truncated to 5; if 3 frames
// were applied before, e is 2.
bool PropertyCurveEditor::shiftSelectionFramesFromDrag()
{
    const Timeline* t = timeline();
    if (!t)
        return false;
    const float d = (rectEnd[0] - rectStart[0]) / zoom * float(t->selectedEnd - t->selectedStart);
    // Stays zero when d is not finite, so the conversion to an integer is never reached with such
    // a value. The clamp keeps large distances within int32_t.
    int32_t e = 0;
    if (d >= 0.0f && dragFrameShift == -1)
        e = 1;
    else if (d <= 0.0f && dragFrameShift == 1)
        e = -1;
    else if (std::isfinite(d))
        e = int32_t(std::clamp(std::trunc(d), -1.0e9f, 1.0e9f)) - dragFrameShift;
    if (e == 0)
        return false;
    // Shortened a frame at a time until the keys no longer collide.
    while (e != 0 && dragSelectionWouldOverlap(e))
        e += e > 0 ? -1 : 1;
    if (e == 0)
        return false;
    // Records the shortened shift actually applied, so whatever a collision held back is tried
    // again on the next event.
    dragFrameShift += e;
    shiftSelectionFrames(e);
    return true;
}

// Both corners are stored as scissor fractions, while keys are placed in render fractions, so the
// rectangle is converted first. With a scissor x0 of 100 and width 400, and a render x0 of -100
// and width 800, su = 0.5 becomes (200 + 100 + 100) / 800 = 0.5. Corners are sorted, so the drag
// may run in any direction, and keys exactly on the border count as inside.
void PropertyCurveEditor::toggleKeyFramesInsideSelectionRect()
{
    const GUIRect s = getScissorBounds(), r = getRenderBounds();
    if (!(r.getWidth() > 0.0f) || !(r.getHeight() > 0.0f))
        return;
    const auto toU = [&](float su) { return (su * s.getWidth() + s.getX0() - r.getX0()) / r.getWidth(); };
    const auto toV = [&](float sv) { return (sv * s.getHeight() + s.getY0() - r.getY0()) / r.getHeight(); };
    const float u0 = toU(std::min(rectStart[0], rectEnd[0])), u1 = toU(std::max(rectStart[0], rectEnd[0]));
    const float v0 = toV(std::min(rectStart[1], rectEnd[1])), v1 = toV(std::max(rectStart[1], rectEnd[1]));
    for (const auto& curve : curves) {
        if (!curve->property)
            continue;
        const std::vector<KeyFrame> keys = curve->property->sequence.keys();
        for (const KeyFrame& key : keys) {
            float uk = 0.0f, wk = 0.0f;
            curve->graphPosXYFromValueAndFrame(float(key.value), key.frame, uk, wk);
            float vk = wk;
            if (!overlapped) {
                const GUIRect& tb = curve->trackBounds;
                // A key's height is relative to its own track here and must be brought to the
                // whole graph before comparing. In a track from 200 to 300 inside a render area
                // from 0 to 400, wk = 0.5 lies at 250, giving 0.625.
                vk = (tb.getY0() + wk * (tb.getY1() - tb.getY0()) - r.getY0()) / r.getHeight();
            }
            if (uk >= u0 && uk <= u1 && vk >= v0 && vk <= v1)
                curve->toggleSelectionState(key.frame);
        }
    }
    selectionChangedNow();
}

void PropertyCurveEditor::mouseUp(MouseButton button, float x, float y, const Input& input)
{
    Control::mouseUp(button, x, y, input);
    if (button == MouseButton::RMB)
        rightButtonDown = false;
    if (button == MouseButton::MMB)
        middleButtonDown = false;
    if (button != MouseButton::LMB)
        return;
    // Armed by every left release; a press on a curve while it is still above zero counts as the
    // double click in mouseDown.
    doubleClickTimer = 0.33f;
    // The rectangle has to be applied before the flag is cleared below.
    if (rectSelecting)
        toggleKeyFramesInsideSelectionRect();
    rectSelecting = draggingPlaybackLine = false;
    leftDragActive = false;
    for (const auto& curve : curves)
        curve->handles.inGrabbed = curve->handles.outGrabbed = false;
    // Lifts the axis lock, so the next Ctrl drag can choose again.
    allowFrameDrag = allowValueDrag = true;
    leftButtonDown = false;
    checkApplyKeyFrameScalers();
}

void PropertyCurveEditor::mouseMove(float x, float y, float dx, float dy, const Input& input)
{
    Control::mouseMove(x, y, dx, dy, input);
    setMouse(x, y);
    getScissorPercent(x, y, rectEnd[0], rectEnd[1]);
    // Hover checks pause while the left button is held, leaving a scale box drag in progress
    // undisturbed.
    if (!leftButtonDown)
        checkMouseOverKeyFrameScalers();
}

bool PropertyCurveEditor::scrollWheel(float amount, const Input&)
{
    const float old = zoom;
    if (amount > 0.0f)
        zoom *= zoomStep;
    else if (amount < 0.0f)
        zoom /= zoomStep;
    // The relative zoom change; an amount of zero leaves it at 0 and so leaves the pan unchanged
    // too.
    const float h = (zoom - old) / old;
    const GUIRect& b = getBounds();
    const float ax = b.getWidth() != 0.0f ? 0.5f - mouseLocal[0] / b.getWidth() : 0.0f;
    const float ay = b.getHeight() != 0.0f ? 0.5f - mouseLocal[1] / b.getHeight() : 0.0f;
    // Zooming in keeps the point under the mouse in place.
    const float divisor = h > 0.0f ? old : zoom;
    pan[0] += h * ax / divisor;
    pan[1] += h * ay / divisor;
    clampPanZoom();
    return true;
}

bool PropertyCurveEditor::focusedInputKey(const Input& input)
{
    const auto applies = [&input](const KeyBind& bind) { return input.hasShortcut(bind, true, true, true); };
    // The checks below are independent, so one call may handle several shortcuts. Edits are
    // gathered in edited and the scene is refreshed once at the end.
    bool handled = false, edited = false;
    if (applies(kCurveKeyForwardDelete) || applies(kCurveKeyBackspace)) {
        handled = true;
        // Ctrl+Delete: every key of the selection (the window asks first); plain Delete
        // the selected keys.
        if (!ctrlDown)
            deleteSelectedKeyFrames();
        else if (hooks.deleteAllKeyFrames)
            hooks.deleteAllKeyFrames();
    }
    if (applies(kCurveKeyInsert)) {
        handled = true;
        insertKeyFrames();
    }
    if (applies(kCurveKeyEscape)) {
        handled = true;
        selectAllKeyFramesForOpenTracks(false, false);
    }
    if (applies(kCurveKeySelectAll)) {
        handled = true;
        selectAllKeyFramesForOpenTracks(true, true);
    }
    if (applies(kCurveKeyCopy)) {
        handled = true;
        copySelectedTrackData();
    }
    if (applies(kCurveKeyPaste)) {
        handled = true;
        pasteClipboardTrackData();
    }
    Timeline* t = timeline();
    const struct {
        const KeyBind& bind;
        int32_t direction;
    } sideways[] = {{kCurveKeyLeft, -1}, {kCurveKeyRight, 1}};
    for (const auto& side : sideways)
        if (applies(side.bind)) {
            handled = true;
            // Ctrl takes precedence over Alt: it nudges the selected keys, Alt pans the view, and
            // without either the current frame steps.
            if (ctrlDown)
                edited = (side.direction < 0 ? nudgeSelectionLeft() : nudgeSelectionRight()) || edited;
            else if (altDown)
                pan[0] += float(side.direction) * 0.1f / zoom;
            else if (t)
                t->shiftCurrentFrame(side.direction);
        }
    const float nudge = shiftDown ? 10.0f : 1.0f;
    if (applies(kCurveKeyNudgeUp)) {
        handled = true;
        // The call stands left of the || so that an earlier edit can't short-circuit it away. The
        // same order is used wherever results are combined in this way.
        edited = shiftSelectionValues(nudge) || edited;
    }
    if (applies(kCurveKeyNudgeDown)) {
        handled = true;
        edited = shiftSelectionValues(-nudge) || edited;
    }
    if (applies(kCurveKeyHome)) {
        handled = true;
        if (altDown)
            resetView();
        edited = resetSplineHandles() || edited;
    }
    if (altDown) {
        const struct {
            const KeyBind& bind;
            float zoomFactor, panY;
        } views[] = {{kCurveKeyEquals, zoomStep, 0.0f},
                     {kCurveKeyHyphen, 1.0f / zoomStep, 0.0f},
                     {kCurveKeyUp, 1.0f, 0.1f},
                     {kCurveKeyDown, 1.0f, -0.1f}};
        for (const auto& view : views)
            if (applies(view.bind)) {
                handled = true;
                // Dividing by the zoom makes a step look equally large at any magnification: 0.1
                // becomes 0.025 at zoom 4. No entry both pans and zooms, so the order of these two
                // lines does not matter.
                pan[1] += view.panY / zoom;
                zoom *= view.zoomFactor;
            }
        // Also limits the sideways pan that Alt with left or right made above.
        clampPanZoom();
    }
    if (edited)
        refreshSceneToReflectChanges();
    return handled;
}

// Always clears first, so select = false is simply a deselect. The range test includes both end
// frames, and without a timeline every key is selected.
void PropertyCurveEditor::selectAllKeyFramesForOpenTracks(bool select, bool onlySelectedRange)
{
    const Timeline* t = timeline();
    for (const auto& curve : curves) {
        curve->clearSelection();
        if (!select || !curve->property)
            continue;
        const std::vector<KeyFrame> keys = curve->property->sequence.keys();
        for (const KeyFrame& key : keys)
            if (!onlySelectedRange || !t || (key.frame >= t->selectedStart && key.frame <= t->selectedEnd))
                curve->selectKeyFrame(key.frame, true);
    }
    selectionChangedNow();
}

void PropertyCurveEditor::insertKeyFrames()
{
    const Timeline* t = timeline();
    curveEditUndoHint("Add Keyframe");
    for (const auto& curve : curves)
        if (t && curve->property && curve->allowEdits())
            curve->property->recordKeyFrameValueIfChanged(t->currentFrame, true);
    refreshSceneToReflectChanges();
}

void PropertyCurveEditor::deleteSelectedKeyFrames()
{
    for (const auto& curve : curves)
        curve->deleteSelectedKeyFrames();
    curveEditUndoHint("Delete Keyframe");
    curvesChangedNow();
    selectionChangedNow();
}

void PropertyCurveEditor::setSelectedKeyFramesInterpolationStyle(KeyFrameInterpolationStyle style)
{
    bool changed = false;
    for (const auto& curve : curves)
        changed = curve->setSelectedKeyFramesInterpolationStyle(style) || changed;
    if (changed)
        refreshSceneToReflectChanges();
}

bool PropertyCurveEditor::dragSelectionWouldOverlap(int32_t delta) const
{
    if (delta == 0)
        return false;
    for (const auto& curve : curves)
        if (curve->numSelectedKnots() > 0 && curve->dragSelectionWouldOverlap(delta))
            return true;
    return false;
}

bool PropertyCurveEditor::shiftSelectionFrames(int32_t delta)
{
    for (const auto& curve : curves)
        if (curve->numSelectedKnots() > 0)
            curve->shiftSelectionFrames(delta);
    return true;
}

bool PropertyCurveEditor::shiftSelectionValues(float pixels)
{
    if (pixels == 0.0f)
        return false;
    bool changed = false;
    for (const auto& curve : curves)
        if (curve->numSelectedKnots() > 0)
            changed = curve->shiftSelectionValues(pixels) || changed;
    return changed;
}

// Reports each object once however many of its curves are shown: ids 7, 7, 9 become 7, 9. Curves
// linked to a material contribute no object id, and the first material name that isn't empty is
// the one passed on. With no curves the hook is skipped, but curvesChangedNow still runs.
void PropertyCurveEditor::refreshSceneToReflectChanges()
{
    std::vector<uint64_t> objects;
    std::string material;
    for (const auto& curve : curves) {
        if (curve->linkedToMaterial) {
            if (material.empty())
                material = curve->materialName;
        } else if (std::find(objects.begin(), objects.end(), curve->objectId) == objects.end()) {
            objects.push_back(curve->objectId);
        }
    }
    if (RefreshSceneHook && !curves.empty())
        RefreshSceneHook(objects, material);
    curvesChangedNow();
}

// True when curves labelled red, green and blue are shown and belong to the same property group.
// Alpha is optional, but if present it must share the group. If a label occurs twice, the later
// curve takes the role.
bool PropertyCurveEditor::isDisplayingRGBColor() const
{
    if (curves.size() != 3 && curves.size() != 4)
        return false;
    const GraphCurveData* roles[4] = {nullptr, nullptr, nullptr, nullptr};
    static const char* const kRoleLabels[4][2] = {{"R", "Red"}, {"G", "Green"}, {"B", "Blue"}, {"A", "Alpha"}};
    for (const auto& curve : curves)
        for (int role = 0; role < 4; ++role)
            if (curve->label == kRoleLabels[role][0] || curve->label == kRoleLabels[role][1])
                roles[role] = curve.get();
    if (!roles[0] || !roles[1] || !roles[2])
        return false;
    const AnimatedPropertySet* set = roles[0]->getLinkedProperties();
    if (!set)
        return false;
    const PropertyGroup* group = set->findPropertyGroup(roles[0]->property);
    if (!group)
        return false;
    for (int role = 1; role < 4; ++role)
        if (roles[role] && set->findPropertyGroup(roles[role]->property) != group)
            return false;
    return true;
}

bool PropertyCurveEditor::copySelectedTrackData()
{
    std::vector<CurveEditorClipboard::ShownCurve> shown;
    for (const auto& curve : curves)
        shown.push_back({curve.get(), curve->getLinkedProperties()});
    return clipboard.copySelectedTrackData(shown);
}

bool PropertyCurveEditor::pasteClipboardTrackData()
{
    const Timeline* t = timeline();
    // The first shown curve decides which property set receives the paste, whatever the other
    // curves belong to.
    AnimatedPropertySet* target = curves.empty() ? nullptr : curves.front()->getLinkedProperties();
    if (!t || !target || clipboard.tracks.empty())
        return false;
    clipboard.pasteSelectedTrackData(target, *t);
    refreshSelectedFrameIndices();
    refreshSceneToReflectChanges();
    return true;
}

// Gives the key unit weights and the Spline style. A key that was SplineBreak then gets its style
// back, with weights computed from the curve's slope at that key.
bool PropertyCurveEditor::resetSplineHandles()
{
    bool changed = false;
    for (const auto& curve : curves) {
        SplineHandles ends;
        if (!curve->allowEdits() || !curve->getSplineHandles(&ends, false))
            continue;
        KeyFrameSequence& sequence = curve->property->sequence;
        const uint32_t k = ends.keyIndex;
        KeyFrame key = sequence.getKeyFrame(k);
        const KeyFrameInterpolationStyle style = key.lerptype;
        key.lerptype = KeyFrameInterpolationStyle::Spline;
        key.weighIn = key.weighOut = 1.0;
        // This write must come before the slope is sampled, so that the samples see the smooth
        // curve and not the old broken tangents.
        changed = sequence.overwriteKeyFrame(k, key) || changed;
        if (style != KeyFrameInterpolationStyle::SplineBreak)
            continue;
        // A broken tangent starts again on the curve's slope through the key.
        const float f = float(key.frame);
        // The divisor repeats the same float sums as the sample positions instead of using 0.02,
        // so rounding at high frame numbers affects both alike.
        const float slope = float((curve->property->getValueAtFramePercent(f + 0.01f) -
                                   curve->property->getValueAtFramePercent(f - 0.01f)) /
                                  double((f + 0.01f) - (f - 0.01f)));
        const std::vector<KeyFrame>& keys = sequence.keys();
        key.lerptype = KeyFrameInterpolationStyle::SplineBreak;
        // Weights are the slope times the distance to the neighbouring key. With keys at 10, 20
        // and 25 and a slope of 0.5, the middle key gets 5 in and 2.5 out. A first or last key has
        // no neighbour on that side and uses the slope itself. Converting to double first keeps
        // the frame subtraction out of integer arithmetic.
        key.weighIn = k > 0 ? double(slope) * (double(key.frame) - keys[k - 1].frame) : double(slope);
        key.weighOut = k + 1 < keys.size() ? double(slope) * (double(keys[k + 1].frame) - key.frame) : double(slope);
        sequence.overwriteKeyFrame(k, key);
    }
    return changed;
}

}  // namespace qorv
