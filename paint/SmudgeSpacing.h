#pragma once
// The smudge's own dab spacing: it drags paint from one dab to the next, so its dabs come
// a texel of the painted tile apart, however large the brush (a brush's spacing would lay
// a wide brush's dabs several texels apart and a small brush's many to a texel).
//
// Main thread only.

#include "paint/PaintStroke.h"

#include <functional>

namespace qorv {

// The spacing after `dab`, a share of its size: one texel of a `tileSide` texel tile at
// the dab's place on its triangle (from the triangle's UV against its world size), never
// below a texel of the tile's whole side nor above 1. 0 when the dab lies on no triangle
// with positions and UVs or the side is not positive: the brush's spacing holds there.
float smudgeDabSpacing(const StrokePoint& dab, int tileSide);

// The stroke's spacing hook for the smudge on tiles `tileSide()` texels wide (asked at each
// dab: the stroke's target may be set after the hook): the spacing becomes
// the newest dab's own (above), its multiplier and the stroke's spacing scale 1. The
// stroke's countdown runs down by it; when it runs out (and at the first dab) it starts
// again at max(spacing, 0.01) and the dab is marked a transfer dab with that spacing.
PaintStroke::SpacingHook smudgeSpacingHook(std::function<int()> tileSide);

// One step of that countdown at `spacing`: the stroke's countdown runs down by it and,
// once out, starts again at max(spacing, 0.01), marking the newest point a transfer dab
// of that spacing.
void countTransferDab(PaintStroke& stroke, float spacing);

}  // namespace qorv
