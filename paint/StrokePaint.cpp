#include "paint/StrokePaint.h"

namespace qorv {

size_t paintPendingDabs(PaintStroke& stroke, StrokeBuffer& buffer, uint8_t sparseRef)
{
    const size_t taken = stroke.pendingPoints.size();
    for (const StrokePoint& dab : stroke.pendingPoints) {
        buffer.stampDab(dab, sparseRef);
        stroke.committedPoints.push_back(dab);
    }
    stroke.pendingPoints.clear();
    return taken;
}

void finishStroke(PaintStroke& stroke, const StrokeWalkSettings& settings, StrokeBuffer& buffer, uint8_t sparseRef)
{
    if (stroke.inputQueue.size() > 1)
        generateStrokeOutput(stroke, settings, false);
    while (!stroke.pendingPoints.empty()) {
        if (paintPendingDabs(stroke, buffer, sparseRef) == 0)
            break;
    }
    stroke.processedInputs.insert(stroke.processedInputs.end(), stroke.inputQueue.begin(), stroke.inputQueue.end());
    stroke.inputQueue.clear();
    stroke.active = false;
}

}  // namespace qorv
