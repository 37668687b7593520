#pragma once

// The 3D viewport: shows the editor's scene through a camera (a scene camera, one of its
// own axis-aligned or perspective cameras, or one that follows another object). Every
// tick it builds the render options from its settings and the camera, keeps a renderer
// of the chosen kind and renders one accumulation sample; it turns mouse input into
// camera navigation or tool input, answers which object and triangle lie under a point
// from a cached pick image, frames objects, and reads and writes its workspace state.
//
// Coordinates are GUI world points unless said local. Main thread only.

#include "app/FrameTimer.h"
#include "core/Vector.h"
#include "viewport/Viewport.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qorv {

struct AxisBounds;
class CameraSceneObject;
class Event;
class EventLayerProjectRequest;
class FrameBacking;
class FrameBudget;
class PostRender;
class Image;
class Scene;
class SceneRenderer;
class SubMeshSceneObject;
class TextureResourceSet;
class TransformSceneObject;
class VPGuideTextureSetPreview;
class VPGuideDragMaterial;
class VPGuideTexturePreview;
class VPRenderProgress;
struct SceneRenderOptions;
struct View;
class VPTool;
struct VPInputParams;

class ViewportScene : public Viewport {
public:
    enum CardinalDirection : uint32_t { Perspective = 0, Front, Back, Right, Left, Top, Bottom };
    // Viewport actions of a mouse button and modifier word.
    enum Action : int32_t { ActTool = 0, ActFocus = 1, ActRotate = 3, ActPan = 4, ActZoom = 5, ActSky = 6, ActOrbit = 7 };
    static constexpr int32_t kNoChannel = 24;
    static constexpr int32_t kModeCount = 31;

    struct Settings {
        int antiAliasing = 1;    // 0 None, 1 Temporal
        int resolution = 1;      // 0 Low, 1 Standard, 2 High DPI
        bool wireframe = false;
        float wireframeColor[4] = {0.902f, 0.902f, 0.902f, 0.5f};
        bool showScaleReference = false;
        float scaleReferenceColor[4] = {0.9f, 0.9f, 0.9f, 1.0f};
        int selectionBehavior = 1;  // 0 None, 1 Fade, 2 Always On
        bool showGuides = true;
        bool independentCenter = true;
        bool independentScale = true;
        // Milliseconds since the view or the scene last changed.
        static float accumulatedTime;
    };
    struct UpscaleOptions {
        uint32_t mode = 0;  // 0 Off, 1 On, 2 Auto (stored only: no upscaler here)
        uint32_t algorithm = 1;
        uint32_t third = 0;
    };

    ViewportScene();
    ~ViewportScene() override;

    // ---- Per tick (static) ----
    static const std::vector<ViewportScene*>& getAllViewports();
    static void updateAll(uint64_t frameID);
    // While a drag is in progress, the viewport whose scene preview shows it: the last
    // rendering viewport that holds the drag point, or any rendering viewport for a
    // payload other than layers. Null when not dragging or none qualifies.
    static ViewportScene* findDragPreviewTarget();
    // Waits for the pending compile jobs of a transaction: a progress dialog for two or
    // more, a plain wait for one.
    static void waitForShaderCompileJobs(uint64_t transaction);
    // Frees the renderer of `from` and of every viewport after it (null: all).
    static void releaseResourcesForAllViewports(ViewportScene* from);
    static void resetRenderQuality();
    // The most frames a raster viewport accumulates after a change (0, the default: as
    // many as its anti-aliasing setting asks, 128 or 256). The program's window runs cap
    // it (main.cpp, LANTRIX_VIEWPORT_SAMPLES): on the CPU driver the frames that refine
    // every change were most of their time, and what they check does not depend on them.
    static void setSampleCap(int32_t cap);
    // Serves the traced renderer kinds that have no renderer registered with the raster
    // renderer reporting the kind asked for (every new viewport does this).
    static void registerRendererStandIns();
    static float getRenderQuality();
    // Times viewport rendering (the frame budget's timer, which reads it).
    static FrameTimer& RenderTimer;
    // The render output size used when the scene has no render settings or they hold a
    // size of 0.
    static constexpr uint32_t kDefaultOutputWidth = 1920, kDefaultOutputHeight = 1080;

    bool shouldRenderScene() const;
    void update(uint64_t frameID);
    // Renders the scene into the renderer's backing, then the interfaces drawn over it.
    // The scene itself is rendered again only when something it depends on moved since
    // the last render (the scene's change counter, which every edit of what the renderers
    // read moves, the render options and views, the renderer), while its accumulation is
    // still refining, and while inputs that bypass the counter may be at work (a mouse
    // button held in any frame, a drag and drop, texture loads); otherwise the picture
    // kept from the last render is put back and only the interfaces are drawn again.
    void renderScene() const;
    // How many times renderScene rendered the scene itself.
    uint64_t getSceneRenderCount() const { return mSceneRenderCount; }
    bool needsRayTracing() const;
    int32_t getViewMode() const;
    SceneRenderer* getSceneRenderer() const { return mRenderer.get(); }
    // Puts a renderer in place (tests, and callers that made one themselves).
    void setSceneRenderer(SceneRenderer* renderer);
    FrameBacking* getFrameBacking() const;
    const SceneRenderOptions& getRenderOptions() const { return *mOptions; }
    SceneRenderOptions& getRenderOptions() { return *mOptions; }
    VPRenderProgress* getRenderProgress() const { return mProgress.get(); }
    Settings& getSettings() { return mSettings; }
    const Settings& getSettings() const { return mSettings; }
    UpscaleOptions& getUpscaleOptions() { return mUpscale; }

    // ---- Control ----
    void setBounds(const GUIRect& rect) override;
    void animateSelf() override;
    void drawSelf() const override;
    // Scene loads and changes, renames and mesh changes.
    void handleEvent(const Event* event) override;

    // ---- Cameras and view modes ----
    CameraSceneObject* getCurrentCamera() const;
    void setCurrentCamera(CameraSceneObject* camera, bool isVirtual = false, TransformSceneObject* lookThrough = nullptr);
    void setVirtualCamera(CardinalDirection direction, bool frame);
    void setVirtualCamera(TransformSceneObject* object);
    CameraSceneObject* getVirtualCamera() const;
    static std::vector<CameraSceneObject*> getVirtualCameras();
    static const char* cardinalName(uint32_t direction);
    bool isCameraLocked() const;
    bool isCardinalCamera() const;
    bool isOrthoCardinalCamera() const;
    bool isTrackedCamera() const { return mTrackedObjectID != 0; }
    uint64_t getCameraID() const { return mCameraID; }
    // Aligns other orthographic viewports with this one (bounds may be empty).
    void independentTransformCheck(const AxisBounds& bounds);
    void updateDefaultCameraName() override;
    // Rebuild the camera list's menu (cameras, "New Camera", lights, the 2D canvas and
    // the axis views) and the view-mode list's menu (modes and render passes).
    void onBuildCameraList();
    void onBuildComponentViewList();
    // "New Camera": a scene camera looking like the current one becomes current.
    CameraSceneObject* newCamera();
    // Selects the object in the "scene" window's outline and scrolls to it (without an
    // outline, in the editor).
    static void selectInSceneOutline(SceneObject* object);
    // Moves a texture coordinate through the texture stage of the sub-mesh's material,
    // when it has one (true).
    static bool textureStageUV(const SubMeshSceneObject* sub, vec4& uv);

    void setViewportMode(int32_t mode);
    int32_t getViewportMode() const { return mViewportMode; }
    void setNextViewportMode() override;
    void setPreviousViewportMode() override;
    void setDefaultViewportMode() override { setViewportMode(0); }
    int32_t getPaintingDisplayChannel() const { return mPaintingChannel; }
    // The painting display: a channel of the selected texture project (-1 the current
    // map) on the project's meshes; nothing without a selected project. Keeps the render
    // pass, which decides between full and draft quality.
    void setViewportModeForPainting(int32_t channel);
    // The baked map of that name on the meshes of every baker object.
    void setViewportModeForBaking(const std::string& mapName);
    const std::string& getBakerPreviewMap() const { return mBakerPreviewMap; }
    bool getShowComposite() const { return mShowComposite; }
    // The names of the enabled maps of every baker object, scene order, each once.
    void buildBakerMapList(std::vector<std::string>& names) const;
    // The view-mode list's caption: the pass, the baked map or the painting display.
    void updateViewportModeText();
    // Step 5 of animateSelf: keeps the texture-set preview showing the painting display
    // or the baked map, and leaves both when neither can be shown any more.
    void updatePaintingDisplay();
    // The texture-set preview or the scene's texture preview guide shows something:
    // passes render unlit, without depth of field and post effects.
    bool previewActive() const;
    VPGuideTextureSetPreview* getTextureSetPreview() const { return mTextureSetPreview.get(); }
    TextureResourceSet* getDisplayTextureSet() const { return mDisplayTextureSet.get(); }
    // The mode at a cycle position (30 positions), and a mode's position (31 for none).
    static int32_t cycleMode(uint32_t position);
    static uint32_t cyclePosition(int32_t mode);
    static const char* modeName(int32_t mode);

    // ---- Input, picking and framing ----
    static int32_t getAction(uint32_t button, uint32_t modifiers, bool dragging);
    // The input surface's handlers. A press the active tool takes gives it that button's
    // drags and release (sVPToolHasClick); presses of other buttons meanwhile do nothing.
    // `input` is the frame's input state of the event (null: a default one).
    void onMouseDown(uint32_t button, float x, float y, uint32_t modifiers, const Input* input = nullptr);
    void onMouseDrag(uint32_t button, float x, float y, float dx, float dy, uint32_t modifiers,
                     const Input* input = nullptr);
    void onMouseUp(uint32_t button, float x, float y, uint32_t modifiers, const Input* input = nullptr);
    void onMouseMove(float x, float y, float dx, float dy, uint32_t modifiers, const Input* input = nullptr);
    void onMouseScroll(float amount, uint32_t modifiers);
    // The active tool accepted the current press; the button it holds.
    static bool sVPToolHasClick;
    static uint32_t sVPMouseButton;
    // The tool input of the event being handled (the last one seen), and of any world
    // point (no delta; rays at that point).
    VPInputParams getVPToolInputParams() const;
    VPInputParams getWSInputParams(float x, float y) const;
    // "duplicate" and "group", then the active tool, then the arrow keys for the scene
    // outline.
    bool focusedInputKey(const Input& input) override;
    // Turns the scene's sky about the vertical axis by amount x 0.5 degrees.
    void applySkyBoxRotation(float amount);

    // The scene's guides found at construction (the last of each class), while the scene
    // still lists them; null otherwise.
    VPGuideTexturePreview* getTexturePreviewGuide() const;
    VPGuideDragMaterial* getDragMaterialGuide() const;

    // ---- Drag and drop (library items, materials, layers) ----
    // Library kinds: 2 material, 3 sky, 4 texture, 5 smart material, 6 smart mask,
    // 7 brush, 8 object.
    // A smart material prepares the pick image once, so hovering does not render it.
    void dragEnter(float x, float y, const SmartReference<DragPayload>& payload) override;
    // Whether a drop here would be taken: skies and objects anywhere; materials and
    // brushes over a mesh; smart materials over a mesh of the selected texture project.
    bool dragHover(float x, float y, const SmartReference<DragPayload>& payload) override;
    // Skies and objects are loaded; materials, library materials and layers go to the
    // material assignment with the sub-mesh under the point (a drop on empty space is
    // taken and does nothing). False outside the viewport and for other payloads.
    bool dragDropped(float x, float y, const SmartReference<DragPayload>& payload) override;
    void scrollCameraInOut(float amount, bool zoom);
    // Fly keys in the current viewport (see flyKeys).
    void globalInputKey(const Input& input) override;
    // Option alone held for 0.25 s makes W/S, A/D and Q/E move the camera by `step`
    // along its forward, right and up axes; Control or Command re-arm the delay.
    void flyKeys(const Input& input, float step);
    static float sTimerHack;
    // Frames the clicked surface point and orbits it at the camera's distance.
    void orbitAtPoint(float x, float y);
    // The camera focuses on the mesh under the point.
    void setFocusFromScreenCoords(float x, float y);
    MouseOverSample samplePixel(float x, float y, bool ignoreScene) const override;
    bool tryRaycast(const vec4& origin, const vec4& direction, MouseOverSample& sample, bool ignoreScene) const;
    bool getSceneObjectAt(float x, float y, bool meshesOnly, vec4& position) const override;
    SceneObject* findSceneObjectAt(float x, float y, bool meshesOnly, vec4& position) const;
    // "Select Material" of the context menu: at the active context menu's click origin,
    // see selectMaterialAt.
    void onSelectMaterial();
    // The camera focuses on the mesh under the point (world points); a sub-mesh's
    // material becomes the selection of the palette of the window "material".
    void selectMaterialAt(float x, float y);
    // The object under the point (meshes only while guides are hidden), held.
    SmartReference<SceneObject> getObjectUnder(float x, float y) const;
    void frameSelected() override;
    void frameAll() override;
    virtual void frameObject(const SceneObject* object);
    void toggleGuidesDisplay() { mSettings.showGuides = !mSettings.showGuides; }
    bool areGuidesDisplayed() const { return mSettings.showGuides; }
    const vec4& getPanAnchor() const { return mPanAnchor; }

    // ---- Settings and workspace ----
    void openSettingsWindow(AutoWindow* window) override;
    // Bumps the scene's change counter: every renderer restarts its accumulation.
    void restartRendering();
    float getPixelScale() const override;
    void serialize(Workspace::ViewportNodeDesc* desc) const override;
    void deserialize(const Workspace::ViewportNodeDesc* desc) override;

    // ---- Views, safe frame and rays ----
    // The size of a final render, from the scene's render settings; the safe frame
    // takes its aspect (width / height).
    void getRenderOutputSize(uint32_t& width, uint32_t& height) const;
    float getRenderAspect() const;
    View getView(const CameraSceneObject* camera = nullptr) const;
    View getViewPrev(const CameraSceneObject* camera = nullptr) const;
    void adjustView(View& view, bool safeFrame) const;
    float getExpandedSafeFrameFOV(const View& view, bool safeFrame) const;
    float getExpandedSafeFrameOrthoScale(const View& view, bool safeFrame) const;
    void getSafeFrameCropFactors(const CameraSceneObject* camera, float& cx, float& cy) const;
    // The two bands (x0, y0, x1, y1 each, world points) drawSafeFrame fills; false for none.
    bool getSafeFrameBands(float out[2][4]) const;
    void drawSafeFrame(float opacity) const;
    matrix getViewMatrix() const override;
    matrix getProjectionMatrix() const override;
    vec4 screenCoordsToRayOrigin(float x, float y) const;
    vec4 screenCoordsToRayDirection(float x, float y, bool distort) const;
    vec4 worldPosToVPPixelCoords(const vec4& world) const;
    void updateLookups(bool force, bool ignoreScene) const override;
    // The pick image (8 bytes a pixel: id low 32 bits, triangle; top row first), or null.
    const Image* getPickImage() const;
    void sceneChanged() { mPickKey[1] = 0; }
    void meshChanged() { ++mPickKey[0]; }

    // The view and scene keys of the pick image for the current state.
    void pickKeys(uint64_t& viewKey, uint64_t& sceneKey) const;
    // Camera views hashed with the sky orientation (what animateSelf compares).
    uint64_t viewChangeKey() const;

private:
    View viewForRays() const;
    vec4 localPoint(float x, float y) const;
    Scene* scene() const;
    void findPanAnchor(float x, float y);
    // The sub-mesh under a point by the undistorted view ray there, reusing the pick
    // image; false when nothing is hit.
    bool dropTarget(float x, float y, bool ignoreScene, MouseOverSample& sample) const;
    // The event getVPToolInputParams describes.
    struct ToolEvent {
        uint32_t button = 0;
        float x = 0.0f, y = 0.0f, dx = 0.0f, dy = 0.0f;
        uint32_t modifiers = 0;
    };
    void recordToolEvent(uint32_t button, float x, float y, float dx, float dy, uint32_t modifiers, const Input* input);
    // Hands the tool a drag for each motion of the tick before this event's, then
    // records this event as moving on from the last of them.
    void dragThroughMotionTrail(VPTool& tool, uint32_t button, float x, float y, float dx, float dy,
                                uint32_t modifiers, const Input& input);
    VPInputParams makeToolInput(const ToolEvent& event, float rayX, float rayY) const;
    // The viewport whose tool press sVPToolHasClick stands for.
    static const ViewportScene* sToolClickOwner;
    void afterNavigation(const char* hint);
    void frameBoundsTail(const AxisBounds& bounds);
    bool gatherBounds(const SceneObject* object, AxisBounds& bounds) const;
    void releaseDisplayTexture();
    void handleLayerProjectRequest(const EventLayerProjectRequest& request);
    // Stepping through the painting channels and the baked maps; false when the step
    // is not theirs to make.
    bool stepPainting(bool forward);
    bool stepBaking(bool forward);

    SmartReference<SceneRenderer> mRenderer;
    // Made on first present (it needs the device).
    mutable SmartReference<PostRender> mPostRender;
    std::unique_ptr<SceneRenderOptions> mOptions;
    // What the picture kept in the backing was rendered from (see renderScene).
    mutable const SceneRenderer* mKeptRenderer = nullptr;
    mutable uint64_t mKeptRenderKey = 0;
    mutable uint64_t mSceneRenderCount = 0;
    mutable size_t mLoadsAtLastTick = 0;
    uint64_t mViewChangeKey = 0;
    SmartReference<VPRenderProgress> mProgress;
    Settings mSettings;
    int32_t mViewportMode = 0;
    UpscaleOptions mUpscale;
    std::string mWorkspaceCameraName;
    uint64_t mWorkspaceCameraID = 0;
    uint64_t mCameraID = 0;
    uint64_t mLastRenderedCameraID = 0;
    SmartReference<CameraSceneObject> mVirtualCamera;
    uint64_t mTrackedObjectID = 0;
    vec4 mPanAnchor{0, 0, 0, 0};
    ToolEvent mToolEvent;
    Input mToolEventInput;
    bool mShowComposite = true;
    int32_t mPaintingChannel = kNoChannel;
    SmartReference<VPGuideTextureSetPreview> mTextureSetPreview;
    SmartReference<TextureResourceSet> mDisplayTextureSet;
    uint64_t mDisplayTextureKey = 14695981039346656037ull;  // the 64-bit FNV offset basis
    bool mSavedChannelFlag = false;
    int32_t mSavedPaintingChannel = kNoChannel;
    std::string mBakerPreviewMap;
    // Not owned: the scene's guide list holds them.
    mutable VPGuideTexturePreview* mTexturePreviewGuide = nullptr;
    mutable VPGuideDragMaterial* mDragMaterialGuide = nullptr;
};

}  // namespace qorv
