#pragma once

// The scene's area selection tools: a rectangle (SASM), an ellipse (SASE), a polygon
// clicked point by point (LAPS) and a freehand lasso (LAPL). Each turns its area into a
// mask of the viewport's size and hands it to selectFromBuffer, which renders every
// visible sub-mesh through the mask into a hit buffer on the device and changes the scene
// outline's selection: replace by default, add with Shift, remove with Ctrl.
//
// Main thread only; a selection pass waits for the device.

#include "core/Vector.h"
#include "image/texture/TextureResource.h"
#include "render/ToolState.h"
#include "viewport/PolyDrawer.h"

#include <cstdint>
#include <vector>

namespace qorv {

class Scene;
class SceneObject;
class SceneOutline;
class ViewportScene;

// The area of one selection pass: one byte a pixel of the viewport, non-zero inside.
// Row r holds the pixels at viewport height r + 0.5 measured from the lower edge (the
// tools' pointer coordinates); a pixel is inside when its centre is.
struct AreaSelectMask {
    AreaSelectMask(int width, int height);

    bool empty() const { return mWidth <= 0 || mHeight <= 0; }
    int width() const { return mWidth; }
    int height() const { return mHeight; }
    uint8_t at(int x, int y) const;
    const std::vector<uint8_t>& pixels() const { return mPixels; }

    // The axis-aligned rectangle between two corners, either order.
    void fillRectangle(const vec4& a, const vec4& b);
    // The ellipse around c with the half axes |h.x| and |h.y|.
    void fillEllipse(const vec4& c, const vec4& h);
    // The polygon through the points, closed, by the even-odd rule.
    void fillPolygon(const std::vector<vec4>& points);

private:
    int mWidth = 0;
    int mHeight = 0;
    std::vector<uint8_t> mPixels;
};

class VPToolAreaSelect : public VPTool {
public:
    struct AreaSelectSettings : Settings {
        bool shadowing = true;  // objects behind others are not selected
    };

    // Slots of the hit buffer: objects beyond this many in one pass share slots.
    static constexpr uint32_t kHitSlots = 16384;

    VPToolAreaSelect(uint32_t typeCode, const char* name) : VPTool(typeCode, name) {}

    void loadSettings() override { _loadSettings<AreaSelectSettings>(); }
    void setActive(bool active) override;
    int32_t getMouseCursor(Viewport*, float, float) override { return 2; }
    void placeUI(Window& window) override;
    void placeMiniUI(Window& window) override { placeUI(window); }

    // Renders the tool's area in `viewport` into a mask and selects from it.
    virtual void doSelect(Viewport* viewport) = 0;

    // Changes the selection by what `mask` covers in `viewport` (a 3D scene viewport;
    // others are left alone). A null mask is a click on nothing: it clears the selection
    // unless Shift or Ctrl is held.
    void selectFromBuffer(const AreaSelectMask* mask, Viewport* viewport);

    // The objects a pass draws, in drawing order (depth first from the root): the
    // sub-meshes that are not hidden and, with icons, the lights and cameras that are not
    // hidden, apart from `eye` (the camera looked through). An object's slot is its place
    // in this list modulo kHitSlots, so only a pass of more objects than slots can mistake
    // one for another.
    static std::vector<SceneObject*> drawnObjects(Scene& scene, bool icons, const SceneObject* eye);

    // Applies hits to the outline: every drawn object whose slot is set counts, in drawing
    // order; hidden or locked ones are skipped, a sub-mesh stands for its parent and an
    // object's selection override for it. Subtract deselects the object and its selected
    // ancestors; otherwise the first object applied replaces the selection unless adding
    // and the rest are added.
    static void applyHits(SceneOutline& outline, const std::vector<SceneObject*>& drawn,
        const std::vector<uint32_t>& slots, bool add, bool subtract);
    // Takes `object` and every selected ancestor of it out of the selection.
    static void deselectWithAncestors(SceneOutline& outline, SceneObject& object);

    // Renders `drawn` through `mask` in `viewport` into kHitSlots slots (false when the
    // device is not up or a resource could not be made): sub-meshes by their triangles,
    // lights and cameras by a square the size of their icon, and lights that show their
    // shape also by that shape. With shadowing, only the parts in front of the sub-meshes
    // count.
    static bool renderHits(ViewportScene& viewport, const AreaSelectMask& mask, const std::vector<SceneObject*>& drawn,
        bool shadowing, std::vector<uint32_t>& slots);

    // Whether the last renderHits tested against the frame backing's depth (drawing with
    // that frame's jitter) rather than a depth pass of its own: the frame's depth serves
    // with shadowing when the raster renderer's last frame still shows this scene through
    // this view at the mask's size and no drawn light shows its shape.
    static bool lastPassUsedFrameDepth();

    // Makes the outline select nothing.
    static void clearSelection();

protected:
    bool shadowing() const;
    // Takes Shift and Ctrl as held with this tool's own presses and releases, so that an
    // area adds or removes whether or not a tool bar hands the tool the keys.
    void noteModifiers(const Input& input);

    bool mDragging = false;
    vec4 mDragStart;
    vec4 mDragCurrent;
};

class VPToolAreaSelectMarquee : public VPToolAreaSelect {
public:
    static constexpr uint32_t kType = makeToolCode('S', 'A', 'S', 'M');

    VPToolAreaSelectMarquee() : VPToolAreaSelect(kType, "Marquee Select") {}

    bool mouseDown(const VPInputParams& params) override;
    void mouseDrag(const VPInputParams& params) override;
    void mouseUp(const VPInputParams& params) override;
    void drawOverlay(const VPDrawParams& params) override;
    void doSelect(Viewport* viewport) override;

    bool isDragging() const { return mDragging; }

protected:
    VPToolAreaSelectMarquee(uint32_t typeCode, const char* name) : VPToolAreaSelect(typeCode, name) {}

    bool mEllipse = false;
};

class VPToolAreaSelectEllipse : public VPToolAreaSelectMarquee {
public:
    static constexpr uint32_t kType = makeToolCode('S', 'A', 'S', 'E');

    VPToolAreaSelectEllipse() : VPToolAreaSelectMarquee(kType, "Ellipse Select") { mEllipse = true; }
};

class VPToolAreaSelectPoly : public VPToolAreaSelect {
public:
    static constexpr uint32_t kType = makeToolCode('L', 'A', 'P', 'S');

    VPToolAreaSelectPoly() : VPToolAreaSelectPoly(kType, "Polygon Select") {}

    bool mouseDown(const VPInputParams& params) override;
    void mouseUp(const VPInputParams& params) override;
    void mouseDrag(const VPInputParams& params) override;
    void mouseMove(const VPInputParams& params) override;
    // A lasso follows the pointer's path.
    bool tracesEveryMotion() const override { return true; }
    bool focusedInputKey(const Input& input) override;
    void drawOverlay(const VPDrawParams& params) override;
    void setActive(bool active) override;
    // A polygon being drawn in a viewport that goes is dropped, so that finishing it
    // later cannot reach the viewport.
    void viewportGettingDeleted(Viewport* viewport) override;
    void doSelect(Viewport* viewport) override;

    const PolyDrawer& drawer() const { return mPolyDrawer; }

protected:
    VPToolAreaSelectPoly(uint32_t typeCode, const char* name);

    SmartReference<TextureResource> mPolyPreview;
    PolyDrawer mPolyDrawer;
    Viewport* mPolyViewport = nullptr;
};

class VPToolAreaSelectLasso : public VPToolAreaSelectPoly {
public:
    static constexpr uint32_t kType = makeToolCode('L', 'A', 'P', 'L');

    VPToolAreaSelectLasso() : VPToolAreaSelectPoly(kType, "Lasso Select") { mPolyDrawer.lassoMode = true; }
};

// Registers SASM, SASE, LAPS and LAPL with the tool factory.
void registerAreaSelectTools();

}  // namespace qorv
