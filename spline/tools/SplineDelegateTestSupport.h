#pragma once
// Delegates over a plain spline for the tests of the selection and its menus.

#include "spline/SplineBase.h"
#include "spline/tools/SplineDelegate.h"

namespace qorv {

class TestSplineDelegate : public SplineDelegate {
public:
    SplineBase* getSpline() override { return spline.get(); }
    const SplineBase* getSpline() const override { return spline.get(); }
    SmartReference<SplineBase> spline{new SplineBase};
};

class NullSplineDelegate : public SplineDelegate {
public:
    SplineBase* getSpline() override { return nullptr; }
    const SplineBase* getSpline() const override { return nullptr; }
};

// A root shape of the given name whose points run along x at 0, 1, 2, ...
inline int32_t addDelegateTestShape(SplineBase& spline, const char* name, int32_t points)
{
    SplineShape& s = spline.addShape();
    s.name = name;
    for (int32_t i = 0; i < points; ++i) {
        SplinePoint p;
        p.position = vec4(float(i), float(i % 2), 0, 1);
        s.points.push_back(p);
    }
    return spline.findShapeFromUID(s.uid);
}

// A symmetry instance of the shape, as the spline core would make one.
inline int32_t addDelegateTestInstance(SplineBase& spline, int32_t original)
{
    SplineShape instance = spline.getShape(original);
    instance.sourceUID = instance.uid;
    instance.uid = 0;
    SplineBase::generateOrRegisterUID(instance.uid);
    instance.kidsByID.clear();
    instance.instanceIndex = 1;
    spline.shapes.push_back(instance);
    return spline.getShapeCount() - 1;
}

} // namespace qorv
