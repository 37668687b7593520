#pragma once
// The paint bucket of paint layers. A left click on a mesh picks a start point; the
// region around it whose colour in the active channel lies within a tolerance of the
// clicked colour (connected over the mesh, or only within its UV island) becomes a
// per-tile fill mask, through which the paint layer composites the fill material. While
// the button stays down a drag changes the tolerance and fills again; the release ends
// the fill as one undo step "Flood Fill".
//
// Each tile is first turned into a comparison image on the device (how like the
// clicked colour each texel is, masked by the painted selection and the culling), which
// the surface flooder floods. Compositing the mask into the layer is the paint layer's
// (ApplyMaskHook). Main thread only.

#include "core/Matrix.h"
#include "core/SmartReference.h"
#include "image/texture/TextureResourceSet.h"
#include "paint/BrushStencilSettings.h"
#include "paint/StrokePoint.h"
#include "paint/VPToolPaintBase.h"
#include "paint/surface/SurfaceFlooder.h"
#include "rux/src/States.h"

#include <cstdint>
#include <map>
#include <vector>

namespace qorv {

class Image;
class LayerProject;
class PaintingTile;
class ShaderResource;
class TextureResource;

class VPToolPaintFloodFill : public VPToolPaintBase {
public:
    static constexpr uint32_t kType = makeToolCode('F', 'L', 'F', 'L');
    enum ApplyTo : int32_t { ContiguousMesh = 0, UVIsland = 1 };
    enum SelectFrom : int32_t { CurrentLayer = 0, AllLayers = 1 };
    struct FloodFillSettings : Settings {
        float tolerance = 0.05f;  // 0 to 1
        float backfaceFalloff = 0.0f;
        float backfaceCulling = 180.0f;  // degrees; 180 culls nothing
        bool useNormalMapForCulling = false;
        bool solid = false;  // full coverage for every reached texel
        bool antiAliased = true;
        int32_t applyTo = ContiguousMesh;
        int32_t selectFrom = CurrentLayer;
    };
    // Composites the fill material through `mask` (8-bit, the tile's UDIM number) into
    // the tile of the paint target, after putting back the tile's state from before the
    // fill; a null mask only puts it back. The paint layer effect fills it.
    using ApplyMaskFunction = void (*)(LayerProject& project, const UDIMTile& tile,
                                       const SmartReference<TextureResource>& mask, bool updateOutputs);
    // The end of a fill: the touched tiles' outputs brought up to date, one undo step.
    using FinishFunction = void (*)(LayerProject& project, const std::vector<UDIMTile>& filledTiles);
    // Stores the tool's stencil into the fill brush of the paint layer being edited
    // (`toggleUndo` names the step when the Z key switched it on or off).
    using StencilStoreFunction = void (*)(const BrushStencilSettings& stencil);
    static ApplyMaskFunction ApplyMaskHook;
    static FinishFunction FinishHook;
    static StencilStoreFunction StencilStoreHook;

    VPToolPaintFloodFill();
    ~VPToolPaintFloodFill() override;
    void loadSettings() override { _loadSettings<FloodFillSettings>(); }
    FloodFillSettings& getFloodFillSettings();
    void setFloodFillSettings(const FloodFillSettings& settings) { getFloodFillSettings() = settings; }

    bool mouseDown(const VPInputParams& params) override;
    void mouseDrag(const VPInputParams& params) override;
    void mouseUp(const VPInputParams& params) override;
    void onDeactivate() override;
    // The 2D canvas (VPToolPaintFloodFillCanvas.cpp): a left press fills from the
    // triangle under the UV the canvas shows there, a drag changes the tolerance as in
    // the viewports, the release ends the fill.
    bool canvasMouseDown(const CanvasInputParams& params) override;
    void canvasMouseDrag(const CanvasInputParams& params) override;
    void canvasMouseUp(const CanvasInputParams& params) override;

    // The settings panel: a "Fill Settings" drawer (tolerance, solid, anti-aliasing, what
    // the fill applies to and selects from) and a "Culling" drawer; the compact bar
    // holds the tolerance and the two culling sliders.
    void placeUI(Window& window) override;
    void placeMiniUI(Window& window) override;
    void placeCullSettingsUI(Window& window);

    // The input steps with the cast done: a left press without Alt on `hit` starts a
    // fill (false, not handled, off the surface or for another button); a drag of (dx,
    // dy) pixels (screen rows downwards) changes the tolerance, ten times finer with
    // Control, and fills again; the release ends the fill. `view` is the view-projection
    // of the viewport clicked in (null: not known), which the stencil lies over.
    bool press(const SurfaceContact* hit, uint32_t button, uint32_t modifiers, bool fromCanvas,
               const matrix* view = nullptr);
    void dragBy(float dx, float dy, uint32_t modifiers);
    void finalizeFloodFill();
    // Runs the current click's fill again with the current settings.
    void repaintFloodFill() { runFill(false); }

    void gatherSourceImages();
    void runFill(bool updateOutputs);
    // The comparison image of a tile texture against the clicked texture: R16, the tile
    // texture's size, numbered like the tile.
    SmartReference<TextureResource> getPreProcessedTexture(TextureResource* tileTexture, TextureResource* clicked,
                                                           const UDIMTile& tile);
    void applyFillMask(const SmartReference<Image>& image, const UDIMTile& tile, bool updateOutputs);
    // Holds the fill back where the tool's stencil, laid over the view of the click
    // (clickViewProjection), is dark: `mask` (a render target of the tile) is multiplied
    // by it over the tile's meshes. Off the meshes the mask is kept. Without a known view
    // (a click on the canvas, as for strokes there) the stencil is left out.
    void applyStencil(TextureResource* mask, const UDIMTile& tile);
    bool stencilApplies() const;

    // The stencil key (Z): held, drags adjust the stencil; tapped alone (no Ctrl, Alt,
    // Super or Shift, no drag before the release), it switches the stencil on or off.
    void globalInputKey(const Input& input) override;
    void stencilKeys(bool zDown, bool zPressed, bool zReleased, bool clean);
    // A drag with the stencil key held, while no fill runs: middle, or left with Shift
    // and Control, moves the stencil; left turns it (45-degree steps with Shift); right
    // scales it; once per whole pixel of dx + dy. False when it is no stencil drag.
    bool checkDragShortcuts(uint32_t button, uint32_t modifiers, float dx, float dy, float viewHeight);

    // Whether a point at (u, v) can be filled: inside the first tile, or the first ten
    // in each direction for UDIM projects and for material tiles seen on the canvas.
    static bool fillableAt(float u, float v, int32_t tileMode, bool canvas);

    SmartReference<SurfaceFlooder> flooder;
    SmartReference<TextureResourceSet> sourceImages;
    std::vector<UDIMTile> filledTiles;
    std::map<UDIMTile, SmartReference<Image>> tileImages;
    SurfaceContact contact;
    bool fromCanvas = false;
    bool cullIn3D = false;
    bool hasContact = false;
    bool filling = false;
    SmartReference<TextureResource> workTexture;
    BrushStencilSettings stencil;
    bool stencilKeyHeld = false;
    bool stencilToggleArmed = false;
    float stencilAngleDrag = 0.0f;
    matrix clickViewProjection;
    bool hasClickView = false;

private:
    struct Passes {
        SmartReference<ShaderResource> prepass;
        SmartReference<ShaderResource> antiAlias;
        SmartReference<ShaderResource> stencil;
        rux::BlendState blendMax;
        rux::BlendState blendMultiply;
        rux::RasterState noCull;
        bool ready = false;
    };
    Passes& passes();
    void floodFillFilter(TextureResource* tileTexture, TextureResource* clicked, int32_t channel,
                         const UDIMTile& tile);
    SmartReference<TextureResource> antiAlias(const SmartReference<TextureResource>& mask);

    UDIMTile mClickTile{0, 0};
    SmartReference<TextureResource> mClicked;
    float mLastX = 0.0f, mLastY = 0.0f;
    bool mStencilDragging = false;
    Passes mPasses;
};

}  // namespace qorv
