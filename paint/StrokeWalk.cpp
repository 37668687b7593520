#include "paint/StrokeWalk.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

// Caps one segment's walk: about four steps per dab spacing keep this far away.
constexpr int kStrokeWalkMaxSteps = 10000;

vec4 strokeWalkPosition(const InputStrokePoint& p, const StrokeWalkSettings& s)
{
    return s.worldSpace ? p.contact.position : p.contact.uv;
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

}  // namespace

bool addStrokeInput(PaintStroke& stroke, const InputStrokePoint& input, const StrokeWalkSettings& settings)
{
    const vec4 p = strokeWalkPosition(input, settings);
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || !std::isfinite(p.w))
        return false;
    if (stroke.inputQueue.empty() && stroke.committedPoints.empty())
        stroke.anchor = strokeWalkPosition(input, settings);
    stroke.inputQueue.push_back(input);
    return true;
}

void generateStrokeOutput(PaintStroke& stroke, const StrokeWalkSettings& settings, bool restart)
{
    if (restart)
        stroke.restart();
    std::vector<InputStrokePoint>& queue = stroke.inputQueue;
    const size_t n = queue.size();
    if (n == 0)
        return;

    // Normalised arc length of every input.
    float total = 0.0f;
    queue[0].t = 0.0f;
    for (size_t i = 1; i < n; ++i) {
        total += strokeWalkDistance(strokeWalkPosition(queue[i - 1], settings),
                                    strokeWalkPosition(queue[i], settings), settings);
        queue[i].t = total;
    }
    const float divisor = total > 0.0f ? total : 0.001f;
    for (InputStrokePoint& p : queue)
        p.t /= divisor;

    constexpr size_t w = 2;  // inputs per window without smoothing
    if (n < w) {
        InputStrokePoint window[4] = {queue[0], queue[0], queue[0], queue[0]};
        window[0].t = -1.0f;
        window[1].t = 0.0f;
        window[2].t = 1.0f;
        window[3].t = 2.0f;
        walkSubStroke(window, stroke, settings);
        return;
    }
    while (queue.size() >= w) {
        const InputStrokePoint window[4] = {queue[0], queue[0], queue[1], queue[1]};
        walkSubStroke(window, stroke, settings);
        stroke.processedInputs.push_back(queue[0]);
        queue.erase(queue.begin());
    }
}

void walkSubStroke(const InputStrokePoint window[4], PaintStroke& stroke, const StrokeWalkSettings& settings)
{
    const vec4 p1 = strokeWalkPosition(window[1], settings);
    const vec4 p2 = strokeWalkPosition(window[2], settings);
    const bool first = stroke.pendingPoints.empty() && stroke.committedPoints.empty();
    if (first && length(stroke.direction) < 0.5f) {
        const vec4 d = p2 - p1;
        const float len = length(vec3(d.x, d.y, d.z));
        if (len > 0.0f)
            stroke.direction = vec4(d.x / len * 0.001f, d.y / len * 0.001f, d.z / len * 0.001f, d.w * 0.001f);
    }

    const float threshold = strokeWalkThreshold(settings);
    const float segment = strokeWalkDistance(p1, p2, settings);
    if (!first && segment < threshold)
        return;
    // A UV jump this long crosses a seam or an island gap: spacing runs on, no paint.
    const bool skip = !settings.worldSpace && segment > 0.8f;

    vec4 x = first ? p1 : stroke.lastPosition;
    const Brush& brush = stroke.brush;
    float spacingDistance =
        settings.totalScale * brush.value(BrushSlot::Size) * std::max(brush.value(BrushSlot::Spacing), 0.01f);
    if (!stroke.committedPoints.empty() && stroke.nextDabDistance == 0.0f)
        stroke.nextDabDistance = spacingDistance;

    const float q = segment * 0.001f;
    float du = q > 0.0000001f ? std::clamp(spacingDistance * 0.001f / q * 0.25f, 0.001f, 0.1f) : 0.001f;

    bool addedInWalk = false;
    float u = 0.0f;
    float previousU = 0.0f;
    for (int i = 0; i < kStrokeWalkMaxSteps; ++i) {
        const vec4 position = p1 + (p2 - p1) * u;
        const float step = strokeWalkDistance(x, position, settings);
        const bool due = (u > 0.0f && stroke.travelledLength + step >= stroke.nextDabDistance) ||
                         (first && !addedInWalk && stroke.nextDabDistance == 0.0f);
        if (due) {
            float e = 0.0f;
            if (step > threshold && stroke.travelledLength + step >= stroke.nextDabDistance)
                e = std::clamp((stroke.nextDabDistance - stroke.travelledLength) / step, 0.0f, 1.0f);
            if (!skip) {
                const float before = stroke.nextDabDistance;
                if (stroke.addPoint(window, e * u + (1.0f - e) * previousU, settings.worldSpace,
                                    settings.totalScale, settings.minimumDabSize, settings.aspect)) {
                    spacingDistance = stroke.nextDabDistance - before;
                    addedInWalk = true;
                }
            }
        }
        if (step > 0.00000001f)
            du = std::clamp(du * spacingDistance / step * 0.25f, 0.001f, 0.1f);
        stroke.travelledLength += step;
        if (skip)
            stroke.nextDabDistance += step;
        stroke.lastPosition = x = position;
        if (u >= 1.0f || segment == 0.0f)
            break;
        previousU = u;
        u = std::min(u + du, 1.0f);
    }
}

}  // namespace qorv
