/*
 * Holds the pan, zoom and curve list of a key-frame graph and maps world points to percentages,
 * frames and curves through them. Each update goes through animateSelf: material curves are
 * checked first, then held-key timers advance, key repeats change the view or the selected keys,
 * and layoutCurves hands out the tracks, so curves are placed with that same update's view.
 * globalInputKey records key state ahead of this, and the repeats act on it later. View rectangles
 * are computed on each call from the bounds, pan and zoom, so there is no cached copy to refresh.
 * The timeline and the hooks are optional and are tested before use.
 */
#include "anim/PropertyCurveEditor.h"

#include "anim/AnimatedPropertySet.h"
#include "anim/GraphCurveData.h"
#include "anim/Timeline.h"
#include "app/Input.h"
#include "core/Log.h"
#include "core/Timer.h"
#include "gui/Font.h"
#include "gui/GUIDraw.h"
#include "gui/TextBox.h"  // the value box the editor owns

#include <cmath>

namespace qorv {

PropertyCurveEditor::PropertyCurveEditor(const char* text)
    : mFrame(GUIDraw::createTexture("curveeditorframe.tga", 0, 1)),
      mFrameBorder(GUIDraw::createTexture("curveeditorframeborder.tga", 0, 1)),
      mSecondsMarker(GUIDraw::createTexture("curveeditorsecondsmarker.tga", 0, 1)),
      mFramesMarker(GUIDraw::createTexture("curveeditorframesmarker.tga", 0, 1)),
      mPlaybackLine(GUIDraw::createTexture("curveeditorplaybackline.tga", 0, 1)),
      mTimeStretchBackground(GUIDraw::createTexture("curveeditortimestretchbackground.tga", 0, 1)),
      mEmptyBackground(GUIDraw::createTexture("curveeditoremptybackground.tga", 0, 1)),
      mOutOfBoundsOverlay(GUIDraw::createTexture("curveeditoroutofboundsoverlay.tga", 0, 1)),
      mTimeScaleMask(GUIDraw::createTexture("curveeditortimescalelinebackgroundmask.tga", 0, 1))
{
    setText(text);
}

// Defaulted here because the header only forward-declares GraphCurveData, and destroying the
// unique_ptr elements needs the complete type.
PropertyCurveEditor::~PropertyCurveEditor() = default;

void PropertyCurveEditor::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    // The base call comes first because its height, width and stretchX are then replaced; only
    // stretchY keeps the base answer.
    Control::getDesiredSize(width, height, stretchX, stretchY);
    height = std::floor(getFont().getSize() * 20.0f);
    width = 2.0f * getFont().getStringWidth(getText());
    stretchX = true;
}

float PropertyCurveEditor::getDesiredHeight() const
{
    return mFrame ? mFrame->pointHeight() : 0.0f;
}

GUIRect PropertyCurveEditor::getScissorBounds() const
{
    const GUIRect& b = getBounds();
    return GUIRect(b.getX0() + leftMargin, b.getY0(), b.getX1() - rightMargin, b.getY1());
}

GUIRect PropertyCurveEditor::getRenderBounds() const
{
    const GUIRect s = getScissorBounds();
    const float w = s.getWidth() * zoom, h = s.getHeight() * zoom;
    // Pan counts in zoomed widths: with S 100 wide and zoom 2, w is 200, and pan 0.25 moves R by
    // 50, which puts its left edge on S's left edge.
    const float x0 = s.getCenterX() - 0.5f * w + pan[0] * w;
    const float cy = s.getCenterY() + pan[1] * h;
    // Only the half height takes renderHeightScale. The vertical pan uses the unscaled h, so
    // changing the scale stretches R about its centre without moving it.
    const float hh = 0.5f * h * renderHeightScale;
    return GUIRect(x0, cy - hh, x0 + w, cy + hh);
}

void PropertyCurveEditor::getRenderPercent(float x, float y, float& u, float& v) const
{
    makeLocalSpace(x, y);
    const GUIRect r = getRenderBounds();
    const GUIRect& b = getBounds();
    // The point is local by now while R is in parent space, so the bounds' origin is taken off R
    // before comparing. The result is not clamped: points outside R give values below 0 or above
    // 1.
    u = r.getWidth() != 0.0f ? (x - (r.getX0() - b.getX0())) / r.getWidth() : 0.0f;
    v = r.getHeight() != 0.0f ? (y - (r.getY0() - b.getY0())) / r.getHeight() : 0.0f;
}

void PropertyCurveEditor::getScissorPercent(float x, float y, float& su, float& sv) const
{
    makeLocalSpace(x, y);
    const GUIRect& b = getBounds();
    // The margins narrow the view only horizontally, so v below divides by the full height.
    const float w = b.getWidth() - leftMargin - rightMargin;
    su = w != 0.0f ? (x - leftMargin) / w : 0.0f;
    sv = b.getHeight() != 0.0f ? y / b.getHeight() : 0.0f;
}

void PropertyCurveEditor::setVisibleRange(uint32_t, uint32_t)
{
    // The arguments are ignored; clampPanZoom reads the range from the timeline, which must
    // already hold the new selection.
    clampPanZoom();
}

void PropertyCurveEditor::resetView()
{
    zoom = 1.0f;
    pan[0] = pan[1] = 0.0f;
}

void PropertyCurveEditor::clampPanZoom()
{
    // Frames 10 to 60 of 200 give a limit of 50 / 200 = 0.25. Without a timeline or frames the
    // previous limit stays in force.
    if (const Timeline* t = timeline(); t && t->totalFrames > 0)
        minZoom = float(t->selectedEnd - t->selectedStart) / float(t->totalFrames);
    const GUIRect s = getScissorBounds();
    const GUIRect r = getRenderBounds();
    // Solves R.x0 = S.x0 for pan. At zoom 2 the limit is 0.5 - 0.5 * 0.5 = 0.25, so a pan of 0.3
    // is pulled back to 0.25.
    if (r.getX0() > s.getX0() && r.getWidth() > 0.0f)
        pan[0] = 0.5f - 0.5f * (s.getWidth() / r.getWidth());
    if (zoom < minZoom) {
        zoom = minZoom;
        pan[0] = pan[1] = 0.0f;
    }
}

void PropertyCurveEditor::registerCurve(AnimatedProperty* property, uint64_t objectId, bool material,
                                        const std::string& materialName)
{
    // Curves are held by pointer, so growing the vector does not move the GraphCurveData that
    // callers may still point to.
    if (property && !findCurveDataForProperty(property))
        curves.push_back(std::make_unique<GraphCurveData>(property, timeline(), objectId, material, materialName));
    // Runs even when nothing was added, so listeners must cope with a notice that leaves the list
    // unchanged.
    curvesChangedNow();
}

void PropertyCurveEditor::registerCurveDataForObject(AnimatedProperty* property, uint64_t objectId)
{
    registerCurve(property, objectId, false, std::string());
}

void PropertyCurveEditor::registerCurveDataForResource(AnimatedProperty* property, const std::string& materialName)
{
    // A material curve carries object id 0 and is identified by the material's name instead.
    registerCurve(property, 0, true, materialName);
}

void PropertyCurveEditor::clearAllCurves()
{
    // Destroys the curve data, so pointers obtained from getCurve or findCurveDataForProperty must
    // not be used afterwards.
    curves.clear();
    curvesChangedNow();
}

void PropertyCurveEditor::curvesChangedNow()
{
    // Calling an empty std::function throws, so an unset hook is skipped.
    if (hooks.curvesChanged)
        hooks.curvesChanged();
}

GraphCurveData* PropertyCurveEditor::getCurve(uint32_t index) const
{
    if (index >= curves.size()) {
        Log::warn("PropertyCurveEditor::getCurve invalid index %i exceeds %i", int(index), int(curves.size()));
        return nullptr;
    }
    return curves[index].get();
}

GraphCurveData* PropertyCurveEditor::findCurveDataForProperty(const AnimatedProperty* property) const
{
    for (const auto& curve : curves)
        if (curve->property == property)
            return curve.get();
    return nullptr;
}

bool PropertyCurveEditor::selectKeyFrameForPropertyAtFrameIndex(const AnimatedProperty* property, uint32_t frame)
{
    GraphCurveData* curve = findCurveDataForProperty(property);
    if (!curve)
        return false;
    curve->selectKeyFrame(frame, true);
    // True means that the property has a curve here; whether a key exists at that frame is not
    // reported.
    return true;
}

uint32_t PropertyCurveEditor::totalSelectedKnots() const
{
    uint32_t n = 0;
    for (const auto& curve : curves)
        n += curve->numSelectedKnots();
    return n;
}

bool PropertyCurveEditor::allowCommonTimelineControls() const
{
    return !(totalSelectedKnots() > 0 && (ctrlDown || altDown));
}

uint32_t PropertyCurveEditor::getNearestFrameIndex(float x, float y) const
{
    const Timeline* t = timeline();
    // Written as a negated comparison so that a NaN rate is turned away along with zero and
    // negative ones.
    if (!t || !(t->fps > 0.0f))
        return 0;
    float u = 0.0f, v = 0.0f;
    getRenderPercent(x, y, u, v);
    const float t0 = float(t->selectedStart) / t->fps;
    const float t1 = float(t->selectedEnd + 1) / t->fps;
    // Taking off a half here and adding one after the floor rounds to the nearest frame. With
    // frames 0 to 9 at 10 fps, u = 0.24 gives 2.4 - 0.5 = 1.9 and frame 2, while u = 0.26 gives
    // 2.1 and frame 3.
    const float q = (t0 + u * (t1 - t0)) * t->fps - 0.5f;
    // Rounded down, not toward zero: toward zero every point before frame 1.5 would give
    // frame 1 and frame 0 could never be picked. Saturates: a point far outside the view
    // must not wrap to a huge or garbage frame.
    if (!std::isfinite(q) || q < 0.0f)
        return 0;
    // A float cannot hold 4294967294, so the literal becomes 2^32. The next float below that is
    // 2^32 - 256, so whatever gets past this test still fits in 32 bits after the + 1.
    if (q >= 4294967294.0f)
        return 4294967295u;
    return uint32_t(int64_t(std::floor(q)) + 1);
}

GraphCurveData* PropertyCurveEditor::getMouseOverCurve(float, float v, float& trackV) const
{
    if (overlapped || curves.empty())
        return nullptr;
    const int64_t n = int64_t(curves.size());
    if (n == 1)
        return curves[0].get();
    const float scaled = float(n) * v;
    // Casting a NaN or an out-of-range float to an integer is undefined, so such values go
    // straight to an end track: the top one when positive, otherwise the bottom one.
    int64_t k = std::isfinite(scaled) && std::fabs(scaled) < 1e9f ? int64_t(scaled) : (scaled > 0.0f ? n : 0);
    if (k < 1)
        k = 0;
    if (k >= n)
        k = n - 1;
    trackV = scaled - float(k);
    // v grows upward while curve 0 is on top, hence the reversal. With four curves, v = 0.6 gives
    // scaled 2.4, slot 2 from the bottom, trackV 0.4 and curve 1. Outside 0 to 1 the end track is
    // returned and trackV leaves that range too.
    return curves[size_t(n - 1 - k)].get();
}

void PropertyCurveEditor::globalInputKey(const Input& input)
{
    // The old states are kept to detect changes. Ctrl frees the drag axes when pressed and when
    // released, Shift only when released.
    const bool wasCtrl = ctrlDown, wasShift = shiftDown;
    ctrlDown = input.isControlModDown(true);
    shiftDown = input.isShiftModDown(true);
    // A Ctrl drag locks its axis anew after Ctrl or Shift changes; whether a Ctrl click
    // toggles depends on where the mouse was when Ctrl went down.
    if (wasCtrl != ctrlDown || (wasShift && !shiftDown))
        allowFrameDrag = allowValueDrag = true;
    if (ctrlDown && !wasCtrl)
        ctrlStartedOffSelectedKnot = !mouseIsOverSelectedKeyFrame();
    altDown = input.isAltModDown(true);
    upDown = input.keys[Input::Up].down;
    downDown = input.keys[Input::Down].down;
    leftDown = input.keys[Input::Left].down;
    rightDown = input.keys[Input::Right].down;
    equalsDown = input.keys[Input::Equals].down;
    minusDown = input.keys[Input::Minus].down;
}

bool PropertyCurveEditor::materialCurvesInStep()
{
    bool looked = false, inStep = true;
    const AnimatedPropertySet* selected = nullptr;
    for (const auto& curve : curves) {
        if (!curve->linkedToMaterial)
            continue;
        // The hook is asked at most once per call, and not at all when no curve belongs to a
        // material.
        if (!looked) {
            selected = SelectedMaterialPropertiesHook ? SelectedMaterialPropertiesHook() : nullptr;
            looked = true;
        }
        if (!selected)
            return true;  // without a selected material its curves are passed over
        if (!selected->containsProperty(curve->property)) {
            Log::warn("PropertyCurveEditor::animateSelf - graph curve data out of sync? - refreshing UI");
            inStep = false;
        }
    }
    // Called after the loop because the hook may rebuild the curve list, which would invalidate
    // the iteration.
    if (!inStep && hooks.curvesOutOfSync)
        hooks.curvesOutOfSync();
    return inStep;
}

void PropertyCurveEditor::animateSelf()
{
    // Ends the update before the timers, the key repeats and the layout touch a list that has just
    // been found stale or rebuilt.
    if (!materialCurvesInStep())
        return;
    if (hasFocus(true)) {
        const float step = AppClock::Step;
        doubleClickTimer -= step;
        const struct {
            bool held;
            float* timer;
        } keys[] = {{upDown, &upTimer},       {downDown, &downTimer},     {leftDown, &leftTimer},
                    {rightDown, &rightTimer}, {equalsDown, &equalsTimer}, {minusDown, &hyphenTimer}};
        for (const auto& k : keys)
            if (k.held)
                *k.timer += step;
    } else {
        // Without focus no key counts as held, so the timers stop advancing. The Ctrl, Shift and
        // Alt states are left alone.
        upDown = downDown = leftDown = rightDown = equalsDown = minusDown = false;
        leftButtonDown = middleButtonDown = rightButtonDown = false;
    }
    runKeyRepeats();
    layoutCurves();
    // The boxes follow the view and the keys, except while one is in hand.
    bool inHand = globalScalerActive && globalScaler.isSelected();
    // While the box over all curves is active it alone decides; otherwise the box of any curve
    // with selected knots counts.
    for (const auto& curve : curves)
        inHand = inHand || (!globalScalerActive && curve->numSelectedKnots() > 0 && curve->keyFrameScaler.isSelected());
    if (!inHand)
        refreshKeyFrameScalers();
}

void PropertyCurveEditor::runKeyRepeats()
{
    const auto fires = [this](float& timer) {
        if (timer < repeatInterval)
            return false;
        // Subtracting keeps the remainder, so the rate does not drift: 0.13 leaves 0.03. A timer
        // starting at -1.0 needs 1.1 of held time before its first firing.
        timer -= repeatInterval;
        return true;
    };
    // All timers are read before any modifier is tested, so firings without Ctrl or Alt are used
    // up and do not pile up until one is pressed.
    const bool up = fires(upTimer), down = fires(downTimer), left = fires(leftTimer), right = fires(rightTimer);
    const bool equals = fires(equalsTimer), hyphen = fires(hyphenTimer);
    // Ctrl with a selection wins over Alt and returns. With nothing selected, Ctrl is ignored and
    // Alt still works the view.
    if (totalSelectedKnots() > 0 && ctrlDown) {
        const float pixels = shiftDown ? 10.0f : 1.0f;
        for (const auto& curve : curves) {
            if (curve->numSelectedKnots() == 0)
                continue;
            if (up)
                curve->shiftSelectionValues(pixels);
            if (down)
                curve->shiftSelectionValues(-pixels);
        }
        // Outside the loop because the nudge itself visits every curve; inside, it would be
        // repeated for each selected one.
        if (left)
            nudgeSelectionLeft();
        if (right)
            nudgeSelectionRight();
        return;
    }
    if (!altDown)
        return;
    // Dividing by zoom keeps the step at a tenth of the view. For a view 300 high, zoom 1 moves
    // 0.1 * 300 = 30 and zoom 2 moves 0.05 * 600 = 30.
    if (up)
        pan[1] += 0.1f / zoom;
    if (down)
        pan[1] -= 0.1f / zoom;
    if (left) {
        pan[0] -= 0.1f / zoom;
        clampPanZoom();
    }
    if (right) {
        pan[0] += 0.1f / zoom;
        clampPanZoom();
    }
    if (equals)
        zoom *= zoomStep;
    if (hyphen)
        zoom /= zoomStep;
    clampPanZoom();
}

bool PropertyCurveEditor::nudgeSelection(int32_t delta)
{
    bool moved = false;
    for (const auto& curve : curves)
        if (curve->numSelectedKnots() > 0 && !curve->dragSelectionWouldOverlap(delta))
            moved = curve->shiftSelectionFrames(delta) || moved;
    return moved;
}

bool PropertyCurveEditor::nudgeSelectionLeft()
{
    return nudgeSelection(shiftDown ? -10 : -1);
}

bool PropertyCurveEditor::nudgeSelectionRight()
{
    return nudgeSelection(shiftDown ? 10 : 1);
}

void PropertyCurveEditor::refreshSelectedFrameIndices()
{
    for (const auto& curve : curves)
        curve->refreshFrameIndices();
}

void PropertyCurveEditor::layoutCurves()
{
    const GUIRect s = getScissorBounds();
    const GUIRect r = getRenderBounds();
    const size_t n = curves.size();
    const bool autoFit = hooks.autoFit ? hooks.autoFit() : false;
    const Timeline* t = timeline();
    for (size_t i = 0; i < n; ++i) {
        // Handed over on every update because timelineSource may give a different answer, or null,
        // from one call to the next.
        curves[i]->setTimeline(t);
        GUIRect track = r;
        if (!overlapped) {
            const float h = r.getHeight() / float(n);
            // With y up, slices are counted down from the top: for R from 0 to 300 and three
            // curves, curve 0 gets 200 to 300 and curve 2 gets 0 to 100.
            track = GUIRect(r.getX0(), r.getY1() - float(i + 1) * h, r.getX1(), r.getY1() - float(i) * h);
        }
        // The two flags say whether a stacked track has a neighbour above and below; overlapped
        // curves have neither.
        curves[i]->setRenderBounds(track, autoFit, s, i != 0 && !overlapped, i + 1 != n && !overlapped,
                                   verticalScale);
    }
}

}  // namespace qorv
