#pragma once
// The curve editor control: edits one spline (y = f(x) on 0..1) drawn in a colour over
// optional backdrop curves, and runs its change callback after every edit. A stand-in
// until its drawing and mouse editing exist: it keeps the spline, tag, colours and
// callback its callers set, draws nothing and edits only through splineChanged.
//
// Main thread only. The spline is not owned and must outlive the editor's use of it.

#include "core/Function.h"
#include "core/Vector.h"
#include "gui/Control.h"

#include <vector>

namespace qorv {

class Spline;

class SplineEditor : public Control {
public:
    struct Backdrop {
        const Spline* spline = nullptr;
        vec4 color{1.0f, 1.0f, 1.0f, 1.0f};
    };

    SplineEditor() = default;

    void setSpline(Spline* spline) { mSpline = spline; }
    Spline* getSpline() const { return mSpline; }
    void setTag(uint32_t tag) { mTag = tag; }
    uint32_t getTag() const { return mTag; }
    void setColor(const vec4& color) { mColor = color; }
    const vec4& getColor() const { return mColor; }
    // The two backdrop images (grid and histogram shade) drawn behind the curve.
    void setBackdropImages(bool grid, bool shade) { mGrid = grid, mShade = shade; }
    bool getGridBackdrop() const { return mGrid; }
    bool getShadeBackdrop() const { return mShade; }
    // Other curves drawn behind the edited one.
    void addBackdropCurve(const Spline* spline, const vec4& color) { mBackdrops.push_back({spline, color}); }
    const std::vector<Backdrop>& getBackdropCurves() const { return mBackdrops; }

    // Called after an edit reached the spline: derives its slopes and runs the callback.
    void splineChanged();

    // Runs after every edit; the captures go with the control.
    Function<void()> changeCallback;

private:
    Spline* mSpline = nullptr;
    uint32_t mTag = 0;
    vec4 mColor{1.0f, 1.0f, 1.0f, 1.0f};
    bool mGrid = true;
    bool mShade = true;
    std::vector<Backdrop> mBackdrops;
};

} // namespace qorv
