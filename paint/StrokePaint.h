#pragma once

// Lays a stroke's dabs into its stroke buffer: the pending dabs are stamped and become
// committed, so each dab is painted once however often the queue runs.

#include "paint/PaintStroke.h"
#include "paint/StrokeBuffer.h"
#include "paint/StrokeWalk.h"

#include <cstddef>

namespace qorv {

// The flow of a dab `distance` from the one before, both of `radius`, under adaptive
// flow: the dab's `flow` scaled by five times the share of its area the previous dab
// does not cover, at most 1 (full flow from a distance of 2 radii on). A distance of at
// most 1e-5 (a dab that did not move) counts as 2 x `spacing` x radius.
float computeAdaptiveFlow(float flow, float radius, float distance, float spacing);

// `dab`'s adaptive flow as a dab of `stroke` (by its step from the dab before), whether
// or not the brush has that option.
float adaptiveDabFlow(const PaintStroke& stroke, const StrokePoint& dab);

// The flow `dab` is laid with as the next dab of `stroke`: its adaptive flow when the
// stroke's brush has that option and the stroke already has a committed dab, else its
// own flow.
float strokeDabFlow(const PaintStroke& stroke, const StrokePoint& dab);

// Stamps every pending dab into `buffer` with `sparseRef` and moves it to the committed
// dabs. With the brush's adaptive flow on, every dab but the stroke's first is stamped
// at its adaptive flow (the stored dab keeps the brush's flow). Returns how many pending dabs it took.
size_t paintPendingDabs(PaintStroke& stroke, StrokeBuffer& buffer, uint8_t sparseRef);

// Walks what is still queued, paints until no dab is pending (stopping as soon as a pass
// takes none, so a stroke that cannot be painted ends) and leaves the stroke inactive
// with an empty queue.
void finishStroke(PaintStroke& stroke, const StrokeWalkSettings& settings, StrokeBuffer& buffer, uint8_t sparseRef);

}  // namespace qorv
