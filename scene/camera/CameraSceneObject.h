#pragma once

// The camera scene object ("CAMO"): the view that viewports look through and final
// renders render from, with the camera's lens, navigation state, limits, focus, depth of
// field, bokeh aperture, flare, motion blur, look-at target and post effect.
//
// The view's world matrix holds the right, up and backward axes and the position
// (elements 0-2, 4-6, 8-10 and 12-14); the camera looks along the negative backward
// axis ("view axis" below). The orbit pivot lies the orbit distance in front of it.
// Rotation angles are pitch, yaw and roll in degrees, composed Y-X-Z.
//
// Its transform and its camera track stay out of the main undo history: they travel in
// the per-camera history track ("CamSOSUB").
//
// Navigation lives in CameraNavigation.cpp, limits and handles in CameraLimits.cpp,
// focus and look-at in CameraFocus.cpp. Main thread only.

#include "render/Aperture.h"
#include "render/View.h"
#include "scene/TransformSceneObject.h"

#include <memory>
#include <string>
#include <vector>

namespace qorv {

class AutoWindow;
class Backdrop;
class Control;
class Dial;
class ListBox;
class PostEffect;
class ValueTracker;

// Where a ray (unit direction) enters and leaves a sphere: false, and the outputs
// untouched, when it passes outside; a ray through a sphere of radius 0 gets its centre.
bool raySphereIntersect(vec4& nearPoint, vec4& farPoint, const vec4& origin, const vec4& direction,
                        const vec4& center, float radius);

class CameraSceneObject : public TransformSceneObject {
public:
    static constexpr uint32_t kType = fourCC("CAMO");

    enum HandleType : uint32_t { None = 0, Center = 1, PitchMin = 2, PitchMax = 3, YawMin = 4, YawMax = 5 };
    enum PanLimitMode : uint32_t { PanNone = 0, PanLocked = 1, PanYOnly = 2 };
    enum DofMode : int32_t { DofOff = 0, DofPostEffect = 1, DofRayTraced = 2 };

    struct CameraLimits {
        bool nearOn = false;
        bool farOn = false;
        float minRadius = 0.0f;
        float maxRadius = 0.0f;
        bool angleOn[3] = {false, false, false};  // pitch, yaw, roll (roll is stored only)
        float minAngle[3] = {-45.0f, -90.0f, 0.0f};  // relative to the offset
        float maxAngle[3] = {45.0f, 90.0f, 0.0f};
        float offset[3] = {0.0f, 0.0f, 0.0f};
        bool panLock[3] = {false, false, false};  // world X, Y, Z; follows the pan mode
        bool initialised[4] = {false, false, false, false};  // near, far, pitch, yaw
    };

    // A link to a panel control that does not keep the control in use: once nothing but
    // this link holds it (the panel was rebuilt or closed) it reads as none.
    template <class T>
    class ControlLink {
    public:
        ControlLink& operator=(T* control)
        {
            mControl = control;
            return *this;
        }
        T* get() const
        {
            if (mControl && mControl->refCount <= 1)
                mControl = nullptr;
            return mControl.get();
        }

    private:
        mutable SmartReference<T> mControl;
    };

    explicit CameraSceneObject(Scene* scene);
    ~CameraSceneObject() override;

    // ---- Scene object ----
    uint32_t getType() const override { return kType; }
    void scaleUnits(float factor, bool importOnly) override;
    void transformChanged() override;
    // A new parent moves the camera in the world: the view follows.
    void parentChanged() override;
    // Origin and direction in the camera's own frame (the camera at the origin).
    bool rayIntersect(const vec4& origin, const vec4& direction, float& distance, bool meshesOnly, float size,
                      bool perspective) const override;
    void update() override;
    void supplyTools(std::vector<SmartReference<VPTool>>& tools) override;
    void write(Serializer& serializer) const override;
    void writeHistoryExtra(Serializer& serializer) const override;
    void read(Serializer& serializer) override;
    void readHistoryExtra(Serializer& serializer) override;
    void readFinalize(Serializer::Hint hint) override;
    bool transformInMainHistory() const override { return false; }
    bool motionHint() const override { return mMotionHint; }
    bool motionHistoryHint() const override { return mMotionHistoryHint; }
    // The next frame starts without temporal history (the projection changed).
    void clearMotionHistory() { mMotionHistory = false; }

    void writeCameraTrackBlock(Serializer::Hint hint, WriteBlock& block) const;
    void readCameraTrackBlock(Serializer::Hint hint, const ReadBlock& block);
    // The visible backdrops of the camera's scene, depth first from the root.
    void getBackdrops(std::vector<const Backdrop*>& list) const;
    // Inserts the camera, focus and centre tools after the first tool of type
    // `afterType` in `tools`, or appends them when there is none.
    void insertTools(std::vector<SmartReference<VPTool>>& tools, uint32_t afterType);

    const View& getView() const { return view; }
    View& getView() { return view; }
    PostEffect& getPostEffect() { return *mPostEffect; }
    const PostEffect& getPostEffect() const { return *mPostEffect; }
    // Every setting of `effect`, the grain seed and the curves included; the curve lookup
    // textures are shared, not rebuilt. The camera's curves stay its own.
    void setPostEffect(const PostEffect& effect);
    // The post effect panel's "Load..." and "Save...": a preset file chosen in a file
    // panel; a cancelled panel or a file that fails changes nothing.
    static void onLoadPost(Control*, CameraSceneObject* camera);
    static void onSavePost(Control*, CameraSceneObject* camera);

    // ---- Navigation ----
    void yaw(float degrees);
    void pitch(float degrees);
    void roll(float degrees);
    void setTransformFromAngles();
    void panRight(float amount);
    void panUp(float amount);
    // Positive moves away from what the camera looks at.
    void panBackward(float amount);
    // Fly movement along the local axes (x right, y up, z backward), times the move speed.
    void move(const vec4& direction);
    void zoom(float amount);
    void frameBounds(const AxisBounds& box);
    float getMoveSpeed();
    float getPanSpeed(bool useScene) const;
    float getOrbitRadius() const { return orbitRadius; }
    void setOrbitRadius(float radius);
    vec4 getPivotPoint() const;
    const float* getRotationAngles() const { return angles; }
    void generateAngles(float out[3]) const;
    static void onChangeAutoSpeedCalc(Control*, CameraSceneObject* camera);

    // ---- Limits and handles ----
    void applyAngleLimits(vec4& change) const;
    void applyAngleLimitEdits(vec4& change);
    void applyPanLimits(vec4& change) const;
    void applyOrbitRadiusLimits(float& change) const;
    static void onChangePanMode(Control*, CameraSceneObject* camera);
    static void onTogglePitchLimit(Control*, CameraSceneObject* camera);
    static void onToggleYawLimit(Control*, CameraSceneObject* camera);
    static void onToggleOrbitNear(Control*, CameraSceneObject* camera);
    static void onToggleOrbitFar(Control*, CameraSceneObject* camera);
    static void onCenterLimits(Control*, CameraSceneObject* camera);
    // The panel's handlers for edited orbit limits: keep minimum <= maximum.
    static void onChangeLimitsMin(Control*, CameraSceneObject* camera);
    static void onChangeLimitsMax(Control*, CameraSceneObject* camera);
    bool nearMinAngleLimit(int axis) const;
    bool nearMaxAngleLimit(int axis) const;
    bool nearAngleLimitCenter() const;
    // -1 when there are no handles (orbit style off or no orbit distance).
    float getHandleDistance() const;
    float getHandleDistance(float distance) const;
    vec4 getHandlePosition(HandleType handle) const;
    float getHandleSize(HandleType handle) const;
    bool isGlowingHandle(HandleType handle) const;
    HandleType overHandle(const View& view, const vec4& origin, const vec4& direction, bool) const;
    void dragHandle(const View& view, const vec4& previousOrigin, const vec4& origin, const vec4& previousDirection,
                    const vec4& direction);

    // ---- Focus and look-at ----
    void setFocusPoint(const vec4& point);
    static void onToggleAutoFocus(Control*, CameraSceneObject* camera);
    static void onChangeFocalDist(Control*, CameraSceneObject* camera);
    static void onFocusPoint(Control*, CameraSceneObject* camera);
    // Looked up by id: the camera never keeps a deleted object (or its own ancestor) alive.
    SmartReference<SceneObject> getLookAtTargetObject() const;
    void setLookAtTarget(SceneObject* target, bool takeAimPoint);
    void checkFollowTarget();
    // The focus distance in effect: the sticky one while sticky focus is on.
    float getFocusDistance() const { return dofAutoFocus ? dofAutoFocusDistance : dofFocusDistance; }

    // ---- Lens ----
    static void onChangeFOV(Control*, CameraSceneObject* camera);
    static void onChangeFocalLength(Control*, CameraSceneObject* camera);
    static void onChangeApertureShape(Control* listBox, CameraSceneObject* camera);
    static void onCustomApertureShape(Control*, CameraSceneObject* camera);
    uint64_t getSelectedApertureTick() const;
    void setAperture(uint64_t tick);
    // Sets the field of view a lens of this focal length (mm) gives on a 24 mm high film
    // gate; lengths that are not positive and finite are ignored (imports pass whatever
    // their files hold).
    void setFocalLength(float millimetres);
    // Loads the bokeh shape and keeps the path it loaded (the default circle's when the
    // shape could not be read).
    void loadApertureShape(const std::string& path, bool fixLegacy);
    // Whether a shape path read from a file names a picture on disk: a regular file with
    // an image extension (a device, pipe or folder would block or feed the reader
    // without end).
    static bool isShapePicture(const std::string& path);

    // ---- Panel (CameraSettingsPanel.cpp, CameraLensPanel.cpp, CameraPostPanel.cpp) ----
    // Every value control is bound to the same setting of every selected camera; this
    // camera (one of the selection) is the panel's own and takes the reset entries.
    void placeGUI(AutoWindow* window) override;
    void placeGUIMultiSelect(AutoWindow* window, const std::vector<SceneObject*>& selection) override;
    // The orbit-distance limit rows, bound to every selected camera.
    void addLimitGUIMultiSelect(const std::vector<SceneObject*>& selection, AutoWindow* drawer, const char* minLabel,
                                const char* minTooltip, const char* maxLabel, const char* maxTooltip, float low,
                                float high, float exponent);
    // The same rows bound to two values of this camera only.
    void addLimitGUI(AutoWindow* drawer, const char* minLabel, const char* minTooltip, float& minValue,
                     const char* maxLabel, const char* maxTooltip, float& maxValue, float low, float high,
                     float exponent);

    // ---- Fields, in the order of their defaults ----
    HandleType draggedHandle = None;
    HandleType hoveredHandle = None;
    uint64_t lookAtTargetId = 0;
    float lookLag = 50.0f;
    vec4 lastAimPoint{0, 0, 0, 0};
    bool followTarget = false;
    uint32_t panLimitMode = PanNone;
    View view;
    View previousView;
    bool safeFrame = false;
    float safeFrameAlpha = 0.75f;
    std::string dofShape = Aperture::DefaultPath;
    Aperture aperture;
    int32_t dofMode = DofOff;
    float dofFocusDistance = 10.0f;
    float dofAperture = 2.8284271f;  // f-number
    float dofRatio = 1.0f;           // anamorphic bokeh ratio
    bool dofAutoFocus = false;       // sticky focus
    float dofAutoFocusDistance = 10.0f;
    vec4 dofFocusPoint{0, 0, 0, 0};
    float flareStrength = 1.0f;
    float flareCoating = 0.0f;
    float flareSize = 5.0f;
    bool motionBlur = false;
    bool motionBlurLoop = false;
    float shutterTime = 1.0f / 60.0f;
    uint32_t motionBlurSamples = 16;
    bool orbit = true;
    bool autoMoveSpeed = true;
    bool autoPanSpeed = true;  // stored and restored only
    float moveSpeed = 1.0f;
    float panSpeedFactor = 1.0f;
    float panSpeed = 1.0f;  // stored, scaled and restored; navigation does not read it
    float angles[3] = {0.0f, 0.0f, 0.0f};  // pitch, yaw, roll
    float orbitRadius = 0.0f;
    float focalLength = 0.0f;  // mm, as last derived or typed; not saved
    ControlLink<ListBox> apertureList;
    CameraLimits limits;
    bool limitEditMode = false;
    bool mirrorEdit = false;
    ControlLink<Dial> fStopDial;
    ControlLink<ValueTracker> focusDistanceSlider;
    ControlLink<ValueTracker> focusDistanceText;

    // Names the rest of the program reads the lens by.
    float& fieldOfView = view.fieldOfView;        // vertical, degrees
    float& orthographicScale = view.orthoHeight;  // visible height of the orthographic view
    float& dofRotation = aperture.rotation;       // degrees

    // "Use Limits in Viewport": every camera's limits act only while it is set (the ±90°
    // pitch bound always holds). The last camera read decides it.
    static bool sPreviewLimits;
    // The preset shape paths the lens panel lists, item i standing for path i.
    static std::vector<std::string> sPresetApertures;
    // The post effect panel's "Presets" list: item i + 2 stands for path i.
    static std::vector<std::string> sPresetPostFiles;
    // The panel's drawers as the user left them, shared by every camera panel.
    static bool sControlOpenClose, sLimitsOpenClose, sLensOpenClose, sFocusOpenClose, sLensFlareOpenClose,
        sMotionBlurOpenClose, sChromaticOpenClose, sPostOpenClose, sColorOpenClose, sSharpnessOpenClose,
        sBloomOpenClose, sVignetteOpenClose, sGrainOpenClose;

private:
    // Before the first change of the view after an update: keeps the view as it was.
    void noteViewChange();
    // The camera position and view axis of the view's world matrix.
    vec4 viewPosition() const { return vec4(view.transform[12], view.transform[13], view.transform[14], 1.0f); }
    vec4 viewAxis() const { return vec4(view.transform[8], view.transform[9], view.transform[10], 0.0f); }
    void registerAnimatedProperties();
    void setKeyFrameRecording(const char* property, bool record);
    // Moves the local position by `change` along the local transform's axes.
    void moveLocal(const vec4& change);

    std::unique_ptr<PostEffect> mPostEffect;
    bool mViewChanged = false;
    bool mMotionHistory = false;
    bool mMotionHint = false;
    bool mMotionHistoryHint = false;
    // Whether the look-at target id was resolved since it was read.
    bool mTargetResolved = true;
};

}  // namespace qorv
