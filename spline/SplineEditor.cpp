#include "spline/SplineEditor.h"

#include "geometry/Spline.h"

namespace qorv {

void SplineEditor::splineChanged()
{
    if (mSpline)
        mSpline->computeDerivatives();
    const Function<void()> callback = changeCallback;
    if (callback)
        callback();
}

} // namespace qorv
