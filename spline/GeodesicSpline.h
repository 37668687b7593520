#pragma once
// The spline of a "3D" vector layer: every shape lies on the surface of one mesh
// object (the shape's meshID), its points stored in that mesh's own space. Stored as
// the base blocks and then "GeoSpl", which holds no fields; older files carried one
// "meshID" there for the whole spline, which binds the shapes stored without one.
//
// Main thread only.

#include "spline/SplineBase.h"

namespace qorv {

class GeodesicSpline : public SplineBase {
public:
    GeodesicSpline() = default;
    ~GeodesicSpline() override = default;

    SplineType getSplineType() const override { return SplineType::Geodesic; }

    bool write(Serializer& serializer) override;
    bool read(Serializer& serializer) override;
};

}  // namespace qorv
