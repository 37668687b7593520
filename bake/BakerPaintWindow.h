#pragma once

// The bake mask paint window ("bakepainter"): a destination's offset or skew masks
// shown on a canvas that zooms and pans, painted on the device either with round dabs
// in UV space or with a sphere in 3D that reaches every texel of the meshes inside it,
// across seams and tiles. The textures hold the painting between strokes (the cage
// display and the bake read them as they are); a flush copies them into the mask
// images, which are what is stored.
//
// Main thread only; every draw is recorded at once on the device.

#include "bake/BakerSceneObjects.h"
#include "core/Vector.h"
#include "gui/AutoWindow.h"

#include <memory>
#include <string>
#include <vector>

namespace qorv {

struct BakerPaintWindowTarget {
    SmartReference<TextureResource> texture;
    SmartReference<BakerPaintImageRef> image;
    std::string name;
    SmartReference<Material> material;
    UDIMTile tile;
};

class BakerPaintWindow;
class SubMeshSceneObject;

// The canvas: the shown part of the current target (zoom and pan), the UV wireframe of
// the destination's meshes and the brush. A left drag paints with the 3D brush where the
// pointer meets a mesh's UVs; with Alt a click picks the value under the pointer; the
// middle or right button pans, the wheel zooms about the pointer.
class BakerPaintSurface : public Control {
public:
    explicit BakerPaintSurface(BakerPaintWindow& window);
    ~BakerPaintSurface() override;
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void drawSelf() const override;
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    void mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input) override;
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;
    void mouseMove(float x, float y, float dx, float dy, const Input& input) override;
    bool scrollWheel(float amount, const Input& input) override;
    void setMouseOver(bool over) override;
    // Local point to texture UV: the shown fraction `zoom` from `offset`.
    void toUV(float x, float y, float& u, float& v) const;
    // The canvas point (texture UV) to the surface point under it and the 3D brush's
    // radius there; false where no mesh of the overlay object lies under the point.
    bool uvCast(uint32_t tileMode, float u, float v, vec3& position, float& radius, SubMeshSceneObject** hit);
    // The object id and triangle under canvas pixel (x, y) counted from the top left, as
    // the last ID render left them (rendered again when the view changed); false
    // outside the canvas.
    bool readID(int x, int y, uint32_t& objectID, uint32_t& triangle);
    // Zoom by a wheel amount about canvas point (u, v) of the texture.
    void zoomAbout(float amount, float u, float v);
    void pan(float du, float dv);
    void resetView();

    uint64_t uvOverlayID = 0;
    float zoom = 1.0f;                   // shown fraction of the texture, 1/32 .. 1
    float offset[2] = {0.0f, 0.0f};      // UV at the canvas's first corner, 0 .. 1 - zoom

private:
    struct Device;
    bool renderIDs();
    // The UV wireframe of the shown sub-meshes and the brush where its sphere meets them.
    void drawOverlay(const BakerPaintWindowTarget& target) const;
    // The sub-meshes drawn and picked: below the overlay object, not inside a cage,
    // of the current target's material when it has one.
    std::vector<SubMeshSceneObject*> shownSubMeshes() const;

    BakerPaintWindow& mWindow;
    std::unique_ptr<Device> mDevice;
    SmartReference<Image> mIDImage;  // pairs of (object id, triangle), rows from the top
    bool mIDStale = true;             // the target changed since the last ID render
    uint64_t mIDKey = 0;              // what the last ID render showed
    bool mPicked = false;             // the stroke began with an Alt pick: its release flushes nothing
};

class BakerPaintWindow : public AutoWindow {
public:
    static constexpr const char* kWindowId = "bakepainter";
    enum PaintMode : uint32_t { Normal = 0, Inverse = 1, Erase = 2 };
    // A stroke's mode from its input: Erase with a stylus's eraser end, else Inverse
    // when `inverse`, else Normal.
    static uint32_t strokeMode(const Input& input, bool inverse);
    // A stylus's pressure; 1 for a mouse.
    static float strokePressure(const Input& input);

    BakerPaintWindow();
    ~BakerPaintWindow() override;

    // ---- Configuration by the destination that starts editing ----
    void setBakerTileMode(uint32_t mode) { tileMode = mode; }
    void setTarget(const std::vector<BakerPaintWindowTarget>& list);
    void setTargetName(const std::string& name);
    void setClearColor(float r, float g, float b, float a);
    // Links the cage display's brush record and gives it the brush's size and sharpness.
    void setBrushTracker(float* tracker);
    // Makes target `index` the one the canvas shows and paints (ignored out of range).
    void selectTarget(size_t index);

    // ---- Painting ----
    // A stroke segment of dabs from (x, y) back along (dx, dy), a quarter of the brush
    // apart, their size going from p0 to p1 times the brush size, into target `index`
    // or the current one for a negative index. Undo hint "Editing Baker Map".
    void paint(float x, float y, float dx, float dy, float p0, float p1, uint32_t mode, int index);
    // The same into the first target of the tile, or the current one when none has it.
    void paint(float x, float y, float dx, float dy, float p0, float p1, uint32_t mode, const UDIMTile& tile);
    // The sphere of `radius` times `pressure` at a world position, painted into every
    // texel of the overlay object's meshes inside it (target `index`, or the current one
    // for a negative index; the target's material's meshes only in tile modes 0 and 1).
    void paint3D(const vec3& position, float radius, float pressure, uint32_t mode, int index);
    void paint3D(const vec3& position, float radius, float pressure, uint32_t mode, const UDIMTile& tile);
    // A canvas stroke at texture UV (u, v): the 3D brush where the point meets a mesh,
    // into every target that mesh's material paints. False on a miss.
    bool canvasPaint3D(float u, float v, float pressure, uint32_t mode);
    // The painted textures copied into the targets' images; then the change callback.
    void flush();
    // Every target (tile modes 1, 2) or the current one (mode 0) filled with the clear
    // colour, then a flush. askClear asks first and does nothing unless answered OK.
    void clearCanvas();
    void askClear();
    // The brush colour becomes the value under UV (u, v) of the current target.
    void colorPick(float u, float v);
    // (r, g, b), or (r, r, r) for grey-scale masks.
    void setColor(float r, float g, float b);
    // The current target resampled to outputWidth x outputHeight; then a flush.
    void changeResolution();
    // The spinner moved to `step`: up doubles the size (to 16384), down halves it (to 32).
    void stepResolution(int step);
    // Hides the window and forgets the targets (their destination is going).
    void releaseTargetsAndClose();
    // Writes (u, v, brushSize, brushSharpness) into the tracker; clearBrushPos writes
    // zeros (no brush). Nothing without a tracker.
    void setBrushPos(float u, float v);
    void clearBrushPos();
    // Hidden, the window lets go of its targets, the overlay object, the tracker and the
    // scratch target.
    void onHide() override;
    // "[" and "]" shrink and grow the brush (with Control: its sharpness); a digit sets
    // the flow.
    void globalInputKey(const Input& input) override;
    // Degrees of the cone the brush covers seen from the camera.
    float getSprayAngle() const;
    int32_t getViewportPaintMode() const { return viewportPaintMode; }
    TextureResource* getTarget();
    BakerPaintImageRef* getTargetImage();
    BakerPaintSurface& getCanvas() { return *mCanvas; }
    // The object whose sub-meshes the canvas shows and paints (null for none).
    void setUVOverlay(const SceneObject* object);
    SceneObject* getUVOverlay() const;

    const std::vector<BakerPaintWindowTarget>& getTargets() const { return targets; }
    BakerPaintWindowTarget* currentTarget();

    std::vector<BakerPaintWindowTarget> targets;
    size_t selectedTarget = 0;
    uint32_t tileMode = 3;
    Function<void()> changeCallback;
    float brushColor[3] = {0, 0, 0};
    float brushSize = 0.015625f;
    float brushFlow = 0.5f;
    float brushSharpness = 0.9f;
    float clearColor[4] = {0, 0, 0, 1};
    float* brushTracker = nullptr;  // (u, v, size, sharpness) for the cage display; not owned
    bool grayscale = true;
    int32_t viewportPaintMode = 1;  // the viewport tools' brush: 0 UV dabs, 1 the 3D sphere
    uint32_t outputWidth = 512;
    uint32_t outputHeight = 512;
    int resolutionStep = 0;

private:
    struct Device;
    friend class BakerPaintSurface;
    void placePanel();
    void makeCurrent(size_t index);
    // The target painted for an index (negative: the current one), or null.
    BakerPaintWindowTarget* paintTarget(int index);
    int targetForTile(const UDIMTile& tile) const;
    SmartReference<BakerPaintSurface> mCanvas;
    std::unique_ptr<Device> mDevice;
    float mPaintSeed = 0.0f;
    float mPaint3DSeed = 0.0f;
};

}  // namespace qorv
