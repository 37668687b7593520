#pragma once

// The transform gizmo: a viewport tool that selects scene objects by clicking and moves,
// rotates and scales what its target holds with handles around the target's frame. The
// target is an interface, so other tools hand the gizmo their own (projectors,
// directions); TargetScene moves the scene's selection. Handle sizes are multiples of
// getSize, the world length of 160 units of the view's height at the gizmo, so the
// gizmo keeps its size on screen.
//
// A press on a handle grabs it (rings and scale cubes lock the mouse, so a drag keeps
// turning past the window's edge); each drag step maps the rays to one matrix the target
// applies; the release ends the sequence. Snapping rounds the accumulated drag, so the
// object follows the pointer in steps and a drag back returns it exactly. Holding Ctrl
// alone snaps as if snapping were on.
//
// The variants offer subsets of the handles: "SLCT" only selects, "TRSL" moves, "ROT8"
// rotates, "SCLE" scales; "XFRM" offers all but the planar discs.
//
// Main thread only.

#include "core/Matrix.h"
#include "viewport/LineRender.h"
#include "core/Vector.h"
#include "render/ToolState.h"
#include "render/View.h"
#include "scene/SceneTransform.h"

#include <cstdint>
#include <string>

namespace qorv {

class Scene;
class SceneObject;

class VPToolTransform : public VPTool {
public:
    // What the gizmo transforms.
    class Target : public SmartReferenceObject {
    public:
        ~Target() override = default;
        virtual bool empty() const = 0;
        // A locked target ignores drags (its handles can still be grabbed).
        virtual bool locked() const = 0;
        // The gizmo's frame: unit axes and a position.
        virtual matrix getTransform(bool worldSpace) = 0;
        virtual void multiplySequenceStarted() {}
        // Applies m: local in the target's own frame (this·m), else in world space
        // (m·this); pivot moves the pivot instead; scaleOnly is a scale about the pivot.
        // text names the undo step.
        virtual void multiply(const matrix& m, bool local, bool pivot, bool scaleOnly, const char* text) = 0;
        virtual void multiplySequenceFinished() {}
    };

    // The scene's selection: its top-level gizmo-movable objects (none of their
    // ancestors selected), in selection order. Several objects, or world space, share one
    // frame at the centre of their pivots' box, kept (and turned by the drags) until the
    // selection, the timeline frame or a tool activation changes.
    class TargetScene : public Target {
    public:
        explicit TargetScene(Scene* scene) : mScene(scene) {}
        bool empty() const override;
        bool locked() const override;
        matrix getTransform(bool worldSpace) override;
        void multiplySequenceStarted() override;
        void multiply(const matrix& m, bool local, bool pivot, bool scaleOnly, const char* text) override;
        void multiplySequenceFinished() override;

    private:
        std::vector<SceneObject*> topLevelSelection() const;
        uint64_t groupKey() const;

        Scene* mScene;
        matrix mGroupFrame;
        uint64_t mGroupKey = 0;
    };

    struct TransformSettings : Settings {
        bool selectionEnabled = true;
        bool rotationSnapping = false;
        float rotationStep = 15.0f;  // degrees
        bool translationSnapping = false;
        float translationStep = 0.5f;  // scene units
        bool worldSpace = false;
    };

    enum SubHandle : uint32_t {
        None = 0,
        TranslateX, TranslateY, TranslateZ,
        RotateX, RotateY, RotateZ,
        ScaleX, ScaleY, ScaleZ,
        TranslateXY, TranslateXZ, TranslateYZ,
        ScaleXY, ScaleXZ, ScaleYZ,
        TranslateFree,
        RotateView,
        ScaleUniform,
        HandleCount
    };

    enum ModeFlags : uint32_t {
        AxisTranslate = 0x001,
        Rotate = 0x002,
        AxisScale = 0x004,
        PlanarTranslate = 0x010,
        UniformScale = 0x020,
        FreeTranslate = 0x040,
        ViewRotate = 0x080,
        PlanarScale = 0x100,
        // Every gizmo offers these while the pivot is edited.
        PivotFlags = AxisTranslate | PlanarTranslate | FreeTranslate,
    };

    static constexpr uint32_t kType = makeToolCode('X', 'F', 'R', 'M');
    static constexpr uint32_t kFullFlags = 0xE7;

    VPToolTransform(Target* target, uint32_t modeFlags, uint32_t type = kType, const char* name = "Transform");
    ~VPToolTransform() override;

    void loadSettings() override { _loadSettings<TransformSettings>(); }
    TransformSettings& settings();
    void setActive(bool active) override;
    void globalInputKey(const Input& input) override;

    bool mouseDown(const VPInputParams& params) override;
    void mouseDrag(const VPInputParams& params) override;
    void mouseUp(const VPInputParams& params) override;
    void mouseMove(const VPInputParams& params) override;

    // The hit test: the handle under the pointer becomes the hover handle (hover) or the
    // grabbed one. True when there is one.
    bool grab(const VPInputParams& params, bool hover);
    // The handle under the event's pointer (the axis offsets of a hit axis are noted).
    SubHandle handleAt(const VPInputParams& params);
    void ungrab();
    // One drag step: the rays under the pointer before and now.
    virtual void drag(const View& view, const vec4& previousOrigin, const vec4& origin, const vec4& previousDirection,
                      const vec4& direction);

    // The settings panel: the snapping, space and pivot controls, and in the full panel
    // the step fields and the typed-in transform (nothing for a selection-only tool).
    virtual void placeUI(Window& panel, bool compact);
    void placeUI(Window& panel) override { placeUI(panel, false); }
    void placeMiniUI(Window& panel) override { placeUI(panel, true); }
    // Applies what was typed into the transform fields: the difference between the typed
    // transform and what the gizmo applied since activation, as a move, a turn or a scale
    // as the edited field group says.
    enum class TypedGroup { Translate, Rotate, Scale };
    virtual void applyUserTransform(TypedGroup group);
    SceneTransform& userTransform() { return mUserTransform; }
    // Centres the pivots of the selected objects ("Center Pivot").
    void centerPivot();

    // Draws the gizmo over the viewport: the axis lines, the rings (grey while the target
    // is locked, yellow while taken or hovered) and the screen ring.
    void drawOverlay(const VPDrawParams& params) override;
    // Not drawn around the camera the viewport looks through.
    virtual bool shouldDrawOverlayExitEarly(const VPDrawParams& params);
    // A shared line mesh of the description (null for an empty one), cached by its
    // vertices and image name; the line renderer is shared too, both until the device
    // goes.
    static SmartReference<LineRender::Mesh> getOrCreateMesh(const LineRender::MeshDesc& desc, const char* imageName,
                                                            bool fadeBackSide);
    static LineRender& lineRenderer();

    // The angle a ring drag turned, as its label shows it ("%.2f" degrees).
    static std::string rotationLabel(float degrees);

    float getSize(const View& view);
    matrix getTransform();
    // Whether the disc of plane 0 (XY), 1 (XZ) or 2 (YZ) faces the camera enough to be taken.
    bool planarWidgetIsVisible(int plane, const View& view);

    virtual bool selectionAvailable() const { return true; }
    virtual bool userScaleAvailable() const { return true; }
    virtual bool handleAvailable(SubHandle) const { return true; }
    bool pivotAvailable() const { return (mModeFlags & PivotFlags) != 0; }
    bool selectionEnabled();
    void setSelectionEnabled(bool enabled);

    SubHandle getGrabbedHandle() const { return mGrabbedHandle; }
    SubHandle getHoverHandle() const { return mHoverHandle; }
    uint32_t getModeFlags() const { return mModeFlags; }
    Target* getTarget() const { return mTarget.get(); }
    const matrix& getUserMatrix() const { return mUserMatrix; }
    const SceneTransform& getUserTransform() const { return mUserTransform; }
    bool isSnapModifierHeld() const { return mSnapModifier; }

    // Edit Pivot, shared by every gizmo.
    static bool pivotmode;

    // Click selection, from the application clock.
    class SceneObjectSelector {
    public:
        static bool select(const VPInputParams& params);
        static double mLastGrabTime;
    };

protected:
    uint32_t activeModeFlags() const { return pivotmode ? uint32_t(PivotFlags) : mModeFlags; }

    SmartReference<Target> mTarget;
    SubHandle mGrabbedHandle = None;
    SubHandle mHoverHandle = None;
    float mAxisGrabOffset[3] = {0.0f, 0.0f, 0.0f};
    uint32_t mModeFlags;
    vec4 mRawTranslation;
    vec4 mAppliedTranslation;
    float mRawAngle = 0.0f;
    float mAppliedAngle = 0.0f;
    matrix mUserMatrix;
    SceneTransform mUserTransform;
    bool mSnapModifier = false;
    SmartReference<LineRender::Mesh> mRingMeshes[3];

private:
    // While a ring is held: lines from the centre to where the turn started and where it
    // is now, the swept sector (a full disc past 360 degrees) and the angle's label.
    void drawRotationFeedback(const View& view, const matrix& frame, float s);

    bool mMouseLocked = false;

    static uint64_t lastSelectedObject;
    static bool checkRestorePivotMode;
};

class VPToolSelectionOnly : public VPToolTransform {
public:
    static constexpr uint32_t kType = makeToolCode('S', 'L', 'C', 'T');
    explicit VPToolSelectionOnly(Target* target) : VPToolTransform(target, 0, kType, "Selection") {}
};

class VPToolTranslationOnly : public VPToolTransform {
public:
    static constexpr uint32_t kType = makeToolCode('T', 'R', 'S', 'L');
    explicit VPToolTranslationOnly(Target* target) : VPToolTransform(target, 0x51, kType, "Translation") {}
};

class VPToolScaleOnly : public VPToolTransform {
public:
    static constexpr uint32_t kType = makeToolCode('S', 'C', 'L', 'E');
    explicit VPToolScaleOnly(Target* target) : VPToolTransform(target, 0x124, kType, "Scale") {}
};

class VPToolRotationOnly : public VPToolTransform {
public:
    static constexpr uint32_t kType = makeToolCode('R', 'O', 'T', '8');
    explicit VPToolRotationOnly(Target* target) : VPToolTransform(target, 0x82, kType, "Rotation") {}
};

// Registers the scene gizmos with the tool factory, each over a new TargetScene of the
// editor's scene.
void registerTransformTools();

}  // namespace qorv
