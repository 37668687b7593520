#pragma once

// The 2D texture canvas: one texture set (a texture per UDIM tile) over a checkerboard,
// laid out by tile, with pan and zoom, tile borders and names, and a conversion between
// the surface's points and canvas UV for the tools that paint on it.
//
// Geometry: the canvas rectangle is the largest rectangle of the set's aspect (first
// texture's width over height, times the tile columns over the rows) that fits the
// surface, scaled by the zoom about the surface's centre; the pan, in units of that
// rectangle's size, moves it (pan p puts the canvas point at 0.5 + p of its size at the
// surface's centre). Zoom stays within 0.1 to 133.333 and the pan within limits that
// keep 12 points of the canvas inside the surface.
//
// Navigation: Alt + middle drag pans; with Shift and Alt held (the open-hand cursor)
// any button drag pans; Alt + right drag zooms; the wheel zooms about the pointer.
// These gestures fire no handler; onViewChanged follows each change they make.
//
// The texture project's tile layout reaches this floor through CanvasProjectHooks,
// filled at start-up; without them the canvas lays tiles out by their UDIM numbers.
//
// Main thread only.

#include "gui/GUIDraw.h"
#include "gui/InputSurface.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "render/UVWireframe.h"

#include "rux/src/Sampler.h"
#include "rux/src/States.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qorv {

class ShaderResource;
class SubMeshSceneObject;

// How the canvas is viewed; pan in units of the canvas rectangle's size. (The
// texture project's painter surface keeps its pan in points: CanvasView.)
struct CanvasViewState {
    float pan[2] = {0.0f, 0.0f};
    float zoom = 1.0f;
    float wireframeColor[4] = {0.9f, 0.4f, 0.0f, 0.6f};
    bool showWireframe = false;
    bool showTileText = true;
    bool showTileBorder = true;
};

// What the canvas needs of the selected texture project.
struct CanvasProjectHooks {
    // -1 without a selected project; else its tile mode (0 one texture set, 1 one set
    // per material in a grid, 2 UDIM tiles).
    Function<int32_t()> tileMode;
    // Where set entry `index` of `count` on `tile` is drawn in `mode`; false when it has
    // no place.
    Function<bool(int32_t index, const UDIMTile& tile, int32_t count, int32_t mode, UDIMTile& out)> renderTile;
    // The name of the material linked to a tile in mode 1.
    Function<std::string(const UDIMTile& tile)> materialNameForTile;
    // The sub-meshes of every texture project (the image viewer's wireframe).
    Function<std::vector<SubMeshSceneObject*>()> paintableMeshes;
    // The object ids of the selected texture project's paintable sub-meshes; false when
    // no project is selected (the image viewer's comparison in the viewport).
    Function<bool(std::vector<uint64_t>& ids)> selectedProjectMeshIds;
    // The selected project's tile for a sub-mesh's material (UDIMTile::npos for none)
    // and how many materials it links: in mode 1 each material's UVs sit in its cell.
    Function<UDIMTile(const SubMeshSceneObject* sub)> tileForSubMesh;
    Function<int32_t()> linkedMaterialCount;
};
void setCanvasProjectHooks(CanvasProjectHooks hooks);
const CanvasProjectHooks& getCanvasProjectHooks();

class CanvasInputSurface : public InputSurface {
public:
    struct Vec2 {
        float x = 0.0f, y = 0.0f;
    };
    struct UVBounds {
        float minU = 0.0f, minV = 0.0f, maxU = 1.0f, maxV = 1.0f;
    };

    CanvasInputSurface();
    ~CanvasInputSurface() override;

    // Fired after the user panned or zoomed.
    ControlCallback onViewChanged;
    // The sub-meshes whose UV edges are drawn over the canvas while the view's
    // showWireframe is on; none without it.
    Function<std::vector<SubMeshSceneObject*>()> wireframeSource;
    // Where drawWireframe puts a mesh UV: x = (u * scale + bias) of the control's width
    // (likewise y), for the shader's scale and bias (x scale, y scale, x bias, y bias).
    void wireframeScaleBias(Vec2 offset, float scaleBias[4]) const;
    // In tile mode 1 the shift (in canvas sizes) that puts a material's UVs on its grid
    // cell; (0, 0) in the other modes and for a material without a tile.
    Vec2 wireframeTileOffset(const SubMeshSceneObject* sub) const;
    // Multiplies the textures (owners use it as a channel mask).
    float channelColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Tiles are alpha-blended over the checkerboard.
    bool blendTextures = true;
    // Two-channel textures show as gray.
    bool dualChannelAsGray = false;
    float gamma = 1.0f;

    // The canvas samples mip level lod and coarser (and biases by it): the viewer's mip
    // bias. The texture's own sampler, which other views share, is left alone.
    void setSamplerLodBias(float lod);
    float getSamplerLodBias() const { return mSamplerLod; }
    // The canvas sampler on the device; null without one.
    const rux::Sampler* getCanvasSampler() const;

    // The set shown becomes a one-entry set of the texture (empty for null).
    void setTexture(const SmartReference<TextureResource>& texture);
    void setDisplaySet(const SmartReference<TextureResourceSet>& set) { mDisplaySet = set; }
    void setShowTileText(bool on) { mView.showTileText = on; }
    void setShowTileBorder(bool on) { mView.showTileBorder = on; }

    // The stored record with its position and motion normalised to the canvas rectangle
    // R: x' = (x - R.left) / R.width, likewise y; dx' = dx / R.width, likewise dy. The
    // second form uses the given GUI-root position instead of the stored one.
    InputSurfaceRecord getLocalInputParams() const;
    InputSurfaceRecord getLocalInputParams(float x, float y) const;
    // Local points <-> canvas UV (the linear map between R and the UV bounds).
    void localToUV(float x, float y, float& u, float& v) const;
    void UVToLocal(float u, float v, float& x, float& y) const;
    // Stores the amount and position and zooms as the wheel does.
    void scrollCameraInOut(float amount, float x, float y);
    // The tile -> set index map of the last draw.
    const std::unordered_map<uint32_t, int32_t>& getTileIndices() const { return mTileIndices; }
    bool isPanMode() const { return mPanMode; }

    // ---- Slots a painter surface may override, in this order ----

    virtual void drawWireframe(Vec2 offset) const;
    virtual CanvasViewState& getView() { return mView; }
    virtual CanvasViewState getView() const { return mView; }
    // The surface's world origin and size when the origin is not left of or below the
    // frame; false (rect untouched) otherwise.
    virtual bool getScissorRect(rux::Rect& rect) const;
    // Canvas UV -> the surface's normalised device coordinates, column-major 4 x 4.
    virtual void getViewProjectionMatrix(float matrix[16]) const;
    virtual UVBounds getCanvasUVBounds() const;
    virtual float getCanvasAspect() const;
    // Local points, origin at the bottom-left; texture coordinates carry the UV bounds.
    virtual GUIRect getCanvasRect() const;
    virtual SmartReference<TextureResourceSet> getDisplayTextures() const { return mDisplaySet; }
    virtual bool getDisplayLinearGamma() const { return false; }
    virtual void zoomCentered(float zoom);
    // point in canvas-normalised coordinates (0..1 across R); the canvas point there
    // stays there unless a clamp applies.
    virtual void zoomTo(Vec2 point, float zoom);
    virtual void pan(float dx, float dy);
    virtual void frameSelection();
    // Pan (0, 0), zoom 1, without clamping or callback.
    virtual void frameAll();
    // The largest pan in each direction.
    virtual Vec2 getPanLimits() const;
    virtual void setZoom(float zoom);
    virtual void setPan(float x, float y);
    virtual std::string getDisplayModeText() const { return std::string(); }

    // ---- Control ----

    void drawSelf() const override;
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;
    void mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input) override;
    bool scrollWheel(float amount, const Input& input) override;
    void globalInputKey(const Input& input) override;

    static constexpr float kMinZoom = 0.1f;
    static constexpr float kMaxZoom = 133.333f;

protected:
    // Where set entry i is drawn (its render tile); false when it has no place.
    bool renderTileOf(int32_t index, int32_t count, int32_t mode, UDIMTile& out) const;
    // Border and name of one tile.
    void renderTileUI(const GUIRect& rect, const std::string& label) const;
    void zoomAbout(float amount);
    // One tile through the canvas shader (gamma, grey and two-channel display); false
    // when the GUI does not draw on the device, so the caller uses the GUI's fill.
    bool drawTile(TextureResource* texture, const GUIRect& rect) const;
    void fireViewChanged();

    CanvasViewState mView;
    SmartReference<TextureResourceSet> mDisplaySet;
    SmartReference<GUITexture> mChecker;
    mutable std::unique_ptr<rux::Sampler> mSampler;
    mutable SmartReference<ShaderResource> mShader, mGammaShader;
    UVWireframe mWireframe;
    float mSamplerLod = 0.0f;
    mutable std::unordered_map<uint32_t, int32_t> mTileIndices;
    bool mPanMode = false;
    bool mPanning = false;
    bool mZooming = false;
};

}  // namespace qorv
