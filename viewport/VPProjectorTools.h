#pragma once

// Gizmos over a texture projection instead of scene objects: the placement box of a
// texture-project effect's projector and of a material field's triplanar projection.
// A target turns the projection's translation, rotation (degrees, applied Y, then X,
// then Z) and scale into the gizmo's frame and back; the placement is centred on the
// box of the meshes it projects onto (the selected texture project's, or the
// material's sub-meshes'), so the stored translation is relative to that centre. The
// tools draw the box as yellow lines of constant screen width and tell their owner when
// they stop being active, after each drag step and after each release.
//
// The effect, projector or material field owns the edited values and must outlive the
// tool; the tools own their targets. Main thread only.

#include "core/Function.h"
#include "core/Slice.h"
#include "core/Vector.h"
#include "viewport/VPToolTransform.h"

namespace qorv {

class Material;
class Projector;

class ToolTargetProjectorBase : public VPToolTransform::Target {
public:
    // The placement without scale (the gizmo's frame); the world flag is ignored.
    matrix getTransform(bool worldSpace) override;
    // The placement times m (in its own frame when local, else m first), stored by
    // setTransform with the text naming the undo step. The pivot and scale-only flags
    // are not used: a projector has no pivot of its own.
    void multiply(const matrix& m, bool local, bool pivot, bool scaleOnly, const char* text) override;

    // The matrix that maps the unit box [-1, 1]^3 onto the projector's box.
    matrix getBoundsTransform();
    // Refreshes what the box depends on, before drawing.
    virtual void prepareForDrawOverlay() = 0;
    // The centre (w = 1) and the full sizes of the box the placement is relative to.
    virtual vec4 getBoundsCenter() = 0;
    virtual vec4 getBoundsExtents() = 0;
    // Three floats each (null data for a target that has none).
    virtual Slice<float> getTranslation() = 0;
    virtual Slice<float> getRotation() = 0;
    virtual Slice<float> getScale() = 0;
    // Stores a new placement; text names the undo step.
    virtual void setTransform(const matrix& m, const char* text) = 0;

    // The placement: translation + centre, rotation, then mode 0 no scale, mode 1 the
    // scale times the half extents (for the unit box), mode 2 the scale.
    matrix buildTransform(int scaleMode);
};

// The projector of a texture-project effect.
class ToolTargetLayerProjectProjector : public ToolTargetProjectorBase {
public:
    explicit ToolTargetLayerProjectProjector(Projector* projector) : mProjector(projector) {}

    bool empty() const override { return !mProjector; }
    bool locked() const override { return !mProjector; }
    void prepareForDrawOverlay() override {}
    // The selected texture project's box of meshes; (0, 0, 0, 1) and (1, 1, 1) without a
    // project or while the project has no mesh.
    vec4 getBoundsCenter() override;
    vec4 getBoundsExtents() override;
    Slice<float> getTranslation() override;
    Slice<float> getRotation() override;
    Slice<float> getScale() override;
    // The projector takes the matrix less the box centre; the undo step is the text
    // followed by " Projector".
    void setTransform(const matrix& m, const char* text) override;

    Projector* getProjector() const { return mProjector; }

private:
    Projector* mProjector;
};

// The triplanar projection of a material field.
class ToolTargetMaterialProjector : public ToolTargetProjectorBase {
public:
    // Each slice views the field's three floats; a slice of fewer than three counts as
    // none (the target is then empty and locked).
    ToolTargetMaterialProjector(Slice<float> translation, Slice<float> rotation, Slice<float> scale,
                                Material* material);

    bool empty() const override { return !mTranslation.data || !mRotation.data || !mScale.data; }
    bool locked() const override { return empty(); }
    // The world box of the current scene's sub-meshes of the material at time 0, or the
    // box from -0.5 to 0.5 when there is none.
    void prepareForDrawOverlay() override;
    vec4 getBoundsCenter() override;
    // The largest side on every axis: the box is a cube.
    vec4 getBoundsExtents() override;
    Slice<float> getTranslation() override { return mTranslation; }
    Slice<float> getRotation() override { return mRotation; }
    Slice<float> getScale() override { return mScale; }
    // Splits the matrix into the field's translation (less the box centre), angles and
    // scale; the undo step is the text followed by " Triplanar Material Projector".
    void setTransform(const matrix& m, const char* text) override;

    Material* getMaterial() const { return mMaterial; }
    const vec3& getBoundsMin() const { return mBoundsMin; }
    const vec3& getBoundsMax() const { return mBoundsMax; }

private:
    Slice<float> mTranslation, mRotation, mScale;
    vec3 mBoundsMin{0.0f, 0.0f, 0.0f};
    vec3 mBoundsMax{0.0f, 0.0f, 0.0f};
    Material* mMaterial;
};

// The gizmo over a projector target: no click selection, drawn even around the
// viewport's own camera, with the projector's box.
class VPToolProjectorBase : public VPToolTransform {
public:
    VPToolProjectorBase(ToolTargetProjectorBase* target, uint32_t modeFlags, uint32_t type, const char* name);

    // Runs mOnDeactivate when an active tool stops being active.
    void setActive(bool active) override;
    // The gizmo's release, then mOnMouseUp.
    void mouseUp(const VPInputParams& params) override;
    // The gizmo's drag step; after a step on a rotation ring the placement is set again
    // from the typed components (so the accumulated matrix takes their value); then
    // mOnDrag.
    void drag(const View& view, const vec4& previousOrigin, const vec4& origin, const vec4& previousDirection,
              const vec4& direction) override;
    // The gizmo, then the box (nothing for an empty target).
    void drawOverlay(const VPDrawParams& params) override;
    bool selectionAvailable() const override { return false; }
    bool shouldDrawOverlayExitEarly(const VPDrawParams&) override { return false; }
    // Only for a tool over the same placement: one over another projector (another
    // layer's, or the layer an undo step read anew) takes this one's place.
    bool mayStandFor(const VPTool& offered) const override;

    ToolTargetProjectorBase* getProjectorTarget() const { return static_cast<ToolTargetProjectorBase*>(getTarget()); }
    // The box's twelve edges as lines of width 0.025 k, opaque yellow.
    static LineRender::MeshDesc buildLines(float k);

    Function<void()> mOnDeactivate;
    Function<void()> mOnMouseUp;
    Function<void()> mOnDrag;
};

class VPToolProjectorTransform : public VPToolProjectorBase {
public:
    static constexpr uint32_t kType = makeToolCode('P', 'F', 'U', 'L');
    explicit VPToolProjectorTransform(ToolTargetProjectorBase* target)
        : VPToolProjectorBase(target, 0xE7, kType, "Transform") {}
};

class VPToolProjectorTranslationOnly : public VPToolProjectorBase {
public:
    static constexpr uint32_t kType = makeToolCode('P', 'T', 'R', 'S');
    explicit VPToolProjectorTranslationOnly(ToolTargetProjectorBase* target)
        : VPToolProjectorBase(target, 0x51, kType, "Translation") {}
};

class VPToolProjectorRotationOnly : public VPToolProjectorBase {
public:
    static constexpr uint32_t kType = makeToolCode('P', 'R', 'O', 'T');
    explicit VPToolProjectorRotationOnly(ToolTargetProjectorBase* target)
        : VPToolProjectorBase(target, 0x82, kType, "Rotation") {}
};

class VPToolProjectorScaleOnly : public VPToolProjectorBase {
public:
    static constexpr uint32_t kType = makeToolCode('P', 'S', 'C', 'L');
    explicit VPToolProjectorScaleOnly(ToolTargetProjectorBase* target)
        : VPToolProjectorBase(target, 0x124, kType, "Scale") {}
};

class VPToolProjectorTranslationRotationOnly : public VPToolProjectorBase {
public:
    static constexpr uint32_t kType = makeToolCode('P', 'F', 'T', 'R');
    explicit VPToolProjectorTranslationRotationOnly(ToolTargetProjectorBase* target)
        : VPToolProjectorBase(target, 0xD3, kType, "Transform") {}
};

// A material field's temporary tool (its "Fine Tune" mode): Escape gives the viewport
// back to the tool that was active before.
class VPToolProjectorMaterialTransform : public VPToolProjectorBase {
public:
    static constexpr uint32_t kType = makeToolCode('P', 'M', 'F', 'L');
    explicit VPToolProjectorMaterialTransform(ToolTargetProjectorBase* target)
        : VPToolProjectorBase(target, 0xE7, kType, "Transform") {}
    void globalInputKey(const Input& input) override;
};

}  // namespace qorv
