/*
 * Draws the sampled colours as coloured arcs with labels around a centre point. drawSelfPost
 * checks shows() and hands the stored mouse position to drawRing, which asks
 * ColorSamplerOverlay::layoutRing for segments and bandShapes for their geometry. Strokes go out
 * in one GUIDraw batch, and the labels follow so that they lie on top. All of it reads mState,
 * which is filled from outside through state().
 */
#include "paint/ColorSamplerRing.h"

#include "gui/Font.h"
#include "gui/GUIDraw.h"
#include "rux/src/Mat.h"

#include <cmath>

namespace qorv {

namespace {

// Screen points per ring texel.
constexpr float kRingPointsPerTexel = ColorSamplerOverlay::kScreenHalfSize / ColorSamplerOverlay::kRingCenter;
// Arc points per full turn of a band.
constexpr int kArcSteps = 96;

// turn is a fraction of a full circle: 0 lies on +x and 0.25 on +y. Values past 1 wrap round,
// which the last band relies on.
vec4 ringPoint(float cx, float cy, float radius, float turn)
{
    const float a = turn * ColorSamplerOverlay::kTwoPi;
    return vec4(cx + radius * std::cos(a), cy + radius * std::sin(a), 0.0f, 0.0f);
}

}  // namespace

ColorSamplerRing::ColorSamplerRing()
{
    // The ring's place comes from mState, not from these bounds.
    setBounds(GUIRect(0.0f, 0.0f, 1.0f, 1.0f));
    setPickable(false);
}

std::vector<ColorSamplerRing::BandShape> ColorSamplerRing::bandShapes(
    const std::vector<ColorSamplerOverlay::Segment>& segments, float cx, float cy, float scale)
{
    std::vector<BandShape> shapes;
    const float radius = ColorSamplerOverlay::kBandMid * kRingPointsPerTexel * scale;
    for (size_t i = 0; i < segments.size(); ++i) {
        const ColorSamplerOverlay::Segment& s = segments[i];
        const float start = s.start;
        // Each band ends where the next starts, so starts must ascend. The last one closes the
        // circle: starts 0.1 and 0.6 give 0.1 to 0.6 and 0.6 to 1.1. A lone segment gets the whole
        // turn.
        const float end = i + 1 < segments.size() ? segments[i + 1].start : segments.front().start + 1.0f;
        BandShape shape;
        shape.color = s.color;
        shape.label = s.label;
        shape.blackLabel = s.blackLabel;
        // A quarter turn gets 24 steps, hence 25 points, since both ends are included and
        // neighbouring bands meet.
        const int steps = std::max(2, int(std::ceil((end - start) * float(kArcSteps))));
        for (int k = 0; k <= steps; ++k)
            shape.arc.push_back(ringPoint(cx, cy, radius, start + (end - start) * float(k) / float(steps)));
        const float middle = 0.5f * (start + end);
        shape.labelAt = ringPoint(cx, cy, radius, middle);
        // The baseline runs along the ring, read left to right on both halves.
        float angle = (middle - 0.25f) * ColorSamplerOverlay::kTwoPi;
        // At middle 0.25 the angle is 0. At 0.75 it would be half a turn, upside down, so another
        // half turn is added.
        const float up = std::sin(middle * ColorSamplerOverlay::kTwoPi);
        if (up < 0.0f)
            angle += 0.5f * ColorSamplerOverlay::kTwoPi;
        shape.labelAngle = angle;
        shapes.push_back(std::move(shape));
    }
    return shapes;
}

bool ColorSamplerRing::shows() const
{
    return mState.mEnabled && mState.canDrawOverlay(sourceType) && mState.mOverViewport && mState.mInMainFrame;
}

void ColorSamplerRing::drawSelfPost() const
{
    if (shows())
        drawRing(mState.mPosition[0], mState.mPosition[1]);
}

void ColorSamplerRing::drawRing(float cx, float cy) const
{
    const std::vector<ColorSamplerOverlay::Segment> segments =
        ColorSamplerOverlay::layoutRing(mState.mColors, false, 0, 0, nullptr);
    // Leaves before the blend mode is touched.
    if (segments.empty())
        return;
    // The dark backing ring, then each band over it.
    const float backRadius = 0.5f * (ColorSamplerOverlay::kBackgroundInner + ColorSamplerOverlay::kBackgroundOuter) *
                             kRingPointsPerTexel;
    const float backWidth = (ColorSamplerOverlay::kBackgroundOuter - ColorSamplerOverlay::kBackgroundInner) *
                            kRingPointsPerTexel;
    const float bandWidth = (ColorSamplerOverlay::kBandOuter - ColorSamplerOverlay::kBandInner) * kRingPointsPerTexel;
    GUIDraw::setBlend(GUIDraw::BlendStraight);
    GUIDraw::begin(nullptr, GUIDraw::FillStandard);
    // The last chord ends at turn 1, which is the starting point again, so the backing closes.
    for (int k = 0; k < kArcSteps; ++k) {
        const vec4 a = ringPoint(cx, cy, backRadius, float(k) / float(kArcSteps));
        const vec4 b = ringPoint(cx, cy, backRadius, float(k + 1) / float(kArcSteps));
        GUIDraw::line(a.x, a.y, b.x, b.y, backWidth, 0.1f, 0.1f, 0.1f, 0.85f);
    }
    const std::vector<BandShape> shapes = bandShapes(segments, cx, cy, 1.0f);
    for (const BandShape& shape : shapes)
        for (size_t k = 0; k + 1 < shape.arc.size(); ++k)
            GUIDraw::line(shape.arc[k].x, shape.arc[k].y, shape.arc[k + 1].x, shape.arc[k + 1].y, bandWidth,
                          shape.color.x, shape.color.y, shape.color.z, 1.0f);
    // The batch ends before the blend mode changes back for the text.
    GUIDraw::end();
    GUIDraw::setBlend(GUIDraw::BlendPremultiplied);
    Font font = getFont();
    font.setSize(10.0f);
    for (const BandShape& shape : shapes) {
        if (shape.label.empty())
            continue;
        float w = 0.0f, h = 0.0f;
        font.getStringBounds(w, h, shape.label.c_str());
        font.setColor(shape.blackLabel ? vec4(0, 0, 0, 1) : vec4(1, 1, 1, 1));
        const float c = std::cos(shape.labelAngle), s = std::sin(shape.labelAngle);
        // Centred on the band: half the text back along the baseline and down.
        const float ox = -0.5f * w, oy = -0.5f * h;
        // Column-major rotation, then translation. The text's corner offset is rotated too, so its
        // centre stays on labelAt: at angle 0 a 20 by 10 label starts at labelAt minus (10, 5).
        const float place[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, shape.labelAt.x + c * ox - s * oy,
                                 shape.labelAt.y + s * ox + c * oy, 0, 1};
        rux::Mat::setMode(rux::Mat::MODEL);
        rux::Mat::push(place);
        font.print(shape.label.c_str());
        rux::Mat::pop();
    }
}

}  // namespace qorv
