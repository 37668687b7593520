// The animation import of FBXReader: stacks into imported animations, skins and blend
// shapes into deformers.
//
// Globals "as the file gives them" below are evaluated by our transform code in file axes
// and units; the channels of the root's children carry the conversion to Y up (the axis
// matrix), so every global rebuilt from the channels is in Y-up axes and file units. The
// set's scale takes file units to scene units.

#include "io/fbx/FBXReader.h"

#include "anim/ImportedAnimationSet.h"
#include "core/Log.h"
#include "io/fbx/FBXAnimation.h"
#include "io/fbx/FBXDeformers.h"
#include "io/fbx/FBXDocument.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

// Sorts a node by its attribute. A null node, a node without an attribute and one whose attribute
// fits none of the tests all give "Node". The strings are compared by the callers: "Mesh" takes
// its radius from the skin buffer, while "Light" and "Camera" get an extra turn and give up their
// complex transform.
const char* kindOf(const FBXObject* node) {
    const FBXObject* a = node ? FBXDocument::attributeOf(*node) : nullptr;
    if (!a)
        return "Node";
    if (a->className == "Geometry" && a->subClass == "Mesh")
        return "Mesh";
    if (a->subClass == "Light")
        return "Light";
    if (a->subClass == "Camera")
        return "Camera";
    return "Node";
}

// The order matters: initAnimationSet and getJointDataFBX pair these names by index with their own
// arrays of six destination vectors. A reordering here must be repeated in both.
const char* const kRestVectors[6] = {"PreRotation",  "PostRotation",   "ScalingOffset",
                                     "ScalingPivot", "RotationOffset", "RotationPivot"};

// Tells whether a node has anything that plain translation, rotation and scaling channels don't
// state directly. The comparison with zero is exact, so a tiny pivot counts too. The answer is a
// first guess for complexTransform, which simplifyHierarchy then narrows.
bool hasRestOffsets(const FBXObject& node) {
    for (const char* name : kRestVectors) {
        double v[3];
        FBXProperties::getVector(node, name, v);
        if (v[0] != 0.0 || v[1] != 0.0 || v[2] != 0.0)
            return true;
    }
    // An inherit type other than 0 is enough by itself, even when all six vectors are zero.
    return FBXProperties::getInt(node, "InheritType") != 0;
}

AffineD fromDoubles(const double in[16]) {
    AffineD m;
    std::copy(in, in + 16, m.m);
    return m;
}

// The largest length of the upper 3x3's basis vectors.
double largestAxis(const AffineD& m) {
    double s[3];
    FBXMatrices::axisLengths(m, s);
    return std::max({s[0], s[1], s[2]});
}

// Whether two matrices agree to a part in 10^5 of the larger's largest entry.
bool clusterMatricesAgree(const AffineD& a, const AffineD& b) {
    // Starting at 1 keeps the tolerance from shrinking to nothing for small matrices: it is at
    // least 1e-5. With a translation entry of 2000 it grows to 0.02.
    double largest = 1.0;
    for (int k = 0; k < 16; ++k)
        largest = std::max({largest, std::fabs(a.m[k]), std::fabs(b.m[k])});
    // The comparison is negated so that a NaN difference, which fails every comparison, counts as
    // disagreement.
    for (int k = 0; k < 16; ++k)
        if (!(std::fabs(a.m[k] - b.m[k]) <= 1e-5 * largest))
            return false;
    return true;
}

// The mesh's global at bind from a cluster. Most writers store it as the cluster's
// "Transform"; some (Blender) store it relative to the joint, inverse(TransformLink) times
// the mesh's global, which read as the mesh's own leaves every vertex the joint carries
// off by the joint's bind transform. The two are told apart by the mesh's global as the
// file places it: the relative form, taken back through the link, is that global.
AffineD clusterMeshBind(const FBXSkinCluster& c, const FBXObject& meshNode) {
    // An example with translations along x: the mesh's global is 5 and the link's is 2, so the
    // relative form stores 3. 3 differs from 5, but 2 + 3 agrees with it, so the product is
    // returned.
    const AffineD global = FBXTransform::global(meshNode);
    const AffineD throughLink = c.transformLink * c.transform;
    // Both tests are needed. With an identity link the two forms are equal and the stored matrix
    // is kept; when neither form agrees with the node's global, there is no evidence for the
    // relative one and the stored matrix is kept as well.
    if (!clusterMatricesAgree(c.transform, global) && clusterMatricesAgree(throughLink, global))
        return throughLink;
    return c.transform;
}

// The model that aims the node through a property connection ("LookAtProperty",
// "UpVectorProperty"), or null.
const FBXObject* targetOf(const FBXObject& node, const char* property) {
    return FBXDocument::firstSource(node, "Model", property);
}

}  // namespace

// ---- stacks ----

bool FBXReader::setCurrentAnimation(int32_t i) {
    // The selection is cleared first, so a call with a bad index leaves no current animation and a
    // length of 0, not the previous stack. On success the layer and the times set here are what
    // channelsAtTime, hasKeyframes and the sampling loops read, so a stack has to be selected
    // before they run.
    mCurrentAnimation = -1;
    mCurrentLayer = nullptr;
    if (!mAnimation || i < 0 || uint32_t(i) >= mAnimation->stackCount()) {
        mAnimationLength = 0.0;
        return false;
    }
    mCurrentAnimation = i;
    mCurrentLayer = mAnimation->firstLayer(uint32_t(i));
    const FBXTimeSpan span = mAnimation->timeSpan(uint32_t(i));
    mAnimationStart = span.start;
    mAnimationEnd = span.stop;
    mAnimationLength = span.length();
    return true;
}

// Returns false and leaves the output string as it was when nothing has been imported yet or the
// index is past the last stack.
bool FBXReader::animationName(uint32_t i, std::string& out) const {
    if (!mAnimation || i >= mAnimation->stackCount())
        return false;
    out = mAnimation->stackName(i);
    return true;
}

// Gives 0 for a missing stack, which a caller can't tell from a stack that starts at 0.
double FBXReader::animationStartTime(uint32_t i) const {
    return mAnimation && i < mAnimation->stackCount() ? mAnimation->timeSpan(i).start : 0.0;
}

// ---- channels at a time ----

FBXChannels FBXReader::channelsAtTime(const FBXObject& node, double t) const {
    // Reads the three channels through the layer chosen by the last setCurrentAnimation; the time
    // is in the file's seconds, not counted from the start of the stack. mAnimation is used
    // unchecked and must have been created.
    FBXChannels c;
    mAnimation->evaluate(node, "Lcl Translation", mCurrentLayer, t, c.translation);
    mAnimation->evaluate(node, "Lcl Rotation", mCurrentLayer, t, c.rotation);
    mAnimation->evaluate(node, "Lcl Scaling", mCurrentLayer, t, c.scaling);
    return c;
}

// Collects the node and its ancestors, then multiplies from the top down. The scene root, which
// has no parent, isn't put in the chain, so its own transform has no part in the result, and
// asking for the root itself gives a default AffineD.
AffineD FBXReader::fileGlobalAtTime(const FBXObject& node, double t) const {
    std::vector<const FBXObject*> chain;
    for (const FBXObject* o = &node; o && o->parent; o = o->parent)
        chain.push_back(o);
    AffineD g;
    double parentScaling[3] = {1, 1, 1};
    // The chain was built from the node upward, so it is walked backwards. For a node under P
    // under Q the chain is {node, P, Q} and the order of evaluation is Q, P, node. The topmost one
    // is given a null parent.
    for (size_t k = chain.size(); k-- > 0;) {
        const FBXObject* parent = k + 1 == chain.size() ? nullptr : chain[k + 1];
        FBXChannels c = channelsAtTime(*chain[k], t);
        g = FBXTransform::globalFromParent(g, *chain[k], parent, c, parentScaling);
        // Copied after the call, because globalFromParent needs the scaling of the parent. This
        // node's scaling is what the next one down the chain needs.
        std::copy(c.scaling, c.scaling + 3, parentScaling);
    }
    return g;
}

bool FBXReader::hasKeyframes(const FBXObject& node) const {
    return mAnimation && mAnimation->hasKeyframes(node, mCurrentLayer);
}

// Looks for rotation in the whole file, not just the current stack: first the fixed pre- and
// post-rotation, then the rotation channel of each stack's first layer. The list of key times
// begins with the stack's start, so a constant rotation without curves is found as well. The
// current animation isn't touched.
bool FBXReader::nodeContainsLocalRotation(const FBXObject& node) const {
    for (const char* name : {"PreRotation", "PostRotation"}) {
        double v[3];
        FBXProperties::getVector(node, name, v);
        if (v[0] != 0.0 || v[1] != 0.0 || v[2] != 0.0)
            return true;
    }
    for (uint32_t i = 0; i < mAnimation->stackCount(); ++i) {
        const FBXObject* layer = mAnimation->firstLayer(i);
        for (double t : mAnimation->keyTimes(node, "Lcl Rotation", layer, mAnimation->timeSpan(i).start)) {
            double r[3];
            mAnimation->evaluate(node, "Lcl Rotation", layer, t, r);
            if (r[0] != 0.0 || r[1] != 0.0 || r[2] != 0.0)
                return true;
        }
    }
    return false;
}

// Works like nodeContainsLocalRotation, on the scaling channel. The axes are compared exactly: (2,
// 2, 2) is uniform, while (1, 2, 1) returns true at the first comparison.
bool FBXReader::nodeContainsNonUniformScale(const FBXObject& node) const {
    for (uint32_t i = 0; i < mAnimation->stackCount(); ++i) {
        const FBXObject* layer = mAnimation->firstLayer(i);
        for (double t : mAnimation->keyTimes(node, "Lcl Scaling", layer, mAnimation->timeSpan(i).start)) {
            double s[3];
            mAnimation->evaluate(node, "Lcl Scaling", layer, t, s);
            if (s[0] != s[1] || s[0] != s[2])
                return true;
        }
    }
    return false;
}

// Inherit type 2 leaves the parent's scaling out of the child's global, so a local transform under
// that parent has to undo the scaling outside the child's own rotation. When the scaling is uneven
// and the child is rotated, that is a shear, which translation, rotation and scaling can't hold.
// Without either of the two there is no shear, hence the test for both.
bool FBXReader::nodeInheritanceCanSkew(uint32_t o) const {
    const FBXObjectWrapper* w = getObject(o);
    if (!w || !w->node || !w->node->parent || FBXProperties::getInt(*w->node, "InheritType") != 2)
        return false;
    return nodeContainsLocalRotation(*w->node) && nodeContainsNonUniformScale(*w->node->parent);
}

// Gathers what FBXJointSolver needs for one object at one frame. A false return leaves the joint
// data untouched. On success the requested animation has become the current one and stays so; a
// caller that relies on another stack has to select it again.
bool FBXReader::getJointDataFBX(FBXJointData& j, uint32_t o, uint32_t frame, uint32_t animation,
                                const ImportedAnimationSet& set) {
    const FBXObjectWrapper* w = getObject(o);
    const ImportedAnimation* a = set.getAnimation(animation);
    if (!w || !w->node || !a || o >= a->objects.size())
        return false;
    if (mCurrentAnimation != int32_t(animation))
        setCurrentAnimation(int32_t(animation));
    // Brings back the defaults before filling, so that nothing of an earlier joint remains and the
    // fourth components are 1; the copies below write three components each.
    j = FBXJointData();
    j.objectIndex = o;
    j.frame = frame;
    j.animationIndex = animation;
    // Frame times count from 0, while curves use the file's time. For a stack starting at 1 s, a
    // frame time of 0.5 s is read from the curves at 1.5 s.
    const double t = mAnimationStart + a->frameTime(frame);
    FBXChannels c = channelsAtTime(*w->node, t);
    std::copy(c.translation, c.translation + 3, j.translation);
    std::copy(c.rotation, c.rotation + 3, j.rotation);
    std::copy(c.scaling, c.scaling + 3, j.scaling);
    double* rest[6] = {j.preRotation, j.postRotation, j.scalingOffset, j.scalingPivot, j.rotationOffset, j.rotationPivot};
    for (int k = 0; k < 6; ++k)
        FBXProperties::getVector(*w->node, kRestVectors[k], rest[k]);
    const FBXObject* parent = w->node->parent;
    // A parent that is the scene root counts as no parent, as in fileGlobalAtTime, and
    // parentGlobal keeps its default value.
    if (parent && parent->parent) {
        j.parentGlobal = fileGlobalAtTime(*parent, t);
        FBXChannels pc = channelsAtTime(*parent, t);
        std::copy(pc.scaling, pc.scaling + 3, j.parentScaling);
        j.parentRotationOrder = int32_t(FBXProperties::getInt(*parent, "RotationOrder"));
    } else {
        // The scaling must be written here because FBXJointData starts it at 0, which would
        // flatten a joint that inherits it.
        j.parentScaling[0] = j.parentScaling[1] = j.parentScaling[2] = 1.0;
    }
    j.rotationOrder = int32_t(FBXProperties::getInt(*w->node, "RotationOrder"));
    const int64_t inherit = FBXProperties::getInt(*w->node, "InheritType");
    // The solver knows the types 0 to 2. Anything else in the file is treated as 0, the same
    // choice initAnimationSet makes for the record.
    j.inheritType = inherit >= 0 && inherit < 3 ? int32_t(inherit) : 0;
    return true;
}

// ---- the whole import ----

void FBXReader::importAnimations(ImportedAnimationSet& set) {
    if (!mDocument)
        return;
    // The steps below depend on their order. initAnimationSet creates the records, timings and
    // first complexTransform flags; simplifyHierarchy settles those flags, using the frame times;
    // importAnimationTransforms then writes channels in the form that the flags call for.
    mAnimation = std::make_unique<FBXAnimation>(*mDocument);
    if (!initAnimationSet(set))
        return;
    simplifyHierarchy(set);
    for (uint32_t i = 0; i < set.getNumAnimations(); ++i)
        importAnimationTransforms(set, i);

    // Our lights and cameras look down other axes than the file's: each gets a fixed turn
    // below its own transform, as the rest transforms do.
    const ImportedAnimation* first = set.getAnimation(0);
    // The kinds are read from the first animation, but the turn is written into each animation
    // that has the object. One key at frame 0 is enough, since the turn doesn't change over time.
    const size_t objects = first ? first->objects.size() : 0;
    for (uint32_t o = 0; o < objects; ++o) {
        const std::string kind = set.getAnimation(0)->objects[o].kind;
        if (kind != "Light" && kind != "Camera")
            continue;
        set.insertExtraTransformNode(o);
        const double t[3] = {0, 0, 0}, s[3] = {1, 1, 1};
        const double light[3] = {-90, 0, 0}, camera[3] = {0, -90, 0};
        for (ImportedAnimation& a : set.animations)
            if (o < a.objects.size() && a.objects[o].extraTransform)
                a.objects[o].extraTransform->setDoubleTRSAtFrameIndex(0, t, kind == "Light" ? light : camera, s,
                                                                      KeyFrameSequence::Spline);
    }
    // The cache holds scene units, so the scale comes first.
    set.setScale(mSceneScaleFactor);
    set.cacheAllWorldTransforms();
    // The steps above select one stack after another; this leaves the first one current for later
    // queries, whichever was imported last.
    setCurrentAnimation(0);
}

bool FBXReader::initAnimationSet(ImportedAnimationSet& set) {
    const uint32_t stacks = mAnimation->stackCount();
    // Returns before the set is cleared, so a file without stacks leaves the caller's set as it
    // was, and importAnimations stops there.
    if (stacks == 0) {
        Log::warn("FBXReader::initAnimationSet - no animations in fbx file");
        return false;
    }
    Log::info("%i animations", int(stacks));
    Log::info("%i objects", int(mObjects.size()));
    Log::info("%f original fps", double(mFrameRate));
    // A rate that is zero, negative, infinite or NaN can't be turned into frame times, so 30 is
    // used in its place.
    const float fps = mFrameRate > 0.0f && std::isfinite(mFrameRate) ? mFrameRate : 30.0f;
    set.clear();
    set.setNumAnimations(stacks);
    const uint32_t objects = uint32_t(mObjects.size());

    for (uint32_t i = 0; i < stacks; ++i) {
        setCurrentAnimation(int32_t(i));
        ImportedAnimation& a = set.animations[i];
        a.name = mAnimation->stackName(i);
        // Playback starts at 0 whatever the file's span: a stack from 1 s to 3 s plays from 0 to
        // 2. The samplers add mAnimationStart back before they read a curve.
        a.setPlaybackTiming(0.0, mAnimationLength, fps);
        // The span comes from the file: cap what it may make us sample and store.
        const uint64_t perFrame = std::max<uint64_t>(objects, 1);
        // The product is taken in 64 bits so that a huge frame count can't wrap round and pass the
        // test. With a limit of 1000 samples and 30 objects, 33 frames are kept. If there are more
        // objects than the limit allows samples, one frame still remains.
        if (uint64_t(a.frameCount) * perFrame > mMaxAnimationSamples) {
            const uint32_t capped = uint32_t(std::max<uint64_t>(mMaxAnimationSamples / perFrame, 1));
            Log::warn("FBXReader::initAnimationSet - animation %s has %u frames for %u objects: sampled up to frame %u",
                      a.name.c_str(), a.frameCount, unsigned(perFrame), capped);
            a.frameCount = capped;
        }
        a.allocObjects(objects);
        a.setSceneAxes(mAxisIndices, mAxisSigns);
        if (a.frameCount < 2)
            Log::info("Animation (Pose) %i - %s - (1 frame)", int(i), a.name.c_str());
        else
            Log::info("Animation %i - %s - %i frames", int(i), a.name.c_str(), int(a.frameCount));

        // Every record first: a cluster may raise the radius of a joint that comes later.
        for (uint32_t o = 0; o < objects; ++o) {
            FBXObjectWrapper& w = *mObjects[o];
            ImportedObjectAnimation& r = a.objects[o];
            r.realName = w.node ? w.node->name : std::string();
            r.start = mAnimationStart;
            r.end = mAnimationEnd;
            r.length = mAnimationLength;
            r.fps = fps;
            r.frameCount = a.frameCount;
            // An object's target is itself until importAnimationTransforms finds a model that aims
            // it, so an equal index means that it isn't aimed.
            r.nodeIndex = r.targetIndex = o;
            r.parentIndex = w.parentIndex;
            if (!w.node)
                continue;
            const int64_t inherit = FBXProperties::getInt(*w.node, "InheritType");
            r.inheritType = inherit >= 0 && inherit <= 2 ? int32_t(inherit) : 0;
            r.rotationOrder = int32_t(FBXProperties::getInt(*w.node, "RotationOrder"));
            float* rest[6] = {r.preRotation, r.postRotation, r.scalingOffset, r.scalingPivot, r.rotationOffset,
                              r.rotationPivot};
            for (int k = 0; k < 6; ++k) {
                double v[3];
                FBXProperties::getVector(*w.node, kRestVectors[k], v);
                for (int c = 0; c < 3; ++c)
                    rest[k][c] = float(v[c]);
            }
            // Provisional: any rest offset marks the node here, and simplifyHierarchy clears most
            // of the ordinary cases. The root has no parent and so isn't marked.
            w.complexTransform = w.node->parent && hasRestOffsets(*w.node);
            r.kind = kindOf(w.node);
            // A plain node starts at 0 because its radius comes from the clusters that it drives:
            // getClusterData raises it as far as they need.
            r.radius = r.kind == "Mesh" ? w.skinBuffer.geometricRadius : r.kind == "Node" ? 0.0f : 1.0f;
        }

        for (uint32_t o = 0; o < objects; ++o) {
            FBXObjectWrapper& w = *mObjects[o];
            MeshSkinBuffer& b = w.skinBuffer;
            if (!w.node || !b.mesh || !(b.hasSkin || b.hasBlendShapes))
                continue;
            ImportedObjectAnimation& r = a.objects[o];
            // The buffer belongs to the object and not to a stack, so this is done once, before
            // the deformers below read it.
            if (i == 0)
                b.identifyUntransformedAndReusedVertices();
            // A deformer made during the first stack is found again here in later ones, so
            // clusters and shapes are read once, not once for each stack.
            auto* skeleton = static_cast<AnimationDeformerSkeleton*>(set.getAnimationDeformer(o, kSkeletonDeformer));
            std::vector<const FBXObject*> skins = FBXDeformers::skins(*w.node);
            if (!skins.empty()) {
                if (FBXDeformers::clusters(*skins[0]).empty()) {
                    Log::info("NOTE: Object %s has skinned mesh with no clusters", w.node->name.c_str());
                } else if (!skeleton) {
                    AnimationDeformerSkeleton* made = set.addAnimationDeformerSkeleton(o);
                    made->allocVertexBuffers(b.vertexCount);
                    getClusterData(set, i, b, *made, o);
                    r.radius = b.radius;
                    // The rigid flag is read after getClusterData, whose last steps include the
                    // rigidity check. The rest pose is copied for skins that deform, three floats
                    // per vertex; normals are copied when the buffer has them.
                    if (!made->rigid && b.vertexPositions) {
                        std::copy(b.vertexPositions, b.vertexPositions + size_t(b.vertexCount) * 3,
                                  made->restPositions.begin());
                        if (b.vertexNormals)
                            std::copy(b.vertexNormals, b.vertexNormals + size_t(b.vertexCount) * 3,
                                      made->restNormals.begin());
                    }
                    skeleton = made;
                }
            }
            auto* shapes = static_cast<AnimationDeformerBlendShapes*>(set.getAnimationDeformer(o, kBlendShapeDeformer));
            if (!FBXDeformers::blendShapes(*w.node).empty() && !shapes) {
                shapes = set.addAnimationDeformerBlendShapes(o);
                // With a deforming skeleton the shapes share its rest positions. The flag has to
                // be set before importBlendShapeData, which would otherwise rebuild them from the
                // control points.
                if (skeleton && !skeleton->rigid) {
                    shapes->restFromSkeleton = true;
                    shapes->restPositions = skeleton->restPositions;
                }
                r.radius = b.radius;
                importBlendShapeData(set, *shapes, i, o);
            }
            int32_t index = -1;
            // The record holds one deformer index. Where an object has both kinds, the skeleton's
            // is stored, and the blend shapes' is looked up when there is no skeleton or its index
            // isn't found.
            if (!(skeleton && set.getAnimationDeformerIndex(skeleton, index)))
                set.getAnimationDeformerIndex(shapes, index);
            r.deformer = index;
        }
    }
    // Deformers are made during the first stack; later stacks share their radii.
    for (uint32_t i = 1; i < stacks; ++i)
        for (uint32_t o = 0; o < objects; ++o) {
            set.animations[i].objects[o].radius = set.animations[0].objects[o].radius;
            set.animations[i].objects[o].deformer = set.animations[0].objects[o].deformer;
        }
    return true;
}

// ---- skins ----

bool FBXReader::getClusterData(ImportedAnimationSet& set, uint32_t animation, MeshSkinBuffer& buffer,
                               AnimationDeformerSkeleton& deformer, uint32_t meshObject) {
    const FBXObject* node = getObject(meshObject) ? getObject(meshObject)->node : nullptr;
    std::vector<const FBXObject*> skins = node ? FBXDeformers::skins(*node) : std::vector<const FBXObject*>();
    if (skins.empty()) {
        Log::warn("FBXReader::getClusterData - no skin?");
        return false;
    }
    // Clusters come from the first skin; getClusterForLinearDeformation makes the same choice, so
    // a cluster index means the same cluster in both.
    std::vector<const FBXObject*> clusters = FBXDeformers::clusters(*skins[0]);
    if (clusters.empty()) {
        Log::warn("FBXReader::getClusterData - no clusters?");
        return false;
    }
    ImportedAnimation* a = set.getAnimation(animation);
    deformer.setNumClusters(uint32_t(clusters.size()));
    const AffineD meshGeometry = FBXTransform::geometric(*node);
    for (uint32_t c = 0; c < clusters.size(); ++c) {
        SkinCluster& out = *deformer.getCluster(c);
        FBXSkinCluster links;
        // A cluster that can't be read keeps its empty slot. Removing it would shift the later
        // ones away from their index in the file.
        if (!FBXDeformers::clusterVertexLinks(*clusters[c], buffer, links))
            continue;
        out.linkMode = links.linkMode;
        out.setNumAffectedVertices(uint32_t(links.vertices.size()));
        std::copy(links.vertices.begin(), links.vertices.end(), out.vertices.begin());
        std::copy(links.weights.begin(), links.weights.end(), out.weights.begin());

        // The cluster's size: how far its deformation at time 0 carries the mesh.
        AffineD deformation;
        double size = 0.0;
        // When this fails the size stays 0 and no radius grows. Otherwise it is the length of the
        // translation times the largest scale: a translation of (3, 4, 0) with scales (1, 2, 1)
        // gives 5 x 2 = 10.
        if (getClusterForLinearDeformation(meshObject, c, mAnimationStart, deformation)) {
            double t[3], r[3], s[3];
            FBXMatrices::decompose(deformation, t, r, s);
            size = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]) *
                   std::max({std::fabs(s[0]), std::fabs(s[1]), std::fabs(s[2])});
        }

        const AffineD mesh = clusterMeshBind(links, *node) * meshGeometry;
        const AffineD associate =
            links.associate ? links.transformAssociate * FBXTransform::geometric(*links.associate) : AffineD();
        AffineD joint = links.transformLink;
        // Link mode 1 alone takes the link's geometric transform into the joint's bind.
        // getClusterForLinearDeformation does the same for that mode, and the two have to stay in
        // step.
        if (links.linkMode == 1)
            joint = joint * FBXTransform::geometric(*links.link);
        const AffineD inverseJoint = joint.Inverse();
        // Takes a vertex from the mesh's own space to its global at bind, then into the joint's
        // space. Multiplied by the joint's global at some time, it gives the vertex as the joint
        // carries it.
        const AffineD base = inverseJoint * mesh;
        out.worldMatrix = set.getMatrixTableIndex(mesh.toMatrix());
        out.baseMatrix = set.getMatrixTableIndex(base.toMatrix());
        out.associateMatrix = set.getMatrixTableIndex(associate.toMatrix());
        out.inverseJointBind = set.getMatrixTableIndex(inverseJoint.toMatrix());

        // Brings the size into the joint's space. A bind matrix that can't be inverted may give
        // infinity or NaN here, which is why the radii below are raised by finite values only.
        const float reach = float(size * largestAxis(base));
        for (uint32_t o = 0; o < mObjects.size(); ++o) {
            // The index is still negative until the first match, so if several objects share the
            // node, the first one is linked. The joint's radius is raised to the largest reach
            // among its clusters.
            if (mObjects[o]->node == links.link && out.linkIndex < 0) {
                out.linkIndex = int32_t(o);
                out.name = links.link->name;
                if (a && std::isfinite(reach))
                    a->objects[o].radius = std::max(a->objects[o].radius, reach);
            }
            if (links.associate && mObjects[o]->node == links.associate && out.associateIndex < 0) {
                out.associateIndex = int32_t(o);
                if (a && std::isfinite(reach))
                    a->objects[o].radius = std::max(a->objects[o].radius, reach);
            }
        }
    }
    // Both calls look at the finished clusters, so they come after the loop. The caller reads the
    // rigid flag right after this method returns.
    deformer.generateVertexClusterLinkMap(buffer.vertexCount);
    deformer.checkRigidSkin();
    return deformer.numClusters() > 0;
}

// Computes how one cluster moves the mesh between bind and the given time, as a matrix in the
// mesh's space. The output is written on success only. getClusterData uses it to measure how far a
// cluster reaches.
bool FBXReader::getClusterForLinearDeformation(uint32_t meshObject, uint32_t clusterIndex, double time,
                                               AffineD& out) const {
    const FBXObject* node = getObject(meshObject) ? getObject(meshObject)->node : nullptr;
    if (!node || !getObject(meshObject)->skinBuffer.mesh) {
        Log::warn("FBXReader::getFirstClusterForLinearDeformation - no mesh?");
        return false;
    }
    std::vector<const FBXObject*> skins = FBXDeformers::skins(*node);
    if (skins.empty()) {
        Log::warn("FBXReader::getFirstClusterForLinearDeformation - no skin?");
        return false;
    }
    std::vector<const FBXObject*> clusters = FBXDeformers::clusters(*skins[0]);
    if (clusterIndex >= clusters.size()) {
        Log::warn("FBXReader::getFirstClusterForLinearDeformation - cluster %i exceeds %i", int(clusterIndex),
                  int(clusters.size()));
        return false;
    }
    FBXSkinCluster c;
    // An empty buffer is enough, as this method uses the cluster's matrices, link mode and nodes
    // but none of its vertices.
    MeshSkinBuffer none;
    if (!FBXDeformers::clusterVertexLinks(*clusters[clusterIndex], none, c)) {
        Log::warn("FBXReader::getFirstClusterForLinearDeformation - bad cluster %i of %i", int(clusterIndex),
                  int(clusters.size()));
        return false;
    }
    const AffineD meshBind = clusterMeshBind(c, *node) * FBXTransform::geometric(*node);
    const AffineD meshNow = fileGlobalAtTime(*node, time);
    const AffineD linkNow = fileGlobalAtTime(*c.link, time);
    // In this mode the joint's motion is measured against the associate. If the joint's current
    // place relative to the associate equals inverse(associateBind) times jointBind, the middle
    // factors cancel and the result is the identity, however far both have moved.
    if (c.linkMode == 1) {
        const AffineD associateBind =
            c.associate ? c.transformAssociate * FBXTransform::geometric(*c.associate) : AffineD();
        const AffineD associateNow = c.associate ? fileGlobalAtTime(*c.associate, time) : AffineD();
        const AffineD jointBind = c.transformLink * FBXTransform::geometric(*c.link);
        out = meshBind.Inverse() * associateBind * associateNow.Inverse() * linkNow * jointBind.Inverse() * meshBind;
    } else {
        // Read from right to left: mesh to global at bind, into the joint's space, out with the
        // joint's current global, and back into the mesh. With translations along x, a mesh
        // staying at 0 and a joint moving from 2 to 5, the result is 5 - 2 = 3. At the bind pose
        // it is the identity.
        out = (meshNow.Inverse() * linkNow) * (c.transformLink.Inverse() * meshBind);
    }
    return true;
}

// ---- blend shapes ----

bool FBXReader::importBlendShapeData(ImportedAnimationSet& set, AnimationDeformerBlendShapes& deformer,
                                     uint32_t animation, uint32_t o) {
    (void)animation;
    FBXObjectWrapper* w = getObject(o);
    if (!w) {
        Log::warn("FBXReader::importBlendShapeData no object %i", int(o));
        return false;
    }
    const MeshSkinBuffer& b = w->skinBuffer;
    if (!w->node || !b.mesh)
        return false;
    std::vector<const FBXObject*> blendShapes = FBXDeformers::blendShapes(*w->node);
    if (blendShapes.empty()) {
        Log::warn("FBXReader::importBlendShapeData no blend shapes for object %i", int(o));
        return false;
    }
    deformer.targets.assign(1, ImportedTargetBlendShape());  // the empty base entry
    deformer.vertexCount = b.vertexCount;
    // Each vertex takes the position of the control point it was made from. Vertices with a bad
    // index keep the zeros they were given, as do all of them if either source array is null; the
    // warning is logged once per object.
    if (!deformer.restFromSkeleton) {
        deformer.restPositions.assign(size_t(b.vertexCount) * 3, 0.0f);
        bool warned = false;
        for (uint32_t v = 0; v < b.vertexCount && b.sourceControlPoint && b.controlPointPositions; ++v) {
            const uint32_t p = b.sourceControlPoint[v];
            if (p >= b.controlPointCount) {
                if (!warned)
                    Log::warn("FBXReader::importBlendShapeData bad index %i exceeds %i?", int(p), int(b.controlPointCount));
                warned = true;
                continue;
            }
            std::copy(b.controlPointPositions + size_t(p) * 3, b.controlPointPositions + size_t(p) * 3 + 3,
                      deformer.restPositions.begin() + size_t(v) * 3);
        }
    }
    // Shapes met in any channel or stack keep their entry (FBXDeformers matches them).
    std::vector<FBXShapeTarget> known(1);
    const ImportedAnimation* first = set.getAnimation(0);
    const uint32_t frames = first ? first->frameCount : 0;
    const double base = mAnimation->timeSpan(0).start;
    for (uint32_t i = 0; i < mAnimation->stackCount(); ++i) {
        setCurrentAnimation(int32_t(i));
        ImportededBlendShapeAnimation stack;
        for (uint32_t j = 0; j < blendShapes.size(); ++j) {
            // The known shapes and the deformer's targets both begin with one empty entry and grow
            // together here, so an index into one is valid for the other. Adding to just one of
            // them would break the target indices stored in the channels.
            const size_t before = known.size();
            std::vector<FBXShapeChannel> channels = FBXDeformers::shapeChannels(*blendShapes[j], b, known);
            for (size_t t = before; t < known.size(); ++t) {
                ImportedTargetBlendShape target;
                target.vertices = known[t].vertices;
                target.positions = known[t].positions;
                deformer.targets.push_back(std::move(target));
            }
            for (uint32_t k = 0; k < channels.size(); ++k) {
                const FBXShapeChannel& c = channels[k];
                // The channel is left out, so the position of a channel in the stack can differ
                // from its position in the file.
                if (c.targets.empty()) {
                    Log::error("FBXReader::importBlendShapeData error getting anim curve %i of %i for blend shape %i of %i",
                               int(k), int(channels.size()), int(j), int(blendShapes.size()));
                    Log::error("Fbx Error: \"%s\"", "channel has no target shape");
                    continue;
                }
                ImportededBlendShapeChannel channel;
                channel.targets = c.targets;
                channel.targetCount = uint32_t(c.targets.size());
                channel.fullWeights = c.fullWeights;
                for (uint32_t f = 0; f < frames; ++f) {
                    // The return value of evaluateScalar isn't needed: without a curve it still
                    // delivers the static value, which then fills each frame. A weight that isn't
                    // finite is stored as 0.
                    double weight = 0.0;
                    mAnimation->evaluateScalar(*c.channel, "DeformPercent", mCurrentLayer, base + first->frameTime(f),
                                               weight);
                    channel.weight.setValueAtFrameIndex(std::isfinite(weight) ? weight : 0.0, f,
                                                        KeyFrameSequence::Linear);
                }
                stack.channels.push_back(std::move(channel));
            }
        }
        deformer.animations.push_back(std::move(stack));
    }
    // The loop has moved on to the last stack. Shapes are made while initAnimationSet handles the
    // first one, so this puts back the stack that it is working on.
    setCurrentAnimation(0);
    return true;
}

// ---- complex transforms ----

void FBXReader::simplifyHierarchy(ImportedAnimationSet& set) {
    const uint32_t objects = uint32_t(mObjects.size());
    // Lights, cameras and aimed nodes get plain channels in any case. Others stay complex only if
    // their inheritance can skew: a node with just a pivot becomes plain, since its global can be
    // decomposed, while a rotated node of inherit type 2 under a parent scaled (1, 2, 1) stays.
    for (uint32_t o = 0; o < objects; ++o) {
        FBXObjectWrapper& w = *mObjects[o];
        if (!w.complexTransform || !w.node)
            continue;
        const std::string kind = kindOf(w.node);
        if (kind == "Light" || kind == "Camera" || targetOf(*w.node, "LookAtProperty") ||
            targetOf(*w.node, "UpVectorProperty"))
            w.complexTransform = false;
        else
            w.complexTransform = nodeInheritanceCanSkew(o);
    }
    // What stays complex is rebuilt by the joint solver at playback: check that it agrees
    // with the file's transform here, and keep plain channels where it does not.
    setCurrentAnimation(0);
    for (uint32_t o = 0; o < objects; ++o) {
        FBXObjectWrapper& w = *mObjects[o];
        if (!w.complexTransform)
            continue;
        FBXJointData joint;
        if (!getJointDataFBX(joint, o, 0, 0, set))
            continue;
        const AffineD solved = FBXJointSolver::solveJointGlobalTransform(joint);
        const AffineD file = fileGlobalAtTime(*w.node, mAnimationStart);
        double diff = 0.0;
        for (int k = 0; k < 16; ++k)
            diff += std::fabs(solved.m[k] - file.m[k]);
        // The differences of all 16 entries are summed, and the negated test makes a NaN sum count
        // as a mismatch. Such a node falls back to plain channels and is marked, so the difference
        // remains known after the import.
        if (!(diff <= 0.001)) {
            const FBXObjectWrapper& p = *mObjects[w.parentIndex];
            Log::error("TEST CASE - Unexpected joint case child %s(%i) parent %s(%i) diff %f", w.node->name.c_str(),
                       int(o), p.node ? p.node->name.c_str() : "", int(w.parentIndex), diff);
            w.complexTransform = false;
            w.solverMismatch = true;
        }
    }
    // Parents come before their children, so one pass carries the flag down the whole tree. It has
    // to follow the solver check, which may still clear complexTransform.
    for (uint32_t o = 0; o < objects; ++o) {
        FBXObjectWrapper& w = *mObjects[o];
        w.complexLineage = w.complexTransform || (w.parentIndex < o && mObjects[w.parentIndex]->complexLineage);
    }
}

// ---- channels ----

void FBXReader::importAnimationTransforms(ImportedAnimationSet& set, uint32_t animation) {
    ImportedAnimation* a = set.getAnimation(animation);
    if (!a || !setCurrentAnimation(int32_t(animation)))
        return;
    const uint32_t objects = uint32_t(std::min(mObjects.size(), a->objects.size()));
    bool aimed = false;
    for (uint32_t o = 0; o < objects; ++o) {
        FBXObjectWrapper& w = *mObjects[o];
        // These flags describe the current stack and are rebuilt for each one. An object counts as
        // animated if it or an ancestor has keys, and the parent's flag is already final when the
        // child reads it. Setting cachedFrame to -1 discards the globals of the previous stack.
        w.hasKeyframes = w.node && hasKeyframes(*w.node);
        w.lineageAnimated = w.hasKeyframes || (w.parentIndex < o && mObjects[w.parentIndex]->lineageAnimated);
        w.cachedFrame = -1;
        a->objects[o].complexJoint = w.complexTransform;
        aimed |= w.node && (targetOf(*w.node, "LookAtProperty") || targetOf(*w.node, "UpVectorProperty"));
    }
    if (aimed) {
        for (uint32_t o = 0; o < objects; ++o) {
            const FBXObject* node = mObjects[o]->node;
            if (!node)
                continue;
            // An up-vector target takes precedence over a look-at target, as the record has room
            // for one. A node aimed at something that moves must be sampled in each frame even if
            // it has no keys of its own.
            const FBXObject* up = targetOf(*node, "UpVectorProperty");
            const FBXObject* aim = up ? up : targetOf(*node, "LookAtProperty");
            for (uint32_t k = 0; aim && k < objects; ++k)
                if (mObjects[k]->node == aim) {
                    a->objects[o].targetIndex = k;
                    if (mObjects[k]->lineageAnimated)
                        mObjects[o]->lineageAnimated = true;
                    break;
                }
        }
        // An aimed node that now moves carries its children along.
        for (uint32_t o = 1; o < objects; ++o)
            if (mObjects[o]->parentIndex < o && mObjects[mObjects[o]->parentIndex]->lineageAnimated)
                mObjects[o]->lineageAnimated = true;
    }
    // Cameras whose focal length changes get it as a custom channel.
    mFocalLengthCameras.assign(objects, nullptr);
    for (uint32_t o = 0; o < objects; ++o) {
        const FBXObject* node = mObjects[o]->node;
        const FBXObject* camera = node ? FBXDocument::attributeOf(*node) : nullptr;
        if (!camera || camera->subClass != "Camera" || FBXProperties::getInt(*camera, "ApertureMode") != 3)
            continue;
        const double still = FBXProperties::getDouble(*camera, "FocalLength");
        bool changes = false;
        // The search stops at the first frame whose value differs from the static one. A camera
        // without a curve ends it at once, and one whose curve just repeats the static value gets
        // no channel.
        for (uint32_t f = 0; f < a->frameCount && !changes; ++f) {
            double v = still;
            if (!mAnimation->evaluateScalar(*camera, "FocalLength", mCurrentLayer, mAnimationStart + a->frameTime(f), v))
                break;
            changes = v != still;
        }
        if (!changes)
            continue;
        a->objects[o].addCustomProperty("Focal Length");
        if (!a->objects[o].findCustomProperty("Focal Length")) {
            Log::warn("Error adding custom animated property \"Focal Length\"");
            continue;
        }
        // Set only once the channel exists, since importFrameTRS samples the cameras in this list.
        mFocalLengthCameras[o] = camera;
    }
    mFrameGlobals.assign(objects, AffineD());
    mFrameScaling.assign(size_t(objects) * 3, 1.0);
    const uint32_t frames = a->frameCount;
    // Frames run upward from 0: objects that don't move are computed at frame 0 and later frames
    // reuse that result. Keys are reduced only after the last frame, because importFrameTRS reads
    // the channels back while it is building them.
    for (uint32_t f = 0; f < frames; ++f)
        importFrameTRS(set, animation, f);
    for (ImportedObjectAnimation& r : a->objects)
        r.transform.reduceKeyFrames();
}

void FBXReader::importFrameTRS(ImportedAnimationSet& set, uint32_t animation, uint32_t f) {
    ImportedAnimation* a = set.getAnimation(animation);
    if (!a)
        return;
    const double time = mAnimationStart + a->frameTime(f);
    const uint32_t objects = uint32_t(std::min(mObjects.size(), a->objects.size()));
    // Gives the per-frame arrays their size when this is called without importAnimationTransforms
    // having prepared them. Calls for one stack should still begin with frame 0, which fills the
    // globals of objects that don't move.
    if (mFrameGlobals.size() < objects) {
        mFrameGlobals.assign(objects, AffineD());
        mFrameScaling.assign(size_t(objects) * 3, 1.0);
    }
    for (uint32_t o = 0; o < objects; ++o) {
        FBXObjectWrapper& w = *mObjects[o];
        ImportedObjectAnimation& r = a->objects[o];
        const FBXObject* node = w.node;
        const bool belowRoot = node && node->parent && o > 0;
        // An object whose parent index isn't below its own stands for its own parent here; the
        // tests of p against o below treat it as having none.
        const uint32_t p = w.parentIndex < o ? w.parentIndex : o;
        // The file's global transform at this time, from the parent's of the same frame
        // (parents come first); frames where nothing above changed reuse the last one.
        FBXChannels channels;
        if (node && (f == 0 || w.lineageAnimated)) {
            channels = channelsAtTime(*node, time);
            // Children of the scene root are placed without a parent, just as fileGlobalAtTime
            // does, so both methods give the same global for a node.
            const bool topLevel = !node->parent || !node->parent->parent || p == o;
            mFrameGlobals[o] = !node->parent ? AffineD()
                               : FBXTransform::globalFromParent(topLevel ? AffineD() : mFrameGlobals[p], *node,
                                                                topLevel ? nullptr : node->parent, channels,
                                                                &mFrameScaling[size_t(p) * 3]);
            // Kept for the children, whose inherit type may need the parent's scaling apart from
            // its global matrix. It is written after this object's own global, which needed the
            // parent's.
            std::copy(channels.scaling, channels.scaling + 3, &mFrameScaling[size_t(o) * 3]);
        }
        // A keyed focal length changes whether or not the camera moves.
        if (o < mFocalLengthCameras.size() && mFocalLengthCameras[o]) {
            double focal = 0.0;
            mAnimation->evaluateScalar(*mFocalLengthCameras[o], "FocalLength", mCurrentLayer, time, focal);
            if (KeyFrameSequence* k = r.findCustomProperty("Focal Length"))
                k->setValueAtFrameIndex(std::isfinite(focal) ? focal : 0.0, f, KeyFrameSequence::Spline);
        }
        if (!(f == 0 || w.lineageAnimated)) {
            // The object gets no key for this frame. Moving the frame number forward tells its
            // children that the cached global still holds.
            w.cachedFrame = int32_t(f);  // unchanged since frame 0
            continue;
        }
        // The root stays at identity, so its children's channels take up the axis conversion.
        // Further down it cancels: inverse(axis x P) x (axis x G) is inverse(P) x G.
        const AffineD global = belowRoot ? mAxisMatrix * mFrameGlobals[o] : AffineD();
        if (w.complexTransform) {
            // A complex object stores the file's channels undecomposed, because the joint solver
            // combines them with the rest vectors and the parent at playback.
            r.transform.setDoubleTRSAtFrameIndex(f, channels.translation, channels.rotation, channels.scaling,
                                                 KeyFrameSequence::Spline);
            w.cachedGlobalMatrix = global;  // the solver agreed with it
        } else {
            // The parent's global used here is the one its stored channels rebuild, not the
            // file's. Whatever a decomposition drops, such as shear, is then made up for in the
            // child as far as its own channels can express it, and errors don't pile up down the
            // tree.
            AffineD parent;
            if (o > 0 && p != o) {
                FBXObjectWrapper& pw = *mObjects[p];
                if (pw.cachedFrame != int32_t(f)) {
                    double m[16];
                    a->evaluateGlobalTransformDoubleAtFrame(p, f, m);
                    pw.cachedGlobalMatrix = fromDoubles(m);
                    pw.cachedFrame = int32_t(f);
                }
                parent = pw.cachedGlobalMatrix;
            }
            const AffineD local = parent.Inverse() * global;
            // A parent scaled to 0 has no usable inverse, so the local matrix may not be finite.
            // No key is written for such a frame, and the warning is limited to frame 0 so that it
            // isn't repeated throughout the animation.
            if (std::isfinite(local(0, 0))) {
                double t[3], rot[3], s[3];
                FBXMatrices::decompose(local, t, rot, s);
                r.transform.setTranslationAtFrameIndex(f, t[0], t[1], t[2], KeyFrameSequence::Spline);
                r.transform.setRotationAtFrameIndex(f, rot[0], rot[1], rot[2], KeyFrameSequence::Spline, true);
                r.transform.setScaleAtFrameIndex(f, s[0], s[1], s[2], KeyFrameSequence::Spline);
            } else if (f == 0) {
                Log::warn("Animation data contains NaNs!");
            }
            // The global the channels now rebuild, for the children of this frame.
            double m[16];
            r.transform.getDoubleMatrixAtFrame(f, m);
            w.cachedGlobalMatrix = parent * fromDoubles(m);
        }
        w.cachedFrame = int32_t(f);
    }
}

}  // namespace qorv
