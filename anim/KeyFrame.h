#pragma once

// One key of an animated value: a plain 32-byte record, alike in memory, in scene files
// and in packed data, so it is copied and stored as raw bytes (little-endian).

#include <cstdint>
#include <cstddef>
#include <type_traits>

namespace qorv {

// The style of the segment that starts at a key, and the key's tangent rule.
enum class KeyFrameInterpolationStyle : uint32_t {
    Linear = 0,  // straight line to the next key
    Spline = 1,  // curve to the next key
    Step = 2,    // holds until the next key's frame
    // A curve whose tangent weights are absolute value offsets ("broken" tangents) in
    // place of factors of the neighbours' difference.
    SplineBreak = 3,
};

// The names scripts use: "linear", "spline", "step", "splineBreak"; null for a style
// outside the four.
const char* keyFrameInterpolationStyleName(KeyFrameInterpolationStyle style);

struct KeyFrame {
    double value = 0.0;
    KeyFrameInterpolationStyle lerptype = KeyFrameInterpolationStyle::Linear;
    uint32_t frame = 0;
    double weighIn = 1.0;   // as the right end of a curve segment
    double weighOut = 1.0;  // as the left end of a curve segment
};

static_assert(sizeof(KeyFrame) == 32 && std::is_trivially_copyable_v<KeyFrame>);
static_assert(offsetof(KeyFrame, lerptype) == 8 && offsetof(KeyFrame, frame) == 12 &&
              offsetof(KeyFrame, weighIn) == 16 && offsetof(KeyFrame, weighOut) == 24);

}  // namespace qorv
