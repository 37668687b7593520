#pragma once

// The transform target through which viewport tools edit one decal layer: it adapts
// the decal effect and its projector (in a decal mode) to the transform gizmos' target
// and adds what the decal tool edits besides the placement: depth, depth falloff,
// offset, the UV rotation and scale that size the decal, and its symmetry.
//
// Depth and offset are stored relative to the decal scaling factor f of the project's
// meshes, so they stay proportionate to them. While f is 0 (no meshes) the getters read
// 0 and the setters store nothing: a division by 0 would store an infinity.
//
// Main thread only. The target must not outlive its effect (the effect's tool list owns
// both).

#include "core/Function.h"
#include "core/Matrix.h"
#include "core/SmartReference.h"
#include "core/Vector.h"
#include "viewport/VPProjectorTools.h"

namespace qorv {

struct BrushSymmetrySettings;
class EffectDecal;
class Projector;

class ToolTargetDecalBase : public ToolTargetProjectorBase {
public:
    virtual float getDepth() = 0;
    virtual void setDepth(float depth) = 0;
    // The depth at which the fade toward the far end starts.
    virtual float getDepthFalloff() = 0;
    virtual void setDepthFalloff(float depth) = 0;
    virtual float getOffset() = 0;
    virtual void setOffset(float offset) = 0;
    // setTransform under another name; text names the undo step.
    virtual void replaceTransform(const matrix& m, const char* text) = 0;
    // The decal's half sizes in X and Y.
    virtual vec2 getTransformScale() = 0;
    virtual vec4 getTransformRotation() = 0;
    virtual vec4 getTransformPosition() = 0;
    virtual const BrushSymmetrySettings* getSymmetry() = 0;
    virtual matrix getUVTransform() = 0;
    virtual matrix getUVRotation() = 0;
    virtual void multiplyUVRotation(float degrees) = 0;
    virtual void multiplyUVScale(const vec2& factors) = 0;
    virtual bool isDepthSliderGrabbed() = 0;
    virtual bool isDepthFalloffSliderGrabbed() = 0;
    virtual float getMeshesBoundsSize() = 0;
};

class ToolTargetDecal : public ToolTargetDecalBase {
public:
    // The project-wide values the decal effect keeps from its meshes. Until the effect
    // keeps them itself the program installs these; empty, f reads 1 and the bounds 0.
    static Function<float(const EffectDecal&)> ScalingFactorHook;
    static Function<float(const EffectDecal&)> MeshesBoundsSizeHook;

    explicit ToolTargetDecal(EffectDecal* effect);
    ~ToolTargetDecal() override;
    // Holds a reference on the effect, for a target that lives in a viewport's tool list
    // and so may outlast the layer being deleted.
    void holdEffect();

    bool empty() const override { return !mEffect; }
    bool locked() const override { return !mEffect; }
    // The projector's frame without scale, turned by the inverse UV rotation so the
    // decal's X and Y follow it; with translationOnly only the position.
    matrix getTransform(bool translationOnly) override;

    void prepareForDrawOverlay() override {}
    vec4 getBoundsCenter() override { return {0.0f, 0.0f, 0.0f, 1.0f}; }
    vec4 getBoundsExtents() override { return {1.0f, 1.0f, 0.000001f, 0.0f}; }
    Slice<float> getTranslation() override;
    Slice<float> getRotation() override;
    Slice<float> getScale() override;
    // Placement from the matrix; a scale in it is discarded (a decal is sized by its UV
    // scale). The undo step is text followed by " Transform".
    void setTransform(const matrix& m, const char* text) override;

    float getDepth() override;
    // At least 0.000001.
    void setDepth(float depth) override;
    float getDepthFalloff() override;
    // At or beyond the depth: no falloff; 0 or less: the whole depth fades.
    void setDepthFalloff(float depth) override;
    float getOffset() override;
    // Never positive.
    void setOffset(float offset) override;
    void replaceTransform(const matrix& m, const char* text) override { setTransform(m, text); }
    vec2 getTransformScale() override;
    vec4 getTransformRotation() override;
    vec4 getTransformPosition() override;
    const BrushSymmetrySettings* getSymmetry() override;
    matrix getUVTransform() override;
    matrix getUVRotation() override;
    void multiplyUVRotation(float degrees) override;
    void multiplyUVScale(const vec2& factors) override;
    // Whether the decal's panel holds its Depth or Falloff slider: the tool shows the
    // depth planes while it does.
    bool isDepthSliderGrabbed() override;
    bool isDepthFalloffSliderGrabbed() override;
    float getMeshesBoundsSize() override;

    EffectDecal* getEffect() const { return mEffect; }
    // f, 0 while the project has no meshes.
    float scalingFactor() const;

private:
    // A projector value stored relative to f, read back in scene units.
    float readRelative(float Projector::*field) const;
    void storeRelative(float Projector::*field, float value);

    EffectDecal* mEffect;
    SmartReference<EffectDecal> mHeld;
};

}  // namespace qorv
