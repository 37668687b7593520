/*
 * Keeps a mesh object's CPU mesh, drawn buffers, subdivision and ray tracing state in step while
 * the mesh is replaced, edited, loaded or carried over from an earlier instance. Replacements go
 * through setMesh(), which drops the old buffers and sets dirty flags; update() turns those flags
 * into pending deformation and ray tracing work, then clears them. On load, read() takes the
 * settings from the stream and the mesh from the stasis store when a token matches, or else from
 * the stream too. readFinalize() then adopts the stored buffers and subdivision, or builds what is
 * lacking. Mesh tokens tie these steps together, as they tell whether a stored mesh or pose is
 * still the wanted one.
 */
#include "scene/MeshSceneObject.h"

#include "anim/Timeline.h"
#include "app/Preferences.h"
#include "core/Hash.h"
#include "core/Log.h"
#include "core/SerializerWrite.h"
#include "geometry/Mesh.h"
#include "geometry/MeshBlock.h"
#include "geometry/MeshEditor.h"
#include "geometry/TangentGenerator.h"
#include "geometry/subdivision/MeshSubdivision.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/ListBox.h"
#include "gui/Slider.h"
#include "gui/Spinner.h"
#include "gui/Text.h"
#include "gui/TextBox.h"
#include "material/Material.h"
#include "material/MaterialEvents.h"
#include "material/MaterialTypes.h"
#include "rux/src/Render.h"
#include "scene/DocumentSceneObject.h"
#include "scene/EnvironmentSceneObjects.h"
#include "scene/Event.h"
#include "scene/FindBlock.h"
#include "scene/MeshDeform.h"
#include "scene/Scene.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/StasisLocker.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/TraceableObject.h"

namespace qorv {

namespace {

// What a mesh object leaves in the stasis store for its successor.
struct MeshSceneObjectStasisPayload : SmartReferenceObject {
    // Shared by reference, so a successor that adopts it also gets the original mesh and its
    // sub-mesh ranges, and must make itself the owner.
    SmartReference<MeshSubdivisionDescriptor> descriptor;
    SmartReference<Mesh> mesh;
    // Set when the subdivision holds an original distinct from `mesh`; otherwise null, with
    // originalMeshToken at 0.
    SmartReference<Mesh> originalMesh;
    // Document units and scale at gather time. A successor in a document with other values rejects
    // the derived data.
    uint32_t importUnits = 0, sceneUnits = 0;
    float globalScale = 1.0f;
    MeshRenderable renderable;
    float animationTime = 0.0f;
    // Copies taken at gather time. Lookups compare these, so a later token change on the shared
    // mesh does not alter what the payload answers to.
    uint64_t meshToken = 0;
    uint64_t originalMeshToken = 0;
    uint64_t poseChecksum = 0;
    bool geometryModified = false;
};
using PayloadRef = SmartReference<MeshSceneObjectStasisPayload>;

// Visits a sub-mesh before its own descendants. Children of other types are entered as well, so
// the sub-meshes of nested mesh objects are visited too.
template <class Visit>
void forSubMeshesBelow(SceneObject* object, const Visit& visit)
{
    for (size_t i = 0; i < object->children.size(); ++i) {
        SceneObject* child = object->children[i].get();
        if (!child)
            continue;
        if (child->getType() == SubMeshSceneObject::kType)
            visit(static_cast<SubMeshSceneObject*>(child));
        forSubMeshesBelow(child, visit);
    }
}

}  // namespace

MeshSceneObject::MeshSceneObject(Scene* scene)
    : TransformSceneObject(scene), subdivision(new MeshSubdivisionDescriptor())
{
    // The id is copied, not referenced, which is why read() copies it again after the base class
    // has read its part.
    renderable.ownerId = id;
    subdivision->owner = this;
}

MeshSceneObject::~MeshSceneObject()
{
    // The descriptor can outlive this object inside a stasis payload. If a successor has adopted
    // it, the owner is already the successor and must be left alone.
    if (subdivision && subdivision->owner == this)
        subdivision->owner = nullptr;
}

SmartReference<Mesh> MeshSceneObject::getOriginalMesh() const
{
    // Without a subdivision original, the shown mesh is the original; the result is null when
    // there is no mesh either.
    return subdivision && subdivision->originalMesh ? subdivision->originalMesh : mesh;
}

void MeshSceneObject::refreshMaterialVertexModifiers()
{
    // Looks at direct children only, and queues one event for each sub-mesh whose effective
    // material deforms vertices.
    for (const SmartReference<SceneObject>& child : children) {
        if (!child || child->getType() != SubMeshSceneObject::kType)
            continue;
        auto* sub = static_cast<SubMeshSceneObject*>(child.get());
        Material* material = sub->getEffectiveMaterial();
        if (!material || !material->hasDeformation())
            continue;
        SmartReference<EventMaterialChange> event(new EventMaterialChange());
        event->material = material;
        event->object = sub;
        // Displacement is among the slots handleEvent() reacts to, so this reads there like an
        // edit of the displacement slot.
        event->changeBits = 1u << SlotDisplacement;
        EventQueue::pushEvent(event.get(), "Displaced mesh refreshed");
        dirtyFlags |= DirtyVertices;
        deformPending = true;
    }
}

// A false return means a device is present but the buffer could not be made; `mesh` and the dirty
// flags are already set by then, while bounds and transform are not refreshed. A null mesh is
// accepted and returns true, leaving the object without a buffer.
bool MeshSceneObject::setMesh(const SmartReference<Mesh>& newMesh, int32_t tangentMode)
{
    // Held here: callers pass this object's own `mesh`, which the restore below replaces.
    const SmartReference<Mesh> incoming = newMesh;
    // A new mesh is the new original: a subdivision of the previous one would be
    // shown, and saved in its place, otherwise. The sub-meshes get their original
    // ranges back first, as they address the new mesh like the old original.
    if (subdivision && subdivision->originalMesh) {
        // Runs while the descriptor still holds the original mesh and ranges, hence before
        // clear().
        tryTessellationLevel(0, true);
        subdivision->clear();
        subdivision->owner = this;
    }
    renderable.freeBuffers();
    // Everything staged was the old mesh's (topology, vertex lists, the outputs into the
    // freed buffer), and a deformation given up on it may work on this one.
    deformStaging.meshReplaced();
    renderable.tangentMode = tangentMode;
    mesh = incoming;
    dirtyFlags |= DirtyVertices | DirtyMesh;
    if (!mesh) {
        Log::warn("MeshSceneObject::setMesh - no mesh");
        return true;
    }
    // Without a device (headless tools, CPU tests) there is nothing to upload to.
    if (rux::Render::getInitialized()) {
        SmartReference<Material> material = scene ? scene->materials.create() : nullptr;
        renderable.meshBuffer = MeshBuffer::create(mesh, material.get());
        if (!renderable.meshBuffer) {
            Log::warn("MeshSceneObject::setMesh - could not allocate buffer %i vertices %i indices",
                      (int)mesh->vertexCount, (int)mesh->indexCount);
            return false;
        }
    }
    // Bounds come first, so that whatever transformChanged() derives from the renderable belongs
    // to the new mesh.
    computeBounds();
    transformChanged();
    return true;
}

void MeshSceneObject::computeBounds()
{
    // With no mesh, or one that yields no bounds, a default box replaces the old value, so the
    // bounds of a former mesh do not linger.
    float minimum[3], maximum[3];
    if (mesh && MeshEditor::computeBounds(mesh, minimum, maximum))
        renderable.localBounds =
            AxisBounds(vec3(minimum[0], minimum[1], minimum[2]), vec3(maximum[0], maximum[1], maximum[2]));
    else
        renderable.localBounds = AxisBounds();
}

void MeshSceneObject::transformChanged()
{
    // The base class goes first, so the renderable follows this object's transform after the base
    // has handled the change. The catcher is told last, as its outline depends on the meshes below
    // it.
    TransformSceneObject::transformChanged();
    followWorldTransform(*this, renderable, motionArmed, transformCaptured);
    if (shadowCatcher)
        shadowCatcher->updateViewportOutline();
}

void MeshSceneObject::hideChanged()
{
    // Motion is disarmed when the object is shown again, as it also is after unit scaling and
    // loading: a jump in those cases is not movement to be drawn as motion.
    if (!hidden)
        motionArmed = false;
    if (shadowCatcher)
        shadowCatcher->updateViewportOutline();
}

void MeshSceneObject::parentChanged()
{
    ShadowCatcherSceneObject* old = shadowCatcher;
    // The answer is stamped with the parent and the orphan counter it was found under.
    // findShadowCatcherAbove() trusts a mesh ancestor's cached answer while both stamps still
    // match, so the three fields must be set together.
    shadowCatcher = findShadowCatcherAbove(this);
    shadowCatcherParent = parent;
    shadowCatcherOrphans = sOrphanedUnnotified;
    if (shadowCatcher) {
        // Forced on each call made under a catcher, whatever the two settings were before.
        renderable.castShadows = false;
        renderable.cullBackFaces = true;
    }
    // Both catchers are told on a move from one to the other, since one lost a mesh and the other
    // gained it.
    if (shadowCatcher != old) {
        if (shadowCatcher)
            shadowCatcher->updateViewportOutline();
        if (old)
            old->updateViewportOutline();
    }
}

ShadowCatcherSceneObject* MeshSceneObject::findShadowCatcherAbove(const SceneObject* object)
{
    // Climbs to the nearest catcher, or to the nearest mesh ancestor with a current cache. For an
    // object in a group below mesh M, itself under a catcher, the walk passes the group, reaches M
    // and returns M's cached catcher. A cached null is returned as well, meaning none is above; a
    // stale cache is passed over and the climb goes on.
    for (const SceneObject* p = object->parent; p; p = p->parent) {
        if (p->getType() == ShadowCatcherSceneObject::kType)
            return static_cast<ShadowCatcherSceneObject*>(const_cast<SceneObject*>(p));
        if (p->getType() == kType) {
            const auto* mesh = static_cast<const MeshSceneObject*>(p);
            if (mesh->shadowCatcherParent == mesh->parent && mesh->shadowCatcherOrphans == sOrphanedUnnotified)
                return mesh->shadowCatcher;
        }
    }
    return nullptr;
}

// Null when parentChanged() found no catcher above.
SmartReference<SceneObject> MeshSceneObject::selectionOverride() { return shadowCatcher; }

void MeshSceneObject::scaleUnits(float factor, bool importOnly)
{
    // A factor of 1 leaves the geometry and the motion state alone, but the base class is still
    // called below.
    if (factor != 1.0f) {
        // A dynamically skinned mesh is not scaled here; its vertices stay as they are.
        if (!(animator && animator->isDynamicallySkinnedMesh()) && mesh) {
            MeshEditor::scale(mesh, factor);
            // The vertices were scaled in place, so the same mesh is set again to get fresh
            // buffers and bounds from them.
            setMesh(mesh, renderable.tangentMode);
            // The pose checksum and the stasis lookup know a mesh by its token, so changed
            // contents need a new one.
            mesh->genToken();
            notifyMeshReplaced();
        }
        motionArmed = false;
    }
    TransformSceneObject::scaleUnits(factor, importOnly);
}

bool MeshSceneObject::makeDynamic()
{
    if (!mesh)
        return false;
    if (mesh->dynamic) {
        Log::warn("MeshSceneObject::makeDynamic - already dynamic");
        return false;
    }
    // The dynamic buffer is made before the static one goes: when it cannot be had
    // (out of memory) the object keeps being drawn as it was.
    mesh->dynamic = true;
    SmartReference<MeshBuffer> buffer;
    if (rux::Render::getInitialized()) {
        // An allocation failure is caught so that it ends in the same null buffer branch as a
        // create() that returns nothing.
        try {
            SmartReference<Material> material = scene ? scene->materials.create() : nullptr;
            buffer = MeshBuffer::create(mesh, material.get());
        } catch (const std::bad_alloc&) {
        }
        if (!buffer) {
            mesh->dynamic = false;
            Log::warn("MeshSceneObject::makeDynamic - no dynamic buffer for \"%s\"", name.c_str());
            return false;
        }
    }
    // Reached with a null buffer when there is no device; the mesh then just becomes dynamic and
    // the call succeeds.
    renderable.freeBuffers();
    deformStaging.meshReplaced();
    renderable.meshBuffer = buffer;
    mesh->genToken();
    dirtyFlags |= DirtyVertices | DirtyMesh;
    return true;
}

void MeshSceneObject::setFixMirroredTangents(bool value)
{
    fixMirroredTangents = value;
    if (mesh)
        onFixMirroredTangents();
}

void MeshSceneObject::onFixMirroredTangents()
{
    // Skinned and blend-shape meshes (animation deformers) arrive with animation;
    // none exists yet, and subdivision is never on, so the mesh is edited directly.
    if (!mesh)
        return;
    // Splitting and welding change the vertex set, so the edited mesh goes through setMesh() and
    // its tangents are generated afresh below. A null result keeps the mesh, but the tangents are
    // still redone.
    SmartReference<Mesh> edited = fixMirroredTangents ? MeshEditor::splitMirroredTangents(mesh)
                                                      : MeshEditor::weld(mesh, 12);
    if (edited)
        setMesh(edited, renderable.tangentMode);
    mesh->genToken();
    assignTangentMode(renderable.tangentMode);
}

bool MeshSceneObject::assignTangentMode(int32_t method)
{
    // While subdivided the original gets the frames, and the subdivision is rebuilt
    // from it with the new method.
    const SmartReference<Mesh> source = getOriginalMesh();
    SmartReference<TangentGenerator> generator = TangentGenerator::create(method);
    const bool skinned = animator && animator->isDynamicallySkinnedMesh();
    SmartReference<Mesh> generated = generator && source ? generator->generate(source, skinned) : nullptr;
    if (generated) {
        generated->genToken();
        setMesh(generated, method);
        if (subdivision->enabled)
            updateSubDivMesh(true);
        // The pose turns the bind pose's frames, which the next pose makes with the new
        // method: posed again now, the new frames show at once.
        if (skinned && animator->getCurrentTime() >= 0.0f)
            animator->setCurrentTime(animator->getCurrentTime(), true);
    }
    return true;
}

bool MeshSceneObject::updateSmoothAdjacencyMap(bool)
{
    // A missing buffer counts as a failure only when a device is present, since without one there
    // is none to expect.
    if (!mesh || (rux::Render::getInitialized() && !renderable.meshBuffer)) {
        Log::warn("MeshSceneObject::updateSmoothAdjacencyMap - no mesh");
        return false;
    }
    // Whether a material needs the map is the material model's answer; until it
    // exists no material does, so the map is freed.
    mesh->extras.smoothAdjacencyMap.clear();
    if (renderable.meshBuffer)
        renderable.meshBuffer->destroySmoothAdjacencyBuffer();
    return true;
}

uint64_t MeshSceneObject::meshMemoryUse() const
{
    if (!mesh)
        return 0;
    // A subdivided object also holds its original mesh and what the subdivision keeps.
    return mesh->getMemoryUse() +
           (subdivision && subdivision->enabled ? MeshSubdivision::memoryUse(*subdivision, mesh.get()) : 0);
}

void MeshSceneObject::updateSceneStats(SceneStatistics& statistics) const
{
    // Adds to the totals instead of setting them, so they must be reset between rounds of update()
    // calls. Triangles are those of the shown mesh, subdivided or not: 36 indices add 12.
    if (mesh) {
        statistics.meshTriangles += mesh->indexCount / 3;
        statistics.meshMemory += meshMemoryUse();
    }
    // The deformed buffer takes video memory beside the static one, so both count; null buffers
    // and invalid parts add nothing.
    for (const MeshBuffer* buffer : {renderable.meshBuffer.get(), renderable.deformedMeshBuffer.get()})
        if (buffer)
            for (const rux::Buffer* b : {&buffer->mIndexBuffer, &buffer->mWireframeIndexBuffer,
                                         &buffer->mPositionBuffer, &buffer->mAttribBuffer})
                if (b->valid(false))
                    statistics.meshVideoMemory += b->getDesc().size;
}

void MeshSceneObject::update()
{
    if ((dirtyFlags & (DirtyMesh | DirtyMaterials)) && mesh)
        updateSmoothAdjacencyMap((dirtyFlags & DirtyMesh) != 0);
    if (dirtyFlags & (DirtyMesh | DirtyMaterials))
        deformPending = true;
    if (deformPending) {
        // Cleared before the call, so a request raised during the deformation is kept for the next
        // update.
        deformPending = false;
        MeshDeform::refreshMaterialDeformation(*this);
    }
    // Tested after the deformation, so vertex flags it raises reach ray tracing in the same
    // update. Moved or replaced geometry asks for a rebuild, a visibility change for an update
    // alone.
    if (dirtyFlags & (DirtyVertices | DirtyMesh)) {
        rtUpdatePending = true;
        rtRebuildPending = true;
    }
    if (dirtyFlags & DirtyVisibility)
        rtUpdatePending = true;
    closeMotionFrame(renderable, transformCaptured, motionArmed, lastMotionHint, lastMotionHistoryHint);
    // Cleared once all the tests above have read them. The ray tracing requests live on in their
    // own flags until updateRayTracing() handles them.
    dirtyFlags = 0;
    if (scene)
        updateSceneStats(scene->statistics);
}

void MeshSceneObject::updateRayTracing()
{
    runPendingRayTracingUpdate(*this);
}

bool MeshSceneObject::updateAccelerationStructure(bool rebuild)
{
    return refreshAccelerationStructure(*this, rebuild, [this](const std::vector<const SubMeshRenderable*>& list) {
        // The scene's backing holds what its scene structure traces; objects outside a
        // scene keep theirs apart.
        static MeshAccelerationStructureBacking softwareBacking;
        // The static is one backing shared by all objects without a scene backing, and it lasts
        // until the program ends.
        MeshAccelerationStructureBacking& backing =
            scene && scene->rayTracingBacking ? *scene->rayTracingBacking : softwareBacking;
        return MeshAccelerationStructure::createSoftware(backing, mesh.get(), list, dynamicGeometryModified());
    });
}

void MeshSceneObject::notifyMeshChanged()
{
    // The event argument false marks a change to the existing mesh; notifyMeshReplaced() sends
    // true instead. Events carry the sub-mesh id, not a pointer.
    forSubMeshesBelow(this, [](SubMeshSceneObject* sub) {
        EventQueue::pushEvent(SmartReference<Event>(new EventMeshChange(sub->id, false)),
                              (sub->name + ": Mesh was changed").c_str());
    });
}

void MeshSceneObject::showMovedVertices()
{
    const Mesh* shown = mesh.get();
    MeshBuffer* buffer = renderable.meshBuffer.get();
    // A deformed mesh is not uploaded directly: the staged bind pose is dropped and the
    // deformation asked for again, so that it starts from the moved vertices. Otherwise positions
    // and attributes go straight into the drawn buffer, provided the vertex counts agree; a
    // differing count skips the upload without a warning.
    if (dynamicGeometryModified()) {
        deformStaging.clearBindPose();
        refreshMaterialVertexModifiers();
    } else if (shown && buffer && buffer->mVertexCount == shown->vertexCount &&
               (!buffer->updateVertexPositions(*shown) || !buffer->updateVertexAttribs(*shown))) {
        Log::warn("MeshSceneObject::showMovedVertices - the drawn buffer of \"%s\" does not take them", name.c_str());
    }
    dirtyFlags |= DirtyVertices;
    if (scene)
        ++scene->changeCount;
}

void MeshSceneObject::notifyMeshReplaced()
{
    deformStaging.meshReplaced();
    // Viewports keep their last picture until the scene's change counter moves: a new
    // mesh (a subdivision level typed, say) must move it, or the old one stays shown.
    if (scene)
        ++scene->changeCount;
    // setMesh() does not send these events itself, so a caller that swaps the mesh calls this
    // afterwards, as scaleUnits() does.
    forSubMeshesBelow(this, [&](SubMeshSceneObject* sub) {
        EventQueue::pushEvent(SmartReference<Event>(new EventMeshChange(sub->id, true)),
                              (name + ": Mesh was changed").c_str());
    });
}

void MeshSceneObject::getSubmeshRenderables(std::vector<const SubMeshRenderable*>& out, bool includeHidden) const
{
    // Appends without clearing the list. The pointers lead into the child objects, so they hold
    // only while those children live.
    for (const auto& child : children)
        if (child && child->getType() == SubMeshSceneObject::kType &&
            (includeHidden || !(child->flags & FlagHidden)))
            out.push_back(&static_cast<const SubMeshSceneObject*>(child.get())->getRenderable());
}

uint64_t MeshSceneObject::computeHash(bool includeHidden) const
{
    // Covers ids, not geometry: it follows which sub-meshes are present, by the same filter as
    // getSubmeshRenderables(). The two conditions should be kept alike.
    Hash hash;
    hash.mix(id);
    for (const auto& child : children)
        if (child && child->getType() == SubMeshSceneObject::kType &&
            (includeHidden || !(child->flags & FlagHidden)))
            hash.mix(child->id);
    return hash.get();
}

bool MeshSceneObject::getHiddenForTrace() const
{
    if (hidden)
        return true;
    // A mesh without a visible direct sub-mesh counts as hidden, which includes one that has no
    // sub-meshes at all.
    for (const auto& child : children)
        if (child && child->getType() == SubMeshSceneObject::kType && !child->hidden)
            return false;
    return true;
}

// --- Block --------------------------------------------------------------------------

void MeshSceneObject::write(Serializer& serializer) const
{
    // The order is base class, settings block, then mesh, and read() relies on it. "hasMesh" tells
    // the reader whether a mesh follows the block.
    TransformSceneObject::write(serializer);
    const MeshSubdivisionDescriptor& sd = *subdivision;
    {
        WriteBlock block("MeshSO", serializer);
        block.write("tan", (uint32_t)renderable.tangentMode);
        block.write("tanInt", (uint32_t)renderable.tangentInterpolation);
        block.write("bcull", renderable.cullBackFaces);
        block.write("shad", renderable.castShadows);
        block.write("invis", renderable.invisibleToCamera);
        block.write("fixtan", fixMirroredTangents);
        block.write("hasMesh", mesh != nullptr);
        // These two constants switch off the upgrades in read(): no single range is added over the
        // whole mesh, and mode 3 tangents are not generated again.
        block.write("hasSbMsh", true);
        block.write("tn3DSFix", false);
        block.write("sdEnable", sd.enabled);
        block.write("sdMode", sd.mode);
        block.write("sdVprt", sd.level);
        block.write("sdWFMode", sd.wireframeMode);
        block.write("sdSvEdg", sd.saveEdges);
        block.write("sdShpEg", sd.sharpEdges);
        block.write("sdMemSav", sd.reduction);
        block.write("sdSharp", sd.sharpenCorners);
        block.write("sdPNTess", sd.pnTessellation);
        block.write("sdPNSmth", sd.pnSmoothing);
        // Only undo snapshots carry the token. Elsewhere read() is left with 0, which
        // pullMeshFromStasis() refuses, so the mesh comes from the stream.
        if (serializer.hint == Serializer::HintUndoHistory)
            block.write("meshTokn", mesh ? mesh->token : (uint64_t)0);
        block.commit();
    }
    if (mesh) {
        // The unsubdivided mesh is stored; the level in the block lets readFinalize() build the
        // subdivision again.
        const SmartReference<Mesh> stored = getOriginalMesh();
        MeshBlock::writeMesh(serializer, stored.get());
    }
}

void MeshSceneObject::read(Serializer& serializer)
{
    TransformSceneObject::read(serializer);
    renderable.ownerId = id;
    meshFromStasis = false;
    FindBlock block("MeshSO", serializer);
    MeshSubdivisionDescriptor& sd = *subdivision;
    // Preset to the current values, so a missing key leaves them alone. A mode of -1 is written as
    // 4294967295 and turns back into -1 in the cast below, which the test for an unchosen method
    // relies on.
    uint32_t tangent = (uint32_t)renderable.tangentMode, tangentInterpolation = (uint32_t)renderable.tangentInterpolation;
    block.read("tan", &tangent);
    block.read("tanInt", &tangentInterpolation);
    renderable.tangentMode = (int32_t)tangent;
    setTangentInterpolation((int32_t)tangentInterpolation);
    block.read("bcull", &renderable.cullBackFaces);
    block.read("shad", &renderable.castShadows);
    block.read("invis", &renderable.invisibleToCamera);
    block.read("fixtan", &fixMirroredTangents);
    // These defaults hold for files that lack the keys, and are the opposite of what write()
    // stores, so such files take the upgrade paths below.
    bool hasMesh = false, hasSubMeshes = false, fix3DS = true;
    block.read("hasMesh", &hasMesh);
    block.read("hasSbMsh", &hasSubMeshes);
    block.read("tn3DSFix", &fix3DS);
    block.read("sdEnable", &sd.enabled);
    block.read("sdMode", &sd.mode);
    block.read("sdVprt", &sd.level);
    block.read("sdWFMode", &sd.wireframeMode);
    block.read("sdSvEdg", &sd.saveEdges);
    block.read("sdShpEg", &sd.sharpEdges);
    block.read("sdMemSav", &sd.reduction);
    block.read("sdSharp", &sd.sharpenCorners);
    block.read("sdPNTess", &sd.pnTessellation);
    block.read("sdPNSmth", &sd.pnSmoothing);
    // The requested level is not stored, so it starts out equal to the level that was read.
    sd.requestedLevel = sd.level;
    uint64_t token = 0;
    block.read("meshTokn", &token);
    if (!block.found() || !hasMesh)
        return;

    if (pullMeshFromStasis(token)) {
        // The mesh data is still in the stream and must be stepped over, or the next reader would
        // start inside it.
        MeshBlock::skipMesh(serializer);
        meshFromStasis = true;
        // The adopted mesh is unchanged, so it asks for no new work. If readFinalize() cannot
        // adopt the buffers too, its setMesh() raises the flags again.
        dirtyFlags &= ~(DirtyVertices | DirtyMesh);
        return;
    }
    SmartReference<Mesh> loaded = MeshBlock::readMesh(serializer);
    if (!loaded)
        return;
    // Pasted objects take the mesh as read and leave before the default tangent method, the
    // upgrades and the token are applied.
    if (serializer.hint == Serializer::HintCopyPaste) {
        setMesh(loaded, renderable.tangentMode);
        return;
    }
    if (renderable.tangentMode == -1) {
        // No method chosen when the file was written: the user's default, applied now.
        renderable.tangentMode = Preferences::Global.defaultTangentMethod;
        SmartReference<TangentGenerator> generator = TangentGenerator::create(renderable.tangentMode);
        if (SmartReference<Mesh> generated = generator ? generator->generate(loaded, false) : nullptr)
            loaded = generated;
    }
    // Assigned ahead of setMesh(), because the range made below takes its counts from it and
    // assignTangentMode() uses it as its source.
    mesh = loaded;
    if (!hasSubMeshes && scene) {
        // Files from before sub-mesh objects: one range over the whole mesh.
        std::string materialName;
        block.read("matName", &materialName);
        SmartReference<Material> material = scene->materials.create(materialName.c_str());
        SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene));
        addChild(sub.get(), false);
        sub->setSubMesh(material, 0, mesh->indexCount, 0, mesh->wireframeIndexCount);
        sub->name = material ? material->name : materialName;
    }
    // A scene file without the "tn3DSFix" key and with "tan" 3 gets new tangents here; the same
    // data in an undo snapshot goes to setMesh() as it is.
    if (fix3DS && renderable.tangentMode == 3 && serializer.hint == Serializer::HintSceneFile)
        assignTangentMode(3);  // files from before the 3DS Max tangent fix
    else
        setMesh(mesh, renderable.tangentMode);
    // Gives the mesh the snapshot's identity, so that later stasis lookups for this token can find
    // it.
    if (serializer.hint == Serializer::HintUndoHistory && mesh)
        mesh->forceToken(token);
}

void MeshSceneObject::readFinalize(Serializer::Hint)
{
    // Needs the children in place, since adopting a subdivision compares the number of sub-meshes
    // with the stored ranges.
    if (!mesh) {
        Log::warn("MeshSceneObject::readFinalize - %s has no mesh", name.c_str());
        return;
    }
    const uint64_t token = mesh->token;
    const bool pulled = pullDerivedDataFromStasis();
    // A mesh from stasis skipped setMesh() in read(), so without adopted buffers it has none yet.
    // A mesh from the stream was already set there.
    if (!pulled && meshFromStasis)
        setMesh(mesh, renderable.tangentMode);
    if (shadowCatcher)
        shadowCatcher->updateViewportOutline();
    // Puts back the token the snapshot asked for if setting the mesh changed it. This comes before
    // subdividing, which may put another mesh in its place.
    if (!pulled && meshFromStasis && mesh->token != token)
        mesh->forceToken(token);
    // Stored levels apply on load; an adopted descriptor already holds its result.
    if (!pulled && subdivision->enabled)
        updateSubDivMesh(false);
    motionArmed = false;
}

// --- Stasis ---------------------------------------------------------------------------

uint64_t MeshSceneObject::meshPoseChecksum() const
{
    if (!mesh)
        return id;
    // Mesh token and animation time together stand for a pose: the same token at another time
    // gives a different pose.
    Hash hash;
    hash.mix(mesh->token);
    if (animator)
        hash.mix(animator->getCurrentTime());
    return hash.get();
}

void MeshSceneObject::handleEvent(const Event* event)
{
    if (const auto* change = dynamic_cast<const EventMaterialChange*>(event)) {
        // Slots the deformation pass binds, or a new program: the vertices may move, and
        // a deformation given up under the material before its edit may work now.
        constexpr uint32_t kDeformSlots =
            1u << SlotDisplacement | 1u << SlotAlbedo | 1u << SlotTransparency | 1u << SlotTexture;
        // Changes that touch none of the four slots, the structure or the texture mode are
        // ignored, as are events without a material.
        if (!change->material || !((change->changeBits & kDeformSlots) || change->structureChanged ||
                                   change->textureModeSwitched))
            return;
        for (const SmartReference<SceneObject>& child : children)
            if (child && child->getType() == SubMeshSceneObject::kType &&
                static_cast<SubMeshSceneObject*>(child.get())->getMaterial() == change->material)
                deformMaterialChanged();
        return;
    }
    if (!dynamic_cast<const EventStasisGather*>(event))
        return;
    PayloadRef payload(new MeshSceneObjectStasisPayload());
    payload->descriptor = subdivision;
    payload->mesh = mesh;
    // Left null when the original is the shown mesh itself, so the payload does not name the same
    // mesh twice.
    if (subdivision && subdivision->originalMesh && subdivision->originalMesh != mesh)
        payload->originalMesh = subdivision->originalMesh;
    if (scene && scene->document) {
        payload->importUnits = scene->document->importUnits;
        payload->sceneUnits = scene->document->sceneUnits;
        payload->globalScale = scene->document->globalScale;
    }
    // The copy shares the buffers by reference, which keeps them alive after this object is gone.
    payload->renderable = renderable;
    payload->animationTime = animator ? animator->getCurrentTime() : 0.0f;
    payload->meshToken = mesh ? mesh->token : 0;
    payload->originalMeshToken = payload->originalMesh ? payload->originalMesh->token : 0;
    payload->poseChecksum = meshPoseChecksum();
    payload->geometryModified = dynamicGeometryModified();
    StasisLocker::store(payload, stasisLockerKey());
}

bool MeshSceneObject::pullMeshFromStasis(uint64_t token)
{
    // 0 means no token: read() keeps it when none was stored, and handleEvent() records it for an
    // absent mesh. It must not count as a match.
    if (!StasisLocker::isEnabled() || token == 0)
        return false;
    PayloadRef payload;
    // Passes false where pullDerivedDataFromStasis() passes true, as the same payload is needed a
    // second time for the buffers.
    if (!StasisLocker::retrieve(payload, stasisLockerKey(), false) || !payload)
        return false;
    // With an original under token 5 and a shown mesh under 7, asking for 5 gives the original, 7
    // the shown mesh, and 9 fails so that the stream is read.
    if (payload->originalMesh && payload->originalMeshToken == token)
        mesh = payload->originalMesh;
    else if (payload->mesh && payload->meshToken == token)
        mesh = payload->mesh;
    else
        return false;
    return true;
}

bool MeshSceneObject::pullDerivedDataFromStasis()
{
    // Every test that can fail comes before the first member is changed, so a false return leaves
    // the object as read() made it. New tests belong above the first assignment.
    if (!StasisLocker::isEnabled() || !meshFromStasis)
        return false;
    PayloadRef payload;
    if (!StasisLocker::retrieve(payload, stasisLockerKey(), true) || !payload)
        return false;
    // The stored buffers hold tangents made with the payload's method, so they do not fit another
    // one.
    if (payload->renderable.tangentMode != renderable.tangentMode)
        return false;
    const DocumentSceneObject* doc = scene ? scene->document : nullptr;
    // The scale is compared exactly; it was copied from the document, so an unchanged scale is
    // equal bit for bit.
    if (!doc || payload->importUnits != doc->importUnits || payload->sceneUnits != doc->sceneUnits ||
        payload->globalScale != doc->globalScale)
        return false;
    // A device-less run has no buffers to keep; with a device the payload must hold one.
    if (rux::Render::getInitialized() && !payload->renderable.meshBuffer)
        return false;
    // No material deforms vertices yet, so only subdivision decides the first path.
    if (subdivision->enabled) {
        // The descriptor has one original range for each sub-mesh, so a sub-mesh added or removed
        // since the gather makes its result unusable. Dynamically changed geometry rules it out as
        // well.
        uint32_t subMeshes = 0;
        forSubMeshesBelow(this, [&](SubMeshSceneObject*) { ++subMeshes; });
        if (!payload->descriptor || !payload->descriptor->similar(*subdivision) ||
            subMeshes != payload->descriptor->originalRanges.size() || payload->geometryModified)
            return false;
        if (payload->mesh)
            mesh = payload->mesh;
        // Replaces the descriptor read() filled, whose settings similar() has just matched. Taking
        // ownership also keeps the former owner's destructor from clearing the pointer.
        subdivision = payload->descriptor;
        subdivision->owner = this;
    }
    // Saved before the whole renderable is overwritten, as the owner id and the settings below
    // must survive it.
    const MeshRenderable own = renderable;
    renderable = payload->renderable;
    renderable.ownerId = own.ownerId;
    // Settings read from the snapshot win over the ones the payload carried.
    renderable.castShadows = own.castShadows;
    renderable.cullBackFaces = own.cullBackFaces;
    renderable.invisibleToCamera = own.invisibleToCamera;
    renderable.tangentInterpolation = own.tangentInterpolation;
    // A re-created object starts at time -1: bring it to the scene's time as well,
    // so an unchanged pose is recognised and the bounds are not recomputed.
    if (scene && scene->timeline && animator &&
        (scene->timeline->currentTime() != payload->animationTime ||
         animator->getCurrentTime() != scene->timeline->currentTime()))
        animator->setCurrentTime(scene->timeline->currentTime(), true);
    // The adopted bounds fit the stored pose; they are computed anew only when the mesh token or
    // the animation time differs from it.
    if (meshPoseChecksum() != payload->poseChecksum)
        computeBounds();
    // The adopted renderable still has its predecessor's transform, so this object's own is
    // applied last.
    transformChanged();
    return true;
}

}  // namespace qorv
