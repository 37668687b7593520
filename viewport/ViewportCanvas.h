#pragma once

// The 2D canvas: the viewport that shows the selected texture project flat in UV space.
// It keeps the viewport base's controls bar; its camera list leaves the canvas for a 3D
// viewport, its view-mode list chooses the channel shown, mouse input goes to the active
// tool as canvas input, and it draws the tool's and the guides' canvas overlays.
//
// Picking in UV space (CanvasPicker): every sub-mesh of the shown project is drawn in
// its UV layout into a pick image (per pixel the low 32 bits of the object's id and the
// triangle index within its parent mesh), which is read back once and then answers
// which mesh triangle covers a point, with its barycentric weights, its texture
// coordinate and the world-space position.
//
// The pick image target is RGBA16 UNORM holding exact 16-bit halves (v / 65535: no
// blending, no sRGB): id low, id high, triangle low, triangle high. Rows are kept top
// row first. The image is re-rendered only when the view key (size, pan, zoom) changes,
// a scene change clears it, or a refresh is forced.
//
// Main thread only.

#include "core/SmartReference.h"
#include "core/Vector.h"
#include "gui/CanvasSurfaceRecords.h"
#include "viewport/Viewport.h"
#include "viewport/ViewportCanvasParams.h"

#include <cstdint>
#include <vector>

namespace qorv {

class Image;
class LayerPainterSurface;
class LayerProject;
class Scene;
class SceneObject;
class ShaderResource;
class SubMeshSceneObject;
class ToggleButton;
class ViewportScene;

// The canvas's pick image and the picking that reads it, on the view it is given.
class CanvasPicker {
public:
    // What a point of the canvas covers; an empty record has no object, triangle -1
    // and point (-1, -1).
    struct Sample {
        SceneObject* hitObject = nullptr;
        int32_t triangle = -1;
        vec4 point = vec4(-1, -1, 0, 0);
        vec4 uv;
        vec4 textureUV;
        vec4 barycentric;
        vec4 position;
    };

    CanvasPicker();
    ~CanvasPicker();
    CanvasPicker(const CanvasPicker&) = delete;
    CanvasPicker& operator=(const CanvasPicker&) = delete;

    // ---- the view picked on ----
    float width = 0.0f, height = 0.0f;  // the viewport's size in points
    float panX = 0.0f, panY = 0.0f, zoom = 1.0f;
    CanvasRect canvasRect;
    bool udimMode = false;  // weights from the unwrapped UV (the project's UDIM tile mode)
    Scene* scene = nullptr;
    std::vector<SubMeshSceneObject*> meshes;  // what the pick render draws, in order
    // False while no texture project is shown: a refresh only stores the key.
    bool renderAllowed = true;
    // Where a sub-mesh's texture set lies on the canvas, in tiles, when the sets are
    // laid out side by side (false: where its UVs say).
    Function<bool(const SubMeshSceneObject*, float&, float&)> renderTile;

    vec4 uvToLocal(float u, float v) const;
    vec4 localToUV(float x, float y) const;

    // Re-renders the pick image when forced, when the view key changed or when there is
    // none. False when no image could be made.
    bool updateLookups(bool force);
    // The record for a viewport-local point.
    Sample samplePixel(float x, float y);
    // A scene change makes the next pick render again; a geometry change is counted.
    void sceneChanged() { pickKey[0] = 0; }
    void meshChanged() { ++pickKey[1]; }
    uint64_t getMeshChangeCount() const { return pickKey[1]; }

    const SmartReference<Image>& getPickImage() const { return pickImage; }
    // The id and triangle at column x, row y (top row 0) of the pick image.
    bool readPick(int x, int y, uint32_t& objectID, uint32_t& triangle) const;

private:
    SmartReference<Image> pickImage;
    uint64_t pickKey[2] = {0, 0};
    SmartReference<ShaderResource> pickShader;
};

class ViewportCanvas : public Viewport {
public:
    using Sample = CanvasPicker::Sample;

    ViewportCanvas();
    ~ViewportCanvas() override;

    // ---- Overrides of the control and viewport ----
    void setBounds(const GUIRect& rect) override;
    void animateSelf() override { Viewport::animateSelf(); }
    bool focusedInputKey(const Input& input) override;
    void handleEvent(const Event* event) override;
    bool dragHover(float x, float y, const SmartReference<DragPayload>& payload) override;
    bool dragDropped(float x, float y, const SmartReference<DragPayload>& payload) override;
    void openSettingsWindow(AutoWindow* window) override;
    void setNextViewportMode() override;
    void setPreviousViewportMode() override;
    void setDefaultViewportMode() override;
    void serialize(Workspace::ViewportNodeDesc* desc) const override;
    void deserialize(const Workspace::ViewportNodeDesc* desc) override;
    void frameSelected() override;
    void frameAll() override;
    using Viewport::samplePixel;
    // (x, y) in GUI root coordinates.
    MouseOverSample samplePixel(float x, float y, bool refresh) const override;
    void updateLookups(bool force, bool flag) const override;
    Control* getDesiredLeftSideButton() const override;
    void refreshControls() override;
    bool isCanvas() const override { return true; }

    // ---- The canvas's own operations ----
    // The view-mode list's caption follows the surface's display mode.
    void updateMenuForLayerProject(LayerProject* project);
    MouseOverSample samplePixel(const CanvasInputParams& params, bool refresh) const;
    // The input of the current mouse event, and the same for a point in GUI root
    // coordinates (its canvas UV normalised over the canvas rectangle, not mapped).
    CanvasInputParams getVPToolInputParams() const;
    CanvasInputParams getScreenInputParams(float x, float y) const;

    void onBuildCameraList();
    void onBuildModeList();
    // Run by the overlay drawer each frame.
    void drawToolOverlay() const;

    void onMouseDown(MouseButton button, const Input& input);
    // A tool tracing the pointer's path gets a drag at each motion the tick took, each
    // handed through the canvas surface so the tool reads that motion's place.
    void onMouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input);
    void onMouseMove();
    void onMouseUp();

    // The viewport-local point at which a UV is shown. Virtual, so that the overlay
    // drawer reaches it without linking the canvas.
    virtual vec4 uvToLocal(float u, float v) const;

    LayerPainterSurface* getSurface() const { return mSurface; }
    ToggleButton* getSplineModeToggle() const { return mSplineToggle.get(); }
    bool isToolCaptured() const { return mToolCaptured; }
    const CanvasPicker& getPicker() const { return mPicker; }

    // ---- Picking helpers shared with the pick tests ----
    // FNV-1 over the bytes: multiply by the prime, then xor the byte.
    static uint64_t fnv1(const void* data, size_t size, uint64_t hash = 14695981039346656037ull);
    static uint64_t viewKey(float width, float height, float panX, float panY, float zoom);
    // Weights of p against the corner UVs a, b, c, each on its own: no normalisation or
    // clamping, so a point outside gives negative weights. False (weights 0) when the
    // corners lie on one line.
    static bool uvToBarycentric(float u, float v, const float a[2], const float b[2], const float c[2], float& wa,
                                float& wb, float& wc);

private:
    // A new 3D viewport put in the canvas's place; null without a set-viewport handler.
    SmartReference<ViewportScene> takeSceneViewport();
    void selectChannel(int32_t channel);
    void stepViewportMode(bool forward);
    // Brings the picker's view up to the surface's.
    void syncPicker() const;

    bool mToolCaptured = false;
    // Set while a tick's earlier motions go back through the surface to the tool.
    bool mReplayingTrail = false;

    SmartReference<ToggleButton> mSplineToggle;
    LayerPainterSurface* mSurface = nullptr;  // held as the base's input surface
    mutable CanvasPicker mPicker;
};

}  // namespace qorv
