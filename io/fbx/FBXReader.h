#pragma once

// Reads an FBX file (binary or ASCII 7.x) and answers what the model loader needs to
// build scene objects: one wrapper per FBX model (the root first, depth first), each
// with its converted mesh, its visibility, its rest transform in scene units and Y-up
// axes, and the settings of its camera or light.
//
// Files are read whole into memory (they are parsed from one buffer), so a stream is read
// to its end first. A reader is made on the caller's stack, loads once, is queried and
// is destroyed; main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "io/fbx/FBXMeshConverter.h"
#include "io/fbx/FBXTransform.h"

namespace qorv {

class AnimationDeformerBlendShapes;
class AnimationDeformerSkeleton;
class FBXAnimation;
class FBXDocument;
struct FBXJointData;
struct FBXObject;
struct FBXTree;
class ImportedAnimationSet;
class Stream;

// The import parameters the FBX reader reads, named as the model loader's parameter record
// names them (length unit ids 0 mm, 1 cm, 2 m, 3 km, 4 in, 5 ft, 6 yd, 7 mi).
struct FBXImportParams {
    int32_t tangentMethod = 0;
    uint32_t sceneUnit = 1;
    uint32_t fileUnit = 1;
    float scale = 1.0f;
    bool useFileUnits = false;
    bool absoluteScale = false;
    bool loadMeshes = true;
    bool loadLights = true;
    bool loadCameras = true;
    bool loadAnimation = false;
    bool loadMaterials = false;
    bool loadFullScene = false;
    bool ignoreVisibility = false;
};

class FBXObjectWrapper {
public:
    const FBXObject* node = nullptr;
    MeshSkinBuffer skinBuffer;
    uint32_t parentIndex = 0;
    AffineD cachedGlobalMatrix;
    int32_t cachedFrame = -1;
    bool lineageAnimated = false;
    bool hasKeyframes = false;
    bool complexTransform = false;
    bool solverMismatch = false;
    bool complexLineage = false;
};

class FBXReader {
public:
    // What createSceneObject makes for a wrapper.
    enum class ObjectKind { None, Mesh, Light, Camera, Generic };

    // Camera settings from the node's camera attribute.
    struct CameraSettings {
        bool useFocalLength = false;  // apply focalLength, else verticalFov (degrees)
        double focalLength = 0.0;     // millimetres
        double verticalFov = 0.0;
        int dofMode = 0;              // 1 with depth of field on
        double focusDistance = 0.0;   // both the focus and the auto-focus distance
    };
    // Light settings from the node's light attribute.
    struct LightSettings {
        int type = 2;                 // 0 directional, 1 spot, 2 omni
        float color[3] = {1, 1, 1};
        float brightness = 1.0f;
        float spotAngle = 45.0f;
        bool shadows = true;
    };

    FBXReader();
    ~FBXReader();
    FBXReader(const FBXReader&) = delete;
    FBXReader& operator=(const FBXReader&) = delete;

    // Load a scene; true on success. The flag and the float are accepted and not used;
    // loadMaterials goes to the mesh conversion. The animation set is filled (and
    // remembered) when the file has stacks and params.loadAnimation is on; else forgotten.
    bool loadFBXFile(const char* path, ImportedAnimationSet* animationSet, const FBXImportParams& params, bool flag,
                     float scale, bool loadMaterials);
    // Reads the stream from its position to its end, then loads as loadFBXFile.
    bool loadFBXStream(Stream& stream, const char* fileType, ImportedAnimationSet* animationSet,
                       const FBXImportParams& params, bool flag, float scale, bool loadMaterials);

    bool importFile(const char* path);
    bool importStream(Stream& stream, const char* fileType);
    bool getSceneTransform();
    float getSceneScaleFactor(const FBXImportParams& params);
    void registerNodesRecursively(const FBXObject& node, uint32_t parentIndex);
    bool initMeshData(bool flag, float scale, bool loadMaterials);

    uint32_t getNumObjects() const { return uint32_t(mObjects.size()); }
    FBXObjectWrapper* getObject(uint32_t i) const { return i < mObjects.size() ? mObjects[i].get() : nullptr; }
    const FBXDocument* document() const { return mDocument.get(); }

    bool isVisible(uint32_t i) const;
    bool isAnimated() const;
    // Rest transform at time 0 in Y-up axes, translation in scene units, cameras and
    // lights turned to look down their FBX axis. False when i is out of range.
    bool getDefaultTransform(uint32_t i, AffineD& out, const FBXImportParams& params) const;
    ObjectKind objectKind(uint32_t i, const FBXImportParams& params) const;
    bool cameraSettings(uint32_t i, CameraSettings& out) const;
    bool lightSettings(uint32_t i, const FBXImportParams& params, LightSettings& out) const;
    // A light's brightness from its intensity (1 = the file's 100 %), its type (as
    // LightSettings::type) and its reach in file units (0: none given): spot and omni
    // lights scale with the square of the reach in metres. Every model reader that
    // brings lights uses it, so one light reads alike from every format.
    static double lightBrightness(double intensity, int type, double reach, double scale, double metresPerUnit);
    // The node's rotation pivot (file units).
    void rotationPivot(uint32_t i, double out[3]) const;

    // Why the last load failed, in a few words ("not an FBX file", the tokenizer's
    // reason); empty after a load that succeeded.
    const std::string& errorText() const { return mError; }
    float sceneScaleFactor() const { return mSceneScaleFactor; }
    float frameRate() const { return mFrameRate; }
    uint32_t animationStackCount() const { return mAnimationStackCount; }
    const AffineD& axisMatrix() const { return mAxisMatrix; }
    const int32_t* axisIndices() const { return mAxisIndices; }
    const int32_t* axisSigns() const { return mAxisSigns; }

    // Fills the set from every animation stack: one animation per stack with one record per
    // object (local channels keyed per frame), skeleton deformers from skin clusters and
    // blend-shape deformers with their targets and sampled weights. Run by the loaders when
    // there are stacks, loadAnimation is on and a set is given.
    void importAnimations(ImportedAnimationSet& set);
    // The animation set being filled, or null (after loading: null unless animation was imported).
    ImportedAnimationSet* animationTarget() const { return mAnimationTarget; }
    // Frames x objects sampled per animation at most; the span comes from the file, so it
    // is capped. Tests lower it.
    static constexpr uint64_t kMaxAnimationSamples = uint64_t(1) << 20;
    void setMaxAnimationSamples(uint64_t samples) { mMaxAnimationSamples = samples; }

    // The steps of importAnimations, and what they ask of the file (valid during and after
    // importAnimations). Stack i becomes current (its first layer and time span); false
    // when out of range.
    bool setCurrentAnimation(int32_t i);
    bool animationName(uint32_t i, std::string& out) const;
    double animationStartTime(uint32_t i) const;
    bool initAnimationSet(ImportedAnimationSet& set);
    // Keeps the complex-transform flag only where a plain channel product cannot rebuild
    // the node (inherit type 2, a local rotation, a non-uniformly scaled parent) and the
    // joint solver agrees with the file; else logs the mismatch and clears it.
    void simplifyHierarchy(ImportedAnimationSet& set);
    void importAnimationTransforms(ImportedAnimationSet& set, uint32_t animation);
    void importFrameTRS(ImportedAnimationSet& set, uint32_t animation, uint32_t frame);
    bool getClusterData(ImportedAnimationSet& set, uint32_t animation, MeshSkinBuffer& buffer,
                        AnimationDeformerSkeleton& deformer, uint32_t meshObject);
    // The cluster's deformation of the mesh at a time (mesh space to mesh space).
    bool getClusterForLinearDeformation(uint32_t meshObject, uint32_t clusterIndex, double time, AffineD& out) const;
    bool importBlendShapeData(ImportedAnimationSet& set, AnimationDeformerBlendShapes& deformer, uint32_t animation,
                              uint32_t object);
    bool getJointDataFBX(FBXJointData& joint, uint32_t object, uint32_t frame, uint32_t animation,
                         const ImportedAnimationSet& set);
    bool hasKeyframes(const FBXObject& node) const;
    bool nodeContainsLocalRotation(const FBXObject& node) const;
    bool nodeContainsNonUniformScale(const FBXObject& node) const;
    bool nodeInheritanceCanSkew(uint32_t object) const;

    // Frames per second of an FBX "TimeMode" (0, the default mode, is 30; 14 is custom).
    static double frameRateOfTimeMode(int64_t mode, double customRate);

private:
    bool importBytes(const std::string& bytes, const char* what, const char* kind);
    // Scale factor, node registration and mesh conversion after a successful import.
    bool finishLoad(const FBXImportParams& params, bool flag, float scale, bool loadMaterials);

    ImportedAnimationSet* mAnimationTarget = nullptr;
    std::unique_ptr<FBXTree> mTree;
    std::unique_ptr<FBXDocument> mDocument;
    std::string mError;
    uint32_t mAnimationStackCount = 0;
    float mFrameRate = 0.0f;
    float mSceneScaleFactor = 1.0f;
    AffineD mAxisMatrix;
    int32_t mAxisIndices[3] = {0, 1, 2};
    int32_t mAxisSigns[3] = {1, 1, 1};
    std::vector<std::unique_ptr<FBXObjectWrapper>> mObjects;
    // Rest global transforms (file axes and units) per wrapper, computed once after
    // registration from the parent's: walking every node's ancestors would make a long
    // chain of models quadratic.
    std::vector<AffineD> mRestGlobals;
    // Per wrapper: every ancestor has a visibility other than 0 and is shown. Filled in the
    // same pass, for the same reason.
    std::vector<char> mAncestorsShown;
    uint64_t mMaxAnimationSamples = kMaxAnimationSamples;

    // Animation import state.
    FBXChannels channelsAtTime(const FBXObject& node, double seconds) const;
    // The node's global transform at a time in file axes (walks its ancestors).
    AffineD fileGlobalAtTime(const FBXObject& node, double seconds) const;
    std::unique_ptr<FBXAnimation> mAnimation;
    int32_t mCurrentAnimation = -1;
    const FBXObject* mCurrentLayer = nullptr;
    double mAnimationStart = 0.0, mAnimationEnd = 0.0, mAnimationLength = 0.0;
    std::vector<const FBXObject*> mFocalLengthCameras;  // per object: its camera, when keyed
    std::vector<AffineD> mFrameGlobals;  // per object, file axes, at the frame being sampled
    std::vector<double> mFrameScaling;     // per object, its local scaling at that frame
};

}  // namespace qorv
