// The curve's drawing: label, value graph, knots, tangent handles, guidelines, borders
// and the previews of pending scales. The curve is resampled on every draw, one value
// per pixel column, and columns outside the view are skipped before any evaluation.

#include "anim/GraphCurveData.h"

#include "anim/AnimatedProperty.h"
#include "anim/AnimatedPropertySet.h"
#include "anim/TimeScaler.h"
#include "anim/Timeline.h"
#include "core/Log.h"
#include "gui/Control.h"
#include "gui/Font.h"
#include "gui/GUIDraw.h"
#include "gui/PrintAt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qorv {
namespace {

const Timeline& graphDrawTimeline(const Timeline* timeline)
{
    static const Timeline defaults;
    return timeline ? *timeline : defaults;
}

// The pointer is borrowed: the registry, not the caller, keeps the image alive. It may be null,
// which graphDrawSquare and the two size helpers accept.
GUITexture* graphDrawTexture(const char* name)
{
    // The registry keeps each image once; a missing image draws nothing.
    return GUIDraw::createTexture(name, 0, 1).get();
}

float graphDrawTextureWidth(const GUITexture* texture)
{
    return texture ? texture->pointWidth() : 0.0f;
}

float graphDrawTextureHeight(const GUITexture* texture)
{
    return texture ? texture->pointHeight() : 0.0f;
}

// A square of half size `half` centred on (x, y), tinted.
void graphDrawSquare(const GUITexture* texture, float x, float y, float half, const float tint[4])
{
    if (!texture)
        return;
    GUIRect quad(x - half, y - half, x + half, y + half);
    quad.setColor(tint[0], tint[1], tint[2], tint[3]);
    GUIDraw::begin(texture);
    GUIDraw::rect(quad);
    GUIDraw::end();
}

// Tinted with the curve's colour, then plain white over it.
void graphDrawTintedSquare(const GUITexture* texture, float x, float y, float half, const float color[4])
{
    static const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    graphDrawSquare(texture, x, y, half, color);
    graphDrawSquare(texture, x, y, half, kWhite);
}

void graphDrawLine(const GUITexture* texture, float x0, float y0, float x1, float y1, float width, const float c[4])
{
    GUIDraw::begin(texture);
    GUIDraw::line(x0, y0, x1, y1, width, c[0], c[1], c[2], c[3]);
    GUIDraw::end();
}

void graphDrawPrint(const Font& font, float x, float y, const char* format, double value)
{
    // format must hold exactly one conversion for a double. A huge value printed with "%.3f" can
    // run past 300 characters; snprintf cuts it at 63 and still ends the string.
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    printAt(font, text, x, y);
}

}  // namespace

void GraphCurveData::screenFromGraph(float u, float w, float& x, float& y) const
{
    // Nothing is clamped: u or w outside 0 .. 1 lands outside renderBounds, and limiting it is
    // left to the callers. With x from 100 to 500, u = 0.25 gives 200.
    x = renderBounds.getX0() + u * renderBounds.getWidth();
    y = renderBounds.getY0() + w * renderBounds.getHeight();
}

void GraphCurveData::drawContainedTrackData(const Control* parent, const GUIRect& view, const Font& font,
                                            bool showDetails, bool showColor) const
{
    // Only the vertical overlap is tested, as trackBounds takes its horizontal extent from the
    // view. Edges that merely touch count as outside.
    if (!(view.getY1() > trackBounds.getY0() && trackBounds.getY1() > view.getY0()))
        return;
    float x = trackBounds.getX0(), y = trackBounds.getY0();
    if (parent)
        parent->makeWorldSpace(x, y);
    // Parts left of or below the target are cut off; negative sizes become empty.
    const float x0 = std::max(0.0f, x), y0 = std::max(0.0f, y);
    // The far edges start from the uncut x and y, so what was cut off at the left is not added at
    // the right: x = -30 with width 100 gives 0 .. 70, and with width 20 an empty 0 .. 0.
    const float x1 = std::max(x0, x + trackBounds.getWidth()), y1 = std::max(y0, y + trackBounds.getHeight());
    // Pushed and popped in the same call, so no return may be added in between, or the scissor
    // would stay on for whatever is drawn next.
    GUIDraw::pushScissor(GUIRect(std::trunc(x0), std::trunc(y0), std::trunc(x1), std::trunc(y1)), true);
    drawPropertyGraphData(view, font, showDetails, showColor);
    GUIDraw::popScissor();
}

void GraphCurveData::drawPropertyGraphData(const GUIRect& view, const Font& font, bool showDetails,
                                           bool showColor) const
{
    if (valueMax - valueMin < 0.0f)
        Log::warn("PropertyCurveEditor::drawSelf - value range invalid %f %f", double(valueMin), double(valueMax));
    // From here on the order is the stacking order: each call paints over the ones before it, so
    // knots lie on the curve and the lock image, drawn last, lies above all of them.
    drawTrackBackground(view, font);
    if (showColor)
        drawColorOverTime(view, trackBounds);
    drawPropertyGraphCurveSamples(view, trackBounds);
    drawKeyFrameKnots(view, font, showDetails);
    if (showDetails && property) {
        const Timeline& timeline = graphDrawTimeline(mTimeline);
        const double value = property->getCurrentValue();
        float u = 0.0f, w = 0.0f;
        graphPosXYFromValueAndFrame(float(value), timeline.currentFrame, u, w);
        float x = 0.0f, y = 0.0f;
        // w is clamped so the number stays in the track when the value is outside the displayed
        // range; u is not, so the number leaves the track together with the current frame.
        screenFromGraph(u, std::clamp(w, 0.0f, 1.0f), x, y);
        y = std::min(renderBounds.getY1() - 16.0f, y);
        Font lighter = font;
        lighter.setColor(color[0] + (1.0f - color[0]) * 0.65f, color[1] + (1.0f - color[1]) * 0.65f,
                         color[2] + (1.0f - color[2]) * 0.65f, 1.0f);
        graphDrawPrint(lighter, x + 8.0f, y, "%.3f", value);
    }
    drawSplineHandles(view, trackBounds);
    if (!allowEdits())
        if (const GUITexture* lock = graphDrawTexture("curveeditorlockoverlay.tga")) {
            GUIDraw::begin(lock);
            GUIDraw::rect(renderBounds);
            GUIDraw::end();
        }
}

void GraphCurveData::drawTrackBackground(const GUIRect&, const Font& font) const
{
    const Timeline& timeline = graphDrawTimeline(mTimeline);
    float u = 0.0f, w = 0.0f;
    // An empty value range makes w infinite or not a number; the negated test below rejects both,
    // and no label is printed.
    graphPosXYFromValueAndFrame(valueAt(float(timeline.selectedStart)), timeline.selectedStart, u, w);
    // The label rides on the curve at the left edge.
    if (!(w >= 0.0f && w <= 1.0f))
        return;
    Font tinted = font;
    tinted.setColor(color);
    printAt(tinted, label.c_str(), renderBounds.getX0(), renderBounds.getY0() + w * renderBounds.getHeight());
}

void GraphCurveData::drawColorOverTime(const GUIRect& view, const GUIRect& track) const
{
    const AnimatedPropertySet* set = getLinkedProperties();
    PropertyGroup* group = set && property ? set->findPropertyGroup(property) : nullptr;
    if (!group)
        return;
    static const char* const kChannelNames[3][2] = {{"R", "Red"}, {"G", "Green"}, {"B", "Blue"}};
    AnimatedProperty* rgb[3] = {nullptr, nullptr, nullptr};
    // The short name is tried first for each channel, and one missing channel drops the whole
    // preview, since a colour needs all three.
    for (int c = 0; c < 3; ++c) {
        rgb[c] = set->findAnimatedProperty(kChannelNames[c][0], group, false);
        if (!rgb[c])
            rgb[c] = set->findAnimatedProperty(kChannelNames[c][1], group, false);
        if (!rgb[c])
            return;
    }
    const Timeline& timeline = graphDrawTimeline(mTimeline);
    if (property->sequence.numKeyFrames() > 0) {
        drawColorBlock(view, track, 0, timeline.totalFrames, rgb);
        return;
    }
    float u0 = 0, u1 = 0, unused = 0, x0 = 0, x1 = 0, y = 0;
    graphPosXYFromValueAndFrame(0.0f, 0, u0, unused);
    // totalFrames is unsigned, so with 0 frames the subtraction would wrap to a huge frame.
    graphPosXYFromValueAndFrame(0.0f, timeline.totalFrames > 0 ? timeline.totalFrames - 1 : 0, u1, unused);
    screenFromGraph(u0, 0.0f, x0, y);
    screenFromGraph(u1, 0.0f, x1, y);
    GUIRect quad(x0, renderBounds.getY0(), x1, renderBounds.getY1());
    quad.setColor(float(rgb[0]->getCurrentValue()), float(rgb[1]->getCurrentValue()),
                  float(rgb[2]->getCurrentValue()), colorAlpha);
    GUIDraw::begin(nullptr);
    GUIDraw::rect(quad);
    GUIDraw::end();
}

void GraphCurveData::drawColorBlock(const GUIRect& view, const GUIRect&, uint32_t first, uint32_t last,
                                    AnimatedProperty* const rgb[3]) const
{
    if (first >= last)
        return;
    const Timeline& timeline = graphDrawTimeline(mTimeline);
    float uFirst = 0, uLast = 0, unused = 0;
    graphPosXYFromValueAndFrame(0.0f, first, uFirst, unused);
    graphPosXYFromValueAndFrame(0.0f, last, uLast, unused);
    const float width = renderBounds.getWidth();
    const float span = width * (uLast - uFirst);
    if (span < 0.0f) {
        Log::warn("GraphCurveData::drawColorBlock - Invalid rect for graph curve - %f", double(width));
        return;
    }
    // n counts sample points, about one per pixel. The limit is applied before the conversion, and
    // a span that is infinite or not a number, as from an empty selected range, gives 0 and draws
    // nothing.
    const int64_t n = std::isfinite(span) ? int64_t(std::min(span, 1.0e6f)) : 0;
    if (n < 2)
        return;
    const float s0 = float(timeline.selectedStart) / timeline.fps, s1 = float(timeline.selectedEnd) / timeline.fps;
    const auto uAt = [&](int64_t j) { return uFirst + float(j) / float(n - 1) * (uLast - uFirst); };
    GUIDraw::begin(nullptr);
    for (int64_t j = 1; j < n; ++j) {
        float xa = 0, xb = 0, y = 0;
        screenFromGraph(uAt(j - 1), 0.0f, xa, y);
        screenFromGraph(uAt(j), 0.0f, xb, y);
        // Columns outside the view are skipped before any evaluation.
        if (!(xa < view.getX1() && xb > view.getX0()))
            continue;
        // u goes to seconds over the selected range and from there to a fractional frame: with 1 s
        // .. 3 s selected at 30 fps, u = 0.5 gives 2 s, frame 60.
        const float frame = (s0 + uAt(j) * (s1 - s0)) * timeline.fps;
        // xb of one quad is xa of the next, so the translucent colour is not laid on twice.
        GUIRect quad(xa, renderBounds.getY0(), xb, renderBounds.getY1());
        quad.setColor(float(rgb[0]->getValueAtFramePercent(frame)), float(rgb[1]->getValueAtFramePercent(frame)),
                      float(rgb[2]->getValueAtFramePercent(frame)), colorAlpha);
        GUIDraw::rect(quad);
    }
    GUIDraw::end();
}

void GraphCurveData::drawPropertyGraphCurveSamples(const GUIRect& view, const GUIRect& track) const
{
    if (!property)
        return;
    const Timeline& timeline = graphDrawTimeline(mTimeline);
    const uint32_t total = timeline.totalFrames;
    const uint32_t lastFrame = total > 0 ? total - 1 : 0;
    const bool onOff = booleanLike();
    const std::vector<KeyFrame>& keys = property->sequence.keys();
    if (keys.empty()) {
        const float value = valueAt(0.0f);
        if (onOff) {
            drawBoolBlock(view, value != 0.0f, 0, total);
            return;
        }
        float u0 = 0, w0 = 0, u1 = 0, w1 = 0;
        graphPosXYFromValueAndFrame(value, 0, u0, w0);
        graphPosXYFromValueAndFrame(value, lastFrame, u1, w1);
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        screenFromGraph(u0, w0, x0, y0);
        screenFromGraph(u1, w1, x1, y1);
        if (clipVerticalLine(track, &x0, &y0, &x1, &y1)) {
            const float c[4] = {color[0] + (1.0f - color[0]) * 0.5f, color[1] + (1.0f - color[1]) * 0.5f,
                                color[2] + (1.0f - color[2]) * 0.5f, color[3] + (1.0f - color[3]) * 0.5f};
            graphDrawLine(nullptr, x0, y0, x1, y1, 1.0f, c);
        }
        return;
    }
    // from matters only to an on/off block, which shows the state of that key along its whole
    // length; a sampled block evaluates the curve instead.
    const auto block = [&](const KeyFrame& from, uint32_t first, uint32_t last) {
        if (onOff)
            drawBoolBlock(view, from.value != 0.0, first, last);
        else
            drawSamplesBlock(view, track, first, last);
    };
    // Keys at frames 10 and 50 with 101 frames in total give the blocks 0 .. 10, 10 .. 50 and 50
    // .. 100; the lead-in borrows the state of the first key.
    if (keys.front().frame != 0)
        block(keys.front(), 0, keys.front().frame);
    for (size_t i = 1; i < keys.size(); ++i)
        block(keys[i - 1], keys[i - 1].frame, keys[i].frame);
    // A last key beyond lastFrame gives first > last, which both block functions return from at
    // once.
    if (keys.back().frame != lastFrame)
        block(keys.back(), keys.back().frame, lastFrame);
}

void GraphCurveData::drawSamplesBlock(const GUIRect& view, const GUIRect& track, uint32_t first, uint32_t last) const
{
    if (first >= last)
        return;
    const Timeline& timeline = graphDrawTimeline(mTimeline);
    float uFirst = 0, uLast = 0, unused = 0;
    graphPosXYFromValueAndFrame(0.0f, first, uFirst, unused);
    graphPosXYFromValueAndFrame(0.0f, last, uLast, unused);
    const float width = renderBounds.getWidth();
    const float span = width * (uLast - uFirst);
    if (span < 0.0f) {
        Log::warn("GraphCurveData::drawSamplesBlock - Invalid rect for graph curve - %f", double(width));
        return;
    }
    // A block wider than any screen is not sampled past a bound.
    const int64_t n = std::isfinite(span) ? int64_t(std::min(span, 1.0e6f)) : 0;
    if (n < 2)
        return;
    const float c[4] = {color[0] + (1.0f - color[0]) * 0.5f, color[1] + (1.0f - color[1]) * 0.5f,
                        color[2] + (1.0f - color[2]) * 0.5f, color[3] + (1.0f - color[3]) * 0.5f};
    const float s0 = float(timeline.selectedStart) / timeline.fps, s1 = float(timeline.selectedEnd) / timeline.fps;
    const auto uAt = [&](int64_t j) { return uFirst + float(j) / float(n - 1) * (uLast - uFirst); };
    const auto frameAt = [&](float u) { return (s0 + u * (s1 - s0)) * timeline.fps; };
    const auto wOf = [&](float value) { return (value - valueMin) / (valueMax - valueMin); };
    const bool integer = property && property->valueStep == 1.0f;
    // Two things are carried from column to column: the value at the shared edge, so that a
    // visible column after another costs one evaluation, and the last point of the strip.
    // previousDrawn tells whether leftValue belongs to the column just before.
    bool havePoint = false, previousDrawn = false;
    float px = 0.0f, py = 0.0f, leftValue = 0.0f;
    GUIDraw::begin(nullptr);
    for (int64_t k = 2; k <= n; ++k) {
        const float ua = uAt(k - 2), ub = uAt(k - 1);
        float xa = 0, ya = 0, xb = 0, yb = 0;
        screenFromGraph(ua, 0.0f, xa, ya);
        screenFromGraph(ub, 0.0f, xb, yb);
        if (!(xa < view.getX1() && xb > view.getX0())) {
            // A skipped column leaves no value to carry over, so the next visible one must
            // evaluate its own left edge.
            previousDrawn = false;
            continue;
        }
        // The first column asks for the exact frame the block starts at. Going through u and
        // seconds could round to just before the key and pick up the segment before it.
        if (!previousDrawn)
            leftValue = k == 2 ? valueAt(float(first)) : valueAt(frameAt(ua));
        const float rightValue = valueAt(frameAt(ub));
        previousDrawn = true;
        float y0 = renderBounds.getY0() + wOf(leftValue) * renderBounds.getHeight();
        float y1 = renderBounds.getY0() + wOf(rightValue) * renderBounds.getHeight();
        // In the last column, left value 3 and right value 7 give a flat piece at 3 up to xb and a
        // vertical line from 3 to 7 at xb. Clipping that line works on copies, as y0 is still
        // needed for the flat piece.
        if (integer && k == n) {
            // The step of an integer property happens at the key: flat, then straight up.
            float vx0 = xb, vy0 = y0, vx1 = xb, vy1 = y1;
            if (clipVerticalLine(track, &vx0, &vy0, &vx1, &vy1))
                GUIDraw::line(vx0, vy0, vx1, vy1, 1.0f, c[0], c[1], c[2], c[3]);
            y1 = y0;
        }
        float x0 = xa, x1 = xb;
        if (clipVerticalLine(track, &x0, &y0, &x1, &y1)) {
            // A line strip: the first segment adds its left point, every segment its right
            // one, and a segment whose left point was not added joins from the last point.
            if (k == 2 || !havePoint) {
                px = x0;
                py = y0;
                havePoint = true;
            }
            GUIDraw::line(px, py, x1, y1, 1.0f, c[0], c[1], c[2], c[3]);
            px = x1;
            py = y1;
        }
        // The value is carried, not y1, which the step or the clipping may have changed.
        leftValue = rightValue;
    }
    GUIDraw::end();
}

void GraphCurveData::drawBoolBlock(const GUIRect&, bool on, uint32_t first, uint32_t last) const
{
    if (first >= last)
        return;
    float u0 = 0, w0 = 0, u1 = 0, w1 = 0, unused = 0, wOn = 0;
    graphPosXYFromValueAndFrame(0.0f, first, u0, w0);
    graphPosXYFromValueAndFrame(0.0f, last, u1, w1);
    // The block spans the heights of value 0 and value 1. With -1 .. 2 shown on 300 pixels, that
    // is from 100 to 200 pixels above the bottom of renderBounds.
    graphPosXYFromValueAndFrame(1.0f, last, unused, wOn);
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    screenFromGraph(u0, w0, x0, y0);
    screenFromGraph(u1, wOn, x1, y1);
    const GUITexture* texture = graphDrawTexture(on ? "curveeditorboolon.tga" : "curveeditorbooloff.tga");
    if (!texture)
        return;
    // An off block is a strip as high as its image, standing on the line of value 0.
    if (!on)
        y1 = y0 + graphDrawTextureHeight(texture);
    GUIDraw::begin(texture);
    GUIDraw::rect(GUIRect(x0, y0, x1, y1));
    GUIDraw::end();
}

bool GraphCurveData::clipVerticalLine(const GUIRect& rect, float* x0, float* y0, float* x1, float* y1)
{
    // The ends are handled as high and low, and firstHigh remembers which was which. A level line
    // counts its first end as high.
    const bool firstHigh = *y0 >= *y1;
    float hx = firstHigh ? *x0 : *x1, hy = firstHigh ? *y0 : *y1;
    float lx = firstHigh ? *x1 : *x0, ly = firstHigh ? *y1 : *y0;
    const float top = rect.getY1(), bottom = rect.getY0();
    // top is tested strictly and bottom is not: a level line on the top edge is refused, one on
    // the bottom edge kept. Heights that are not numbers fail the test too.
    if (!(top > ly && hy >= bottom))
        return false;
    // Both ends move along the original segment.
    const float dy = hy - ly, ox = lx, oy = ly, dx = hx - lx;
    // ox, oy, dx and dy hold the uncut segment, because the first cut changes hx and hy. From (0,
    // -50) to (100, 150) in a rect 0 .. 100 high, the high end moves to (75, 100) and the low end
    // to (25, 0).
    if (hy > top && dy != 0.0f) {
        hx = ox + dx * (top - oy) / dy;
        hy = top;
    }
    if (ly < bottom && dy != 0.0f) {
        lx = ox + dx * (bottom - oy) / dy;
        ly = bottom;
    }
    // Written back in the caller's order, so drawSamplesBlock still finds the left point in x0 and
    // y0.
    if (firstHigh) {
        *x0 = hx;
        *y0 = hy;
        *x1 = lx;
        *y1 = ly;
    } else {
        *x0 = lx;
        *y0 = ly;
        *x1 = hx;
        *y1 = hy;
    }
    return true;
}

void GraphCurveData::drawKeyFrameKnots(const GUIRect&, const Font& font, bool showDetails) const
{
    if (!property)
        return;
    const Timeline& timeline = graphDrawTimeline(mTimeline);
    Font tinted = font;
    if (showDetails)
        tinted.setColor(color);
    // Indexed by the numeric value of key.lerptype, so the order has to match that enum.
    static const char* const kStyleIcons[4] = {"animationblendlinear.tga", "animationblendspline.tga",
                                               "animationblendstep.tga", "animationblendsplinebreak.tga"};
    // The width of the linear icon sizes all four style icons, so they come out equal.
    const GUITexture* linearIcon = graphDrawTexture(kStyleIcons[0]);
    for (const KeyFrame& key : property->sequence.keys()) {
        const bool selected = keyFrameKnotIsSelected(key.frame);
        const bool current = key.frame == timeline.currentFrame;
        const char* name = current ? (selected ? "curveeditorkeyframeselectedhighlighted.tga"
                                               : "curveeditorkeyframehighlighted.tga")
                                   : (selected ? "curveeditorkeyframeselected.tga" : "curveeditorkeyframe.tga");
        const GUITexture* texture = graphDrawTexture(name);
        float u = 0, w = 0, x = 0, y = 0;
        graphPosXYFromValueAndFrame(float(key.value), key.frame, u, w);
        screenFromGraph(u, w, x, y);
        graphDrawTintedSquare(texture, x, y, graphDrawTextureWidth(texture) * 0.5f, color);
        if (showDetails && selected) {
            const uint32_t style = uint32_t(key.lerptype);
            if (style < 4) {
                static const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
                graphDrawSquare(graphDrawTexture(kStyleIcons[style]), x, y - 16.0f,
                                graphDrawTextureWidth(linearIcon) * 0.5f, kWhite);
            }
            graphDrawPrint(tinted, x + 8.0f, y, "%.3f", key.value);
        }
    }
}

void GraphCurveData::drawHorizontalGuidelines(const GUIRect& rect, const Font& font) const
{
    Font faded = font;
    faded.setColor(color[0], color[1], color[2], 0.5f);
    if (booleanLike()) {
        printAt(faded, "OFF", rect.getX0(), rect.getY0());
        printAt(faded, "ON", rect.getX0(), rect.getY1() - 20.0f);
        return;
    }
    const float height = rect.getHeight(), renderHeight = renderBounds.getHeight();
    if (!(height > 0.0f) || !(renderHeight > 0.0f))
        return;
    // The value range rect covers at the scale of renderBounds. If renderBounds runs from y 100 to
    // 300 and shows 0 .. 10, a rect from 0 to 400 has span 20 and base 0 - 100 / 400 * 20 = -5, so
    // it covers -5 .. 15.
    const float span = height / renderHeight * (valueMax - valueMin);
    const float base = valueMin - (renderBounds.getY0() - rect.getY0()) / height * span;
    static const struct {
        float below, step;
        int decimals;
    } kGuidelineSteps[] = {
        {1.5e-7f, 1e-8f, 8}, {1.5e-6f, 1e-7f, 7}, {1.5e-5f, 1e-6f, 6}, {1.5e-4f, 1e-5f, 5}, {0.0015f, 1e-4f, 4},
        {0.015f, 0.001f, 3}, {0.15f, 0.01f, 2},   {1.5f, 0.1f, 1},     {15.0f, 1.0f, 0},    {150.0f, 10.0f, 0},
        {1500.0f, 100.0f, 0}, {15000.0f, 1000.0f, 0}, {150000.0f, 10000.0f, 0}, {1500000.0f, 100000.0f, 0},
    };
    float step = 0.0f;
    int decimals = 0;
    // The entries ascend, and the first limit above span wins. Each limit is 15 steps, so except
    // in the first entry between 1.5 and 15 steps fit: a span of 20 takes step 10.
    for (const auto& entry : kGuidelineSteps)
        if (span < entry.below) {
            step = entry.step;
            decimals = entry.decimals;
            break;
        }
    // A span that is not a number, not positive or too wide for the table draws no lines.
    if (step == 0.0f || !(span > 0.0f) || !std::isfinite(base))
        return;
    const float scale = std::pow(10.0f, float(decimals));
    // With decimals the start is base rounded to the nearest step: base 2.34 at step 0.1 starts at
    // 2.3.
    const float firstValue = decimals > 0 ? std::floor(base * scale + 0.5f) / scale : std::floor(base);
    char format[16];
    // Builds the number format itself: decimals 2 gives "%.2f".
    std::snprintf(format, sizeof format, "%%.%if", decimals);
    const GUITexture* marker = graphDrawTexture("curveeditorhorizontalmarker.tga");
    const float half = graphDrawTextureHeight(marker) * 0.5f;
    // The extra two cover the part step and a start below base. Base -4.2 with span 20 and step 10
    // tries -5, 5, 15 and 25, and the last is skipped as its f passes 1.
    const int64_t count = int64_t(span / step) + 2;
    for (int64_t i = 0; i < count; ++i) {
        // Computed from i each time rather than added up, so rounding errors do not pile up.
        const float v = firstValue + float(i) * step;
        const float f = (v - base) / span;
        if (f >= 1.0f)
            continue;
        const float y = rect.getY0() + f * height;
        if (marker) {
            GUIDraw::begin(marker);
            GUIDraw::rect(GUIRect(rect.getX0(), y - half, rect.getX1(), y + half));
            GUIDraw::end();
        }
        graphDrawPrint(faded, rect.getX0() + 2.0f, y, format, double(v));
    }
}

void GraphCurveData::drawBorders(const GUIRect& view, bool top, bool bottom) const
{
    static const float kBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    // A border beyond the view on its own side is left out, and the line runs the width of the
    // view, not of the track.
    if (top && view.getY1() >= renderBounds.getY1())
        graphDrawLine(nullptr, view.getX0(), renderBounds.getY1(), view.getX1(), renderBounds.getY1(), 1.0f, kBlack);
    if (bottom && renderBounds.getY0() >= view.getY0())
        graphDrawLine(nullptr, view.getX0(), renderBounds.getY0(), view.getX1(), renderBounds.getY0(), 1.0f, kBlack);
}

void GraphCurveData::drawSplineHandles(const GUIRect&, const GUIRect& track) const
{
    SplineHandles ends;
    if (!getSplineHandles(&ends, true))
        return;
    float kx = 0, ky = 0, ix = 0, iy = 0, ox = 0, oy = 0;
    screenFromGraph(ends.keyPoint[0], ends.keyPoint[1], kx, ky);
    screenFromGraph(ends.inHandle[0], ends.inHandle[1], ix, iy);
    screenFromGraph(ends.outHandle[0], ends.outHandle[1], ox, oy);
    static const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Positions come from ends, computed afresh for this draw, and the grabbed state from the
    // member handles, which this const method leaves as it is.
    const struct {
        float x, y;
        bool grabbed;
    } handleEnds[] = {{ix, iy, handles.inGrabbed}, {ox, oy, handles.outGrabbed}};
    for (const auto& end : handleEnds) {
        // A handle image is dropped whole once its centre leaves trackBounds; its line below is
        // clipped instead, so the part inside stays visible.
        if (!trackBounds.contains(end.x, end.y))
            continue;
        const GUITexture* texture =
            graphDrawTexture(end.grabbed ? "curveeditorcurvehandleclicked.tga" : "curveeditorcurvehandle.tga");
        if (!texture)
            continue;
        const float hw = graphDrawTextureWidth(texture) * 0.5f, hh = graphDrawTextureHeight(texture) * 0.5f;
        GUIDraw::begin(texture);
        GUIDraw::rect(GUIRect(end.x - hw, end.y - hh, end.x + hw, end.y + hh));
        GUIDraw::end();
    }
    const GUITexture* lineTexture = graphDrawTexture("curveeditorlinecolor.tga");
    for (const auto& end : handleEnds) {
        float x0 = kx, y0 = ky, x1 = end.x, y1 = end.y;
        if (clipVerticalLine(track, &x0, &y0, &x1, &y1))
            graphDrawLine(lineTexture, x0, y0, x1, y1, 2.0f, kWhite);
    }
}

void GraphCurveData::drawKeyFrameKnotsTimeScaledPreview(const TimeScaler* scaler) const
{
    if (!scaler || !property || scaler->anchorEnd == scaler->anchorStart)
        return;
    const Timeline& timeline = graphDrawTimeline(mTimeline);
    static const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const GUITexture* lineTexture = graphDrawTexture("curveeditortimescalelinecolor.tga");
    const GUITexture* marker = graphDrawTexture("curveeditortimescaledpreview.tga");
    for (const KeyFrame& key : property->sequence.keys()) {
        // Signed 64-bit, so a key shifted left of frame 0 shows up as negative and is skipped
        // instead of wrapping.
        const int64_t f = int64_t(key.frame);
        int64_t m = f;
        // Keys outside the anchors shift by as much as the nearer end; keys between are stretched.
        // With anchors 10 .. 20 and a span of 10 .. 40, the key at 25 goes to 45 and the key at 15
        // to 10 + 0.5 * 30 = 25.
        if (f < scaler->anchorStart)
            m = f + (int64_t(scaler->spanStart) - scaler->anchorStart);
        else if (f > scaler->anchorEnd)
            m = f + (int64_t(scaler->spanEnd) - scaler->anchorEnd);
        else
            m = timeline.getClosestFrameIndexAtTime(
                (float(scaler->spanStart) + float(f - scaler->anchorStart) /
                                                float(scaler->anchorEnd - scaler->anchorStart) *
                                                float(scaler->spanEnd - scaler->spanStart)) /
                    timeline.fps,
                false);
        if (m == f || m < 0 || m > int64_t(UINT32_MAX))
            continue;
        float um = 0, wm = 0, uf = 0, wf = 0, xm = 0, ym = 0, xf = 0, yf = 0;
        graphPosXYFromValueAndFrame(float(key.value), uint32_t(m), um, wm);
        graphPosXYFromValueAndFrame(float(key.value), key.frame, uf, wf);
        screenFromGraph(um, wm, xm, ym);
        screenFromGraph(uf, wf, xf, yf);
        graphDrawLine(lineTexture, xm, ym, xf, yf, 2.0f, kWhite);
        graphDrawTintedSquare(marker, xm, ym, graphDrawTextureWidth(marker) * 0.5f, color);
    }
}

bool GraphCurveData::drawKeyFrameKnotsScaledPreview(const KeyFrameScaler* scaler) const
{
    if (!scaler || !scaler->isScaling() || !property)
        return false;
    const Timeline& timeline = graphDrawTimeline(mTimeline);
    static const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const GUITexture* lineTexture = graphDrawTexture("curveeditortimescalelinecolor.tga");
    const GUITexture* marker = graphDrawTexture("curveeditortimescaledpreview.tga");
    const std::vector<KeyFrame>& keys = property->sequence.keys();
    for (const uint32_t k : selectedKeys) {
        // selectedKeys may be older than the key list, so an index past its end is passed over.
        if (k >= keys.size())
            continue;
        // The scaler works on a copy, so the preview leaves the real key alone.
        KeyFrame copy = keys[k];
        float position = 0.0f;
        scaler->scaleKeyFrame(copy, position);
        if (!std::isfinite(position))
            continue;
        const uint32_t m = timeline.getClosestFrameIndexAtTime(position / timeline.fps, false);
        float um = 0, wm = 0, uf = 0, wf = 0, xm = 0, ym = 0, xf = 0, yf = 0;
        graphPosXYFromValueAndFrame(float(copy.value), m, um, wm);
        graphPosXYFromValueAndFrame(float(keys[k].value), keys[k].frame, uf, wf);
        screenFromGraph(um, wm, xm, ym);
        screenFromGraph(uf, wf, xf, yf);
        graphDrawLine(lineTexture, xm, ym, xf, yf, 2.0f, kWhite);
        graphDrawTintedSquare(marker, xm, ym, graphDrawTextureWidth(marker) * 0.5f, color);
    }
    // True says that a scale is under way, even if no key was selected and nothing was drawn.
    return true;
}

}  // namespace qorv
