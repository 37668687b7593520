#pragma once
// The curve editor control: a small square in which the user edits a one-dimensional
// curve (y = f(x) on 0..1, through handles ordered by x). It draws a frame, a quarter
// grid, optional background curves and the edited curve with its handles; a left click
// adds a handle or picks one to drag, a right click removes an inner handle, and
// dragging an inner handle past a neighbour or out of the square removes it.
//
// Several curves can be edited together (the same curve of several objects): while
// they are all equal every edit is copied into each of them; when they differ the
// control shows "MIXED" and edits nothing.
//
// Main thread only. The curves are not owned and must outlive the editor's use of them.

#include "core/Array.h"
#include "core/SmartReference.h"
#include "core/Vector.h"
#include "gui/Control.h"

#include <vector>

namespace qorv {

class GUITexture;
class Spline;

class SplineEditor : public Control {
public:
    SplineEditor();
    ~SplineEditor() override;

    // The list becomes that one curve, or empty for null.
    void setSpline(Spline* spline);
    void setSplines(const Array<Spline*>& list);
    // The first curve or null.
    Spline* getSpline() const { return splines.size() ? splines[0] : nullptr; }
    const Array<Spline*>& getSplines() const { return splines; }
    void setColor(float r, float g, float b, float a) { color = vec4(r, g, b, a); }
    void setColor(const vec4& c) { color = c; }
    const vec4& getColor() const { return color; }
    // Every curve equals the first (true for an empty list).
    bool valuesAgree() const;

    // A number the owner may keep with the control (its channel).
    void setTag(uint32_t tag) { mTag = tag; }
    uint32_t getTag() const { return mTag; }
    // The grid behind the curve; the shade flag is kept for owners that set it.
    void setBackdropImages(bool grid, bool shade) { drawGrid = grid, mShade = shade; }
    bool getGridBackdrop() const { return drawGrid; }
    bool getShadeBackdrop() const { return mShade; }
    // Another curve drawn behind the edited one.
    void addBackdropCurve(const Spline* spline, const vec4& c)
    {
        backgroundSplines.push_back(spline);
        backgroundColors.push_back(c);
    }
    struct Backdrop {
        const Spline* spline = nullptr;
        vec4 color;
    };
    std::vector<Backdrop> getBackdropCurves() const;

    // For owners that change the curve themselves: derives its slopes, copies it into
    // the other curves of the list and runs the callback.
    void splineChanged();

    void drawSelf() const override;
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;
    void mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input) override;

    // Runs after every edit.
    ControlCallback changeCallback;
    std::vector<const Spline*> backgroundSplines;
    std::vector<vec4> backgroundColors;
    bool drawGrid = true;
    bool drawFrame = true;
    Array<Spline*> splines;
    vec4 color{1.0f, 1.0f, 1.0f, 0.0f};
    SmartReference<GUITexture> frameImage, vertexImage, lineImage;
    int32_t selectedHandle = -1;

private:
    bool canEdit() const;
    // A local mouse position in curve units.
    void toCurve(float& x, float& y) const;
    // The handle image's size in curve units (at least one pixel).
    void handleHitSize(float& w, float& h) const;
    void drawCurve(const Spline* spline, const vec4& c) const;
    // Derives the first curve's slopes, copies it into the others, runs the callback.
    void commitEdit();

    uint32_t mTag = 0;
    bool mShade = true;
};

} // namespace qorv
