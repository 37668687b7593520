#pragma once

// Animation data of an FBX file: stacks and their time spans, layers, curve nodes and
// curves, and the evaluation of a model's local translation, rotation and scaling at a
// time. Also the joint solver that rebuilds a joint's global transform from its channels.
//
// Times in files are ticks of 1/46186158000 s. A curve's keys carry attribute groups
// ("KeyAttrFlags", "KeyAttrDataFloat", "KeyAttrRefCount", each group shared by a run of
// keys): interpolation constant (standard or next), linear or cubic; cubic segments use
// the stored right slope of the key and the next-left slope of the following key, as a
// Bezier with the stored weights when the weighted flags are set (1/3 otherwise). A TCB key
// stores tension, continuity and bias where others store slopes: its slopes are those of a
// Kochanek-Bartels spline through its neighbours (time-adjusted for uneven spacing). Before
// the first key and after the last the curve holds its end values.
//
// Main thread only; plain values over a document that must outlive them.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "io/fbx/FBXTransform.h"

namespace qorv {

class FBXDocument;
struct FBXObject;

constexpr int64_t kFBXTicksPerSecond = 46186158000;

class FBXAnimCurve {
public:
    struct Key {
        double time = 0.0;   // seconds
        float value = 0.0f;
        uint32_t flags = 0;
        float rightSlope = 0.0f, nextLeftSlope = 0.0f;
        float rightWeight = 1.0f / 3.0f, nextLeftWeight = 1.0f / 3.0f;
    };
    enum : uint32_t {
        kConstant = 0x00000002,
        kLinear = 0x00000004,
        kCubic = 0x00000008,
        kConstantNext = 0x00000100,
        kTangentTCB = 0x00000200,  // cubic: the data holds tension, continuity and bias
        kWeightedRight = 0x01000000,
        kWeightedNextLeft = 0x02000000,
    };

    // Reads an "AnimationCurve" object; damaged attribute tables leave keys linear.
    explicit FBXAnimCurve(const FBXObject& curve);
    FBXAnimCurve() = default;

    const std::vector<Key>& keys() const { return mKeys; }
    double evaluate(double seconds) const;

private:
    std::vector<Key> mKeys;
};

struct FBXTimeSpan {
    double start = 0.0, stop = 0.0;  // seconds
    double length() const { return stop - start; }
    // Frames sampled over the span at a rate: length x rate + 1, truncated (at least 1).
    uint32_t frameCount(double framesPerSecond) const;
};

class FBXAnimation {
public:
    explicit FBXAnimation(const FBXDocument& document);

    uint32_t stackCount() const { return uint32_t(mStacks.size()); }
    const FBXObject* stack(uint32_t i) const { return i < mStacks.size() ? mStacks[i] : nullptr; }
    std::string stackName(uint32_t i) const;
    // "LocalStart"/"LocalStop" of the stack, else its take in "Takes", else the global
    // "TimeSpanStart"/"TimeSpanStop".
    FBXTimeSpan timeSpan(uint32_t i) const;
    // The first layer of stack i, or null.
    const FBXObject* firstLayer(uint32_t i) const;

    // The model's local "Lcl Translation", "Lcl Rotation" or "Lcl Scaling" at a time, with
    // the curves of the layer (its static value where a component has no curve). NaN
    // components become 0 (1 for scaling).
    void evaluate(const FBXObject& model, const char* property, const FBXObject* layer, double seconds, double out[3]) const;
    // Keys on any of the model's nine channels in the layer.
    bool hasKeyframes(const FBXObject& model, const FBXObject* layer) const;
    // A one-value property of any object ("FocalLength", "DeformPercent") at a time: its
    // curve in the layer, else (false) its static value.
    bool evaluateScalar(const FBXObject& object, const char* property, const FBXObject* layer, double seconds,
                        double& out) const;
    // `start`, then the key times of the property's curves in the layer, ascending, each once.
    std::vector<double> keyTimes(const FBXObject& model, const char* property, const FBXObject* layer,
                                 double start) const;

private:
    const FBXObject* curveNode(const FBXObject& model, const char* property, const FBXObject* layer) const;
    // Curves are read once: sampling evaluates them at every frame.
    const FBXAnimCurve& cachedCurve(const FBXObject& curve) const;

    const FBXDocument& mDocument;
    std::vector<const FBXObject*> mStacks;
    mutable std::unordered_map<const FBXObject*, FBXAnimCurve> mCurves;
};

// A joint's channels and rest values for the solver; vectors are (x, y, z, w).
struct FBXJointData {
    double translation[4] = {0, 0, 0, 1};
    double rotation[4] = {0, 0, 0, 1};
    double preRotation[4] = {0, 0, 0, 1};
    double postRotation[4] = {0, 0, 0, 1};
    double scaling[4] = {0, 0, 0, 1};
    double scalingOffset[4] = {0, 0, 0, 1};
    double scalingPivot[4] = {0, 0, 0, 1};
    double rotationOffset[4] = {0, 0, 0, 1};
    double rotationPivot[4] = {0, 0, 0, 1};
    double parentScaling[4] = {0, 0, 0, 1};
    AffineD parentGlobal;
    int32_t inheritType = 0, rotationOrder = 0, parentRotationOrder = 0;
    uint32_t objectIndex = 0, frame = 0, animationIndex = 0;
};

class FBXJointSolver {
public:
    // The joint's global transform: its translation placed by the parent's global transform,
    // its rotation and scaling combined with the parent's by the inherit type (0 RrSs,
    // 1 RSrs, 2 Rrs). Post-rotation enters inverted, as in the transform evaluation, so a
    // post-rotated joint solves to the same matrix. Euler angles are XYZ.
    static AffineD solveJointGlobalTransform(const FBXJointData& joint);
};

}  // namespace qorv
