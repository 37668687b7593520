/*
 * Works out outline styles, grid passes, the canvas matrix, point looks and polyline strips as
 * plain values, leaving the drawing to the caller. The functions keep no state and do not call
 * each other, so they can be used in any order. Input that gives nothing to draw yields default
 * values, so callers should test drawn before they use a style, pass or look.
 */
#include "spline/tools/SplineToolDrawing.h"

#include "spline/SplineBase.h"
#include "spline/SplineRecords.h"
#include "spline/tools/SplineDelegate.h"

#include <algorithm>

namespace qorv {

SplineLineStyle splineLineStyle(const SplineDelegate& delegate, int32_t shape, int32_t hoveredShape, bool mouseHeld,
                                bool emphasize, bool intact)
{
    SplineLineStyle style;
    const SplineBase* spline = delegate.getSpline();
    if (!spline || !spline->shapeExists(shape))
        return style;
    int32_t twin = -1;
    if (spline->shapeIsSnappedToSymmetryAxis(shape)) {
        const std::vector<int32_t> instances = spline->findInstancesOfShape(shape);
        // Only a pair has a single counterpart; with any other number of instances the twin stays
        // -1.
        if (instances.size() == 2)
            twin = instances[0] == shape ? instances[1] : instances[0];
    }
    const bool visible = spline->shapeIsVisible(shape, false);
    const bool selected = delegate.shapeIsSelected(shape) || (twin >= 0 && delegate.shapeIsSelected(twin));
    if (!visible && !selected)
        return style;
    const bool ancestorSelected = delegate.shapeOrAncestorIsSelected(shape);
    // The test for >= 0 matters: with nothing hovered and no twin both values are -1 and would
    // otherwise match.
    bool hovered = hoveredShape >= 0 && (hoveredShape == shape || hoveredShape == twin);
    // A hovered ancestor counts only when it has no points. One with an outline of its own does
    // not light up the shapes below it.
    if (!hovered && spline->shapeExists(hoveredShape) && spline->getPointsInShape(hoveredShape) == 0 &&
        spline->shapeIsAncestor(hoveredShape, shape))
        hovered = true;
    // Width 0 doubles as the mark for not drawn. A hovered shape under a held press gets no width
    // from the hover, but may still get one from emphasis or a selected ancestor.
    if (emphasize || selected || (hovered && !mouseHeld))
        style.width = 3.0f;
    else if (ancestorSelected)
        style.width = 2.0f;
    if (style.width == 0.0f)
        return style;
    style.drawn = true;
    if (selected) {
        style.inner = intact ? SplineUIDetails::lineInnerSelected : SplineUIDetails::lineInnerSelected_broken;
        style.outer = intact ? SplineUIDetails::lineOuterSelected : SplineUIDetails::lineOuterSelected_broken;
    } else if (hovered && !mouseHeld) {
        style.inner = intact ? SplineUIDetails::lineInnerHover : SplineUIDetails::lineInnerHover_broken;
        style.outer = intact ? SplineUIDetails::lineOuterHover : SplineUIDetails::lineOuterHover_broken;
    } else {
        style.inner = intact ? SplineUIDetails::lineInner : SplineUIDetails::lineInner_broken;
        style.outer = intact ? SplineUIDetails::lineOuter : SplineUIDetails::lineOuter_broken;
    }
    return style;
}

std::array<SplineGridPass, 2> splineGridPasses(float gridOpacity, float gridOpacitySecondary, const vec4& planeRect)
{
    float a = gridOpacity * gridOpacity;
    const float b = gridOpacitySecondary * gridOpacitySecondary;
    // Two layers show 1 - (1 - a)(1 - b) together, and this solves that for a. Preferences 0.9 and
    // 0.5 square to 0.81 and 0.25, giving 1 - 0.19 / 0.75 = 0.747 for the inner grid. The floor of
    // 0.001 avoids dividing by zero at full secondary opacity, and the clamp gives 0 when the
    // primary is the weaker one.
    if (b > 0.0f)
        a = std::clamp(1.0f - (1.0f - a) / std::max(1.0f - b, 0.001f), 0.0f, 1.0f);
    std::array<SplineGridPass, 2> passes;
    const float w = planeRect.z - planeRect.x, h = planeRect.w - planeRect.y;
    SplineGridPass& outer = passes[0];
    outer.drawn = b > 0.0f;
    outer.opacity = b;
    outer.rect = vec4(planeRect.x - w, planeRect.y - h, planeRect.z + w, planeRect.w + h);
    // Half the shorter side: a plane of 2 by 4 fades over 1 unit.
    outer.fadeLength = 0.5f * std::min(w, h);
    SplineGridPass& inner = passes[1];
    inner.drawn = a > 0.0f;
    inner.opacity = a;
    inner.rect = planeRect;
    inner.fadeLength = 0.0f;
    return passes;
}

matrix splineCanvasConversionMatrix(const vec4& planeRect, const vec2& uvLo, const vec2& uvHi, float canvasAspect,
                                    float width, float height)
{
    matrix m;
    // Written as negated comparisons so that NaN is rejected too.
    if (!(width > 0.0f) || !(height > 0.0f) || !(canvasAspect > 0.0f))
        return m;
    const vec2 c((planeRect.x + planeRect.z) * 0.5f, (planeRect.y + planeRect.w) * 0.5f);
    const vec2 e(planeRect.z - planeRect.x, planeRect.w - planeRect.y);
    const float ratioX = e.x / width, ratioY = e.y / height;
    const bool limitedByY = ratioY >= ratioX;
    const float extent = limitedByY ? e.y : e.x;
    if (!(extent > 0.0f))
        return m;
    // Pairs with extent, whose side is chosen above; on a tie both choices give the same scale.
    // For a plane of 2 by 2 in a control of 200 by 100, y limits and the scale is 0.5 / 2 = 0.25,
    // which the aspect step below doubles to 0.5.
    const float s0 = ratioY < ratioX ? 1.0f : height / width;
    // A point meets these steps in reverse order: it is first centred on the plane, then scaled,
    // moved by 0.5 and last stretched to the UV size. Reordering the calls changes the result.
    m.scale(vec3(uvHi.x - uvLo.x, uvHi.y - uvLo.y, 1.0f));
    m.translate(0.5f, 0.5f, 0.0f);
    m.scale(vec3(s0 / extent, s0 / extent, s0 / extent));
    if (width / height > canvasAspect) {
        const float k = (width / height) / canvasAspect;
        m.scale(vec3(k, k, k));
    }
    m.scale(vec3(1.0f, canvasAspect, 1.0f));
    m.translate(-c.x, -c.y, 0.0f);
    return m;
}

SplinePointLook splinePointLook(const SplinePoint& point, bool selected, bool hovered, bool showHandles,
                                int32_t pressedHandle, int32_t hoveredHandle)
{
    SplinePointLook look;
    if (point.position.w == 0.0f)
        return look;
    look.drawn = true;
    look.pointImage = selected ? 2 : hovered ? 1 : 0;
    const vec4* offsets[2] = {&point.inHandle, &point.outHandle};
    for (int k = 0; k < 2; ++k) {
        const vec4& o = *offsets[k];
        SplinePointLook::Handle& h = look.handles[k];
        h.drawn = showHandles && o.x * o.x + o.y * o.y + o.z * o.z > 1e-8f;
        // The w comes from the point; the handle's own w is ignored.
        h.end = vec4(point.position.x + o.x, point.position.y + o.y, point.position.z + o.z, point.position.w);
        // Handles are numbered from 1 in the arguments but from 0 here. A press wins over a hover,
        // and the style is filled in even for a handle that is not drawn.
        if (selected && pressedHandle == k + 1) {
            h.inner = SplineUIDetails::handleInnerSelected, h.outer = SplineUIDetails::handleOuterSelected, h.image = 2;
        } else if (hovered && hoveredHandle == k + 1) {
            h.inner = SplineUIDetails::handleInnerHover, h.outer = SplineUIDetails::handleOuterHover, h.image = 1;
        } else {
            h.inner = SplineUIDetails::handleInner, h.outer = SplineUIDetails::handleOuter, h.image = 0;
        }
    }
    return look;
}

std::vector<std::vector<vec4>> splitSplineStripAtSeams(const std::vector<vec4>& points)
{
    std::vector<std::vector<vec4>> strips;
    for (size_t i = 0; i < points.size(); ++i) {
        // The first point opens the first strip, so back() below has something to return, and
        // empty input gives no strips.
        if (i == 0) {
            strips.emplace_back();
        } else {
            const float dx = points[i].x - points[i - 1].x, dy = points[i].y - points[i - 1].y;
            // Compares squared distance in x and y only, so 1e-4 stands for 0.01. A point with a
            // jump on both sides ends up in a strip of its own.
            if (dx * dx + dy * dy > 1e-4f)
                strips.emplace_back();
        }
        strips.back().push_back(points[i]);
    }
    return strips;
}

} // namespace qorv
