#pragma once

// The reusable part of the polygon and lasso selection tools: turns presses, drags,
// releases and keys into a closed outline, draws the outline and its translucent fill
// over the viewport while it is drawn, and rasterises the filled outline (optionally
// with a soft edge) into a mask texture. The owning tool supplies onComplete and does
// the selecting.
//
// Polygon mode: click corner after corner; a double-click near the last corner, a
// release near the first corner (three or more corners) or Return closes the shape.
// Lasso mode: drag a freehand outline that completes on release. Escape discards.
// Times come from the monotonic clock. Main thread only.

#include "core/Function.h"
#include "core/SmartReference.h"
#include "core/Vector.h"
#include "rux/src/TextureDesc.h"

#include <vector>

namespace qorv {

class Input;
class PaintingTile;
class TextureResource;
class Viewport;

class PolyDrawer {
public:
    static constexpr double kDoubleClickSeconds = 0.33;
    static constexpr float kDoubleClickDistance = 2.0f;
    static constexpr float kCloseDistance = 4.0f;
    // The soft edge's radius is capped: each unit costs (2r)^2 shifted copies of the mask.
    static constexpr float kMaxBlurRadius = 64.0f;

    PolyDrawer() = default;
    PolyDrawer(const PolyDrawer&) = default;
    PolyDrawer& operator=(const PolyDrawer&) = default;

    Function<void()> onComplete;
    std::vector<vec4> points;  // viewport-local points (x, y; z and w 0)
    vec4 cursor;
    bool closedByDoubleClick = false;
    bool suppressInput = false;
    double lastPressTime = 0.0;  // seconds of the monotonic clock
    bool pressed = false;
    bool lassoMode = false;

    void addPoint(const vec4& p) { points.push_back(p); }
    bool mouseDown(float x, float y);
    void mouseUp(float x, float y);
    void mouseDrag(float x, float y);
    void mouseMove(float x, float y);
    bool focusedInputKey(const Input& input);
    std::vector<vec4> tesselate() const;

    // Draws the outline being edited over `viewport` (only the editor's current one),
    // whose size in points is width x height; `mask` is the caller's fill texture,
    // replaced when missing or of another size.
    void drawViewportOverlay(const Viewport* viewport, float width, float height,
                             SmartReference<TextureResource>& mask);
    // The filled outline as a new texture of the description's format, width x height
    // points of the viewport; with a blur radius above 0 an R16 texture 2r larger each way.
    SmartReference<TextureResource> drawPolygonToBuffer(PaintingTile* tile, float width, float height, float blur,
                                                        rux::TextureDesc desc);

    // Seconds of the clock the presses are timed with; tests replace it.
    static double (*clock)();

private:
    void complete();
};

}  // namespace qorv
