#pragma once

// The viewport gizmo that moves, rotates and scales a projection (a material's triplanar
// or planar projector) and the target it edits. The target reads and writes three
// float triples owned by its material; the tool tells its owner when it is deactivated,
// while it drags and when a drag ends. Main thread only.

#include "core/Function.h"
#include "core/Slice.h"
#include "core/SmartReference.h"
#include "render/ToolState.h"

namespace qorv {

class Material;

class ToolTargetProjectorBase : public SmartReferenceObject {
public:
    ~ToolTargetProjectorBase() override;
    // Each of position, rotation (degrees) and scale: three floats, false for a target
    // that does not hold them.
    virtual bool getTransform(float position[3], float rotation[3], float scale[3]) const = 0;
    virtual void setTransform(const float position[3], const float rotation[3], const float scale[3]) = 0;
};

class ToolTargetMaterialProjector : public ToolTargetProjectorBase {
public:
    // Each slice views three floats the material owns (they must outlive the target).
    ToolTargetMaterialProjector(Slice<float> position, Slice<float> rotation, Slice<float> scale, Material* material);
    bool getTransform(float position[3], float rotation[3], float scale[3]) const override;
    void setTransform(const float position[3], const float rotation[3], const float scale[3]) override;
    Material* getMaterial() const { return mMaterial; }

private:
    Slice<float> mPosition, mRotation, mScale;
    Material* mMaterial;
};

// A tool of the editor's tool state: a temporary one that a material's transform field
// suspends the active tool for (its "Fine Tune" mode).
class VPToolProjectorMaterialTransform : public VPTool {
public:
    static constexpr uint32_t kType = makeToolCode('P', 'R', 'J', 'T');

    explicit VPToolProjectorMaterialTransform(ToolTargetProjectorBase* target);
    ToolTargetProjectorBase* getTarget() const { return mTarget.get(); }

    // The drag steps the viewport drives: a drag writes the new transform and notifies.
    void dragTo(const float position[3], const float rotation[3], const float scale[3]);
    void endDrag();
    // Runs deactivateNotice; the tool state calls it when the tool stops being active.
    void onDeactivate() override;

    // The three notices its owner may set.
    Function<void()> deactivateNotice;
    Function<void()> dragNotice;
    Function<void()> dragEndNotice;

private:
    SmartReference<ToolTargetProjectorBase> mTarget;
};

}  // namespace qorv
