/*
 * Turns the contents of an Alembic reader into an animation clip and poses scene meshes and hair
 * from the stored samples at a given time. The import writes a record for each node, with
 * transform keys for polygon meshes and a cache deformer for shapes that change. At playback,
 * poseAlembicCacheDeformers finds the linked objects and calls their deformers, and the hooks set
 * by installAlembicCacheDeformers lead to deformMesh and deformGroom. Both add the reader's start
 * time to the clip time. The reader also carries state between calls: the scene scale stored by
 * the import and the vertex maps that deformMesh builds once per node.
 */
#include "io/AlembicAnimation.h"

#include "core/Log.h"
#include "geometry/Mesh.h"
#include "geometry/MeshEditor.h"
#include "geometry/TangentGenerator.h"
#include "io/AlembicGroomImport.h"
#include "io/AlembicMeshBuild.h"
#include "io/AlembicReader.h"
#include "io/alembic/AbcDeform.h"
#include "io/alembic/AbcMeshIndexer.h"
#include "scene/HairSceneObject.h"
#include "material/MaterialSet.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/SceneObjectAnimator.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace qorv {

namespace {

// Sets the spacing of the transform keys, the clip's playback timing and the rate in each record,
// so all three agree.
constexpr float kAlembicFramesPerSecond = 30.0f;

// The source points and expanded normals of one stored sample.
struct PoseSampleData {
    abc::PolyMeshSample sample;
    abc::MeshInput input;
};

// Fails when the sample can't be read, which is logged here, or when its data can't be prepared as
// mesh input, which is not. Callers use `out` only after a true result.
bool readPoseSample(const abc::Node& node, uint32_t index, PoseSampleData& out)
{
    std::string error;
    if (!node.mesh.readSample(index, out.sample, error)) {
        Log::warning("AlembicMeshConverter::deformMesh - sample %u of \"%s\": %s", index, node.name.c_str(),
                     error.c_str());
        return false;
    }
    return abc::prepareMeshInput(out.sample, node.mesh.topologyVariance(), {}, out.input);
}

// The maps of a node imported before they were kept: the vertices numbered as the
// import numbered them, from the sample nearest to the time.
bool buildPoseMaps(const abc::Node& node, double time, AlembicReader::MeshMaps& maps)
{
    PoseSampleData data;
    if (!readPoseSample(node, node.mesh.timeSampling().nearIndex(time, node.mesh.numSamples()), data))
        return false;
    abc::IndexedMesh indexed;
    abc::indexMesh(data.input, indexed, false);
    // One entry per mesh vertex, naming the source point it came from. A cube with 8 points and a
    // separate normal at each face corner can give 24 vertices, so several entries then name the
    // same point.
    maps.vertexMap.resize(indexed.vertices.size());
    // Left empty when the sample has no normals; deformMesh reads an empty map as the sign to
    // generate normals instead.
    maps.normalMap.resize(data.input.hasNormals ? indexed.vertices.size() : 0);
    for (size_t v = 0; v < indexed.vertices.size(); ++v) {
        maps.vertexMap[v] = indexed.vertices[v].sourcePoint;
        if (data.input.hasNormals)
            maps.normalMap[v] = indexed.vertices[v].sourceNormal;
    }
    // Set only after both maps are filled, so a sample that failed to read is tried again on the
    // next call.
    maps.built = true;
    return true;
}

// The records of objects below `holder` (holder included) linked to imported animation.
void collectLinkedObjects(SceneObject* object, std::vector<SceneObject*>& out)
{
    // Visits the tree with an explicit stack instead of recursion. Children are pushed whether or
    // not their parent is linked, so linked objects below an unlinked one are found too.
    std::vector<SceneObject*> stack{object};
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        if (o->animator && o->animator->isLinked())
            out.push_back(o);
        for (const SmartReference<SceneObject>& child : o->children)
            stack.push_back(child.get());
    }
}

// A mesh whose topology changes: built anew at the time; its sections keep, by position,
// the names and materials of the sub-mesh objects it had. A sample that gives no mesh
// leaves the object as it was.
bool rebuildResizingMesh(AlembicReader& reader, MeshSceneObject& object, double time, uint32_t index)
{
    // Used both for building the mesh and for installing it, so the object keeps its tangent mode
    // across the rebuild.
    const int32_t method = object.getRenderable().tangentMode;
    AlembicBuiltMesh built;
    if (!buildAlembicMesh(reader.table, index, time, reader.sceneScale, method, nullptr, built))
        return false;
    built.mesh->dynamic = true;
    // Filled in step with the sections. An entry stays null where the object had fewer sub-meshes
    // than the new mesh has sections, and gets a material further down.
    std::vector<SmartReference<Material>> materials(built.sections.size());
    size_t cursor = 0;
    // Names and materials are collected before clearChildren, since the sub-mesh objects holding
    // them are dropped there. With two sections and sub-meshes A, B and C, section 0 takes A,
    // section 1 takes B and is then overwritten by C.
    for (const SmartReference<SceneObject>& child : object.children) {
        if (built.sections.empty() || child->getType() != SubMeshSceneObject::kType)
            continue;
        // Surplus sub-meshes all write into the last section.
        built.sections[cursor].name = child->name;
        materials[cursor] = static_cast<SubMeshSceneObject*>(child.get())->getMaterial();
        if (cursor + 1 < built.sections.size())
            ++cursor;
    }
    if (object.subdivision && object.subdivision->enabled) {
        object.subdivision->enabled = false;
        Log::warning("Warning: Subdiv for resizing alembic meshes not yet supported - pending");
    }
    object.clearChildren();
    if (!object.setMesh(built.mesh, method)) {
        Log::warning("AlembicMeshConverter::deformMesh - error setting new mesh");
        return false;
    }
    for (size_t i = 0; i < built.sections.size(); ++i) {
        const AlembicBuiltMesh::Section& s = built.sections[i];
        SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(object.scene));
        sub->name = s.name;
        object.addChild(sub.get(), false);
        SmartReference<Material> material = materials[i];
        // A section without an earlier sub-mesh gets a material created under its own name; when
        // the object has no scene either, the sub-mesh receives a null material.
        if (!material && object.scene)
            material = object.scene->materials.create(s.name.c_str());
        sub->setSubMesh(material, s.firstIndex, s.indexCount, s.firstWireIndex, s.wireIndexCount);
    }
    return true;
}

}  // namespace

// Poses the object's base mesh in place from the two samples around the time, or rebuilds the mesh
// when its topology varies. The index is that of the node in the reader's table, and the time
// counts from the start of the clip.
bool AlembicMeshConverter::deformMesh(AlembicReader* reader, MeshSceneObject* object, float time, uint32_t index)
{
    if (!reader || !object)
        return false;
    const auto& nodes = reader->table.nodes();
    if (index >= nodes.size()) {
        Log::warning("AlembicMeshConverter::deformMesh called with invalid node index %u  exceeds %zu", index,
                     nodes.size());
        return false;
    }
    const abc::Node& node = nodes[index];
    if (!node.isPolyMesh && !node.isSubD)
        return false;
    // Clip time starts at zero, stored samples at the reader's start: with a start of 1.5, a clip
    // time of 0.5 reads the samples around 2.0.
    const double t = double(time) + reader->animationStart;
    // Taken before the maps are touched, because a map made from one sample can't number the
    // vertices of another with different topology.
    if (node.mesh.topologyVariance() == abc::TopologyVariance::Heterogeneous)
        return rebuildResizingMesh(*reader, *object, t, index);
    // Sized for all nodes before the reference below is taken, as a later resize could move the
    // entries and leave it dangling.
    if (reader->meshMaps.size() < nodes.size())
        reader->meshMaps.resize(nodes.size());
    AlembicReader::MeshMaps& maps = reader->meshMaps[index];
    if (!maps.built && !buildPoseMaps(node, t, maps))
        return false;
    SmartReference<Mesh> target = object->getOriginalMesh();
    // The maps hold one entry per vertex of the mesh to be posed. If the counts differ, the mesh
    // was not numbered the way the maps were, and entries would no longer match its vertices.
    if (!target || target->vertexCount != maps.vertexMap.size()) {
        Log::warning("WARNING: AlembicMeshConverter::deformMesh node %u to %zu vertices, mesh has %u vertices", index,
                     maps.vertexMap.size(), target ? target->vertexCount : 0u);
        return false;
    }

    const abc::Tween tween = abc::tweenAt(node.mesh.timeSampling(), node.mesh.numSamples(), t);
    PoseSampleData before, after;
    // When both ends of the tween are the same sample it is read once, and `later` then refers to
    // `before`.
    if (!readPoseSample(node, tween.before, before) ||
        (tween.after != tween.before && !readPoseSample(node, tween.after, after)))
        return false;
    const PoseSampleData& later = tween.after != tween.before ? after : before;
    // Normals are posed only if both samples, the map and the target mesh have them. If one is
    // lacking, they are generated from the posed positions afterwards.
    const bool withNormals = before.input.hasNormals && later.input.hasNormals && !maps.normalMap.empty() &&
                             target->attrib(Mesh::AttribNormal);
    abc::PoseSource source;
    source.points0 = before.sample.positions.data();
    source.points1 = later.sample.positions.data();
    // Positions are flat x, y, z floats, so 24 values make 8 points; the normals are counted the
    // same way.
    source.pointCount0 = uint32_t(before.sample.positions.size() / 3);
    source.pointCount1 = uint32_t(later.sample.positions.size() / 3);
    if (withNormals) {
        source.normals0 = before.input.normals.data();
        source.normals1 = later.input.normals.data();
        source.normalCount0 = uint32_t(before.input.normals.size() / 3);
        source.normalCount1 = uint32_t(later.input.normals.size() / 3);
    }
    const uint32_t bad =
        abc::poseVertices(source, tween, reader->sceneScale, maps.vertexMap, withNormals ? &maps.normalMap : nullptr,
                          target->attrib(Mesh::AttribPosition), withNormals ? target->attrib(Mesh::AttribNormal) : nullptr);
    if (bad > 0)
        Log::warning("AlembicMeshConverter::deformMesh - %u vertices of \"%s\" name a missing point and stay", bad,
                     node.name.c_str());
    if (!withNormals)
        MeshEditor::generateNormals(target);
    // A subdivided object shows the posed base mesh subdivided again: installing the
    // shown mesh would make the subdivided one its base and drop the posed one.
    SmartReference<Mesh> shown = object->getMesh();
    if (shown != target && object->subdivision && object->subdivision->enabled) {
        // Subdivision levels and PN triangles follow the posed base in place, without
        // subdividing.
        if (object->refreshSubdivisionFromBase() || object->refreshPNTriangles())
            return true;
        return object->setTessellationLevel(object->subdivision->level, true);
    }
    // Tangents follow in place, so the vertex maps stay valid for the next frame.
    const int32_t method = object->getRenderable().tangentMode;
    // The posed mesh is kept as it is when the mode has no generator or the generator returns
    // nothing.
    if (SmartReference<TangentGenerator> generator = TangentGenerator::create(method))
        if (SmartReference<Mesh> generated = generator->generate(shown, true))
            shown = generated;
    if (!object->setMesh(shown, method)) {
        Log::warning("AlembicMeshConverter::deformMesh - error setting new mesh");
        return false;
    }
    return true;
}

// The description is built apart from the object and moved in only after a successful translation,
// so a failed one leaves the hair as it was.
bool AlembicMeshConverter::deformGroom(AlembicReader* reader, HairSceneObject* hair, float time, uint32_t index)
{
    if (!reader || !hair || index >= reader->table.nodes().size())
        return false;
    CurveDesc desc;
    uint32_t widthMode = 0;
    if (!GroomTranslator::translate(reader->table.nodes()[index], double(time) + reader->animationStart, desc,
                                    widthMode))
        return false;
    hair->setCurveDesc(std::move(desc), widthMode);
    return true;
}

void importAlembicAnimations(AlembicReader& reader, ImportedAnimationSet& set, float importScale)
{
    const auto& nodes = reader.table.nodes();
    Log::info("%i objects", int(nodes.size()));
    Log::info("%f original fps", double(kAlembicFramesPerSecond));
    const uint32_t first = set.getNumAnimations();
    set.setNumAnimations(1);
    ImportedAnimation* clip = set.getAnimation(first);
    if (!clip)
        return;
    clip->name = "DefaultAnimation";
    const double length = reader.animationLength;
    clip->setPlaybackTiming(0.0, length, kAlembicFramesPerSecond);
    clip->allocObjects(uint32_t(nodes.size()));
    // Counts the key at time zero as well: a clip of 2 seconds gives 60 + 1 = 61 frames, and a
    // length of zero still gives one.
    const uint32_t frames = uint32_t(std::trunc(length * kAlembicFramesPerSecond)) + 1;
    for (uint32_t i = 0; i < nodes.size(); ++i) {
        ImportedObjectAnimation* record = clip->getObjectAnimation(i);
        if (!record) {
            Log::warning("AlembicReader::importAnimations can't get ImportedObjectAnimation %u ", i);
            continue;
        }
        const abc::Node& node = nodes[i];
        record->start = 0.0;
        record->length = record->end = length;
        record->fps = kAlembicFramesPerSecond;
        // Records and nodes share their numbering, and the deformers are created with the same
        // index, which later selects the node to pose.
        record->nodeIndex = record->targetIndex = i;
        record->realName = node.name;
        record->frameCount = frames;
        record->kind = "Unused";
        if (node.isPolyMesh) {
            record->kind = "Mesh";
            // A mesh of constant topology variance needs no vertex cache; its motion is carried by
            // the transform keys below.
            if (node.mesh.topologyVariance() != abc::TopologyVariance::Constant) {
                int32_t deformerIndex = -1;
                if (set.getAnimationDeformerIndex(set.addAnimationDeformerVertexCache(i), deformerIndex))
                    record->deformer = deformerIndex;
            }
        } else if (node.isCurves) {
            record->kind = "Hair";
            int32_t deformerIndex = -1;
            if (set.getAnimationDeformerIndex(set.addAnimationDeformerGroomCache(i), deformerIndex))
                record->deformer = deformerIndex;
        }
        record->parentIndex = 0;
        if (node.isXform) {
            double local[16];
            bool inherits = true;
            // Called for the inherits flag alone; the matrix is discarded. A transform node that
            // doesn't inherit keeps parent index 0, as do nodes of other kinds.
            if (reader.table.localTransform(i, 0.0, local, inherits) && inherits)
                record->parentIndex = node.parentIndex;
        }
        if (node.isPolyMesh)
            for (uint32_t f = 0; f < frames; ++f) {
                // The world transform at the frame, already in the set's layout.
                double world[16];
                reader.table.worldTransform(i, clip->frameTime(f) + reader.animationStart, world);
                record->transform.setDoubleMatrixAtFrameIndex(f, world, KeyFrameSequence::Spline);
            }
    }
    set.cacheAllWorldTransforms();
    set.scaleAnimationData(importScale);
    // Kept for playback, where posed points and rebuilt meshes use the same scale as the transform
    // keys.
    reader.sceneScale = importScale;
}

// Returns the sum of what the deformers report. Hidden hair is skipped, while hidden meshes are
// still posed.
uint32_t poseAlembicCacheDeformers(SceneObject* holder, const ImportedAnimationSet& set, float time)
{
    if (!holder || set.numDeformers() == 0)
        return 0;
    std::vector<SceneObject*> linked;
    collectLinkedObjects(holder, linked);
    uint32_t posed = 0;
    for (SceneObject* object : linked) {
        const uint32_t index = object->animator->linkIndex;
        if (object->getType() == MeshSceneObject::kType) {
            // The kind passed to the lookup is what the cast to the matching deformer class relies
            // on.
            if (const auto* cache =
                    static_cast<const AnimationDeformerVertexCache*>(set.getAnimationDeformer(index, kVertexCacheDeformer)))
                posed += cache->deformMeshSceneObject(set, static_cast<MeshSceneObject*>(object), time);
        } else if (object->getType() == HairSceneObject::kType && !object->hidden) {
            if (const auto* cache =
                    static_cast<const AnimationDeformerGroomCache*>(set.getAnimationDeformer(index, kGroomCacheDeformer)))
                posed += cache->deformHairSceneObject(set, static_cast<HairSceneObject*>(object), time);
        }
    }
    return posed;
}

void installAlembicCacheDeformers()
{
    // The reader is resolved from the set's source on each call, so the hook holds no pointer to
    // it; a null reader makes the pose return false.
    AnimationDeformerVertexCache::DeformMeshHook = [](const ImportedAnimationSet& set, MeshSceneObject* mesh,
                                                      float time, uint32_t node) {
        return AlembicMeshConverter::deformMesh(AlembicCache::resolve(set.alembicSource), mesh, time, node);
    };
    AnimationDeformerGroomCache::DeformGroomHook = [](const ImportedAnimationSet& set, HairSceneObject* hair,
                                                      float time, uint32_t node) {
        return AlembicMeshConverter::deformGroom(AlembicCache::resolve(set.alembicSource), hair, time, node);
    };
}

}  // namespace qorv
