// The curve editor's drawing: everything under and around the curves.

#include "anim/PropertyCurveEditor.h"

#include "anim/GraphCurveData.h"
#include "anim/TimeScaler.h"
#include "anim/Timeline.h"
#include "gui/GUIDraw.h"

#include <algorithm>
#include <cmath>

namespace qorv {
namespace {

// Paints the curve editor back to front: time ticks and the playback line, the curves, the shading
// at the sides, then the selection rectangle, time-scaling preview and key scale boxes. drawSelf
// takes the visible rectangle s once, clips to it and passes it to the drawing steps, so a later
// step covers an earlier one. Steps that place things in time ask curveEditorTimes for the range
// and return early without one. Ticks and the playback line use the drawing map over the inset
// rectangle, while the side shading and time scaler use the picking map over the full render
// rectangle.
void curveEditorQuad(const GUITexture* texture, float x0, float y0, float x1, float y1)
{
    if (!texture)
        return;
    GUIDraw::begin(texture);
    GUIDraw::rect(GUIRect(x0, y0, x1, y1));
    GUIDraw::end();
}

float curveEditorTextureWidth(const GUITexture* texture)
{
    // With no texture the width of 1 still gives the second markers a visible quad, half a unit to
    // either side.
    return texture ? texture->pointWidth() : 1.0f;
}

// The selected range's start and end in seconds; false without a usable timeline. The
// drawing map ends at selectedEnd, the picking map one frame later.
bool curveEditorTimes(const Timeline* t, bool picking, float& t0, float& t1)
{
    // Written as a negated comparison so that a NaN rate is refused along with zero and negative
    // ones.
    if (!t || !(t->fps > 0.0f) || !std::isfinite(t->fps))
        return false;
    t0 = float(t->selectedStart) / t->fps;
    // For frames 0 to 299 at 30 fps the drawing map ends at 9.967 s and the picking map at 10 s.
    t1 = float(t->selectedEnd + (picking ? 1u : 0u)) / t->fps;
    // Callers divide by t1 - t0, so an empty range must fail. A range of one frame fails in the
    // drawing map but still has a width in the picking map.
    return t1 > t0;
}

}  // namespace

void PropertyCurveEditor::drawSelf() const
{
    const GUIRect s = getScissorBounds();
    float wx = s.getX0(), wy = s.getY0();
    if (const Control* parent = getParent())
        parent->makeWorldSpace(wx, wy);
    // The far edges come from the unclamped corner: a panel at -20 that is 100 wide clips to
    // 0..80, not 0..100. One wholly off the left or top becomes empty instead of negative.
    GUIDraw::pushScissor(GUIRect(std::max(0.0f, wx), std::max(0.0f, wy), std::max(0.0f, wx + s.getWidth()),
                                 std::max(0.0f, wy + s.getHeight())),
                         true);
    const GUIRect r = getRenderBounds();
    if (mFrameBorder)
        GUIDraw::frame(mFrameBorder.get(), r);
    const GUIRect inner(r.getX0() + 1.0f, r.getY0() + 1.0f, r.getX1() - 1.0f, r.getY1() - 1.0f);
    if (mFrame)
        GUIDraw::frame(mFrame.get(), s);
    drawTicksAndMarkers(s, inner);
    drawCurves(s);
    drawSides(s);
    drawSelectionRectangle(s);
    drawTimeScalerSelection(s);
    drawKeyFrameScalers(s);
    // Balances the push above; a return added before this point would leave the clip on the stack.
    GUIDraw::popScissor();
}

void PropertyCurveEditor::drawTicksAndMarkers(const GUIRect& s, const GUIRect& inner) const
{
    const Timeline* t = timeline();
    float t0 = 0.0f, t1 = 0.0f;
    if (!curveEditorTimes(t, false, t0, t1) || inner.getWidth() <= 0.0f)
        return;
    const float span = t1 - t0;
    // Frame ticks: only the selected range lies inside the render rectangle, so only its
    // frames are visited however long the sequence.
    if (mFramesMarker) {
        GUIDraw::begin(mFramesMarker.get());
        // The second test stops at the end of the sequence even if the selected range reaches past
        // it.
        for (uint32_t f = t->selectedStart; f <= t->selectedEnd && f < t->totalFrames; ++f) {
            const float p = (float(f) / t->fps - t0) / span;
            const float x = inner.getX0() + p * inner.getWidth();
            GUIDraw::rect(GUIRect(x, s.getY0(), x + 1.0f, s.getY1()));
        }
        GUIDraw::end();
    }

    // Second markers across the whole view, dark outside the selected range.
    const float gapL = std::max(0.0f, (inner.getX0() - s.getX0()) / inner.getWidth());
    const float gapR = std::max(0.0f, (s.getX1() - inner.getX1()) / inner.getWidth());
    // Extends the range to the view's edge at the same scale: a 60-unit gap beside a 600-unit
    // inner width is 0.1, so with a 10 s span the view starts 1 s before t0.
    const float start = t0 - span * gapL;
    const float range = t1 + span * gapR - start;
    // Bounds the loop below and keeps a non-finite value out of the integer cast.
    if (range > 0.0f && std::isfinite(range) && range < 1.0e6f) {
        const float half = 0.5f * curveEditorTextureWidth(mSecondsMarker.get());
        // The extra step catches a last second that truncation would miss: from 0.9 over a range
        // of 1.2, second 2 is reached at i = 2.
        for (int64_t i = 0; i <= int64_t(range) + 1; ++i) {
            const float second = std::trunc(start + float(i));
            if (second < 0.0f)
                continue;
            const float x = s.getX0() + (second - start) / range * s.getWidth();
            GUIRect quad(x - half, s.getY0(), x + half, s.getY1());
            const bool inside = start + float(i) >= t0 && second <= t1;
            quad.setColor(inside ? 1.0f : 0.0f, inside ? 1.0f : 0.0f, inside ? 1.0f : 0.0f, 0.2f);
            GUIDraw::begin(inside ? mSecondsMarker.get() : nullptr);
            GUIDraw::rect(quad);
            GUIDraw::end();
        }
    }

    const float p = (float(t->currentFrame) / t->fps - t0) / span;
    // Outside 0..1 the current frame is not in the selected range, so no line is drawn.
    if (p >= 0.0f && p <= 1.0f) {
        const float x = inner.getX0() + p * inner.getWidth();
        const float half = 0.5f * curveEditorTextureWidth(mPlaybackLine.get());
        curveEditorQuad(mPlaybackLine.get(), x - half, s.getY0(), x + half, s.getY1());
    }
}

bool PropertyCurveEditor::trackOverlapsView(const GraphCurveData& curve, const GUIRect& s)
{
    // Compares heights alone, and strictly: a track from 100 to 200 does not overlap a view that
    // ends at 100.
    return curve.trackBounds.getY0() < s.getY1() && curve.trackBounds.getY1() > s.getY0();
}

// Runs in separate loops so that the guidelines lie beneath all the curves and the borders above
// them.
void PropertyCurveEditor::drawCurves(const GUIRect& s) const
{
    const Control* parent = getParent();
    const size_t n = curves.size();
    // Value guidelines under each track (only the first curve's when overlapped).
    for (size_t i = 0; i < n && !(overlapped && i > 0); ++i) {
        const GraphCurveData& curve = *curves[i];
        if (!trackOverlapsView(curve, s))
            continue;
        float x = curve.trackBounds.getX0(), y = curve.trackBounds.getY0();
        if (parent)
            parent->makeWorldSpace(x, y);
        const float x0 = std::max(0.0f, x), y0 = std::max(0.0f, y);
        GUIDraw::pushScissor(GUIRect(std::trunc(x0), std::trunc(y0),
                                     std::trunc(std::max(x0, x + curve.trackBounds.getWidth())),
                                     std::trunc(std::max(y0, y + curve.trackBounds.getHeight()))),
                             true);
        curve.drawHorizontalGuidelines(s, getFont());
        GUIDraw::popScissor();
    }
    const bool showColor = isDisplayingRGBColor();
    for (size_t i = 0; i < n; ++i)
        curves[i]->drawContainedTrackData(parent, s, getFont(), showValues, showColor);
    // Of three stacked tracks the flags are false/true, true/true and true/false, so the outer
    // sides of the stack are left out; overlapped tracks pass false for both.
    for (size_t i = 0; i < n; ++i)
        if (trackOverlapsView(*curves[i], s))
            curves[i]->drawBorders(s, i != 0 && !overlapped, i + 1 != n && !overlapped);
}

void PropertyCurveEditor::drawKeyFrameScalers(const GUIRect& s) const
{
    const bool global = globalScalerActive && globalScaler.isActive();
    if (global)
        globalScaler.draw();
    // Each curve's box (unless one box spans them all) and where its keys would go.
    for (const auto& curve : curves) {
        if (curve->numSelectedKnots() == 0 || !trackOverlapsView(*curve, s) || !curve->keyFrameScaler.isActive())
            continue;
        if (!global)
            curve->keyFrameScaler.draw();
        // Uses the curve's own scaler even when the shared box is shown, so that scaler must
        // follow a drag of the shared box.
        curve->drawKeyFrameKnotsScaledPreview(&curve->keyFrameScaler);
    }
}

void PropertyCurveEditor::drawSides(const GUIRect& s) const
{
    const Timeline* t = timeline();
    float t0 = 0.0f, t1 = 0.0f;
    const GUIRect r = getRenderBounds();
    if (!curveEditorTimes(t, true, t0, t1) || r.getWidth() <= 0.0f)
        return;
    const float gapL = r.getX0() - s.getX0(), gapR = s.getX1() - r.getX1();
    // b and c are the times at the view's left and right edges, found by extending the picking map
    // beyond the render rectangle.
    const float b = t0 - gapL / r.getWidth() * (t1 - t0);
    const float c = t1 + gapR / r.getWidth() * (t1 - t0);
    if (c > b) {
        // With b = -1, c = 11 and a view 720 wide, the strip before time zero is 1/12 of the view,
        // 60 units.
        if (b < 0.0f)
            curveEditorQuad(mEmptyBackground.get(), s.getX0(), s.getY0(), s.getX0() + (-b) / (c - b) * s.getWidth(),
                            s.getY1());
        if (c > t->length)
            curveEditorQuad(mEmptyBackground.get(), s.getX0() + (t->length - b) / (c - b) * s.getWidth(), s.getY0(),
                            s.getX1(), s.getY1());
    }
    // This overlay marks what is outside the selected range, which may still be inside the
    // sequence, so it can lie over the empty background drawn above.
    if (gapL > 0.0f)
        curveEditorQuad(mOutOfBoundsOverlay.get(), s.getX0(), s.getY0(), r.getX0(), s.getY1());
    if (gapR > 0.0f)
        curveEditorQuad(mOutOfBoundsOverlay.get(), r.getX1(), s.getY0(), s.getX1(), s.getY1());
}

void PropertyCurveEditor::drawSelectionRectangle(const GUIRect& s) const
{
    if (!rectSelecting)
        return;
    // The corners are stored as fractions of the view; clamping keeps the outline inside it when a
    // drag leaves the editor.
    const auto at = [&s](const float p[2], float& x, float& y) {
        x = s.getX0() + std::clamp(p[0], 0.0f, 1.0f) * s.getWidth();
        y = s.getY0() + std::clamp(p[1], 0.0f, 1.0f) * s.getHeight();
    };
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    at(rectStart, x0, y0);
    at(rectEnd, x1, y1);
    // The sides join the two corners directly, so a drag in any direction gives a closed outline
    // without sorting them.
    GUIDraw::line(x0, y0, x1, y0, 2.0f, 1.0f, 1.0f, 1.0f, 0.5f);
    GUIDraw::line(x1, y0, x1, y1, 2.0f, 1.0f, 1.0f, 1.0f, 0.5f);
    GUIDraw::line(x1, y1, x0, y1, 2.0f, 1.0f, 1.0f, 1.0f, 0.5f);
    GUIDraw::line(x0, y1, x0, y0, 2.0f, 1.0f, 1.0f, 1.0f, 0.5f);
}

void PropertyCurveEditor::drawTimeScalerSelection(const GUIRect& s) const
{
    const TimeScaler* scaler = timeScalerSource ? timeScalerSource() : nullptr;
    const Timeline* t = timeline();
    float t0 = 0.0f, t1 = 0.0f;
    // A spanStart of -1 means there is no span to show.
    if (!scaler || scaler->spanStart == -1 || !curveEditorTimes(t, true, t0, t1))
        return;
    // The mask appears once either end has moved from its anchor, and before the check on spanEnd,
    // so it does not need a finished span.
    if (scaler->spanStart != scaler->anchorStart || scaler->spanEnd != scaler->anchorEnd)
        curveEditorQuad(mTimeScaleMask.get(), s.getX0(), s.getY0(), s.getX1(), s.getY1());
    if (scaler->spanEnd == -1)
        return;
    const GUIRect r = getRenderBounds();
    // Maps a frame to its left edge: with frames 0 to 299 selected and a 600-unit rectangle
    // starting at 5, frame 150 lands at 305.
    const auto xOf = [&](int32_t frame) { return r.getX0() + (float(frame) / t->fps - t0) / (t1 - t0) * r.getWidth(); };
    const float xs = xOf(scaler->spanStart), xe = xOf(scaler->spanEnd);
    curveEditorQuad(mTimeStretchBackground.get(), xs, s.getY0(), xe, s.getY1());
    // The same texture is laid again over the two outermost units at either end, within the span,
    // to mark its edges.
    curveEditorQuad(mTimeStretchBackground.get(), xs, s.getY0(), xs + 2.0f, s.getY1());
    curveEditorQuad(mTimeStretchBackground.get(), xe - 2.0f, s.getY0(), xe, s.getY1());
    for (const auto& curve : curves)
        if (trackOverlapsView(*curve, s))
            curve->drawKeyFrameKnotsTimeScaledPreview(scaler);
}

}  // namespace qorv
