// Applying subdivision levels to a mesh object: the original mesh waits in the
// descriptor while the subdivided one is shown.

#include "scene/MeshSceneObject.h"

#include "anim/ImportedAnimationSet.h"
#include "core/Log.h"
#include "geometry/MeshBuffer.h"
#include "geometry/TangentGenerator.h"
#include "geometry/subdivision/AdaptiveMesh.h"
#include "geometry/subdivision/MeshSubdivision.h"
#include "geometry/subdivision/SubdivisionSkin.h"
#include "rux/src/Render.h"
#include "scene/Scene.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/SubMeshSceneObject.h"

#include <cstring>
#include <new>
#include <stdexcept>

namespace qorv {

namespace {

// The descriptor's modes, as stored under "sdMode".
constexpr uint32_t kSubdivisionCatmullClark = 0;
constexpr uint32_t kSubdivisionRegular = 1;
constexpr uint32_t kSubdivisionPNTriangles = 2;

std::vector<SubMeshSceneObject*> subdivisionSubMeshChildren(SceneObject& object)
{
    std::vector<SubMeshSceneObject*> out;
    for (const SmartReference<SceneObject>& child : object.children)
        if (child && child->getType() == SubMeshSceneObject::kType)
            out.push_back(static_cast<SubMeshSceneObject*>(child.get()));
    return out;
}

void subdivisionSetRanges(SceneObject& object, const std::vector<SubMeshIndexRange>& ranges)
{
    const std::vector<SubMeshSceneObject*> subs = subdivisionSubMeshChildren(object);
    for (size_t i = 0; i < subs.size() && i < ranges.size(); ++i)
        subs[i]->setIndexRange(ranges[i]);
}

// The device buffer of a subdivided mesh, with the first sub-mesh's material (or
// the scene's default); null without a device.
SmartReference<MeshBuffer> subdivisionBuffer(MeshSceneObject& object, const SmartReference<Mesh>& mesh)
{
    if (!rux::Render::getInitialized())
        return nullptr;
    const std::vector<SubMeshSceneObject*> subs = subdivisionSubMeshChildren(object);
    SmartReference<Material> material = !subs.empty() && subs[0]->getMaterial()
                                            ? SmartReference<Material>(subs[0]->getMaterial())
                                            : (object.scene ? object.scene->materials.create() : nullptr);
    return MeshBuffer::create(mesh, material.get());
}

// The base mesh at the skeleton's bind pose: its own topology and attributes with the
// rest positions; null when the rest buffer does not fit it.
SmartReference<Mesh> subdivisionBindPoseMesh(const Mesh& base, const AnimationDeformerSkeleton& skeleton)
{
    const size_t floats = size_t(base.vertexCount) * 3;
    if (skeleton.restPositions.size() != floats || !base.attrib(Mesh::AttribPosition))
        return nullptr;
    SmartReference<Mesh> bind =
        new Mesh(MeshDesc{base.indexCount, base.vertexCount, base.wireframeIndexCount, base.dynamic});
    std::memcpy(bind->indices, base.indices, sizeof(uint32_t) * base.indexCount);
    if (base.wireframeIndexCount)
        std::memcpy(bind->wireframeIndices, base.wireframeIndices, sizeof(uint32_t) * base.wireframeIndexCount);
    for (const Mesh::PolyGroup& g : base.polyGroups)
        bind->polyGroups.push_back(g);
    for (uint32_t slot = 0; slot < Mesh::kAttribSlots; ++slot)
        if (const uint32_t components = base.components(slot); components && base.attrib(slot))
            std::memcpy(bind->allocAttrib(slot, components), base.attrib(slot),
                        sizeof(float) * components * base.vertexCount);
    float* p = bind->attrib(Mesh::AttribPosition);
    const uint32_t width = bind->components(Mesh::AttribPosition);
    for (uint32_t v = 0; v < base.vertexCount; ++v)
        std::memcpy(p + size_t(width) * v, &skeleton.restPositions[3 * size_t(v)], 3 * sizeof(float));
    return bind;
}

// Three floats a vertex of a mesh slot, zeros where the mesh has none.
std::vector<float> subdivisionRestVectors(const Mesh& mesh, uint32_t slot)
{
    std::vector<float> out(size_t(mesh.vertexCount) * 3, 0.0f);
    const float* from = mesh.attrib(slot);
    const uint32_t width = mesh.components(slot);
    if (from && width >= 3)
        for (uint32_t v = 0; v < mesh.vertexCount; ++v)
            std::memcpy(&out[3 * size_t(v)], from + size_t(width) * v, 3 * sizeof(float));
    return out;
}

// The rig of the full subdivided mesh: the skeleton's influences carried over the grids,
// and the rest pose of the bind pose subdivided with the same settings.
SmartReference<SubdivisionSkinRig> subdivisionMakeRig(const MeshSubdivisionDescriptor& sd, int32_t tangentMode,
                                                      const AnimationDeformerSkeleton& skeleton)
{
    const auto* adaptive = static_cast<const AdaptiveMesh*>(sd.adaptiveMesh.get());
    const Mesh* full = sd.fullSubdivisionMesh.get();
    const Mesh* base = sd.originalMesh.get();
    const uint32_t clusters = skeleton.numClusters();
    if (!adaptive || !full || !base || skeleton.linkStart.empty() || skeleton.linkedVertexCount() != base->vertexCount ||
        skeleton.linkCluster.size() != skeleton.linkStart.back() ||
        skeleton.linkWeight.size() != skeleton.linkStart.back())
        return nullptr;
    SkinInfluences baseSkin, fullSkin;
    SubdivisionSkin::getVertexClusterWeights(skeleton.linkStart.data(), skeleton.linkCluster.data(),
                                             skeleton.linkWeight.data(), base->vertexCount,
                                             uint32_t(skeleton.linkCluster.size()), clusters, baseSkin);
    if (!adaptive->interpolateClusterWeights(baseSkin, full->vertexCount, fullSkin)) {
        Log::warn("MeshSceneObject::skinSubdividedMesh - !interpolateClusterWeights");
        return nullptr;
    }
    SmartReference<SubdivisionSkinRig> rig = SubdivisionSkin::generateSkinningRig(fullSkin, clusters);
    if (!rig)
        return nullptr;
    SmartReference<MeshSubdivisionDescriptor> bind = new MeshSubdivisionDescriptor();
    bind->mode = sd.mode;
    bind->requestedLevel = sd.appliedLevel;
    bind->saveEdges = sd.saveEdges;
    bind->sharpEdges = sd.sharpEdges;
    bind->sharpenCorners = sd.sharpenCorners;
    bind->refineUVs = sd.refineUVs;
    bind->wireframeMode = sd.wireframeMode;
    bind->originalRanges = sd.originalRanges;
    bind->originalMesh = subdivisionBindPoseMesh(*base, skeleton);
    if (!bind->originalMesh || !MeshSubdivision::generateMesh(*bind) || !bind->fullSubdivisionMesh ||
        bind->fullSubdivisionMesh->vertexCount != full->vertexCount) {
        Log::warn("MeshSceneObject::skinSubdividedMesh - the bind pose does not subdivide like the mesh");
        return nullptr;
    }
    SmartReference<Mesh> rest = bind->fullSubdivisionMesh;
    bool exhausted = false;
    if (SmartReference<Mesh> framed = MeshSubdivision::tangentFramesWithin(rest, tangentMode, exhausted))
        rest = framed;
    if (exhausted) {
        // A rig without rest frames would pose normals against stale tangents.
        Log::warn("MeshSceneObject::skinSubdividedMesh - out of memory for the bind pose's tangent frames");
        return nullptr;
    }
    rig->restPositions = subdivisionRestVectors(*rest, Mesh::AttribPosition);
    rig->restNormals = subdivisionRestVectors(*rest, Mesh::AttribNormal);
    rig->restTangents = subdivisionRestVectors(*rest, Mesh::AttribTangent);
    rig->restBitangents = subdivisionRestVectors(*rest, Mesh::AttribBitangent);
    for (uint32_t c = 0; c < clusters; ++c)
        rig->additive[c] = skeleton.clusters[c].linkMode == 1 ? 1 : 0;
    rig->source = full;
    return rig;
}

// After the shown subdivided mesh was brought to a posed original in place: its tangent
// frames by the object's own method over the kept layout (a generator that answers with
// a mesh of its own hands its frames over), new chunk keys, bounds and the mesh's
// notification.
void subdivisionRefreshedInPlace(MeshSceneObject& object, int32_t tangentMode)
{
    const SmartReference<Mesh> mesh = object.getMesh();
    // The posed positions are in already: running out of memory for the frames keeps
    // whole frames from before (or none) rather than end the program mid-pose.
    bool exhausted = false;
    const SmartReference<Mesh> framed = MeshSubdivision::tangentFramesWithin(mesh, tangentMode, exhausted);
    if (framed && framed != mesh && framed->vertexCount == mesh->vertexCount)
        for (uint32_t slot : {Mesh::AttribTangent, Mesh::AttribBitangent}) {
            const uint32_t from = framed->components(slot);
            if (!framed->attrib(slot))
                continue;
            float* to = mesh->allocAttrib(slot, from);
            if (!to) {
                mesh->deleteAttrib(slot);
                mesh->attribComponents[slot] = 0;
                exhausted = true;
                continue;
            }
            std::memcpy(to, framed->attrib(slot), size_t(mesh->vertexCount) * from * sizeof(float));
        }
    if (exhausted)
        Log::warn("MeshSceneObject - out of memory for the tangent frames of \"%s\": the posed mesh keeps the "
                  "frames it had",
                  object.name.c_str());
    for (uint32_t slot : {Mesh::AttribPosition, Mesh::AttribNormal, Mesh::AttribTangent, Mesh::AttribBitangent})
        mesh->attribChunkKeys[slot] = 0;
    object.computeBounds();
    object.notifyMeshChanged();
    object.showMovedVertices();
}

// Posing refreshes the shown subdivision in place: running out of memory part way keeps
// what the mesh shows (logged) instead of ending the program.
template <typename Body>
bool subdivisionPosedWithin(const MeshSceneObject& object, const char* what, Body&& body)
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    Log::warn("MeshSceneObject::%s - out of memory: \"%s\" is not posed", what, object.name.c_str());
    return false;
}

}  // namespace

bool MeshSceneObject::skinSubdividedMesh(const AnimationDeformerSkeleton& skeleton, float scale,
                                         const float* shapedBase)
{
    return subdivisionPosedWithin(*this, "skinSubdividedMesh", [&]() -> bool {
        MeshSubdivisionDescriptor& sd = *subdivision;
        // Shapes move the base before skinning: the rig's rest surface is that base refined
        // again in place, by the grids ("Regular") or by the kept Catmull-Clark steps.
        if (!sd.enabled || sd.appliedLevel <= 0 || sd.mode == kSubdivisionPNTriangles || !sd.fullSubdivisionMesh ||
            !sd.adaptiveMesh || !mesh || mesh == sd.originalMesh || skeleton.rigid)
            return false;
        auto* rig = static_cast<SubdivisionSkinRig*>(sd.skinningRig.get());
        if (!rig || rig->source != sd.fullSubdivisionMesh.get() || rig->clusterCount != skeleton.numClusters()) {
            sd.skinningRig = subdivisionMakeRig(sd, renderable.tangentMode, skeleton);
            rig = static_cast<SubdivisionSkinRig*>(sd.skinningRig.get());
            if (!rig)
                return false;
        }
        if (shapedBase) {
            // The rig's rest surface becomes the shaped base subdivided, with the normals of
            // that surface, so the shape shows through the pose as it does on the base mesh.
            const auto* adaptive = static_cast<const AdaptiveMesh*>(sd.adaptiveMesh.get());
            const uint32_t vertices = sd.fullSubdivisionMesh->vertexCount;
            const Mesh* base = sd.originalMesh.get();
            SmartReference<Mesh> rest = new Mesh(MeshDesc{0, vertices, 0, false});
            rest->allocAttrib(Mesh::AttribPosition, 3);
            rest->allocAttrib(Mesh::AttribNormal, 3);
            if (!base || !rest->attrib(Mesh::AttribPosition) || !rest->attrib(Mesh::AttribNormal) ||
                rig->restPositions.size() != size_t(vertices) * 3 ||
                !(sd.mode == kSubdivisionRegular ? adaptive->refreshBilinear(shapedBase, 3, base->vertexCount, *rest)
                                                 : adaptive->smoothLayout.refresh(shapedBase, 3, base->vertexCount, *rest)))
                return false;
            std::memcpy(rig->restPositions.data(), rest->attrib(Mesh::AttribPosition), sizeof(float) * 3 * vertices);
            std::memcpy(rig->restNormals.data(), rest->attrib(Mesh::AttribNormal), sizeof(float) * 3 * vertices);
        }
        for (uint32_t c = 0; c < rig->clusterCount; ++c)
            rig->clusterMatrices[c] = skeleton.clusters[c].transform;
        if (!SubdivisionSkin::deformAdaptiveMesh(sd, *rig, *mesh, scale))
            return false;
        for (uint32_t slot : {Mesh::AttribPosition, Mesh::AttribNormal, Mesh::AttribTangent, Mesh::AttribBitangent})
            mesh->attribChunkKeys[slot] = 0;
        computeBounds();
        notifyMeshChanged();
        showMovedVertices();
        return true;
    });
}

bool MeshSceneObject::refreshSubdivisionFromBase()
{
    return subdivisionPosedWithin(*this, "refreshSubdivisionFromBase", [&]() -> bool {
        MeshSubdivisionDescriptor& sd = *subdivision;
        if (!sd.enabled || sd.appliedLevel <= 0 || !mesh || !sd.fullSubdivisionMesh || mesh == sd.originalMesh)
            return false;
        // A "Geometry Reduction" shows a mesh made from the full one: the full mesh is
        // refreshed, then reduced again from its grids (no subdivision either way).
        const bool reduced = mesh != sd.fullSubdivisionMesh;
        if (!(MeshSubdivision::refreshRegularMesh(sd) || MeshSubdivision::refreshCatmullClarkMesh(sd)))
            return false;
        if (reduced)
            return updateReducedMesh();
        subdivisionRefreshedInPlace(*this, renderable.tangentMode);
        return true;
    });
}

bool MeshSceneObject::refreshPNTriangles()
{
    return subdivisionPosedWithin(*this, "refreshPNTriangles", [&]() -> bool {
        MeshSubdivisionDescriptor& sd = *subdivision;
        if (!sd.enabled || sd.appliedLevel <= 0 || !mesh || mesh != sd.fullSubdivisionMesh ||
            !MeshSubdivision::refreshPNMesh(sd))
            return false;
        subdivisionRefreshedInPlace(*this, renderable.tangentMode);
        return true;
    });
}

bool MeshSceneObject::updateReducedMesh()
{
    MeshSubdivisionDescriptor& sd = *subdivision;
    if (!sd.fullSubdivisionMesh || sd.appliedLevel <= 0) {
        updateSubDivMesh(true);
        return true;
    }
    const SmartReference<Mesh> shown = MeshSubdivision::createReducedMesh(sd);
    if (!shown) {
        Log::warn("MeshSceneObject::updateReducedMesh No reduced mesh generated");
        return false;
    }
    SmartReference<MeshBuffer> buffer = subdivisionBuffer(*this, shown);
    if (rux::Render::getInitialized() && !buffer) {
        Log::warn("MeshSceneObject::updateReducedMesh No reduced meshbuffer generated");
        return false;
    }
    mesh = shown;
    renderable.freeBuffers();
    renderable.meshBuffer = buffer;
    subdivisionSetRanges(*this, sd.reducedRanges);
    computeBounds();
    notifyMeshReplaced();
    dirtyFlags |= DirtyVertices | DirtyMesh;
    return true;
}

bool MeshSceneObject::tryTessellationLevel(int32_t level, bool force)
{
    MeshSubdivisionDescriptor& sd = *subdivision;
    const int32_t target = level < 0 ? 0 : level;
    if (sd.appliedLevel == target && !force)
        return true;
    sd.fullSubdivisionMesh = nullptr;
    sd.skinningRig = nullptr;
    sd.requestedLevel = target;
    if (!sd.originalMesh) {
        sd.owner = this;
        sd.originalMesh = mesh;
        sd.originalMeshBuffer = renderable.meshBuffer;
        sd.originalRanges.clear();
        for (SubMeshSceneObject* sub : subdivisionSubMeshChildren(*this))
            sd.originalRanges.push_back(sub->getIndexRange());
        sd.subdividedRanges = sd.originalRanges;
        sd.reducedRanges = sd.originalRanges;
    }
    if (target == 0) {
        if (mesh != sd.originalMesh) {
            mesh = sd.originalMesh;
            renderable.freeBuffers();
            renderable.meshBuffer = sd.originalMeshBuffer;
            subdivisionSetRanges(*this, sd.originalRanges);
            computeBounds();
            transformChanged();
        }
        sd.appliedLevel = sd.requestedLevel = 0;
    } else {
        sd.blendShapeVertices = animator ? animator->blendShapeAffectedVertices() : std::vector<uint32_t>();
        if (!MeshSubdivision::generateMesh(sd)) {
            Log::warn("MeshSceneObject::setTessellationLevel - !MeshSubdivision::generateMesh");
            sd.requestedLevel = sd.appliedLevel;
            return false;
        }
        // Tangent frames by the object's own method; running out of memory refuses the level.
        if (!MeshSubdivision::generateTangentFrames(sd, renderable.tangentMode)) {
            sd.requestedLevel = sd.appliedLevel;
            return false;
        }
        // "Geometry Reduction" shows flat regions with fewer triangles; the reduced
        // mesh takes its frames from the full one.
        const SmartReference<Mesh> shown = MeshSubdivision::createReducedMesh(sd);
        if (!shown) {
            Log::warn("MeshSceneObject::setTessellationLevel - !MeshSubdivision::createReducedMesh");
            sd.requestedLevel = sd.appliedLevel;
            return false;
        }
        SmartReference<MeshBuffer> buffer = subdivisionBuffer(*this, shown);
        if (rux::Render::getInitialized() && !buffer) {
            Log::warn("MeshSceneObject::tryTessellationLevel - !MeshBuffer::create");
            return false;
        }
        mesh = shown;
        renderable.freeBuffers();  // drops references; the original buffer waits in the descriptor
        renderable.meshBuffer = buffer;
        sd.appliedLevel = sd.requestedLevel;
        subdivisionSetRanges(*this, sd.reducedRanges);
        computeBounds();
        transformChanged();
    }
    if (sd.mode == kSubdivisionPNTriangles)
        sd.mruPNTessellation = sd.pnTessellation;
    else
        sd.mruLevel = sd.appliedLevel;
    return true;
}

bool MeshSceneObject::setTessellationLevel(int32_t level, bool force)
{
    if (level <= 0)
        return true;
    MeshSubdivisionDescriptor& sd = *subdivision;
    bool result = tryTessellationLevel(level, force);
    if (!result) {
        Log::warn("MeshSceneObject::setTessellationLevel - restoring MRU");
        if (sd.mode == kSubdivisionPNTriangles) {
            sd.pnTessellation = sd.mruPNTessellation;
        } else {
            sd.level = sd.mruLevel;
            level = sd.mruLevel;
        }
        // An MRU of 0 means nothing worked yet: the original mesh stays.
        result = level > 0 && tryTessellationLevel(level, force);
        if (!result)
            Log::warn("MeshSceneObject::setTessellationLevel - !restore MRU?");
    }
    if (sd.mode != kSubdivisionCatmullClark)
        sd.reduction = 0;
    // A mesh too small for quartiles has "None" only.
    const uint32_t reductionLevels = MeshSubdivision::reductionLevelCount(sd);
    if (sd.reduction < 0)
        sd.reduction = 0;
    if (reductionLevels > 0 && (uint32_t)sd.reduction >= reductionLevels)
        sd.reduction = (int32_t)reductionLevels - 1;
    // The level is shown: what only a deformer of this object reads again stays.
    if (auto* adaptive = static_cast<AdaptiveMesh*>(sd.adaptiveMesh.get()); adaptive && !sd.keepDiscardableData) {
        const bool skinned = animator && animator->hasImportedDeformer(kSkeletonDeformer);
        const bool reshaped = animator && (animator->hasImportedDeformer(kBlendShapeDeformer) ||
                                           animator->hasImportedDeformer(kVertexCacheDeformer));
        adaptive->freeDiscardableData(skinned, reshaped);
    }
    notifyMeshReplaced();
    dirtyFlags |= DirtyVertices | DirtyMesh;
    return result;
}

}  // namespace qorv
