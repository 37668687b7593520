#include "paint/StrokePaint.h"

#include <algorithm>
#include <cmath>

namespace qorv {

float computeAdaptiveFlow(float flow, float radius, float distance, float spacing)
{
    const float r = std::max(radius, 0.001f);
    float d = distance;
    if (!(d > 1e-5f))
        d = 2.0f * spacing * r;
    // Past two radii the circles do not meet (and acos would be given more than 1).
    if (!(d < 2.0f * r))
        return flow;
    const float lens = 2.0f * r * r * std::acos(d / (2.0f * r)) - 0.5f * d * std::sqrt(4.0f * r * r - d * d);
    const float area = std::max(3.14159f * r * r, 1e-6f);
    return std::min(5.0f * (area - lens) / area, 1.0f) * flow;
}

float strokeDabFlow(const PaintStroke& stroke, const StrokePoint& dab)
{
    if (!stroke.brush.adaptiveFlow || stroke.paintedPoints.empty())
        return dab.flow;
    return adaptiveDabFlow(stroke, dab);
}

float adaptiveDabFlow(const PaintStroke& stroke, const StrokePoint& dab)
{
    const vec4& m = dab.step;
    // A screen-sized dab in screen projection spans twice its radius (its disc is laid
    // at 2r over the view), so its overlap is measured at that size.
    const BrushProjectionSettings& projection = stroke.brush.projection;
    const bool screen = projection.mode() == BrushProjectionMode::Screen && projection.sizeMode == 1;
    return computeAdaptiveFlow(dab.flow, screen ? 2.0f * dab.radius : dab.radius, length(vec3(m.x, m.y, m.z)),
                               stroke.brush.value(BrushSlot::Spacing));
}

size_t paintPendingDabs(PaintStroke& stroke, StrokeBuffer& buffer, uint8_t sparseRef)
{
    const size_t taken = stroke.newPoints.size();
    for (const StrokePoint& dab : stroke.newPoints) {
        StrokePoint laid = dab;
        laid.flow = strokeDabFlow(stroke, dab);
        buffer.stampDab(laid, sparseRef);
        stroke.paintedPoints.push_back(dab);
    }
    stroke.newPoints.clear();
    return taken;
}

void finishStroke(PaintStroke& stroke, const StrokeWalkSettings& settings, StrokeBuffer& buffer, uint8_t sparseRef)
{
    if (stroke.inputs.size() > 1)
        generateStrokeOutput(stroke, settings, false);
    while (!stroke.newPoints.empty()) {
        if (paintPendingDabs(stroke, buffer, sparseRef) == 0)
            break;
    }
    stroke.consumedInputs.insert(stroke.consumedInputs.end(), stroke.inputs.begin(), stroke.inputs.end());
    stroke.inputs.clear();
    stroke.active = false;
}

}  // namespace qorv
