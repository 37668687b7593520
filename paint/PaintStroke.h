#pragma once

// One paint stroke: the stylus inputs not yet walked, the dabs placed along them and the
// spacing state that decides where the next dab goes. The walk that turns inputs into
// dabs lives in StrokeWalk.h; addPoint() is the one place that places a dab and moves
// the next dab distance on.
//
// Main thread only.

#include "core/Random.h"
#include "paint/Brush.h"
#include "paint/StrokePoint.h"

#include <cstdint>
#include <vector>

namespace qorv {

class PaintStroke {
public:
    // Starts seeded from the clock with the default brush; see clear().
    PaintStroke();

    // Forgets inputs, dabs and the spacing state; keeps the brush and the random seed.
    void clear();
    // Puts the processed inputs back in front of the queue, restarts the random sequence
    // and drops every dab, so the whole stroke can be walked again.
    void restart();

    // Places one dab `u` of the way along the middle segment of `window` (four inputs,
    // the segment from window[1] to window[2]; straight interpolation), with the brush
    // values of this stroke. The dab diameter is the brush size times `totalScale`, at
    // least `minimumDabSize`; the next dab distance moves on by that diameter times the
    // Spacing value (at least 0.01) times the spacing factor. Returns false, placing
    // nothing, when the spacing step would not be a positive finite number.
    bool addPoint(const InputStrokePoint window[4], float u, bool worldSpace, float totalScale,
                  float minimumDabSize, float aspect);

    // Hash of the inputs walked and queued, for caches keyed on the stroke's input.
    uint64_t getInputHash() const;

    Brush brush;
    std::vector<InputStrokePoint> inputQueue;
    std::vector<InputStrokePoint> processedInputs;
    std::vector<StrokePoint> committedPoints;
    std::vector<StrokePoint> pendingPoints;
    float travelledLength = 0.0f;
    float nextDabDistance = 0.0f;
    vec4 direction{0, 0, 0, 0};
    vec4 lastPosition{0, 0, 0, 0};
    vec4 anchor{0, 0, 0, 0};
    bool closing = false;
    float spacingFactor = 1.0f;
    bool active = false;  // between start and finish

    uint32_t randomStart() const { return mRandomStart; }
    void setRandomStart(uint32_t seed);

private:
    uint32_t mRandomStart = 0;
    RandGenerator mRandom;
};

}  // namespace qorv
