/*
 * Maps each interpolation style to a fixed string literal; a raw value that matches no case falls
 * past the switch to null.
 */
#include "anim/KeyFrame.h"

namespace qorv {

const char* keyFrameInterpolationStyleName(KeyFrameInterpolationStyle style)
{
    switch (style) {
    case KeyFrameInterpolationStyle::Linear: return "linear";
    case KeyFrameInterpolationStyle::Spline: return "spline";
    case KeyFrameInterpolationStyle::Step: return "step";
    case KeyFrameInterpolationStyle::SplineBreak: return "splineBreak";
    }
    return nullptr;
}

}  // namespace qorv
