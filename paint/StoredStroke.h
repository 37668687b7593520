#pragma once

// A paint stroke frozen for replay (PaintStroke::store): its samples or its dabs, its
// brush and the material surface it painted with. Stored as block "StrkData" followed by
// the brush's and the surface's blocks; only the samples are stored, dabs are made again
// from them.
//
// A plain value. Main thread.

#include "paint/Brush.h"
#include "paint/StrokePoint.h"
#include "texproject/MaterialSurface.h"

#include <cstdint>
#include <vector>

namespace qorv {

class Serializer;

class StoredStroke {
public:
    void write(Serializer& serializer) const;
    // Nothing without a "StrkData" block next in the stream. Absent fields keep their
    // values (a missing frame is identity, missing dynamics pressure 1, tilt 1, fade 0).
    // Samples are made only when every sample array present holds exactly "numPts"
    // elements and at least one is present; otherwise the stroke has no samples and one
    // error names the block. The brush follows; the surface only when "hasMat" is set.
    void read(Serializer& serializer);

    Brush brush;
    MaterialSurface surface;
    std::vector<StrokePoint> points;
    std::vector<InputStrokePoint> inputs;
    uint32_t reserved = 0;
    bool erase = false;   // an eraser stroke
    float value = 1.0f;   // the grey the stroke painted a single-channel target with
    uint32_t seed = 0;    // the stroke's start seed
    bool vpStroke = true; // painted in a viewport (not on the 2D canvas)
};

}  // namespace qorv
