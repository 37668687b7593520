#include "paint/StrokeWalk.h"

#include "image/texture/LayerPaintSupport.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

// Caps one segment's walk: about four steps per dab spacing keep this far away.
constexpr int kStrokeWalkMaxSteps = 10000;
constexpr int kStrokeWalkMaxDabsAStep = 64;

vec4 strokeWalkPosition(const InputStrokePoint& p, const StrokeWalkSettings& s)
{
    if (!s.worldSpace)
        return p.contact.uv;
    vec4 origin = p.contact.frameRow(3);
    origin.w = 1.0f;
    return origin;
}

// Moves an input to `p` in the measuring space (the outer controls of a smoothed walk).
void strokeWalkSetPosition(InputStrokePoint& input, const vec4& p, const StrokeWalkSettings& s)
{
    if (!s.worldSpace) {
        input.contact.uv = p;
        return;
    }
    vec4 origin = p;
    origin.w = input.contact.frameRow(3).w;
    input.contact.setFrameRow(3, origin);
}

float strokeWalkDistance(const vec4& a, const vec4& b, const StrokeWalkSettings& s)
{
    vec3 d(a.x - b.x, a.y - b.y, a.z - b.z);
    if (!s.worldSpace)
        d.x *= s.aspect;
    return length(d);
}

// Shortest segment worth walking.
float strokeWalkThreshold(const StrokeWalkSettings& s)
{
    return (!s.worldSpace && !s.preview) ? s.scale3D * 0.000001f : 0.00001f;
}

// Whether the segment a → b jumps across a UV seam or between islands: its UV length
// against the world distance of its surface hits. An input made without a surface hit
// (its hit position is no point, w 0) tells nothing of seams.
bool strokeWalkSeamJump(const InputStrokePoint& a, const InputStrokePoint& b, const StrokeWalkSettings& s)
{
    const SurfaceContact& ca = a.contact;
    const SurfaceContact& cb = b.contact;
    if (!s.seamTest || s.preview || ca.hitPos.w == 0.0f || cb.hitPos.w == 0.0f)
        return false;
    const float uvLength = length(vec3(ca.uv.x - cb.uv.x, ca.uv.y - cb.uv.y, ca.uv.z - cb.uv.z));
    if (!(uvLength > 0.00001f))
        return false;
    const float world = length(vec3(ca.hitPos.x - cb.hitPos.x, ca.hitPos.y - cb.hitPos.y, ca.hitPos.z - cb.hitPos.z));
    const float ratio = world / uvLength;
    return ratio > 5.0f * s.scale3D || ratio < s.scale3D / 5.0f;
}

}  // namespace

bool addInputPoint(PaintStroke& stroke, const InputStrokePoint& input, const StrokeWalkSettings& settings)
{
    const vec4 p = strokeWalkPosition(input, settings);
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || !std::isfinite(p.w))
        return false;
    if (stroke.inputs.empty() && stroke.paintedPoints.empty())
        stroke.anchor = strokeWalkPosition(input, settings);
    stroke.inputs.push_back(input);
    return true;
}

void generateStrokeOutput(PaintStroke& stroke, const StrokeWalkSettings& settings, bool restart)
{
    if (restart)
        stroke.restart();
    std::vector<InputStrokePoint>& queue = stroke.inputs;
    if (queue.empty())
        return;

    const bool smooth = settings.smoothing > 0.0f;
    bool phantoms = false;
    if (smooth && restart && !settings.transferTool && queue.size() >= 4) {
        const size_t n = queue.size();
        const InputStrokePoint front(queue[0], queue[1], -0.0001f);
        const InputStrokePoint back(queue[n - 2], queue[n - 1], 1.0001f);
        queue.insert(queue.begin(), front);
        queue.push_back(back);
        phantoms = true;
    }

    const size_t w = smooth ? 4 : 2;  // inputs per window
    const size_t m = queue.size();
    if (m < w) {
        InputStrokePoint window[4] = {queue[0], queue[0], queue[0], queue[0]};
        if (m >= 2)
            window[2] = window[3] = queue[1];
        if (m == 3)
            window[3] = queue[2];
        doSubStroke(window, stroke, settings);
        return;
    }
    bool firstWindow = true;
    while (queue.size() >= w) {
        const InputStrokePoint window[4] = {queue[0], smooth ? queue[1] : queue[0], smooth ? queue[2] : queue[1],
                                            smooth ? queue[3] : queue[1]};
        doSubStroke(window, stroke, settings);
        // The front phantom is not an input of the stroke: a restart must not replay it.
        if (!(firstWindow && phantoms))
            stroke.consumedInputs.push_back(queue[0]);
        firstWindow = false;
        queue.erase(queue.begin());
    }
}

void doSubStroke(const InputStrokePoint window[4], PaintStroke& stroke, const StrokeWalkSettings& settings)
{
    const vec4 p1 = strokeWalkPosition(window[1], settings);
    const vec4 p2 = strokeWalkPosition(window[2], settings);
    const bool first = stroke.newPoints.empty() && stroke.paintedPoints.empty();
    if (first && length(stroke.previewDirection) < 0.5f) {
        const vec4 d = p2 - p1;
        const float len = length(vec3(d.x, d.y, d.z));
        if (len > 0.0f)
            stroke.previewDirection = vec4(d.x / len * 0.001f, d.y / len * 0.001f, d.z / len * 0.001f, d.w * 0.001f);
    }

    const float threshold = strokeWalkThreshold(settings);
    const float segment = strokeWalkDistance(p1, p2, settings);
    if (!first && segment < threshold)
        return;
    // A UV jump across a seam or an island gap: spacing runs on, no paint.
    const bool skip = strokeWalkSeamJump(window[1], window[2], settings) ||
                      (!settings.worldSpace && settings.skipLongUVJumps && segment > 0.8f);

    // Smoothing pulls the outer controls towards the segment; a control that lands on
    // its end point would give the curve no tangent there, so it is put just beyond it.
    const float s = std::isfinite(settings.smoothing) ? std::max(settings.smoothing, 0.0f) : 0.0f;
    InputStrokePoint curve[4] = {window[0], window[1], window[2], window[3]};
    vec4 c0 = p1;
    vec4 c3 = p2;
    if (s > 0.0f) {
        const vec4 chord = p2 - p1;
        const float chordLength = length(vec3(chord.x, chord.y, chord.z));
        const vec4 dir = chordLength > 0.0f ? chord * (1.0f / chordLength) : vec4(0, 0, 0, 0);
        c0 = p1 + (strokeWalkPosition(window[0], settings) - p1) * s;
        c3 = p2 + (strokeWalkPosition(window[3], settings) - p2) * s;
        if (strokeWalkDistance(c0, p1, settings) < threshold)
            c0 = p1 - dir * 0.001f;
        if (strokeWalkDistance(c3, p2, settings) < threshold)
            c3 = p2 + dir * 0.001f;
        strokeWalkSetPosition(curve[0], c0, settings);
        strokeWalkSetPosition(curve[3], c3, settings);
    }
    // The segment's curve is prepared once for its many samples; nothing walked between
    // them prepares another.
    const bool curved = s > 0.0f && segment >= threshold;
    if (curved)
        LayerPaintSupport::fastcat::prep(c0, p1, p2, c3);
    auto along = [&](float u) {
        if (s > 0.0f && !curved)
            return p2;
        vec4 at = p1 + (p2 - p1) * u;
        if (curved)
            LayerPaintSupport::fastcat::sample(u, at);
        return at;
    };

    vec4 x = first ? p1 : stroke.lastSample;
    const Brush& brush = stroke.brush;
    float spacingDistance =
        settings.totalScale * brush.value(BrushSlot::Size) * std::max(brush.value(BrushSlot::Spacing), 0.01f);
    if (!stroke.paintedPoints.empty() && stroke.nextDistance == 0.0f)
        stroke.nextDistance = spacingDistance;

    const float q = strokeWalkDistance(p1, along(0.001f), settings);
    float du = q > 0.0000001f ? std::clamp(spacingDistance * 0.001f / q * 0.25f, 0.001f, 0.1f) : 0.001f;

    const vec4& cursor = settings.cursorDirection;
    const bool cursorMoved = directionKnown(cursor);
    bool addedInWalk = false;
    int laid = 0;
    float u = 0.0f;
    float previousU = 0.0f;
    for (int i = 0; i < kStrokeWalkMaxSteps; ++i) {
        const vec4 position = along(u);
        const float step = strokeWalkDistance(x, position, settings);
        // Until it has moved a tenth of a spacing, with no dab laid yet, a stroke knows
        // its direction no better than the cursor's motion before the press did.
        if (stroke.distance < spacingDistance * 0.1f && step > threshold && stroke.paintedPoints.empty() &&
            cursorMoved)
            stroke.previewDirection = settings.cursorDirection;
        bool due = (u > 0.0f && stroke.distance + step >= stroke.nextDistance) ||
                   (first && !addedInWalk && stroke.nextDistance == 0.0f);
        // A step may pass more than one dab's place (the first step of a segment can be
        // long: the join to the previous segment is a rounding error, which the step
        // rule below answers with the longest step); each is laid where it falls, as
        // long as the segment has laid no more dabs than it took steps (the step cap
        // then bounds the dabs of a segment far longer than it can walk).
        for (int n = 0; due && n < kStrokeWalkMaxDabsAStep; ++n) {
            float e = 0.0f;
            if (step > threshold && stroke.distance + step >= stroke.nextDistance)
                e = std::clamp((stroke.nextDistance - stroke.distance) / step, 0.0f, 1.0f);
            // The stroke's first dab, at the press, is laid all the same: the press put
            // it there, and a restarted walk would otherwise take it away.
            if (skip && u > 0.0f)
                break;
            const float before = stroke.nextDistance;
            stroke.totalScale = settings.totalScale;
            if (stroke.addPoint(curve, e * u + (1.0f - e) * previousU, settings.worldSpace && !settings.preview,
                                settings.preview, settings.minimumDabSize, settings.aspect, cursor)) {
                spacingDistance = stroke.nextDistance - before;
                addedInWalk = true;
            }
            ++laid;
            due = u > 0.0f && step > threshold && stroke.nextDistance > before &&
                  stroke.distance + step >= stroke.nextDistance && laid <= i;
        }
        if (step > 0.00000001f)
            du = std::clamp(du * spacingDistance / step * 0.25f, 0.001f, 0.1f);
        stroke.distance += step;
        if (skip)
            stroke.nextDistance += step;
        stroke.lastSample = x = position;
        if (u >= 1.0f || segment == 0.0f)
            break;
        previousU = u;
        u = std::min(u + du, 1.0f);
    }
}

}  // namespace qorv
