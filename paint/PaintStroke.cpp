#include "paint/PaintStroke.h"

#include "core/Hash.h"

#include <algorithm>
#include <cmath>

namespace qorv {

InputStrokePoint::InputStrokePoint(const InputStrokePoint& a, const InputStrokePoint& b, float factor)
{
    const float k = factor;
    contact = a.contact;
    contact.uv = a.contact.uv + (b.contact.uv - a.contact.uv) * k;
    contact.position = a.contact.position + (b.contact.position - a.contact.position) * k;
    pressure = a.pressure + (b.pressure - a.pressure) * k;
    tilt = a.tilt + (b.tilt - a.tilt) * k;
    t = a.t + (b.t - a.t) * k;
}

PaintStroke::PaintStroke()
{
    mRandom.seedWithClock();
    mRandomStart = mRandom.state;
    clear();
}

void PaintStroke::setRandomStart(uint32_t seed)
{
    mRandomStart = seed;
    mRandom.state = seed;
}

void PaintStroke::clear()
{
    inputQueue.clear();
    processedInputs.clear();
    committedPoints.clear();
    pendingPoints.clear();
    travelledLength = 0.0f;
    nextDabDistance = 0.0f;
    direction = vec4(0, 0, 0, 0);
    lastPosition = vec4(0, 0, 0, 0);
    anchor = vec4(0, 0, 0, 0);
    closing = false;
    mRandom.state = mRandomStart;
}

void PaintStroke::restart()
{
    std::vector<InputStrokePoint> queue = std::move(processedInputs);
    queue.insert(queue.end(), inputQueue.begin(), inputQueue.end());
    const vec4 keptAnchor = anchor;
    const bool keptClosing = closing;
    clear();
    inputQueue = std::move(queue);
    anchor = keptAnchor;
    closing = keptClosing;
}

bool PaintStroke::addPoint(const InputStrokePoint window[4], float u, bool worldSpace, float totalScale,
                           float minimumDabSize, float aspect)
{
    const float diameter = std::max(brush.value(BrushSlot::Size) * totalScale, minimumDabSize);
    const float step = diameter * std::max(brush.value(BrushSlot::Spacing), 0.01f) * spacingFactor;
    if (!(step > 0.0f) || !std::isfinite(step))
        return false;

    const InputStrokePoint at(window[1], window[2], u);
    StrokePoint dab;
    dab.contact = at.contact;
    dab.canvasPosition = worldSpace ? at.contact.position : at.contact.uv;
    dab.radius = diameter * 0.5f;
    dab.hardness = brush.value(BrushSlot::Hardness);
    dab.tightness = brush.value(BrushSlot::Tightness);
    dab.flow = brush.value(BrushSlot::Flow);
    dab.opacity = brush.value(BrushSlot::Opacity);
    dab.angle = brush.value(BrushSlot::Angle);
    dab.squish = brush.value(BrushSlot::Squish);
    dab.warp = brush.value(BrushSlot::Warp);
    const StrokePoint* previous = !pendingPoints.empty()     ? &pendingPoints.back()
                                  : !committedPoints.empty() ? &committedPoints.back()
                                                             : nullptr;
    if (previous) {
        dab.movement = dab.canvasPosition - previous->canvasPosition;
        if (!worldSpace)
            dab.movement.x *= aspect;
    }
    mRandom.step();  // one draw per dab keeps replays in step with the live stroke
    pendingPoints.push_back(dab);
    nextDabDistance += step;
    return true;
}

uint64_t PaintStroke::getInputHash() const
{
    Hash h;
    auto feed = [&h](const InputStrokePoint& p) {
        for (int i = 0; i < 4; ++i)
            h.mix(p.contact.uv[i]).mix(p.contact.position[i]);
        h.mix(p.pressure).mix(p.tilt);
    };
    for (const InputStrokePoint& p : processedInputs)
        feed(p);
    for (const InputStrokePoint& p : inputQueue)
        feed(p);
    return brush.getHash(h.get());
}

}  // namespace qorv
