#pragma once

// What viewports ask of spline tools: spline tools are viewport tools that also derive
// from this class. Until the spline tools arrive no tool does, so no viewport offers
// the spline-plane view.

namespace qorv {

class Viewport;

class SplineToolShared {
public:
    virtual ~SplineToolShared() = default;
    // Whether the tool can show its spline plane in that viewport.
    virtual bool canUseVPForSplinePlane(Viewport* viewport) const
    {
        (void)viewport;
        return false;
    }
};

}  // namespace qorv
