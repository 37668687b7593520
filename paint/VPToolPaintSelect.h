#pragma once

// The tools that paint a pixel selection into the selected texture project: one 8-bit
// mask per UDIM tile, held by the project. Every tool renders an incoming selection for
// one tile (at twice the tile's size when anti-aliased) and hands it to the chain below,
// which culls it against the tile's meshes, bleeds it over UV seams, feathers it and
// merges it into the stored mask by replace, add (Shift) or subtract (Ctrl, also with
// Shift).
//
// Main thread only.

#include "core/Function.h"
#include "core/Matrix.h"
#include "core/SmartReference.h"
#include "core/Vector.h"
#include "image/texture/TextureResourceSet.h"
#include "paint/StrokePoint.h"
#include "paint/VPToolPaintBase.h"
#include "paint/surface/SurfaceFlooder.h"
#include "rux/src/States.h"
#include "rux/src/TextureDesc.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace qorv {

class Image;
class AutoWindow;
class LayerProject;
class MeshSceneObject;
class PaintingTile;
class SubMeshSceneObject;
class ShaderResource;
class TextureResource;

class VPToolPaintSelect : public VPToolPaintBase {
public:
    // One record per tool type, shared by every tool of that type.
    struct SelectionSettings : Settings {
        float falloff = 0.0f;      // soft edge of back-face culling
        float cullAngle = 180.0f;  // degrees; 180 keeps every facing
        bool useNormalMap = false;
        int32_t feather = 0;       // texels, 0 to kMaxFeather
        bool antiAliased = true;
    };
    static constexpr int32_t kMaxFeather = 512;
    enum class MergeMode { Replace, Add, Subtract };

    VPToolPaintSelect(uint32_t typeCode, const char* name);
    ~VPToolPaintSelect() override;
    void loadSettings() override { _loadSettings<SelectionSettings>(); }
    SelectionSettings& selectionSettings();

    // A selection tool paints no strokes: the base's stroke input is not used.
    bool mouseDown(const VPInputParams&) override { return false; }
    void mouseDrag(const VPInputParams&) override {}
    void mouseUp(const VPInputParams&) override {}
    // Drops the incoming selection and forgets the held Shift and Ctrl.
    void onDeactivate() override;

    // The settings panel: the tool's settings (anti-aliasing when asked, the feather
    // when offered), the culling controls and the selection overlay's opacity.
    void placeUI(Window& window) override;
    void placeMiniUI(Window& window) override { placeToolSettingsUI(window, true); }
    virtual void placeToolSettingsUI(Window& window, bool showAntiAliasing);
    virtual void placeCullSettingsUI(Window& window);
    void placeIsolationUI(Window& window, bool compact);

    virtual bool hasCullSettings() const { return true; }
    // True when the tool feathers its incoming selection itself (the chain then skips
    // its feather step).
    virtual bool feathersOwnSelection() const = 0;
    virtual bool hasFeatherSetting() const = 0;

    // The Deselect command.
    static void clearSelection();
    // Selects the covered UV area of every painting tile minus its current selection.
    static void invertSelection();
    // A selection mask's description for the tile: the project's Albedo description as
    // one 8-bit linear channel, doubled in both sides when asked.
    static rux::TextureDesc getBufferDesc(const UDIMTile& tile, bool doubled);
    // A full-target pass of `shader` from `source` into `destination` (cleared first);
    // nothing when one of the three is missing.
    static void run2DFilter(TextureResource* destination, TextureResource* source, ShaderResource* shader,
                            const Function<void()>& parameters);
    // A drag as a change of a bounded value: 240 pixels of straight drag sweep the whole
    // range; right and up raise it.
    static void mouseDragVirtualSliderValue(float dx, float dy, float& value, float minimum, float maximum);
    static int32_t clampFeather(int32_t feather);
    static MergeMode mergeModeFor(bool shift, bool ctrl);
    static int bleedPassCount(bool antiAliased) { return antiAliased ? 3 : 2; }
    // Stores `mask` as the tile's selection, or nothing when it selects no texel; true
    // when a non-empty selection was stored.
    static bool storeSelection(const UDIMTile& tile, const SmartReference<TextureResource>& mask);
    // The tile a click on the surface picks its colour from: the integer parts of its
    // UV; (0, 0) for a single-tile project, which needs the UV inside the unit square;
    // the material's tile when each material has its own. False for a negative UV.
    static bool clickTile(const LayerProject& project, const SurfaceContact& contact, UDIMTile& tile);
    // The contact at canvas UV `uv`: the first triangle of the project's meshes on that
    // tile whose texture coordinates hold it; false over no triangle.
    static bool canvasContactAt(LayerProject& project, const vec2& uv, SurfaceContact& contact);
    // The flooder for a click on the mesh of `contact`, made when missing and pointed at
    // that mesh, its connectivity and the project's tile mode; null without a mesh or
    // triangle.
    static SurfaceFlooder* prepareFlooder(SmartReference<SurfaceFlooder>& flooder, LayerProject& project,
                                          const SurfaceContact& contact);
    // Draws the tile's sub-meshes (vertices pulled from their buffers) with the bound
    // shader, setting each one's "uModelMatrix" and uNormalMatrix.
    static void drawTileMeshes(LayerProject& project, const PaintingTile& tile);

    // The chain for one tile over `incomingSelection`: post-process, cull, bleed,
    // feather, merge.
    virtual void processAndBlendIncomingSelection(const PaintingTile& tile, const vec4& referenceNormal);
    void postProcessSelection(const PaintingTile& tile);
    void cullSelection(const PaintingTile& tile, const vec4& referenceNormal);
    void bleedSelection(const PaintingTile& tile);
    void featherSelection(const PaintingTile& tile, int32_t radius);
    void blendSelection(const PaintingTile& tile);

    SmartReference<TextureResource> incomingSelection;
    // The pass run over every incoming selection first, made on the first chain run as
    // the chain's own are (a tool made before any device, only to show its name, would
    // otherwise leave its shader, made without a device, in the shared resources).
    SmartReference<ShaderResource> postProcessShader;
    bool hasPostProcess() const { return mPostProcessFragment != nullptr; }
    bool clearPending = false;

protected:
    // A render target texture of the description, numbered 1001.
    static SmartReference<TextureResource> makeSelectionTexture(const rux::TextureDesc& desc);
    static SmartReference<ShaderResource> loadSelectShader(const char* vertex, const char* fragment,
                                                           const char* debugName);
    bool shadersReady();
    // The post-process pass a tool runs (its fragment program over the quad).
    void setPostProcess(const char* fragment, const char* debugName)
    {
        mPostProcessFragment = fragment;
        mPostProcessName = debugName;
    }
    // The tile's incoming selection drawn afresh: a cleared target of the tile's buffer
    // description (doubled when anti-aliased) under the selection's raster and max-blend
    // states, with `shader` bound while `draw` sets its parameters and draws. Nothing
    // (no incoming selection) when the shader or the target cannot be had.
    void renderIncomingSelection(const PaintingTile& tile, ShaderResource* shader, const Function<void()>& draw);

    SmartReference<ShaderResource> mCullShader;
    SmartReference<ShaderResource> mBleedShader;
    SmartReference<ShaderResource> mBlendShader;
    SmartReference<ShaderResource> mCopyShader;
    SmartReference<ShaderResource> mFeatherShader;
    SmartReference<TextureResource> mCoverage;  // of the last cull, until the bleed
    rux::RasterState mRasterState;
    rux::BlendState mBlendAdd;
    rux::BlendState mBlendSubtract;
    rux::BlendState mBlendMax;
    bool mShadersTried = false;
    const char* mPostProcessFragment = nullptr;
    const char* mPostProcessName = nullptr;
};

// What a drag's viewport tells a shape selection tool, filled by the viewports.
struct SelectionShapeView {
    bool canvas = false;
    // Canvas: the corners as texture coordinates. 3D: the viewport's size in pixels,
    // its view-projection (GL-style clip space, y up) and view matrices.
    vec4 startUV{0, 0, 0, 0};
    vec4 endUV{0, 0, 0, 0};
    float width = 0.0f, height = 0.0f;
    matrix viewProjection;
    matrix view;
    vec4 cameraZ{0, 0, 0, 0};
};

// The shape tools of 3D viewports. With viewport shadowing on (the default) a shape
// selects only the texels the camera sees: a pass first records, for each viewport
// pixel, the nearest distance of the project's meshes along the view, and the shape
// passes leave out the texels farther away than that; off, a shape also selects what
// lies behind the front of the meshes.
class VPToolPaintSelect3D : public VPToolPaintSelect {
public:
    struct ThreeDSelectionSettings : SelectionSettings {
        bool viewportShadowing = true;
    };

    VPToolPaintSelect3D(uint32_t typeCode, const char* name) : VPToolPaintSelect(typeCode, name) {}
    ~VPToolPaintSelect3D() override;
    void loadSettings() override { _loadSettings<ThreeDSelectionSettings>(); }
    ThreeDSelectionSettings& threeDSettings();
    bool feathersOwnSelection() const override { return true; }
    bool hasFeatherSetting() const override { return true; }
    // The feather, then "Viewport Shadowing" and "Anti-Aliased"; the bar adds the
    // culling sliders.
    void placeToolSettingsUI(Window& window, bool showAntiAliasing) override;
    void placeMiniUI(Window& window) override;

    // The nearest distance along the view of the project's meshes per viewport pixel
    // (row 0 the bottom row), for the shape passes of one commit; none on the canvas.
    void renderShadowDepth(LayerProject& project, const SelectionShapeView& view);
    // Binds it to the bound shape pass ("tDepth", "uView", "uShadowing"); without it the
    // pass runs with shadowing off.
    void bindShadowDepth(const SelectionShapeView& view);
    TextureResource* shadowDepth() const { return mShadowDepth.get(); }

protected:
    void placeShadowingAndAntiAliasing(AutoWindow& panel);

    SmartReference<TextureResource> mShadowDepth;
    SmartReference<TextureResource> mShadowStand;
    SmartReference<ShaderResource> mShadowDepthShader;
};

// Selects the texels whose texture coordinate (on the canvas) or whose surface point
// seen through the camera (in a 3D viewport) lies inside a dragged rectangle, or inside
// its inscribed ellipse for the ellipse tool. A click without a drag deselects.
class VPToolPaintSelectMarquee : public VPToolPaintSelect3D {
public:
    static constexpr uint32_t kType = makeToolCode('L', 'P', 'M', 'S');
    // What a drag's viewport tells the marquee, filled by the viewports (ViewHook).
    using MarqueeView = SelectionShapeView;
    using ViewFunction = bool (*)(const VPInputParams& params, MarqueeView& view);
    static ViewFunction ViewHook;

    VPToolPaintSelectMarquee();
    ~VPToolPaintSelectMarquee() override;
    bool isEllipse() const { return mEllipse; }

    bool mouseDown(const VPInputParams& params) override;
    void mouseDrag(const VPInputParams& params) override;
    void mouseUp(const VPInputParams& params) override;
    // On the 2D canvas the drag's corners are the UVs under the press and the pointer.
    bool canvasMouseDown(const CanvasInputParams& params) override;
    void canvasMouseDrag(const CanvasInputParams& params) override;
    void canvasMouseUp(const CanvasInputParams& params) override;
    void onActivate() override { dragging = false; }
    void onDeactivate() override
    {
        VPToolPaintSelect3D::onDeactivate();
        dragging = false;
    }

    // The input steps: a press at (x, y) starts the drag, a move extends it, and the
    // commit selects into every painting tile (or deselects after a click without a
    // drag) with the view's reference direction. In a 3D view (x, y) are pixels from the
    // lower left; on a canvas the view's corners are used.
    void pressAt(float x, float y);
    void dragTo(float x, float y);
    void commit(const MarqueeView& view);
    // The tile's incoming selection of the current drag.
    void drawToBuffer(const PaintingTile& tile, const MarqueeView& view);

    vec4 dragStart{0, 0, 0, 0};
    vec4 dragEnd{0, 0, 0, 0};
    bool dragging = false;

protected:
    VPToolPaintSelectMarquee(uint32_t typeCode, const char* name);
    bool mEllipse = false;
    // The canvas drag's corners as texture coordinates.
    vec4 mCanvasStartUV{0, 0, 0, 0};
    vec4 mCanvasEndUV{0, 0, 0, 0};
    SmartReference<ShaderResource> mMarqueeShader3D;
    SmartReference<ShaderResource> mMarqueeShader2D;
    MarqueeView mPressView;
};

class VPToolPaintSelectEllipse : public VPToolPaintSelectMarquee {
public:
    static constexpr uint32_t kType = makeToolCode('L', 'P', 'M', 'E');
    VPToolPaintSelectEllipse() : VPToolPaintSelectMarquee(kType, "Ellipse Select") { mEllipse = true; }
};

// Selects the texels whose surface point, seen through the camera, falls inside an
// outline drawn over a 3D viewport: corner by corner (Return or a click on the first
// corner closes it, Escape drops it) or, for the lasso, freehand while dragging. The
// outline is the viewports' (ShapeHook) and is drawn in one viewport at a time.
class VPToolPaintSelectPoly : public VPToolPaintSelect3D {
public:
    static constexpr uint32_t kType = makeToolCode('L', 'P', 'P', 'S');
    using MarqueeView = VPToolPaintSelectMarquee::MarqueeView;
    // The outline being drawn in one viewport, from the viewport's own polygon drawer.
    struct ShapeInput {
        virtual ~ShapeInput() = default;
        virtual bool mouseDown(float x, float y) = 0;
        virtual void mouseUp(float x, float y) = 0;
        virtual void mouseDrag(float x, float y) = 0;
        virtual void mouseMove(float x, float y) = 0;
        virtual bool key(const Input& input) = 0;
        virtual void clear() = 0;
        // The closed outline filled: width x height viewport pixels, row 0 the bottom
        // one, 255 inside and 0 outside.
        virtual std::vector<uint8_t> mask(int width, int height) const = 0;
        // The outline being drawn over the viewport or canvas it is drawn in.
        virtual void drawOverlay(const VPDrawParams&) {}
        virtual void drawCanvasOverlay(const CanvasDrawParams&) {}
        // Run when the outline closes.
        Function<void()> onComplete;
    };
    using ShapeFunction = std::unique_ptr<ShapeInput> (*)(bool lasso);
    static ShapeFunction ShapeHook;

    VPToolPaintSelectPoly() : VPToolPaintSelectPoly(kType, "Polygon Select") {}
    ~VPToolPaintSelectPoly() override;

    bool mouseDown(const VPInputParams& params) override;
    void mouseDrag(const VPInputParams& params) override;
    void mouseUp(const VPInputParams& params) override;
    void mouseMove(const VPInputParams& params) override;
    // On the 2D canvas the outline is drawn over the canvas and selects the texels whose
    // texture coordinate it holds.
    bool canvasMouseDown(const CanvasInputParams& params) override;
    void canvasMouseDrag(const CanvasInputParams& params) override;
    void canvasMouseUp(const CanvasInputParams& params) override;
    void canvasMouseMove(const CanvasInputParams& params) override;
    // A lasso follows the pointer's path.
    bool tracesEveryMotion() const override { return true; }
    bool focusedInputKey(const Input& input) override;
    void onDeactivate() override;
    // The outline being drawn, over its own viewport or canvas.
    void drawOverlay(const VPDrawParams& params) override;
    void drawCanvasOverlay(const CanvasDrawParams& params) override;

    // A left press at (x, y), pixels from the lower left of `viewport`, seen through
    // `view` (null: unknown, the outline then selects nothing); false without an outline.
    bool press(const void* viewport, float x, float y, const MarqueeView* view);

    // Selects the closed outline of `shape` seen through `view` into every painting
    // tile, then forgets the outline.
    void finalizeShape(const ShapeInput& shape, const MarqueeView& view);
    void drawToBuffer(const PaintingTile& tile, const MarqueeView& view, TextureResource* shapeMask);

    ShapeInput* shape() { return mShape.get(); }
    const void* shapeViewport = nullptr;

protected:
    VPToolPaintSelectPoly(uint32_t typeCode, const char* name);
    bool mLasso = false;

private:
    bool ensureShape();
    void noteView(const VPInputParams& params);
    // The canvas's view of an event: its size, and the UVs at its lower-left and
    // upper-right corners; false without the canvas's services.
    bool canvasView(const CanvasInputParams& params, EventInfo& e, MarqueeView& view) const;
    // A canvas drag (or, with release, the release) of the outline in its canvas.
    void canvasShapeEvent(const CanvasInputParams& params, bool release);
    void drawCanvasShape(const PaintingTile& tile, const MarqueeView& view, TextureResource* shapeMask);

    std::unique_ptr<ShapeInput> mShape;
    MarqueeView mView;
    bool mViewKnown = false;
    SmartReference<ShaderResource> mPolyShader3D;
    SmartReference<ShaderResource> mPolyShader2D;
};

class VPToolPaintSelectLasso : public VPToolPaintSelectPoly {
public:
    static constexpr uint32_t kType = makeToolCode('L', 'P', 'P', 'L');
    VPToolPaintSelectLasso() : VPToolPaintSelectPoly(kType, "Lasso Select") { mLasso = true; }
};

// Click-based tools that select whole pieces of the mesh: the face tool a polygon (a
// double click its UV island, chunk or mesh, a triple click the whole mesh object), the
// UV island tool an island, the chunk tool the connected piece of mesh or the whole
// object. Picks of one press collect in `pendingTriangles` and are written into the
// painted selection on release; no culling controls, no feathering.
class VPToolPaintSelectFace : public VPToolPaintSelect {
public:
    static constexpr uint32_t kType = makeToolCode('L', 'P', 'F', 'S');
    struct FaceSelectionSettings : SelectionSettings {
        int32_t doubleClickArea = 0;  // an AreaMode
        bool selectEntireMesh = false;
    };
    enum AreaMode : int32_t { UVIslandArea = 0, MeshChunkArea = 1, WholeMeshArea = 2 };
    static constexpr double kMultiClickSeconds = 0.33;
    // Seconds of the monotonic clock the presses are timed with; tests replace it.
    static double (*clock)();

    VPToolPaintSelectFace();
    ~VPToolPaintSelectFace() override;
    void loadSettings() override { _loadSettings<FaceSelectionSettings>(); }
    FaceSelectionSettings& faceSettings();
    bool hasCullSettings() const override { return false; }
    bool feathersOwnSelection() const override { return false; }
    bool hasFeatherSetting() const override { return false; }

    bool mouseDown(const VPInputParams& params) override;
    void mouseDrag(const VPInputParams& params) override;
    void mouseUp(const VPInputParams& params) override;
    void mouseMove(const VPInputParams& params) override;
    // On the 2D canvas the picks are the triangles under the UVs the pointer passes.
    bool canvasMouseDown(const CanvasInputParams& params) override;
    void canvasMouseDrag(const CanvasInputParams& params) override;
    void canvasMouseUp(const CanvasInputParams& params) override;
    void canvasMouseMove(const CanvasInputParams& params) override;
    int32_t getMouseCursor(Viewport* viewport, float x, float y) override;
    // The face tool adds its "Double Click:" list, the chunk tool its "Select Entire
    // Mesh" box; the bar ends with the isolation controls.
    void placeToolSettingsUI(Window& window, bool showAntiAliasing) override;
    void placeMiniUI(Window& window) override;
    void onActivate() override { clearMouseOver(); }
    void onDeactivate() override;

    // What the viewports show of the tool: a white outline round what a click would pick
    // under the pointer and the picks of the press being made, filled translucent orange.
    // One or two hovered triangles outline the first one's polygon (drawn as lines); a
    // group of three or more (an island or chunk) is drawn into a mask over the view
    // whose edge is outlined on the device (`drawGroupOverlay`), so a group of many
    // triangles costs one pass however long its border.
    struct OverlayFigures {
        std::vector<vec4> outline;  // segment ends, in pairs
        std::vector<vec4> group;    // the hovered group's triangle corners, in threes
        std::vector<vec4> pending;  // triangle corners, in threes
    };
    static constexpr float kPendingColor[4] = {1.0f, 0.25f, 0.125f, 0.25f};
    // The colours the group is drawn into its mask in: in the world, and on the canvas.
    static constexpr float kGroupMaskColor[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    static constexpr float kCanvasGroupMaskColor[4] = {1.0f, 0.25f, 0.125f, 0.25f};
    static constexpr uint32_t kGroupTriangles = 3;
    // In the world, or (inUV) in the texture's UV square for the 2D canvas, where the
    // outline follows the UV layout's edges.
    OverlayFigures overlayFigures(bool inUV) const;
    // Draw the figures in a 3D viewport and over the canvas; installed by the viewports.
    // The mask hooks draw the group's triangles filled in the colour into the bound mask,
    // whose view rectangle spans the view in interface points.
    using OverlayFunction = void (*)(const VPDrawParams& params, const OverlayFigures& figures);
    using CanvasOverlayFunction = void (*)(const CanvasDrawParams& params, const OverlayFigures& figures);
    using GroupMaskFunction = void (*)(const VPDrawParams& params, const std::vector<vec4>& triangles,
                                       const vec4& colour);
    using CanvasGroupMaskFunction = void (*)(const CanvasDrawParams& params, const std::vector<vec4>& triangles,
                                             const vec4& colour);
    static OverlayFunction OverlayHook;
    static CanvasOverlayFunction CanvasOverlayHook;
    static GroupMaskFunction GroupMaskHook;
    static CanvasGroupMaskFunction CanvasGroupMaskHook;
    void drawOverlay(const VPDrawParams& params) override;
    void drawCanvasOverlay(const CanvasDrawParams& params) override;
    // The hovered group's outline over the current output's view rectangle: `fillMask`
    // draws the group into a cleared one-channel mask of the view's size in interface
    // points (the output and view rectangle restored after), then `drawMaskEdges`. False
    // when the mask or the pass cannot be had.
    bool drawGroupOverlay(const Function<void()>& fillMask);
    // `colour` over the current output, blended by its alpha, on the texels of `mask`
    // that are covered and touch an uncovered one; the mask spans the view rectangle.
    bool drawMaskEdges(TextureResource* mask, const vec4& colour);

    // The input steps with the cast done. A press on `hit` classifies the click (single,
    // double or triple on the same triangle within kMultiClickSeconds); false without a
    // hit or a sub-mesh. `dragAcross` takes each surface point a drag passes.
    bool press(const SurfaceContact* hit);
    void dragAcross(SubMeshSceneObject* subMesh, uint32_t triangle) { clickAt(subMesh, triangle); }
    virtual void clickAt(SubMeshSceneObject* subMesh, uint32_t triangle) { addSelectionAtTri(subMesh, triangle); }
    virtual void doubleClickAt(SubMeshSceneObject* subMesh, uint32_t triangle);
    virtual void tripleClickAt(SubMeshSceneObject* subMesh, uint32_t triangle) { selectMesh(subMesh, triangle); }
    virtual void mouseOver(SubMeshSceneObject* subMesh, uint32_t triangle);
    void clearMouseOver();

    // Adds the polygon of the triangle; picks of one press add up.
    void addSelectionAtTri(SubMeshSceneObject* subMesh, uint32_t triangle);
    // Replaces the picks with the UV island (inUV) or the connected mesh chunk.
    void selectChunk(SubMeshSceneObject* subMesh, uint32_t triangle, bool inUV);
    void selectMesh(SubMeshSceneObject* subMesh, uint32_t triangle);
    void selectArea(int32_t mode, SubMeshSceneObject* subMesh, uint32_t triangle);
    // The picks become `triangles` of the mesh object, each under its sub-mesh; nothing
    // when the object's first sub-mesh is not linked to the selected project.
    void filterSelectionFromIndices(MeshSceneObject* mesh, const std::set<uint32_t>& triangles);
    // Writes the picks into every painting tile's selection and forgets them.
    void finalizeSelection();
    void drawTrisToBuffer(const PaintingTile& tile);

    // Triangle indices of the parent mesh, per sub-mesh.
    std::map<SubMeshSceneObject*, std::set<uint32_t>> pendingTriangles;
    MeshSceneObject* hoverMesh = nullptr;
    std::set<uint32_t> hoverTriangles;
    double lastClickTime = 0.0;
    double lastMultiClickTime = 0.0;
    int64_t lastTriangle = -1;

protected:
    VPToolPaintSelectFace(uint32_t typeCode, const char* name);
    virtual void placeOwnSettingsUI(AutoWindow& panel);
    // The hover of the island and chunk tools: what `pick` would take, leaving the
    // press's picks as they are.
    void hoverWhatAPickTakes(SubMeshSceneObject* subMesh, uint32_t triangle,
                             void (VPToolPaintSelectFace::*pick)(SubMeshSceneObject*, uint32_t));

    // The outline pass's alpha blend and program, made on its first use.
    rux::BlendState overlayBlend;
    SmartReference<ShaderResource> edgeFindShader;

private:
    SmartReference<ShaderResource> mFillShader;
    rux::RasterState mOverlayRaster;
    rux::DepthStencilState mOverlayDepth;
    bool mOverlayTried = false;
    float mLastX = 0.0f, mLastY = 0.0f;
    vec2 mLastCanvasUV{0, 0};
    float mLastCanvasX = 0.0f, mLastCanvasY = 0.0f;
};

class VPToolPaintSelectUVIsland : public VPToolPaintSelectFace {
public:
    static constexpr uint32_t kType = makeToolCode('L', 'P', 'U', 'S');
    VPToolPaintSelectUVIsland() : VPToolPaintSelectFace(kType, "UV Island Select") {}
    void clickAt(SubMeshSceneObject* subMesh, uint32_t triangle) override
    {
        selectArea(UVIslandArea, subMesh, triangle);
    }
    void doubleClickAt(SubMeshSceneObject* subMesh, uint32_t triangle) override { selectMesh(subMesh, triangle); }
    void mouseOver(SubMeshSceneObject* subMesh, uint32_t triangle) override;

protected:
    void placeOwnSettingsUI(AutoWindow&) override {}
};

class VPToolPaintSelectChunk : public VPToolPaintSelectFace {
public:
    static constexpr uint32_t kType = makeToolCode('L', 'P', 'C', 'S');
    VPToolPaintSelectChunk() : VPToolPaintSelectFace(kType, "Mesh Select") {}
    void clickAt(SubMeshSceneObject* subMesh, uint32_t triangle) override
    {
        selectArea(faceSettings().selectEntireMesh ? WholeMeshArea : MeshChunkArea, subMesh, triangle);
    }
    void doubleClickAt(SubMeshSceneObject* subMesh, uint32_t triangle) override { selectMesh(subMesh, triangle); }
    void mouseOver(SubMeshSceneObject* subMesh, uint32_t triangle) override;

protected:
    void placeOwnSettingsUI(AutoWindow& panel) override;
};

// The magic wand: a click picks a texel of a source texture set; the selection is the
// texels connected to it (over the mesh surface or in UV space) whose value lies within
// the tolerance of the picked one, or with "contiguous" off every such texel of every
// tile. Dragging after the click changes the tolerance and selects again.
class VPToolPaintWand : public VPToolPaintSelect {
public:
    static constexpr uint32_t kType = makeToolCode('W', 'A', 'N', 'D');
    struct WandSettings : SelectionSettings {
        int32_t reserved = 0;
        bool contiguous = true;
        float tolerance = 0.125f;  // percent, 0 to 100
        bool space = true;         // contiguous flood over the 3D surface, else in UV space
        int32_t selectFrom = 0;    // 0 current layer, 1 all layers
    };
    // The edited layer's textures of a channel, from the layer effects (null: none).
    using CurrentLayerSourceFunction = SmartReference<TextureResourceSet> (*)(LayerProject& project, int32_t channel,
                                                                             const UDIMTile& tile);
    static CurrentLayerSourceFunction CurrentLayerSourceHook;

    VPToolPaintWand();
    ~VPToolPaintWand() override;
    void loadSettings() override { _loadSettings<WandSettings>(); }
    WandSettings& wandSettings();
    bool feathersOwnSelection() const override { return false; }
    bool hasFeatherSetting() const override { return false; }
    // The panel: Tolerance (0 to 100), Contiguous, Anti-Aliased, the flood's Space (only
    // while contiguous), Select From, and the preview of what the last fill read; a click
    // in it picks there. The mini bar: Tolerance, the two boxes, the culling sliders and
    // the isolation. Changes of the sliders select again once a contiguous fill ran.
    void placeToolSettingsUI(Window& window, bool showAntiAliasing) override;
    void placeMiniUI(Window& window) override;

    bool mouseDown(const VPInputParams& params) override;
    void mouseDrag(const VPInputParams& params) override;
    void mouseUp(const VPInputParams& params) override;
    // On the 2D canvas a click picks at the triangle under the UV it shows.
    bool canvasMouseDown(const CanvasInputParams& params) override;
    void canvasMouseDrag(const CanvasInputParams& params) override;
    void canvasMouseUp(const CanvasInputParams&) override { release(); }
    void onDeactivate() override;

    // The input steps with the cast done: a press on `hit` fills from it (a miss
    // deselects; false); a drag of (dx, dy) pixels changes the tolerance, ten times
    // finer with Control (modifier bit 2); the release forgets the downloaded sources.
    bool press(const SurfaceContact* hit);
    void dragBy(float dx, float dy, uint32_t modifiers);
    void release();
    void doFill();

    SurfaceContact contact;
    vec4 pickPoint{0.5f, 0.5f, 0.0f, 0.0f};
    bool dragging = false;
    SmartReference<TextureResourceSet> sourceSet;
    std::map<UDIMTile, SmartReference<Image>> imageCache;
    SmartReference<SurfaceFlooder> flooder;

private:
    void refillIfFlooding();
    void placeToleranceAndModes(AutoWindow& panel, bool compact);
    void runFill(LayerProject& project, int32_t channel);
    void runMatch(LayerProject& project);
    SmartReference<TextureResource> generateEmptyTexture(LayerProject& project, const UDIMTile& tile);

    SmartReference<ShaderResource> mMatchShader;
    float mLastX = 0.0f, mLastY = 0.0f;
};

// Made by the factory without a decal to place.
class VPToolDecal : public VPTool {
public:
    static constexpr uint32_t kType = makeToolCode('D', 'E', 'C', 'L');
    VPToolDecal() : VPTool(kType, "Decal") {}
};

// Registers the codes above and those of the flood fill and gradient tools with the
// tool factory.
void registerPaintTools();

}  // namespace qorv
