#pragma once

// Imported animation: what a model reader found of a file's animation, held by the
// external-model object for playback: the records, transform channels, deformers and
// matrix table a reader fills, the evaluation of an object's global transform from its
// keyed channels, the per-object world caches and posing at a time from them, and the
// set's stored forms: blocks in scene files, one packed buffer in undo states, and the
// contents parked across an undo step. Each record keeps its animated values in a
// property set of its own: the nine transform channels first, then its custom properties.
//
// Matrices are 16 doubles in AffineD's order (qorv::matrix's: column-major, acting on
// column vectors, the translation in elements 12, 13 and 14); the matrix table, the world
// caches and the baked caches hold the same layout as floats.
//
// Main thread only.

#include "anim/AnimatedPropertySet.h"
#include "anim/KeyFrameSequence.h"
#include "core/AffineD.h"
#include "core/Matrix.h"
#include "core/SmartReference.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qorv {

class HairSceneObject;
class ImportedAnimationSet;
class MeshSceneObject;
class Serializer;
class Stream;

// Nine channels: translation, rotation (Euler XYZ degrees) and scaling, x y z each. The
// channels are float properties "Translation X" .. "Scale Z": made for the transform
// alone (the default), or created in or found in a property set, which then owns them.
// Channel properties made here are bound to a shared scratch float: their values are
// read from their keys only.
class AnimatedTransform {
public:
    enum Channel { TX, TY, TZ, RX, RY, RZ, SX, SY, SZ, ChannelCount };
    static const char* const kChannelNames[ChannelCount];

    // The channels' keys by index and in order; every channel is present.
    class Channels {
    public:
        template <class Sequence, class Property>
        class Iterator {
        public:
            explicit Iterator(Property* const* at) : mAt(at) {}
            Sequence& operator*() const { return (*mAt)->sequence; }
            Iterator& operator++()
            {
                ++mAt;
                return *this;
            }
            bool operator!=(const Iterator& other) const { return mAt != other.mAt; }

        private:
            Property* const* mAt;
        };
        KeyFrameSequence& operator[](size_t i) { return property[i]->sequence; }
        const KeyFrameSequence& operator[](size_t i) const { return property[i]->sequence; }
        Iterator<KeyFrameSequence, AnimatedProperty> begin() { return Iterator<KeyFrameSequence, AnimatedProperty>(property); }
        Iterator<KeyFrameSequence, AnimatedProperty> end()
        {
            return Iterator<KeyFrameSequence, AnimatedProperty>(property + ChannelCount);
        }
        Iterator<const KeyFrameSequence, AnimatedProperty> begin() const
        {
            return Iterator<const KeyFrameSequence, AnimatedProperty>(property);
        }
        Iterator<const KeyFrameSequence, AnimatedProperty> end() const
        {
            return Iterator<const KeyFrameSequence, AnimatedProperty>(property + ChannelCount);
        }

        AnimatedProperty* property[ChannelCount] = {};
    };

    // Channels of its own (allocLocalProperties).
    AnimatedTransform();
    // linkProperties(set, create).
    AnimatedTransform(AnimatedPropertySet& set, bool create);
    ~AnimatedTransform();
    // A copy has channels of its own holding the other's keys; assigning copies the keys
    // into this transform's channels (which stay where they are). Both copy the cache.
    AnimatedTransform(const AnimatedTransform& other);
    AnimatedTransform& operator=(const AnimatedTransform& other);
    // Moving hands the channels over; the source is left without any and may only be
    // assigned to or destroyed.
    AnimatedTransform(AnimatedTransform&& other) noexcept;
    AnimatedTransform& operator=(AnimatedTransform&& other) noexcept;

    // Without create, each channel is the set's first property of its name; with create,
    // nine new properties are appended to the set (in no group), which owns them. Channels
    // of its own are deleted first. Whether all nine were in the set: those it lacks are
    // made as the transform's own, without keys, so every channel is always there.
    bool linkProperties(AnimatedPropertySet& set, bool create);
    // Nine new channels owned by the transform. True.
    bool allocLocalProperties();

    void setTranslationAtFrameIndex(uint32_t frame, double x, double y, double z, KeyFrameInterpolationStyle style);
    // `nearest` aligns the angles first (alignDegreesToNearestRevolution), so sampled
    // angles that wrap at 180 degrees do not spin the object between frames.
    void setRotationAtFrameIndex(uint32_t frame, double x, double y, double z, KeyFrameInterpolationStyle style,
                                 bool nearest);
    // Each angle of a keyed rotation channel becomes the angle equal to it modulo 360
    // nearest the channel's value at the frame (355 there: 10 becomes 370).
    bool alignDegreesToNearestRevolution(uint32_t frame, double angles[3]) const;
    void setScaleAtFrameIndex(uint32_t frame, double x, double y, double z, KeyFrameInterpolationStyle style);
    // Rotation aligned. A zero scale component makes the node vanish: the scale of the
    // frame before is keyed there (Linear) and all nine keys at this frame hold the
    // translation and rotation of the frame before with a zero scale (Step). Keys after a
    // zero scale are SplineBreak, so the growth back does not ease out of nothing.
    void setDoubleTRSAtFrameIndex(uint32_t frame, const double t[3], const double r[3], const double s[3],
                                  KeyFrameInterpolationStyle style);
    // Splits the matrix with getComponentsFromDoubleMatrix into the frame's keys through
    // setDoubleTRSAtFrameIndex. A mirroring matrix gets a negative x scale.
    void setDoubleMatrixAtFrameIndex(uint32_t frame, const double m[16], KeyFrameInterpolationStyle style);
    void setMatrixAtFrameIndex(uint32_t frame, const matrix& m, KeyFrameInterpolationStyle style);
    // Collapses every channel whose keys all hold the same value into one key.
    void reduceKeyFrames();
    // Translation, rotation and scaling at a frame (0 and 1 where a channel has no keys).
    void valuesAtFrame(double frame, double t[3], double r[3], double s[3]) const;
    // T * R * S at a frame, composed as getDoubleMatrixFromComponents does (the identity
    // where a scale component is 0).
    void getDoubleMatrixAtFrame(double frame, double out[16]) const;
    // Mode 0 evaluates the keys at the position, -1 at its floor; mode 1 runs a curve through
    // the matrices of the four keyed frames around it (adjacentKeyedFramePercents), or
    // falls back to mode 0 where there are none. noScale keeps the scale at 1. Any other
    // mode leaves out untouched.
    bool getDoubleMatrixAtFramePercent(float position, double out[16], int mode, bool noScale) const;
    // The same from the identity, narrowed to floats.
    void getMatrixAtFramePercent(float position, matrix& out, int mode) const;

    // The groups at a position (translation, rotation in degrees, scale). With reset the
    // outputs start at 0 (scale 1); channels without keys leave their entry as it was.
    // True: the nine channels always exist here.
    bool getTranslationAtFramePercent(float position, double out[3], bool reset) const;
    bool getRotationAtFramePercent(float position, double out[3], bool reset) const;
    bool getScaleAtFramePercent(float position, double out[3], bool reset) const;

    // Two matrix conventions. The default (own false): T * R * S with R = Rz * Ry * Rx,
    // only when no scale component is 0, otherwise the identity and false, as a vanished
    // node has no transform to take apart again. Own: the float matrix turned by Y, then X,
    // then Z about its local axes, its axes scaled and the translation set, zero scales
    // kept (always true).
    static bool getDoubleMatrixFromComponents(double out[16], const double t[3], const double r[3],
                                              const double s[3], bool own = false);
    static bool getMatrixFromComponents(matrix& out, const double t[3], const double r[3], const double s[3],
                                        bool own = false);
    // The default: AffineD's GetT, GetR and GetS (a mirror gives a negative x scale, the
    // gimbal lock gives all of the shared turn to x). Own: the axis lengths in floats and
    // the YXZ angles of the orthonormalised float matrix in [0, 360) degrees (Y and Z both
    // at 180 read as 0, a Y of 360 as 0).
    static void getComponentsFromDoubleMatrix(const double m[16], double t[3], double r[3], double s[3],
                                              bool own = false);
    static void getComponentsFromMatrix(const matrix& m, double t[3], double r[3], double s[3], bool own = false);
    // out = a * b: b applies first. out may alias a or b.
    static void multDoubleMatrices(double out[16], const double a[16], const double b[16]);
    // Replaces the matrix's scale, keeping its rotation (AffineD::SetS).
    static void scaleDoubleMatrix(double m[16], const double scale[3]);
    // Writes every baked frame of the cache back as keys (Spline).
    bool cacheWorldTRS();

    // Which convention this transform composes and splits its matrices with.
    bool ownMatrixConvention = false;

    // Key queries over the channels that have keys (AnimatedTransformKeys.cpp). Each
    // answers false, its output untouched, when no channel gives an answer.
    // The smallest first-key frame and the largest last-key frame.
    bool firstKeyedFrame(uint32_t* frame) const;
    bool lastKeyedFrame(uint32_t* frame) const;
    // Whether the first and last keyed frames differ.
    bool isAnimated() const;
    // Over the channels with keys either side of the position: the smallest frame of the
    // key after the pair's first, and the largest frame of the pair's first key. A
    // position on a key pairs it with the key before, so from a keyed frame these step
    // to the neighbouring keys.
    bool nextKeyedFrame(float position, uint32_t* frame) const;
    bool previousKeyedFrame(float position, uint32_t* frame) const;
    // Marks every frame below the length where a channel has a key; how many were new.
    uint32_t totalKeyedFrames(bool* marked, uint32_t length) const;
    uint32_t totalKeyFramesUsed() const;
    // With P = the last keyed frame + 1, a negative position is raised by P once and one
    // above P lowered by P once; unchanged without keys.
    float getLoopedFramePercent(float position) const;
    // Four keyed frames around the (looped) position for a smooth curve through them:
    // the key at or before it, the one before and the two after; before every key the
    // curve wraps from the last keys to the first. False without keys or with the last
    // key at frame 0 there.
    bool adjacentKeyedFramePercents(float position, float out[4]) const;

    // Baked matrices (AnimatedTransformCache.cpp). The owner sizes the arrays; this class
    // reads and writes the slots.
    struct CachedTransforms {
        // 12 floats per matrix: the first three entries of each of the four rows of a
        // `matrix` (axes, then translation); the fourth column is 0, 0, 0, 1.
        std::vector<float> matrices;
        std::vector<uint32_t> cachedFrames;   // frames that have a baked matrix, as added
        std::vector<uint32_t> frameToMatrix;  // per frame: its matrix's index
    };
    // The frame's 12 floats; null for a frame outside frameToMatrix (silently) or a
    // matrix index outside matrices (logged).
    float* getRuntimeFrameCache(int64_t frame);
    const float* getRuntimeFrameCache(int64_t frame) const;
    // False (logged) without a slot.
    bool cacheMatrix(int64_t frame, const matrix& m);
    // The identity without a slot.
    matrix getCachedMatrixAtFrameIndex(int64_t frame) const;
    // A whole frame gives its matrix; between frames a curve through the four frames
    // around the position, wrapped into the cache with loop, else clamped to its ends.
    // False (identity) for a position that is not finite.
    bool getCachedMatrixAtFramePercent(float position, matrix& out, bool loop) const;
    // Each of the 16 entries along the curve through four keys (the matrices' entries at
    // the frames), evaluated at t.
    static void cubicSplineDoubleMatrices(float t, const uint32_t frames[4], const double* const matrices[4],
                                          double out[16]);
    static void cubicSplineFloatMatrices(float t, const uint32_t frames[4], const matrix* const matrices[4],
                                         matrix& out);

    CachedTransforms cache;

    Channels channels;
    // Whether the channels were made by allocLocalProperties (deleted with the transform).
    bool ownsChannels = false;
    // Whether the transform's row in the property explorer is closed.
    bool collapsed = false;

private:
    void freeLocalProperties();
    // Which channels this transform made and deletes (bit c for channel c).
    uint32_t mOwnedChannels = 0;
};

// What rebuilds a joint whose channels a plain product with its parent does not: its
// channels, rest vectors and parent. Vectors are x, y, z; angles Euler XYZ degrees.
struct JointPose {
    double translation[3] = {0, 0, 0}, rotation[3] = {0, 0, 0}, scaling[3] = {1, 1, 1};
    double preRotation[3] = {0, 0, 0}, postRotation[3] = {0, 0, 0};
    double scalingOffset[3] = {0, 0, 0}, scalingPivot[3] = {0, 0, 0};
    double rotationOffset[3] = {0, 0, 0}, rotationPivot[3] = {0, 0, 0};
    double parentScaling[3] = {1, 1, 1};  // the parent's own local scaling
    AffineD parentGlobal;
    int32_t inheritType = 0;
};

// The joint's global transform: its translation placed by the parent's global transform,
// its rotation (pre-rotation, rotation, inverted post-rotation) and scaling combined with
// the parent's by the inherit type (0 RrSs, 1 RSrs, 2 Rrs). An unknown type leaves the
// rotation and scaling at identity.
AffineD solveJointGlobalTransform(const JointPose& joint);

// The plain fields of a record. Field comments give the names the animation subsystem
// stores them under.
struct ImportedObjectAnimationFields {
    std::string realName;                 // "realName"
    std::string kind = "Node";            // "Mesh", "Light", "Camera" or "Node"
    double start = 0, end = 0, length = 0;  // "start", "end", "len" (seconds)
    float fps = 0;                        // "fps"
    uint32_t frameCount = 0;              // "numFrms"
    uint32_t nodeIndex = 0;               // "nodeIndx"
    uint32_t parentIndex = 0;             // "prntIndx"
    uint32_t targetIndex = 0;             // "trgtIndx"
    float radius = 0;
    int32_t inheritType = 0;              // "sclInhrt"
    int32_t rotationOrder = 0;            // "rotorder"
    // "preRot", "postRot", "sclOff", "sclPiv", "rotOff", "rotPiv": (x, y, z, 1).
    float preRotation[4] = {0, 0, 0, 1}, postRotation[4] = {0, 0, 0, 1};
    float scalingOffset[4] = {0, 0, 0, 1}, scalingPivot[4] = {0, 0, 0, 1};
    float rotationOffset[4] = {0, 0, 0, 1}, rotationPivot[4] = {0, 0, 0, 1};
    // "exjnt": the channels are the node's raw local ones, which a plain product with the
    // parent's global transform does not rebuild (the joint solver does).
    bool complexJoint = false;
    int32_t deformer = -1;                // "deformer": index into the set's deformers
};

// One object's animation in one imported animation.
struct ImportedObjectAnimation : ImportedObjectAnimationFields {
    ImportedObjectAnimation();
    ~ImportedObjectAnimation();
    // A copy has a property set of its own with copies of the properties and keys.
    ImportedObjectAnimation(const ImportedObjectAnimation& other);
    ImportedObjectAnimation& operator=(const ImportedObjectAnimation& other);
    ImportedObjectAnimation(ImportedObjectAnimation&& other) noexcept;
    ImportedObjectAnimation& operator=(ImportedObjectAnimation&& other) noexcept;

    // The nine transform channels, then the custom properties, in the order added. Every
    // property is a float bound to a scratch value; only its keys mean anything.
    std::unique_ptr<AnimatedPropertySet> properties;
    // The local transform; its channels are the set's first nine properties.
    AnimatedTransform transform;
    // A transform applied below this object's own one (to the object, not to its file
    // children): the reader's orientation fix of lights and cameras. Null when absent.
    std::unique_ptr<AnimatedTransform> extraTransform;
    // The world matrix (extra transform included, translation in the file's units) per
    // run of frames where nothing above or in the object changes; rebuilt by
    // cacheAllWorldTransforms, never stored.
    AnimatedTransform cachedGlobalTransform;

    // The cached world matrix at frame position time x fps (AnimatedTransform's
    // getCachedMatrixAtFramePercent); the identity where the cache gives nothing.
    matrix getCachedGlobalTransformAtTime(double time, bool loop) const;
    // False where a component of the local scale at time x fps is 0 (or -0).
    bool isVisibleAtTime(double time) const;

    // Adds a custom animated property (its name and display name both the name) to the
    // set, without a group; an existing one of that name is kept. True.
    bool addCustomProperty(const char* name);
    // The keys of the custom property of that name, or null.
    KeyFrameSequence* findCustomProperty(const char* name);
    const KeyFrameSequence* findCustomProperty(const char* name) const;
    uint32_t numCustomProperties() const;
    // The i-th custom property, or null.
    AnimatedProperty* customProperty(uint32_t i) const;
};

class ImportedAnimation {
public:
    std::string name;
    double length = 0;  // seconds
    float fps = 0;
    uint32_t frameCount = 0;
    int32_t axis[3] = {0, 1, 2};      // "AxisX", "AxisY", "AxisZ"
    int32_t axisSign[3] = {1, 1, 1};  // "AxisSX", "AxisSY", "AxisSZ"
    std::vector<ImportedObjectAnimation> objects;
    // The axes as a matrix taking the file's axes to ours: column i holds the sign at row
    // axis[i] (an index outside 0..2 leaves its column zero), no translation. Rebuilt by
    // setSceneAxes, never stored. Only complex joints below object 0 take it: every other
    // child of the root has the conversion in its channels, while a complex joint's
    // channels are the file's raw ones.
    AffineD axisMatrix;

    // A fresh object list of that size; whether it holds any.
    bool allocObjects(uint32_t count);
    // The first value is ignored; the start is 0. Frames: length x fps + 1, truncated.
    void setPlaybackTiming(double ignored, double seconds, float framesPerSecond);
    void setSceneAxes(const int32_t indices[3], const int32_t signs[3]);
    double frameTime(uint32_t frame) const { return fps > 0 ? frame / double(fps) : 0.0; }
    // The record, or null with the warning "ImportedAnimation::getObjectAnimation %i exceeds %i".
    ImportedObjectAnimation* getObjectAnimation(uint32_t index);
    const ImportedObjectAnimation* getObjectAnimation(uint32_t index) const;
    // The object's global transform at a frame: its channels times its parents', up to the
    // root (which is its own parent); complex joints through the joint solver, those below
    // object 0 turned by axisMatrix after it. Without the extra transform node. False when
    // the index is out of range (identity then).
    bool evaluateGlobalTransformDoubleAtFrame(uint32_t index, double frame, double out[16]) const;
    // The same with the object's extra transform node applied below it.
    bool evaluateWorldTransformDoubleAtFrame(uint32_t index, double frame, double out[16]) const;
    // The global transform at a take time in seconds, at frame position time x fps (frame
    // 0 while the take has no usable frame rate). False (identity, logged) for a bad index
    // or a time that gives no finite frame.
    bool evaluateGlobalTransformDouble(uint32_t index, double time, double out[16]) const;
    // Both narrowed to floats; the identity where the evaluation fails.
    matrix evaluateGlobalTransform(uint32_t index, double time) const;
    matrix evaluateGlobalTransformAtFrame(uint32_t index, double frame) const;
    // One step of the above: the object's global transform from its parent's.
    void globalFromParent(uint32_t index, double frame, const double parentGlobal[16], double out[16]) const;
    // A 64-bit FNV-1 hash of the object's nine local values at the frame (and its extra
    // transform's), continued over its parent's hash: equal hashes of two frames mean an
    // unchanged world matrix. 0 for a bad index. Only for finding change; never stored.
    uint64_t getObjectAnimationHashAtFrame(uint32_t index, uint32_t frame) const;
    // The key frames of every object's local transform.
    uint32_t totalKeyFramesUsed() const;
    // Appends a copy of the object (its part name followed by "Copy", its own index as
    // node and target, the same parent) with copies of its keys; the object keeps its
    // own, so both pose alike. False, logged, for a bad index.
    bool createDuplicatePart(uint32_t index, uint32_t& newIndex);
};

// Deformer kinds as getAnimationDeformer takes them.
enum AnimationDeformerKind : uint32_t {
    kAnyDeformer = 0,
    kSkeletonDeformer = 1,
    kBlendShapeDeformer = 3,
    kVertexCacheDeformer = 4,  // a mesh posed from the set's live Alembic source
    kGroomCacheDeformer = 5,   // a groom posed from it
};

class AnimationDeformer {
public:
    explicit AnimationDeformer(uint32_t kind) : kind(kind) {}
    virtual ~AnimationDeformer() = default;
    const uint32_t kind;
    uint32_t objectIndex = 0;
};

// One joint's influence on a skinned mesh.
struct SkinCluster {
    int32_t linkMode = 0;        // "linkMode": 0 normalise, 1 additive, 2 total one
    int32_t linkIndex = -1;      // "linkIndx": the joint's object index
    int32_t associateIndex = -1; // "asscIndx"
    std::string name;
    // Indices into the set's matrix table: "WorldMat" (the mesh at bind time), "BaseMat"
    // (the mesh's bind transform in the joint's space), "AsscMat" and the inverse of the
    // joint's bind transform.
    uint32_t worldMatrix = 0, baseMatrix = 0, associateMatrix = 0, inverseJointBind = 0;
    std::vector<uint32_t> vertices;
    std::vector<float> weights;
    // The cluster matrix of the current pose (mesh bind space to posed mesh space), set
    // by AnimationDeformerSkeleton::poseClusters; never stored.
    matrix transform;

    void setNumAffectedVertices(uint32_t count);
};

class AnimationDeformerSkeleton : public AnimationDeformer {
public:
    AnimationDeformerSkeleton() : AnimationDeformer(kSkeletonDeformer) {}

    // The four per-vertex rest buffers, three floats a vertex.
    void allocVertexBuffers(uint32_t vertexCount);
    void setNumClusters(uint32_t count) { clusters.resize(count); }
    uint32_t numClusters() const { return uint32_t(clusters.size()); }
    SkinCluster* getCluster(uint32_t i) { return i < clusters.size() ? &clusters[i] : nullptr; }
    // Per vertex, its clusters and weights (the first 255 links of a vertex, in cluster
    // order); weights of normalising clusters sum to 1.
    void generateVertexClusterLinkMap(uint32_t vertexCount);
    static constexpr uint32_t kMaxLinksPerVertex = 255;
    // Rigid: a single cluster drives every vertex with weight 1; the per-vertex data is freed.
    void checkRigidSkin();
    // Poses every cluster at a take time from the take's world caches: a normalising one
    // as inverse(G)·L·BaseMat (G the mesh record's world, L the joint's), an additive one
    // as inverse(WorldMat)·AsscMat·inverse(A)·L·BaseMat (A the associate's world). A
    // cluster whose joint, associate or matrices are missing keeps its matrix (logged).
    // False when the take or the mesh record is missing.
    bool poseClusters(const ImportedAnimationSet& set, uint32_t take, uint32_t object, double time, bool loop);
    // Linear blend skinning of the link map's vertices by the posed clusters. Positions
    // come from `input` (three floats a vertex) or, when null, the rest positions, and
    // are multiplied by `scale`; normals, tangents and bitangents from the rest buffers,
    // renormalised. A vertex without links keeps its input position and rest vectors.
    // Any output may be null; each holds three floats a vertex. False (nothing written)
    // for a rigid skin or rest buffers that do not match the link map.
    bool skin(const float* input, float scale, float* positions, float* normals, float* tangents,
              float* bitangents) const;
    uint32_t linkedVertexCount() const { return linkStart.empty() ? 0 : uint32_t(linkStart.size() - 1); }
    // The rig as the web viewer archive stores it (little-endian, no padding): cluster
    // count, vertex count, link count, deformer index, rigid flag and "tan" (six 32-bit
    // values); per cluster its affected-vertex count, link mode, link and associate
    // indices and its three matrix indices (seven 32-bit values); then, for a rig that is
    // not rigid and has rest positions, the link map: one count byte per vertex, the
    // links' cluster indices (16 bits) and weights (floats). The vertex count is the rest
    // buffers'. False when the stream refuses the bytes.
    bool writeViewerExport(Stream& stream) const;

    std::vector<SkinCluster> clusters;
    std::vector<float> restPositions, restNormals, restTangents, restBitangents;
    // "tan": the tangent method the rest tangents and bitangents were made with; -2 while
    // they are not made (the readers bring none). The animator makes them with the mesh
    // object's method before it poses.
    int32_t tangentMethod = kBindTangentsNotMade;
    static constexpr int32_t kBindTangentsNotMade = -2;
    // Whether the animator has looked for rest normals the file did not bring (all zero);
    // never stored.
    bool restNormalsChecked = false;
    bool rigid = false;         // "isRigid"
    // The link map: vertex v's influences are linkStart[v] .. linkStart[v + 1].
    std::vector<uint32_t> linkStart, linkCluster;
    std::vector<float> linkWeight;
};

// A mesh whose vertices the set's Alembic archive holds per time, and a groom whose
// curves it holds: posed by reading the archive's sample for the take time at the
// deformer's object index (its node). The archive and the objects sit above this
// library; the model readers install the two hooks at start-up (registerImportServices).
class AnimationDeformerVertexCache : public AnimationDeformer {
public:
    AnimationDeformerVertexCache() : AnimationDeformer(kVertexCacheDeformer) {}
    // The hook's answer; false without a hook.
    bool deformMeshSceneObject(const ImportedAnimationSet& set, MeshSceneObject* mesh, float time) const;
    static bool (*DeformMeshHook)(const ImportedAnimationSet& set, MeshSceneObject* mesh, float time, uint32_t node);
};

class AnimationDeformerGroomCache : public AnimationDeformer {
public:
    AnimationDeformerGroomCache() : AnimationDeformer(kGroomCacheDeformer) {}
    bool deformHairSceneObject(const ImportedAnimationSet& set, HairSceneObject* hair, float time) const;
    static bool (*DeformGroomHook)(const ImportedAnimationSet& set, HairSceneObject* hair, float time, uint32_t node);
};

// A new cache deformer of that kind (kVertexCacheDeformer or kGroomCacheDeformer); null
// for any other kind.
std::unique_ptr<AnimationDeformer> makeCacheDeformer(uint32_t kind);

struct ImportedTargetBlendShape {
    std::vector<uint32_t> vertices;
    std::vector<float> positions;  // absolute, three a vertex
};

struct ImportededBlendShapeChannel {
    std::vector<uint32_t> targets;  // indices into the deformer's target list
    std::vector<double> fullWeights;
    uint32_t targetCount = 0;
    KeyFrameSequence weight;  // in the file's percent
};

struct ImportededBlendShapeAnimation {
    std::vector<ImportededBlendShapeChannel> channels;
};

class AnimationDeformerBlendShapes : public AnimationDeformer {
public:
    AnimationDeformerBlendShapes() : AnimationDeformer(kBlendShapeDeformer) {}
    uint32_t vertexCount = 0;
    std::vector<float> restPositions;
    bool restFromSkeleton = false;
    std::vector<ImportedTargetBlendShape> targets;  // entry 0: the empty base entry
    std::vector<ImportededBlendShapeAnimation> animations;  // one per stack

    // The influence of a channel at a value w (the file's percent) on its in-between
    // targets: below the first full weight the first target alone at w / W0, past the
    // last the last alone at w / Wn-1, between two the pair around w. Each entry is a
    // target index and its fraction; nothing for w <= 0, no targets, or full weights that
    // are not positive and strictly rising.
    static std::vector<std::pair<uint32_t, double>> channelTargetFractions(const ImportededBlendShapeChannel& channel,
                                                                             double w);
    // Shapes `positions` (three floats a vertex, `vertexCount` of them), which start as
    // `base`: every channel of the take at the frame position adds each of its targets'
    // offsets from the base times the target's fraction. Target vertices beyond the count
    // and targets beyond the list are left out. False for a missing take.
    bool shapePositions(uint32_t take, double frame, const float* base, float* positions, uint32_t vertexCount) const;
    // The vertices below the vertex count that some target moves from its rest position
    // (every listed one without rest positions), ascending, each once.
    std::vector<uint32_t> getAffectedVertices() const;
};

// Where a set's streamed animation comes from: an entry of the model readers' archive
// cache, checked by the readers against the cache (a cleared cache makes it stale).
struct AlembicSourceHandle {
    uint32_t index = UINT32_MAX;
    uint64_t generation = 0;
};

// What an undo step parks of a set (ImportedAnimationSet::takeForStasis): its contents
// and the packed bytes they were packed to. Releasing a payload that was never taken
// back frees them.
struct ImportedAnimationsStasisPayload : public SmartReferenceObject {
    std::vector<ImportedAnimation> animations;
    std::vector<std::unique_ptr<AnimationDeformer>> deformers;
    std::vector<matrix> matrixTable;
    std::vector<uint8_t> packedData;
    AlembicSourceHandle alembicReader;
    uint64_t serializedSize = 0;
    float scale = 1.0f;
};

class ImportedAnimationSet {
public:
    // A fresh list of that many takes; whether it holds any.
    bool setNumAnimations(uint32_t count);
    uint32_t getNumAnimations() const { return uint32_t(animations.size()); }
    ImportedAnimation* getAnimation(uint32_t i) { return i < animations.size() ? &animations[i] : nullptr; }
    const ImportedAnimation* getAnimation(uint32_t i) const { return i < animations.size() ? &animations[i] : nullptr; }
    // The record, or null with a warning naming the missing take or object.
    ImportedObjectAnimation* getObjectAnimation(uint32_t animation, uint32_t object);

    // False for null, and for a deformer in the list already (logged; the list keeps
    // owning it, so the second owner given here lets go of it without deleting it).
    bool addAnimationDeformer(std::unique_ptr<AnimationDeformer> deformer);
    // A new, empty deformer of that kind for the object index, appended and returned. A
    // second one for the same object is added too, with a note in the log: playback uses
    // the first.
    AnimationDeformerSkeleton* addAnimationDeformerSkeleton(uint32_t objectIndex);
    AnimationDeformerBlendShapes* addAnimationDeformerBlendShapes(uint32_t objectIndex);
    // Sets the object's deformer index in every take; false at the first take without
    // that object (the takes before it keep the new index).
    bool assignSkinDeformer(uint32_t objectIndex, int32_t deformerIndex);
    // A deformer of that kind for the object index, posed from the live Alembic source;
    // when the object has one already it is kept (with a warning) and returned.
    AnimationDeformer* addAnimationDeformerVertexCache(uint32_t objectIndex);
    AnimationDeformer* addAnimationDeformerGroomCache(uint32_t objectIndex);
    // The first deformer of that object and kind (kAnyDeformer: any), or null.
    AnimationDeformer* getAnimationDeformer(uint32_t objectIndex, uint32_t kind) const;
    // Its position in the set; -1 and false when absent.
    bool getAnimationDeformerIndex(const AnimationDeformer* deformer, int32_t& index) const;
    uint32_t numDeformers() const { return uint32_t(mDeformers.size()); }
    AnimationDeformer* deformer(uint32_t i) const { return i < mDeformers.size() ? mDeformers[i].get() : nullptr; }

    // The index of a matrix whose sixteen entries compare equal as floats (-0 equals 0, NaN
    // equals nothing), appending it when absent. Index 0 is the identity from the start.
    uint32_t getMatrixTableIndex(const matrix& m);
    const std::vector<matrix>& matrixTable() const { return mMatrices; }

    // Gives every record at that index an extra transform node (with no keys; one it has
    // already is kept). False, logged, when a take lacks the index.
    bool insertExtraTransformNode(uint32_t objectIndex);
    // The take operation in every take, the world caches rebuilt; newIndex is the first
    // take's copy. False when a take lacks the index (the takes that have it keep theirs).
    bool createDuplicatePart(uint32_t objectIndex, uint32_t& newIndex);
    // Fills every object's cachedGlobalTransform: one matrix per run of frames with the
    // same change hash, frames 0 .. frameCount - 1 of its animation (one identity matrix
    // for an animation without frames). A mesh whose deformer is a rigid skin has the
    // skin's one cluster folded in (it follows its joint as a whole), its hash continued
    // over the joint's and, for an additive cluster, the associate's; a rigid skin whose
    // joint or matrices are missing is logged and left out.
    void cacheAllWorldTransforms();
    // The object's cached world matrix at frame position fps x time (looped or clamped),
    // turned to its target's translation when it has a target, the translation times the
    // set's scale. A take beyond the last gives the identity and true; a missing object
    // the identity and false (logged). With log, the matrix is logged.
    bool getAnimatedTransform(uint32_t take, uint32_t object, double time, matrix& out, bool loop, bool log) const;
    // The object's isVisibleAtTime; true for a missing take or object (logged when the
    // take exists but is damaged or lacks the object).
    bool isVisibleAtTime(uint32_t take, uint32_t object, double time) const;
    uint32_t totalKeyFramesUsed() const;
    void setScale(float factor) { scale = factor; }
    // Multiplies the scale by the factor (a unit change); 1 changes nothing.
    void scaleAnimationData(float factor)
    {
        if (factor != 1.0f) {
            scale *= factor;
            packedData.clear();
        }
    }
    void clear();

    // The stored form ("BkdAnms"; ImportedAnimationStore.cpp). In the undo history's
    // modes (serializer hints 1 and 2): "packed", "psize", the takes' axes and frame
    // counts beside, and the raw block "pData" with the packed form, packed afresh (also
    // kept in packedData). In every other mode the blocks: each take's "BkdAnm" with its
    // records' "ObjAnm" and their channels, "MeshD4MR" with each deformer's blocks, the
    // raw "MatTable". serializedSize becomes the bytes written.
    void write(Serializer& serializer) const;
    // Replaces the set with the stored one. Counts never size anything before the blocks
    // they count are found; reading stops at the first missing or damaged block (logged),
    // keeping what came before, and false is returned. Rest buffers that do not match
    // their vertex count leave a skin out; the link map is made again from the clusters.
    // The world caches are rebuilt. A packed "pData" equal to `kept`'s packed bytes takes
    // kept's contents instead of unpacking (kept then holds the set's previous ones).
    // packedData holds the packed form afterwards; serializedSize the bytes read of the
    // block form (kept's on a taken payload, unchanged otherwise).
    bool read(Serializer& serializer, ImportedAnimationsStasisPayload* kept = nullptr);

    // The packed form (ImportedAnimationPacked.cpp): a 32-byte set header, the takes (a
    // 40-byte header, the name), their records (a 176-byte header, the part name, the
    // node kind, the channels as named properties with their keys), each deformer as a
    // type byte and a 16-byte header before its blocks, the matrix table. Little-endian;
    // the three levels' data version is 0. Takes unpack with default axes.
    uint64_t totalDataSize() const;
    // False (logged) unless expectedSize is totalDataSize, the size written.
    bool packData(void* buffer, uint64_t expectedSize) const;
    // The set packed into `out` (resized to fit); false (logged, out empty) on failure.
    bool packInto(std::vector<uint8_t>& out) const;
    // Replaces the set with the packed one. Every count is bounded by the bytes left
    // before anything is allocated; any piece that does not fit, a data version other than
    // 0 or an unknown deformer type fails (logged), leaving what was built before it. Either
    // way frames are capped for the world caches, which are rebuilt.
    bool unPackData(const void* buffer, uint64_t maxSize);
    // Packs into a new buffer and unpacks it into the set again; logged step by step.
    bool testPackedData();

    // Parks the set across an undo step: a payload holding its contents, packed afresh;
    // the set is left empty (without even the identity matrix). The caller stores it.
    SmartReference<ImportedAnimationsStasisPayload> takeForStasis();
    // Exchanges the set's contents with the payload's (the scale, source and size are
    // set from it); true when the payload's serializedSize is not 0.
    bool exchangeWithStasis(ImportedAnimationsStasisPayload& payload);

    // The packed form as last read or written; empty after clear().
    mutable std::vector<uint8_t> packedData;
    // Stream bytes of the last block-form write or read.
    mutable uint64_t serializedSize = 0;

    std::vector<ImportedAnimation> animations;
    float scale = 1.0f;
    // The archive the cache deformers read; unset for other formats.
    AlembicSourceHandle alembicSource;

private:
    void writePacked(Serializer& serializer) const;
    void writeBlocks(Serializer& serializer) const;
    bool readPacked(Serializer& serializer, uint64_t packedSize, const std::vector<int32_t>& axes,
                    const std::vector<uint32_t>& frames, ImportedAnimationsStasisPayload* kept);
    // unPackData without settleAfterLoad.
    bool unPackContents(const void* buffer, uint64_t maxSize);
    // After a read or unpack: the identity table when empty, frames capped for the world
    // caches, deformer indices past the list dropped, the world caches rebuilt.
    void settleAfterLoad();

    std::vector<std::unique_ptr<AnimationDeformer>> mDeformers;
    std::vector<matrix> mMatrices = std::vector<matrix>(1);  // the identity
};

}  // namespace qorv
