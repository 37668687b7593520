#pragma once

// The 2D canvas's input surface for the selected texture project: it keeps the canvas
// view (pan, zoom, wireframe and tile overlays), the record of the last mouse event
// that tools read, the channel shown and whether the composite or the selected layer
// shows, and maps between its local points and canvas UV.
//
// The canvas covers the project's tiles in their UI layout (UDIM tiles at their grid
// places, "Multiple Texture Sets" in grid cells), UV 0 to 1 without a project. At zoom
// 1 it is the largest rectangle of the canvas's aspect (the project's texture aspect
// times the tile columns over the rows) that fits the surface, centred; the zoom
// scales it and the pan, in surface points, moves it. It pans with a middle-button
// drag or a drag with Space held, and zooms with the wheel. It draws the shown
// channel's textures (the composite or the active layer) tile by tile in that layout,
// with the tile borders and names and, when the view asks, the UV wireframe of the
// meshes of `meshList`, and the project's pixel selection: what it leaves out dimmed,
// its border in dashes. While the paint engine's statistics are on, a small box in the
// lower-left corner prints them.
//
// Main thread only.

#include "core/SmartReference.h"
#include "gui/CanvasSurfaceRecords.h"
#include "gui/InputSurface.h"
#include "render/UVWireframe.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace rux {
class BlendState;
class RasterState;
}  // namespace rux

namespace qorv {

class SubMeshSceneObject;
class ShaderResource;
class TextureResourceSet;

class LayerPainterSurface : public InputSurface {
public:
    LayerPainterSurface();
    ~LayerPainterSurface() override;

    const CanvasView& getView() const { return mView; }
    CanvasView& getView() { return mView; }
    // Non-finite values and zooms outside 0.01 to 1000 (a hand-edited workspace) are
    // refused or clamped.
    void setPan(float x, float y);
    void setZoom(float zoom);
    void setShowTileText(bool on) { mView.tileText = on; }
    void setShowTileBorder(bool on) { mView.tileBorder = on; }

    const CanvasMouseRecord& getLastMouseEvent() const { return mLast; }
    CanvasRect getCanvasRect() const;
    // The selected project's tiles' UI places: the lowest (u, v) and the highest plus
    // one; 0 to 1 without a selected project or without tiles.
    void getCanvasUVBounds(float& minU, float& minV, float& maxU, float& maxV) const;
    // Width over height of the project's texels; 1 without a project or a size.
    float getCanvasAspect() const;
    // Local points <-> canvas UV.
    void localToUV(float x, float y, float& u, float& v) const;
    void UVToLocal(float u, float v, float& x, float& y) const;
    // The last mouse event, or the same at a point in GUI root coordinates, normalised
    // over the canvas rectangle.
    CanvasLocalInput getLocalInputParams() const;
    CanvasLocalInput getLocalInputParams(float x, float y) const;

    // The index of a project tile in the canvas layout; a tile not yet known is added
    // with index 0.
    int32_t getTileIndex(uint32_t tile);

    // -1 for the current map, 0 to 23 a channel; anything else is stored as 24 (none),
    // the viewport's "None" mode.
    int32_t getSelectedChannel() const { return mSelectedChannel; }
    void setSelectedChannel(int32_t channel);
    // The channel shown: the selected one when it is Mask or one of the selected
    // project's channels, else the one the active layer edits, else the project's
    // first channel in display order (24 with none). Without a project the selected one.
    int32_t getDisplayChannel() const;
    // Channels that are no perceptual colour and are not stored sRGB-encoded show
    // their values as they are.
    bool getDisplayLinearGamma() const;
    bool getShowComposite() const { return mShowComposite; }
    void setShowComposite(bool on) { mShowComposite = on; }
    bool getSplinePlaneView() const { return mSplinePlaneView; }
    void setSplinePlaneView(bool on) { mSplinePlaneView = on; }
    const char* getDisplayModeText() const;

    // Frames the bounding box of the project's pixel selections (its 128-pixel chunks);
    // without any selection, frameAll.
    void frameSelection();
    // Pan and zoom that show the box (canvas UV) filling the surface; the pan goes
    // through setPan and the zoom through setZoom.
    void frameBox(float u0, float v0, float u1, float v1);
    // The pan as a fraction of the canvas: the canvas point at the surface's centre
    // minus its middle.
    void getPanFraction(float& x, float& y) const;
    void frameAll();
    // The textures shown, one per tile: made again only when what they show changed;
    // null without a selected project.
    const TextureResourceSet* getDisplayTextures() const;
    void drawSelf() const override;
    // The UV edges of `meshList`'s sub-meshes over the canvas while the view's
    // wireframe flag is on; a material set's meshes on their set's cell.
    void drawWireframe() const;
    // Over each tile holding a pixel selection; nothing without one.
    void drawSelectionOutline() const;
    // How dark what the selection leaves out is drawn (0 to 1).
    float selectionMaskOpacity = 0.5f;
    // Runs after the surface changed its view; nothing to update in this stand-in.
    void onPanZoom() {}

    // The paint engine's figures (times in seconds), which the engine lies above.
    struct PaintStatistics {
        float splotsPerSecond = 0.0f;
        float strokeSeconds = 0.0f;
        float precompositeSeconds = 0.0f;
        float compositeSeconds = 0.0f;
    };
    // Fills the figures and says whether they are to be shown; unset, no box.
    Function<bool(PaintStatistics&)> paintStatistics;
    // The box's four lines, the times in whole milliseconds.
    static std::string paintStatisticsText(const PaintStatistics& figures);
    // The box at the surface's lower-left corner: white text at size 14 over black at 0.6,
    // as wide as the widest rate the text expects and as high as its four lines; nothing
    // while the figures are off.
    void drawPaintStatistics() const;

    // Fired after a pan or zoom changed the view.
    Function<void()> onViewChanged;
    // The sub-meshes to draw (wireframe, pick render): by default the selected project's
    // paintable meshes found in the editor's scene; none without a project.
    Function<std::vector<SubMeshSceneObject*>()> meshList;

    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;
    void mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input) override;
    void mouseMove(float x, float y, float dx, float dy, const Input& input) override;
    bool scrollWheel(float amount, const Input& input) override;

private:
    void record(int32_t button, float x, float y, float dx, float dy, const Input& input);
    CanvasLocalInput normalise(const CanvasMouseRecord& record, float x, float y) const;

    CanvasView mView;
    CanvasMouseRecord mLast;
    std::unordered_map<uint32_t, int32_t> mTiles;
    int32_t mSelectedChannel = -1;
    bool mShowComposite = true;
    bool mSplinePlaneView = false;
    bool mPanning = false;
    // Derived from the project at draw time.
    mutable SmartReference<TextureResourceSet> mDisplaySet;
    mutable uint64_t mDisplayKey;
    UVWireframe mWireframe;
    mutable SmartReference<ShaderResource> mOutlineShader;
    mutable std::unique_ptr<rux::BlendState> mOutlineBlend;
    mutable std::unique_ptr<rux::RasterState> mOutlineRaster;
};

}  // namespace qorv
