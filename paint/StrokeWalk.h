#pragma once

// Turns a stroke's queued stylus inputs into dabs: the queue is cut into overlapping
// four-input windows and the middle segment of each is walked, a dab placed every time
// the travelled length reaches the stroke's next dab distance. Unsmoothed, each segment
// is straight; with smoothing the walk follows a curve through the window whose outer
// controls are pulled towards the segment (0 straight, 1 the full curve).
//
// Distances are measured between UVs (x, y, z, x scaled by the aspect) in a UV-space
// stroke and between world positions otherwise.

#include "paint/PaintStroke.h"

namespace qorv {

struct StrokeWalkSettings {
    bool worldSpace = false;
    bool preview = false;
    float totalScale = 0.001f;     // brush size units to measuring-space units
    float minimumDabSize = 0.0f;   // in measuring-space units
    float aspect = 1.0f;           // texture width / height; scales UV x distances
    float scale3D = 1.0f;          // the scene's world units per UV unit
    float smoothing = 0.0f;        // 0 straight segments; above 0 a curve through four inputs
    bool transferTool = false;     // a clone stamp or smudge decides its own samples
    // A UV-space segment longer than 0.8 is taken for a jump across a seam or an island
    // gap: it lays no dabs, and the spacing runs on. Right for a brush laid in UV and for
    // previews; a brush laid on the surface is walked in UV as well, but there one fast
    // drag over a mesh stretched in UV covers that much with no jump in it.
    bool skipLongUVJumps = true;
    // Painting on the meshes in the viewport, where every input carries the world
    // position of its surface hit: a segment whose UV length is out of all proportion to
    // the way its hits moved (more than five times off the scene's world-per-UV scale,
    // either way) leaves one UV island for another, and lays no dabs across the gap.
    bool seamTest = false;
    // The engine's smoothed direction of the cursor's motion before the press (zero when
    // none is known): a stroke takes it until it has moved far enough to have its own.
    vec4 cursorDirection{0, 0, 0, 0};
};

// Appends an input; the first input of an empty stroke becomes its anchor. An input whose
// position in the measuring space is not finite is dropped (false): it would poison the
// travelled length of the rest of the stroke.
bool addInputPoint(PaintStroke& stroke, const InputStrokePoint& input, const StrokeWalkSettings& settings);

// Walks the queued inputs into pending dabs; the last input (the last three with
// smoothing) stays queued for the next run. With `restart` the stroke is walked again
// from its first input; a smoothed restart of four inputs or more adds a phantom input
// just before the first and just after the last, so the curve reaches both ends.
// A smoothed queue shorter than four is walked from its first input without being
// consumed: the caller restarts such a stroke on every run.
void generateStrokeOutput(PaintStroke& stroke, const StrokeWalkSettings& settings, bool restart);

// Walks the segment window[1] → window[2] (window[0] and window[3] are the outer
// controls of the smoothed walk).
void doSubStroke(const InputStrokePoint window[4], PaintStroke& stroke, const StrokeWalkSettings& settings);

}  // namespace qorv
