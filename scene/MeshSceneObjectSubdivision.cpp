// Applying subdivision levels to a mesh object: the original mesh waits in the
// descriptor while the subdivided one is shown.

#include "scene/MeshSceneObject.h"

#include "core/Log.h"
#include "geometry/MeshBuffer.h"
#include "geometry/TangentGenerator.h"
#include "geometry/subdivision/MeshSubdivision.h"
#include "rux/src/Render.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"

namespace qorv {

namespace {

// The descriptor's modes, as stored under "sdMode".
constexpr uint32_t kSubdivisionCatmullClark = 0;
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

}  // namespace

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
        if (!MeshSubdivision::generateMesh(sd)) {
            Log::warn("MeshSceneObject::setTessellationLevel - !MeshSubdivision::generateMesh");
            sd.requestedLevel = sd.appliedLevel;
            return false;
        }
        // Tangent frames by the object's own method, in place, so ranges and groups hold.
        if (SmartReference<TangentGenerator> generator = TangentGenerator::create(renderable.tangentMode))
            if (SmartReference<Mesh> framed = generator->generate(sd.fullSubdivisionMesh, true))
                sd.fullSubdivisionMesh = framed;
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
    notifyMeshReplaced();
    dirtyFlags |= DirtyVertices | DirtyMesh;
    return result;
}

}  // namespace qorv
