// The animation import of FBXReader: stacks into imported animations, skins and blend
// shapes into deformers.

#include "io/fbx/FBXReader.h"

#include "core/Log.h"
#include "io/fbx/FBXAnimation.h"
#include "io/fbx/FBXDocument.h"
#include "io/fbx/ImportedAnimationSet.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace qorv {

namespace {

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

bool hasRestOffsets(const FBXObject& node) {
    for (const char* name : {"PreRotation", "PostRotation", "ScalingOffset", "ScalingPivot", "RotationOffset", "RotationPivot"}) {
        double v[3];
        FBXProperties::getVector(node, name, v);
        if (v[0] != 0.0 || v[1] != 0.0 || v[2] != 0.0)
            return true;
    }
    return FBXProperties::getInt(node, "InheritType") != 0;
}

// Every output vertex follows exactly one cluster with its full weight.
bool isRigid(const std::vector<FBXSkinCluster>& clusters, uint32_t vertexCount) {
    std::vector<uint8_t> uses(vertexCount, 0);
    for (const FBXSkinCluster& c : clusters)
        for (size_t k = 0; k < c.vertices.size(); ++k) {
            if (c.vertices[k] >= vertexCount || std::fabs(c.weights[k] - 1.0f) > 1e-4f || uses[c.vertices[k]]++)
                return false;
        }
    for (uint8_t u : uses)
        if (u != 1)
            return false;
    return true;
}

// The weight curve of a blend-shape channel in a layer ("DeformPercent").
const FBXObject* weightCurve(const FBXObject& channel, const FBXObject* layer) {
    for (const FBXObject* node : FBXDocument::sourcesOf(channel, "AnimationCurveNode", "DeformPercent")) {
        bool inLayer = !layer;
        for (const FBXConnection& d : node->destinations)
            inLayer |= d.object == layer;
        if (inLayer)
            if (const FBXObject* curve = FBXDocument::firstSource(*node, "AnimationCurve", nullptr))
                return curve;
    }
    return nullptr;
}

}  // namespace

void FBXReader::importAnimations(ImportedAnimationSet& set) {
    if (!mDocument)
        return;
    FBXAnimation animation(*mDocument);
    const uint32_t stacks = animation.stackCount();
    if (stacks == 0) {
        Log::warn("FBXReader::initAnimationSet - no animations in fbx file");
        return;
    }
    Log::info("%i animations", int(stacks));
    Log::info("%i objects", int(mObjects.size()));
    Log::info("%f original fps", double(mFrameRate));
    const double fps = mFrameRate > 0.0f ? mFrameRate : 30.0;
    set.animations.assign(stacks, ImportedAnimation());
    std::vector<int32_t> skeletonOf(mObjects.size(), -1), blendShapesOf(mObjects.size(), -1);

    for (uint32_t i = 0; i < stacks; ++i) {
        ImportedAnimation& a = set.animations[i];
        const FBXTimeSpan span = animation.timeSpan(i);
        const FBXObject* layer = animation.firstLayer(i);
        a.name = animation.stackName(i);
        a.length = span.length();
        a.fps = float(fps);
        a.frameCount = span.frameCount(fps);
        // The span comes from the file: cap what it may make us sample and store.
        const uint64_t objects = std::max<uint64_t>(mObjects.size(), 1);
        if (uint64_t(a.frameCount) * objects > mMaxAnimationSamples) {
            uint32_t capped = uint32_t(std::max<uint64_t>(mMaxAnimationSamples / objects, 1));
            Log::warn("FBXReader::initAnimationSet - animation %s has %u frames for %u objects: sampled up to frame %u",
                      a.name.c_str(), a.frameCount, unsigned(objects), capped);
            a.frameCount = capped;
        }
        for (int k = 0; k < 3; ++k) {
            a.axis[k] = mAxisIndices[k];
            a.axisSign[k] = mAxisSigns[k];
        }
        if (a.frameCount < 2)
            Log::info("Animation (Pose) %i - %s - (1 frame)", int(i), a.name.c_str());
        else
            Log::info("Animation %i - %s - %i frames", int(i), a.name.c_str(), int(a.frameCount));

        a.objects.resize(mObjects.size());
        for (uint32_t o = 0; o < mObjects.size(); ++o) {
            FBXObjectWrapper& w = *mObjects[o];
            ImportedObjectAnimation& r = a.objects[o];
            r.realName = w.node ? w.node->name : std::string();
            r.kind = kindOf(w.node);
            r.start = span.start;
            r.end = span.stop;
            r.length = span.length();
            r.fps = float(fps);
            r.frameCount = a.frameCount;
            r.nodeIndex = r.targetIndex = o;
            r.parentIndex = w.parentIndex;
            r.radius = r.kind == "Mesh" ? w.skinBuffer.geometricRadius : (r.kind == "Node" ? 0.0f : 1.0f);
            if (!w.node || !w.node->parent)
                continue;  // the root: no channels
            int64_t inherit = FBXProperties::getInt(*w.node, "InheritType");
            r.inheritType = inherit >= 0 && inherit <= 2 ? int32_t(inherit) : 0;
            r.rotationOrder = int32_t(FBXProperties::getInt(*w.node, "RotationOrder"));
            w.complexTransform = hasRestOffsets(*w.node);
            r.complexJoint = w.complexTransform;
            if (i == 0)
                w.hasKeyframes = animation.hasKeyframes(*w.node, layer);
            r.translation.reserve(size_t(a.frameCount) * 3);
            r.rotation.reserve(size_t(a.frameCount) * 3);
            r.scaling.reserve(size_t(a.frameCount) * 3);
            for (uint32_t f = 0; f < a.frameCount; ++f) {
                double t = span.start + f / fps, v[3];
                animation.evaluate(*w.node, "Lcl Translation", layer, t, v);
                r.translation.insert(r.translation.end(), {float(v[0]), float(v[1]), float(v[2])});
                animation.evaluate(*w.node, "Lcl Rotation", layer, t, v);
                r.rotation.insert(r.rotation.end(), {float(v[0]), float(v[1]), float(v[2])});
                animation.evaluate(*w.node, "Lcl Scaling", layer, t, v);
                r.scaling.insert(r.scaling.end(), {float(v[0]), float(v[1]), float(v[2])});
            }
        }
        // Lineage: a node or an ancestor with keys (parents come before children).
        for (uint32_t o = 1; o < mObjects.size(); ++o)
            mObjects[o]->lineageAnimated =
                mObjects[o]->hasKeyframes || (mObjects[o]->parentIndex != o && mObjects[mObjects[o]->parentIndex]->lineageAnimated);

        // Deformers are built once, during the first stack.
        for (uint32_t o = 0; o < mObjects.size() && i == 0; ++o) {
            FBXObjectWrapper& w = *mObjects[o];
            MeshSkinBuffer& b = w.skinBuffer;
            if (!w.node || !b.mesh || !(b.hasSkin || b.hasBlendShapes))
                continue;
            b.identifyUntransformedAndReusedVertices();
            std::vector<const FBXObject*> skins = FBXDeformers::skins(*w.node);
            if (!skins.empty()) {
                std::vector<const FBXObject*> clusters = FBXDeformers::clusters(*skins[0]);
                if (clusters.empty()) {
                    Log::info("NOTE: Object %s has skinned mesh with no clusters", w.node->name.c_str());
                } else {
                    ImportedSkeletonDeformer d;
                    d.objectIndex = o;
                    for (const FBXObject* c : clusters) {
                        FBXSkinCluster links;
                        if (FBXDeformers::clusterVertexLinks(*c, b, links))
                            d.clusters.push_back(std::move(links));
                    }
                    d.rigid = isRigid(d.clusters, b.vertexCount);
                    if (!d.rigid && b.vertexPositions) {
                        d.restPositions.assign(b.vertexPositions, b.vertexPositions + size_t(b.vertexCount) * 3);
                        if (b.vertexNormals)
                            d.restNormals.assign(b.vertexNormals, b.vertexNormals + size_t(b.vertexCount) * 3);
                    }
                    a.objects[o].radius = b.radius;
                    skeletonOf[o] = int32_t(set.skeletons.size());
                    set.skeletons.push_back(std::move(d));
                }
            }
            std::vector<const FBXObject*> shapes = FBXDeformers::blendShapes(*w.node);
            if (!shapes.empty()) {
                ImportedBlendShapeDeformer d;
                d.objectIndex = o;
                d.vertexCount = b.vertexCount;
                if (skeletonOf[o] >= 0 && !set.skeletons[size_t(skeletonOf[o])].rigid)
                    d.restPositions = set.skeletons[size_t(skeletonOf[o])].restPositions;
                else if (b.vertexPositions)
                    d.restPositions.assign(b.vertexPositions, b.vertexPositions + size_t(b.vertexCount) * 3);
                d.targets.push_back(FBXShapeTarget());  // the empty base entry
                a.objects[o].radius = b.radius;
                blendShapesOf[o] = int32_t(set.blendShapes.size());
                set.blendShapes.push_back(std::move(d));
            }
            a.objects[o].deformer = skeletonOf[o] >= 0 ? skeletonOf[o] : blendShapesOf[o];
        }
        // Blend-shape channels and their weights, per stack, on the first stack's frames.
        for (uint32_t o = 0; o < mObjects.size(); ++o) {
            if (blendShapesOf[o] < 0)
                continue;
            ImportedBlendShapeDeformer& d = set.blendShapes[size_t(blendShapesOf[o])];
            if (i == 0)
                a.objects[o].deformer = skeletonOf[o] >= 0 ? skeletonOf[o] : blendShapesOf[o];
            else
                a.objects[o].deformer = set.animations[0].objects[o].deformer;
            std::vector<ImportedBlendShapeDeformer::Channel> channels;
            const ImportedAnimation& first = set.animations[0];
            const double base = animation.timeSpan(0).start;
            for (const FBXObject* shape : FBXDeformers::blendShapes(*mObjects[o]->node)) {
                for (FBXShapeChannel& c : FBXDeformers::shapeChannels(*shape, mObjects[o]->skinBuffer, d.targets)) {
                    ImportedBlendShapeDeformer::Channel channel;
                    channel.targets = c.targets;
                    channel.fullWeights = c.fullWeights;
                    const FBXObject* curve = weightCurve(*c.channel, layer);
                    FBXAnimCurve k = curve ? FBXAnimCurve(*curve) : FBXAnimCurve();
                    double still = FBXProperties::getDouble(*c.channel, "DeformPercent");
                    for (uint32_t f = 0; f < first.frameCount; ++f)
                        channel.weights.push_back(float(curve ? k.evaluate(base + f / fps) : still));
                    channels.push_back(std::move(channel));
                }
            }
            d.animations.push_back(std::move(channels));
        }
    }
    set.scale = mSceneScaleFactor;
}

}  // namespace qorv
