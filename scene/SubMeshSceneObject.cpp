/*
 * Binds a run of a parent mesh's indices to a material and keeps the matching draw record
 * registered with the scene while it can be seen. Loading and direct set-up both go through
 * setSubMesh, which clamps the range, links the record to the parent's renderable and registers
 * it. Later changes of material, parent or visibility are passed on as dirty bits on the parent
 * mesh or groom and, where the picture changes, through the scene's change counter. The scene is
 * handed the address of the record inside this object, so the record has to be withdrawn before
 * the object is freed.
 */
#include "scene/SubMeshSceneObject.h"

#include "core/SerializerWrite.h"
#include "geometry/Mesh.h"
#include "geometry/MeshEditor.h"
#include "scene/EnvironmentSceneObjects.h"
#include "scene/Event.h"
#include "scene/HairSceneObject.h"
#include "scene/FindBlock.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"

#include <algorithm>

namespace qorv {

namespace {
// Material subroutine slots a change event names (bit n = slot n).
constexpr uint32_t kSlotSurface = 1u << 1;
}  // namespace

SubMeshSceneObject::SubMeshSceneObject(Scene* scene) : SceneObject(scene) { flags |= kFlags; }

// A single pointer, so one listener at a time; null means nobody is told.
void (*SubMeshSceneObject::freeingHook)(const SubMeshSceneObject* subMesh) = nullptr;

SubMeshSceneObject::~SubMeshSceneObject()
{
    // Called first, while all members are still intact and the listener can read them.
    if (freeingHook)
        freeingHook(this);
    if (scene)
        scene->removeMeshRenderable(&renderable);
}

MeshSceneObject* SubMeshSceneObject::getParentMesh() const
{
    // The type code is compared before the cast because static_cast checks nothing itself. The
    // result is null without a parent and also under a groom.
    return parent && parent->getType() == MeshSceneObject::kType ? static_cast<MeshSceneObject*>(parent) : nullptr;
}

HairSceneObject* SubMeshSceneObject::getParentGroom() const
{
    return parent && parent->getType() == HairSceneObject::kType ? static_cast<HairSceneObject*>(parent) : nullptr;
}

Mesh* SubMeshSceneObject::getMesh() const
{
    // Null under a groom too, since a groom is not a mesh parent; rayIntersect asks the groom for
    // its mesh itself.
    const MeshSceneObject* meshObject = getParentMesh();
    return meshObject ? meshObject->getMesh().get() : nullptr;
}

SparseMesh::Source SubMeshSceneObject::getSparseSource() const
{
    SparseMesh::Source source;
    source.uid = id;
    if (const MeshSceneObject* meshObject = getParentMesh()) {
        source.mesh = meshObject->getMesh().get();
        source.buffers = meshObject->getRenderable().meshBuffer.get();
    }
    // Uses the active range, which setIndexRange can move away from savedRange.
    source.firstIndex = renderable.range.firstIndex;
    source.indexCount = renderable.range.indexCount;
    return source;
}

Material* SubMeshSceneObject::getEffectiveMaterial() const
{
    // The override comes from a shadow catcher above and hides the object's own material without
    // replacing it.
    return renderable.overrideMaterial ? renderable.overrideMaterial.get() : renderable.material.get();
}

void SubMeshSceneObject::setSubMesh(const SmartReference<Material>& material, uint32_t firstIndex,
                                    uint32_t indexCount, uint32_t firstWireframeIndex, uint32_t wireframeIndexCount)
{
    SubMeshIndexRange range{firstIndex, indexCount, firstWireframeIndex, wireframeIndexCount};
    MeshSceneObject* meshParent = getParentMesh();
    if (meshParent) {
        // Ranges come from files: never let one address past the parent's indices.
        if (const Mesh* m = meshParent->getMesh().get()) {
            // The start is clamped before the count, so the unsigned subtraction cannot wrap. With
            // 300 indices, a range of 90 from 240 is cut to 60, and one starting at 400 becomes an
            // empty range at 300.
            range.firstIndex = std::min(range.firstIndex, m->indexCount);
            range.indexCount = std::min(range.indexCount, m->indexCount - range.firstIndex);
            range.firstWireframeIndex = std::min(range.firstWireframeIndex, m->wireframeIndexCount);
            range.wireframeIndexCount =
                std::min(range.wireframeIndexCount, m->wireframeIndexCount - range.firstWireframeIndex);
        }
        // Points into the parent object, which therefore has to outlive its use. Without a mesh
        // parent the link is left as it was.
        renderable.meshRenderable = &meshParent->getRenderable();
        meshParent->dirtyFlags |= MeshSceneObject::DirtyMesh;
    }
    renderable.range = range;
    // The clamped range is also the one that gets saved. If the parent has no mesh yet, both
    // copies keep the numbers passed in.
    savedRange = range;
    SmartReference<Material> assigned = material;
    // Without a scene there is nowhere to create a material, and the record keeps a null one.
    if (!assigned && scene)
        assigned = scene->materials.create();
    renderable.material = assigned;
    if (!hidden && renderable.meshRenderable && scene)
        scene->addMeshRenderable(&renderable);
}

void SubMeshSceneObject::setMaterial(const SmartReference<Material>& material, bool)
{
    // Kept for comparison: under a shadow catcher a new own material does not change what is
    // drawn, so the change counter stays put.
    Material* before = getEffectiveMaterial();
    renderable.material = material;
    if (!hidden && getEffectiveMaterial() != before && scene)
        ++scene->changeCount;
    if (MeshSceneObject* meshParent = getParentMesh()) {
        meshParent->dirtyFlags |= MeshSceneObject::DirtyMaterials;
        // A deformation given up under the old material may work under the new one.
        meshParent->deformMaterialChanged();
    }
    // The groom's structure carries this range's material.
    if (HairSceneObject* groom = getParentGroom())
        groom->dirtyMask |= HairSceneObject::DirtyRefresh;
}

void SubMeshSceneObject::parentChanged()
{
    Material* before = getEffectiveMaterial();
    // Cleared before the search, so an object moved out from under a shadow catcher gets its own
    // material back.
    renderable.overrideMaterial = nullptr;
    if (ShadowCatcherSceneObject* catcher = MeshSceneObject::findShadowCatcherAbove(this))
        renderable.overrideMaterial = catcher->material;
    Material* after = getEffectiveMaterial();
    if (after != before) {
        if (!hidden && scene)
            ++scene->changeCount;
        // Names the material now in effect, which is what handleEvent compares against. Because
        // the object is set as well, handling it marks the parent's visibility dirty and not just
        // its materials.
        SmartReference<EventMaterialChange> event(new EventMaterialChange());
        event->material = after;
        event->object = this;
        EventQueue::pushEvent(event.get(), "Submesh parent changed");
    }
}

void SubMeshSceneObject::hideChanged()
{
    if (scene) {
        // Showing requires both a material and a linked parent renderable; an object lacking
        // either stays out of the scene's list until setSubMesh supplies them.
        if (hidden)
            scene->removeMeshRenderable(&renderable);
        else if (renderable.material && renderable.meshRenderable)
            scene->addMeshRenderable(&renderable);
    }
    if (MeshSceneObject* meshParent = getParentMesh())
        meshParent->dirtyFlags |= MeshSceneObject::DirtyVisibility;
}

const AxisBounds* SubMeshSceneObject::getBounds() const
{
    // These are the world bounds of the whole parent mesh, shared by its sub-meshes, so they can
    // be much larger than this range. Null until the record is linked.
    return renderable.meshRenderable ? &renderable.meshRenderable->worldBounds : nullptr;
}

bool SubMeshSceneObject::rayIntersect(const vec4& origin, const vec4& direction, float& distance, bool, float,
                                      bool) const
{
    if (!renderable.meshRenderable || renderable.meshRenderable->invisibleToCamera)
        return false;
    // A groom's CPU strand mesh is read back only when asked for, and picking asks.
    HairSceneObject* groom = getParentGroom();
    const Mesh* m = groom ? groom->getMesh(true).get() : getMesh();
    if (!m || renderable.range.indexCount == 0)
        return false;
    // Tests the active range alone, and counts back faces only when the mesh draws them, so
    // picking agrees with the picture. On a miss the caller's distance is left untouched.
    const MeshEditor::TriangleIntersection hit =
        MeshEditor::rayIntersect(m, origin, direction, !renderable.meshRenderable->cullBackFaces,
                                 renderable.range.firstIndex, renderable.range.indexCount);
    if (!hit.hit)
        return false;
    distance = hit.distance;
    return true;
}

void SubMeshSceneObject::handleEvent(const Event* event)
{
    const auto* change = dynamic_cast<const EventMaterialChange*>(event);
    // Lets through only changes of the material being drawn; while an override is in place, events
    // about the object's own material are ignored.
    if (!change || !change->material || change->material != getEffectiveMaterial())
        return;
    if (!change->animated && !hidden && scene) {
        scene->materialChanged = true;
        // A project composited new content into the material's textures: the viewport
        // holds its finished picture until the change counter moves, and a change made
        // without the pointer (a script's, a composite settling after the release) is
        // followed by no history step that would move it.
        if (change->thumbnailOnly)
            ++scene->changeCount;
    }
    if (MeshSceneObject* meshParent = getParentMesh()) {
        // A bit test: changeBits of 6 names slots 1 and 2 and passes, while 4 names slot 2 alone
        // and does not.
        if (change->changeBits & kSlotSurface)
            meshParent->dirtyFlags |= MeshSceneObject::DirtyMaterials;
        if (change->object || change->structureChanged || change->textureModeSwitched)
            meshParent->dirtyFlags |= MeshSceneObject::DirtyVisibility;
    }
    // The groom has one refresh bit for what the mesh splits into materials and visibility, so any
    // of these causes sets it.
    if (HairSceneObject* groom = getParentGroom())
        if ((change->changeBits & kSlotSurface) || change->object || change->structureChanged ||
            change->textureModeSwitched)
            groom->dirtyMask |= HairSceneObject::DirtyRefresh;
}

void SubMeshSceneObject::write(Serializer& serializer) const
{
    SceneObject::write(serializer);
    WriteBlock block("SubMshSO", serializer);
    // Stores the saved range, so a temporary one from setIndexRange does not reach the file. The
    // field names must match those in read.
    block.write("smIndSta", savedRange.firstIndex);
    block.write("smIndCou", savedRange.indexCount);
    block.write("smWfInSt", savedRange.firstWireframeIndex);
    block.write("smWfInCo", savedRange.wireframeIndexCount);
    // Writes the object's own material by name, not the override, which parentChanged works out
    // again from the parents.
    if (renderable.material)
        block.write("matName", renderable.material->name);
    block.commit();
}

void SubMeshSceneObject::read(Serializer& serializer)
{
    SceneObject::read(serializer);
    // Set again after the base class has read, so these bits hold whatever flags it left.
    flags |= kFlags;
    FindBlock block("SubMshSO", serializer);
    block.read("smIndSta", &savedRange.firstIndex);
    block.read("smIndCou", &savedRange.indexCount);
    block.read("smWfInSt", &savedRange.firstWireframeIndex);
    block.read("smWfInCo", &savedRange.wireframeIndexCount);
    std::string materialName;
    Material* material = nullptr;
    // The name is looked up in the scene, so the materials have to be loaded before this object.
    // With no name stored, the pointer stays null and setSubMesh creates a material.
    if (block.read("matName", &materialName) && scene)
        material = scene->materials.get(materialName.c_str());
    // Passing the stored numbers through setSubMesh clamps them to the parent's mesh, if there is
    // one, and registers the record.
    setSubMesh(material, savedRange.firstIndex, savedRange.indexCount, savedRange.firstWireframeIndex,
               savedRange.wireframeIndexCount);
}

void SubMeshSceneObject::collectDeps(std::vector<Dependency>& out) const
{
    // Lists the own material even while an override hides it, since that is the one write refers
    // to.
    if (renderable.material)
        out.push_back(Dependency{nullptr, renderable.material.get()});
    SceneObject::collectDeps(out);
}

}  // namespace qorv
