#include "paint/InputSmoother.h"

namespace qorv {

void InputSmoother::mouseDown(const VPInputParams&, const InputSmoothingParams& smoothing)
{
    mSmoothing = smoothing;
    mDown = true;
}

void InputSmoother::mouseDrag(const VPInputParams& params)
{
    if (mScene)
        mScene(params, true);
}

void InputSmoother::mouseUp(const VPInputParams&) { mDown = false; }

}  // namespace qorv
