#pragma once

// Lays a stroke's dabs into its stroke buffer: the pending dabs are stamped and become
// committed, so each dab is painted once however often the queue runs.

#include "paint/PaintStroke.h"
#include "paint/StrokeBuffer.h"
#include "paint/StrokeWalk.h"

#include <cstddef>

namespace qorv {

// Stamps every pending dab into `buffer` with `sparseRef` and moves it to the committed
// dabs. Returns how many pending dabs it took.
size_t paintPendingDabs(PaintStroke& stroke, StrokeBuffer& buffer, uint8_t sparseRef);

// Walks what is still queued, paints until no dab is pending (stopping as soon as a pass
// takes none, so a stroke that cannot be painted ends) and leaves the stroke inactive
// with an empty queue.
void finishStroke(PaintStroke& stroke, const StrokeWalkSettings& settings, StrokeBuffer& buffer, uint8_t sparseRef);

}  // namespace qorv
