#pragma once

// The bake mask paint window ("bakepainter"): a destination's offset or skew masks
// shown on a canvas and painted with a round brush in UV space. Dabs go into the mask
// images (one 16-bit channel); a flush, at the end of every stroke, makes the images
// the textures the bake and the cage display read.
//
// Main thread only.

#include "bake/BakerSceneObjects.h"
#include "gui/AutoWindow.h"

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

// The canvas: the current target over the whole control; a left drag paints, with Alt a
// click picks the value under the pointer; the release flushes the stroke.
class BakerPaintSurface : public Control {
public:
    explicit BakerPaintSurface(BakerPaintWindow& window) : mWindow(window) {}
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void drawSelf() const override;
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    void mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input) override;
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;
    // The brush follows the pointer on the cage display; leaving the canvas takes it away.
    void mouseMove(float x, float y, float dx, float dy, const Input& input) override;
    void setMouseOver(bool over) override;
    // Canvas point (0..1 over the shown part) to texture UV.
    void toUV(float x, float y, float& u, float& v) const;

private:
    BakerPaintWindow& mWindow;
    bool mPicked = false;  // the stroke began with an Alt pick: its release flushes nothing
    float mLastU = 0.0f;   // where the stroke's last dab went
    float mLastV = 0.0f;
};

class BakerPaintWindow : public AutoWindow {
public:
    static constexpr const char* kWindowId = "bakepainter";
    enum PaintMode : uint32_t { Normal = 0, Inverse = 1, Erase = 2 };

    BakerPaintWindow();

    // ---- Configuration by the destination that starts editing ----
    void setBakerTileMode(uint32_t mode) { tileMode = mode; }
    void setTarget(const std::vector<BakerPaintWindowTarget>& list);
    void setTargetName(const std::string& name);
    void setClearColor(float r, float g, float b, float a);
    void setBrushTracker(float* tracker) { brushTracker = tracker; }
    // Makes target `index` the one the canvas shows and paints (ignored out of range).
    void selectTarget(size_t index);

    // ---- Painting ----
    // One dab at UV (u, v) with the brush's size, flow and sharpness into target `index`,
    // or the current one for a negative index. Undo hint "Editing Baker Map".
    void paint(float u, float v, uint32_t mode, int index);
    // The images become the targets' textures; then the change callback.
    void flush();
    // Every target's image back to the clear colour, then a flush.
    void clearCanvas();
    // The brush colour becomes the value under UV (u, v) of the current target.
    void colorPick(float u, float v);
    // (r, g, b), or (r, r, r) for grey-scale masks.
    void setColor(float r, float g, float b);
    // Hides the window and forgets the targets (their destination is going).
    void releaseTargetsAndClose();
    // Writes (u, v, brushSize, brushSharpness) into the tracker; clearBrushPos writes
    // zeros (no brush). Nothing without a tracker.
    void setBrushPos(float u, float v);
    void clearBrushPos();
    // Hidden, the window shows no brush and lets go of the tracker.
    void onHide() override;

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

private:
    void placePanel();
    SmartReference<BakerPaintSurface> mCanvas;
};

}  // namespace qorv
