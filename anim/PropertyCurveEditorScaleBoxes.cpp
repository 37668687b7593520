// The curve editor's scale boxes: one around each curve's selected keys, and one over all
// of them when more than one curve has selected keys, whose drag scales every curve's box
// in proportion. The release applies the scale to the keys.

#include "anim/PropertyCurveEditor.h"

#include "anim/GraphCurveData.h"
#include "anim/Timeline.h"

#include <algorithm>

namespace qorv {

// The boxes live in the parent's space, as the render rectangle they are placed over.
void PropertyCurveEditor::refreshKeyFrameScalers()
{
    // Cleared before the early return, so that without a running timeline no whole box stays
    // active from an earlier selection.
    globalScaler.reset();
    globalScalerActive = false;
    const Timeline* t = timeline();
    // Written as a negated comparison so that a NaN rate is refused along with zero and negative
    // ones.
    if (!t || !(t->fps > 0.0f))
        return;
    const GUIRect r = getRenderBounds();
    uint32_t withKeys = 0;
    float gx0 = 0, gy0 = 0, gx1 = 0, gy1 = 0;
    for (const auto& curve : curves) {
        // Refreshed before the selection test, so a curve that has just lost its last selected key
        // is refreshed too.
        curve->keyFrameScaler.refresh(*curve, *t, r, t->selectedStart, t->selectedEnd);
        if (curve->numSelectedKnots() == 0)
            continue;
        const KeyFrameScaler& own = curve->keyFrameScaler;
        const GUIRect& box = own.baseRect;
        // The first box seeds the union; starting from the zeros above would stretch it to the
        // origin. Boxes at x 100..200 and 150..300 give 100..300.
        if (withKeys++ == 0) {
            gx0 = box.getX0();
            gy0 = box.getY0();
            gx1 = box.getX1();
            gy1 = box.getY1();
            globalScaler.firstFrame = own.firstFrame;
            globalScaler.lastFrame = own.lastFrame;
        } else {
            gx0 = std::min(gx0, box.getX0());
            gy0 = std::min(gy0, box.getY0());
            gx1 = std::max(gx1, box.getX1());
            gy1 = std::max(gy1, box.getY1());
            globalScaler.firstFrame = std::min(globalScaler.firstFrame, own.firstFrame);
            globalScaler.lastFrame = std::max(globalScaler.lastFrame, own.lastFrame);
        }
    }
    // A single curve is dragged by its own box. The whole box starts with equal base and scaled
    // rectangles, which is a scale of one.
    if (withKeys > 1) {
        globalScaler.baseRect = GUIRect(gx0, gy0, gx1, gy1);
        globalScaler.scaledRect = globalScaler.baseRect;
        globalScalerActive = true;
    }
    // The boxes may have moved under a resting mouse, so the hover is worked out again; the result
    // itself is not needed here.
    checkMouseOverKeyFrameScalers();
}

bool PropertyCurveEditor::checkMouseOverKeyFrameScalers()
{
    // mouseLocal counts from the editor's corner, so its origin is added to reach the parent's
    // space the boxes are in.
    const float x = mouseLocal[0] + getBounds().getX0(), y = mouseLocal[1] + getBounds().getY0();
    // While the whole box is active it alone answers, even on a miss, so a single curve's box
    // cannot be grabbed.
    if (globalScalerActive)
        return globalScaler.isActive() && globalScaler.checkMouseOver(x, y);
    for (const auto& curve : curves)
        if (curve->numSelectedKnots() > 0 && curve->keyFrameScaler.isActive() && curve->keyFrameScaler.checkMouseOver(x, y))
            return true;
    return false;
}

bool PropertyCurveEditor::clickKeyFrameScalers()
{
    const float x = mouseLocal[0] + getBounds().getX0(), y = mouseLocal[1] + getBounds().getY0();
    // Hover first: a click grabs the edges under the mouse now.
    if (!checkMouseOverKeyFrameScalers())
        return false;
    if (globalScalerActive)
        return globalScaler.checkMouseClick(x, y);
    for (const auto& curve : curves)
        if (curve->numSelectedKnots() > 0 && curve->keyFrameScaler.isActive() &&
            curve->keyFrameScaler.checkMouseClick(x, y))
            return true;
    return false;
}

bool PropertyCurveEditor::dragKeyFrameScalers()
{
    const float x = mouseLocal[0] + getBounds().getX0(), y = mouseLocal[1] + getBounds().getY0();
    // The drag is passed as press minus mouse: a move of 10 to the right arrives as -10.
    if (!globalScalerActive) {
        for (const auto& curve : curves) {
            KeyFrameScaler& own = curve->keyFrameScaler;
            if (curve->numSelectedKnots() > 0 && own.drag(own.clickX - x, own.clickY - y, altDown))
                return true;
        }
        return false;
    }
    if (!globalScaler.drag(globalScaler.clickX - x, globalScaler.clickY - y, altDown))
        return false;
    // Every curve's box follows the map that takes the whole box to the dragged one.
    const GUIRect& gb = globalScaler.baseRect;
    const GUIRect& gs = globalScaler.scaledRect;
    // With a base of x 100..300 dragged to 100..500, 150 lands on 100 + 50 / 200 * 400 = 200. A
    // box without width keeps its x, as the division has no meaning there.
    const auto mapX = [&](float v) {
        return gb.getWidth() != 0.0f ? gs.getX0() + (v - gb.getX0()) / gb.getWidth() * gs.getWidth() : v;
    };
    const auto mapY = [&](float v) {
        return gb.getHeight() != 0.0f ? gs.getY0() + (v - gb.getY0()) / gb.getHeight() * gs.getHeight() : v;
    };
    for (const auto& curve : curves) {
        KeyFrameScaler& own = curve->keyFrameScaler;
        if (curve->numSelectedKnots() == 0)
            continue;
        // Mapped from the base rectangle and not from the last scaled one, so successive drag
        // steps do not compound.
        const GUIRect& b = own.baseRect;
        own.scaledRect = GUIRect(mapX(b.getX0()), mapY(b.getY0()), mapX(b.getX1()), mapY(b.getY1()));
    }
    curvesChangedNow();
    return true;
}

bool PropertyCurveEditor::checkApplyKeyFrameScalers()
{
    if (curves.empty()) {
        refreshKeyFrameScalers();
        return false;
    }
    bool applied = false;
    for (const auto& curve : curves) {
        KeyFrameScaler& own = curve->keyFrameScaler;
        if (curve->numSelectedKnots() == 0)
            continue;
        // Under the whole box a curve's own selected and scaling states are not asked for: that
        // drag writes only the curve's scaled rectangle.
        if (globalScalerActive || (own.isSelected() && own.isScaling())) {
            curve->applyKeyFrameScaler(&own);
            applied = true;
        }
    }
    // Must follow the loop, which still reads globalScalerActive and the scaled rectangles; the
    // refresh then lays the boxes around the keys at their new places.
    refreshKeyFrameScalers();
    if (applied)
        refreshSceneToReflectChanges();
    return applied;
}

}  // namespace qorv
