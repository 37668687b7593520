/*
 * Turns a spline type into a newly allocated spline object of the matching class.
 */
#include "spline/tools/SplineTypes.h"

#include "spline/GeodesicSpline.h"
#include "spline/tools/ProjectedSpline.h"

namespace qorv {

SmartReference<SplineBase> allocSplineOfType(SplineType type)
{
    switch (type) {
    case SplineType::Projected:
        return SmartReference<SplineBase>(new ProjectedSpline());
    case SplineType::Geodesic:
        return SmartReference<SplineBase>(new GeodesicSpline());
    case SplineType::Plain:
        return SmartReference<SplineBase>(new SplineBase());
    }
    // The switch has no default, so a value cast from an unlisted number falls through to here.
    return SmartReference<SplineBase>();
}

}  // namespace qorv
