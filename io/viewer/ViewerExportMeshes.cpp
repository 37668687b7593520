/*
 * Turns the mesh objects and grooms of a scene into the "meshes" array of the scene document and
 * one binary entry apiece. writeMeshes first walks the object tree to fill state.meshes and
 * state.hair, splitting UDIM sub-meshes into tiles on the way, and then writes a JSON record and
 * its data for one piece after another. The data holds triangle indices, wireframe indices and
 * vertex records in that order, and the counts and optional keys in the record are what a reader
 * needs to find its way through them. Files are numbered by position in those two lists, so
 * neither may change once writing has begun. Materials met on the way are gathered by name in
 * state.materials, and a failed write sets state.failed, which ends the loops.
 */
#include "io/viewer/ViewerExport.h"
#include "io/viewer/ViewerExportMesh.h"
#include "io/viewer/AnimatedSceneGlobalIndex.h"

#include "core/Log.h"
#include "core/StringEncoding.h"
#include "geometry/Mesh.h"
#include "geometry/MeshEditor.h"
#include "geometry/MeshSubdivisionDescriptor.h"
#include "material/Material.h"
#include "material/MaterialTypes.h"
#include "anim/Timeline.h"
#include "scene/HairSceneObject.h"
#include "scene/LightSceneObject.h"
#include "scene/MeshSceneObject.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/ShadowCatcherSceneObject.h"
#include "scene/SubMeshSceneObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace qorv {

namespace {

// Shown, or hidden now but shown by its animation when animation is exported.
bool viewerPieceShown(const SceneObject& object, bool exportAnimations)
{
    return !ViewerAnimationLinks::hiddenInTree(object) ||
           (exportAnimations && ViewerAnimationLinks::hasDynamicVisibility(object));
}

// Copies memory as it stands, so numbers end up in the byte order of the machine that runs the
// export.
void appendViewerMeshBytes(std::vector<uint8_t>& out, const void* data, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

void appendViewerMeshFloats(std::vector<uint8_t>& out, const float* values, size_t count)
{
    appendViewerMeshBytes(out, values, count * sizeof(float));
}

// Writes triangle and wireframe indices alike. A width of 2 keeps the low 16 bits, which loses
// nothing because writeMeshes picks it just for meshes of fewer than 65535 vertices.
void appendViewerMeshIndices(std::vector<uint8_t>& out, const uint32_t* indices, uint32_t count, uint32_t width)
{
    if (width == 4) {
        appendViewerMeshBytes(out, indices, size_t(count) * 4);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t low = static_cast<uint16_t>(indices[i]);
        appendViewerMeshBytes(out, &low, 2);
    }
}

// Gathers the sub-meshes that draw from one mesh into a single entry, so its vertices are stored
// once and the entry lists several ranges. Tile pieces are passed over through rigBorrowed, since
// they own their mesh and have one range covering it.
void addViewerMeshRange(std::vector<ViewerExportMesh>& result, MeshSceneObject* object, const SmartReference<Mesh>& mesh,
                        const SubMeshIndexRange& range, Material* material,
                        std::map<std::string, SmartReference<Material>>& materials)
{
    ViewerExportMesh* entry = nullptr;
    for (ViewerExportMesh& e : result)
        if (e.mesh.get() == mesh.get() && e.rigBorrowed)
            entry = &e;
    if (!entry) {
        result.emplace_back(object, mesh);
        // The pointer is taken after the insertion because growing the vector moves its elements.
        entry = &result.back();
    }
    entry->subMeshes.push_back({range, SmartReference<Material>(material)});
    // A range without a material is still exported, but adds nothing to the list. The list is
    // keyed by name, so a second material of the same name takes the place of the first.
    if (material)
        materials[material->name] = SmartReference<Material>(material);
}

// The part of a skin that moves one tile's vertices: clusters keep their settings and list
// the tile's vertices (renumbered, in source order); the link map and the bind pose are
// those of the tile's vertices taken in increasing source order.
std::unique_ptr<AnimationDeformerSkeleton> restrictViewerRigToTile(const AnimationDeformerSkeleton& source,
                                                                   const MeshEditor::TileMesh& tile)
{
    auto rig = std::make_unique<AnimationDeformerSkeleton>();
    rig->objectIndex = source.objectIndex;
    rig->rigid = source.rigid;
    rig->tangentMethod = source.tangentMethod;
    // Clusters that touch no vertex of the tile are kept too: the link map copied below refers to
    // clusters by number, and dropping one would shift the rest.
    rig->setNumClusters(source.numClusters());
    for (uint32_t c = 0; c < source.numClusters(); ++c) {
        const SkinCluster& from = source.clusters[c];
        SkinCluster& to = rig->clusters[c];
        to.linkMode = from.linkMode;
        to.linkIndex = from.linkIndex;
        to.associateIndex = from.associateIndex;
        to.name = from.name;
        to.worldMatrix = from.worldMatrix;
        to.baseMatrix = from.baseMatrix;
        to.associateMatrix = from.associateMatrix;
        to.inverseJointBind = from.inverseJointBind;
        // A cluster without a vertex list has nothing to renumber, so its weights are taken over
        // whole.
        if (from.vertices.empty()) {
            to.weights = from.weights;
            continue;
        }
        for (size_t k = 0; k < from.vertices.size(); ++k) {
            const auto at = tile.vertexMap.find(from.vertices[k]);
            // Vertices outside the tile are dropped together with their weights.
            if (at == tile.vertexMap.end())
                continue;
            to.vertices.push_back(at->second);
            // A missing weight counts as 0, which keeps the vertex and weight lists equally long.
            to.weights.push_back(k < from.weights.size() ? from.weights[k] : 0.0f);
        }
    }
    const uint32_t sourceVertices = source.linkedVertexCount();
    std::vector<std::pair<uint32_t, uint32_t>> inTile(tile.vertexMap.begin(), tile.vertexMap.end());
    std::sort(inTile.begin(), inTile.end());
    const uint32_t count = uint32_t(inTile.size());
    // In these cases the rig is returned with its clusters but no link map or bind pose.
    // viewerVertexSource then finds the rest arrays too short, or the rig rigid, and takes the
    // vertices from the tile's mesh.
    if (count == 0 || source.rigid || source.restPositions.size() < size_t(sourceVertices) * 3 || sourceVertices == 0)
        return rig;
    rig->allocVertexBuffers(count);
    // linkStart has one element more than there are vertices: the links of vertex t run from
    // linkStart[t] up to linkStart[t + 1]. Link counts of 2, 0 and 3 give 0, 2, 2, 5, and the last
    // element is the total that sizes the two link arrays.
    rig->linkStart.assign(size_t(count) + 1, 0);
    std::vector<uint32_t> countOf(count, 0);
    for (const auto& [from, to] : inTile)
        if (from < sourceVertices && to < count)
            countOf[to] = source.linkStart[from + 1] - source.linkStart[from];
    for (uint32_t t = 0; t < count; ++t)
        rig->linkStart[t + 1] = rig->linkStart[t] + countOf[t];
    rig->linkCluster.assign(rig->linkStart.back(), 0);
    rig->linkWeight.assign(rig->linkStart.back(), 0.0f);
    // Copies one vector of three floats if both arrays reach that far. A rest array that the
    // source lacks thus leaves the values from the allocation in place.
    auto copy3 = [](std::vector<float>& to, uint32_t t, const std::vector<float>& from, uint32_t v) {
        if (size_t(v) * 3 + 3 <= from.size() && size_t(t) * 3 + 3 <= to.size())
            std::copy(from.begin() + v * 3, from.begin() + v * 3 + 3, to.begin() + t * 3);
    };
    for (const auto& [from, to] : inTile) {
        // The same test as in the counting pass, so a vertex copied here has had room reserved for
        // exactly its number of links.
        if (from >= sourceVertices || to >= count)
            continue;
        std::copy(source.linkCluster.begin() + source.linkStart[from], source.linkCluster.begin() + source.linkStart[from + 1],
                  rig->linkCluster.begin() + rig->linkStart[to]);
        std::copy(source.linkWeight.begin() + source.linkStart[from], source.linkWeight.begin() + source.linkStart[from + 1],
                  rig->linkWeight.begin() + rig->linkStart[to]);
        copy3(rig->restPositions, to, source.restPositions, from);
        copy3(rig->restNormals, to, source.restNormals, from);
        copy3(rig->restTangents, to, source.restTangents, from);
        copy3(rig->restBitangents, to, source.restBitangents, from);
    }
    return rig;
}

// Makes one piece per UDIM tile of a sub-mesh, each with its own mesh, material, bounds and, when
// animated, its own part of the skin. The material must not be null; the callers check that along
// with its texture mode.
void addViewerMeshTiles(std::vector<ViewerExportMesh>& result, MeshSceneObject* object, const SmartReference<Mesh>& mesh,
                        const SubMeshIndexRange& range, Material* material, uint32_t subMeshNumber,
                        std::map<std::string, SmartReference<Material>>& materials, bool exportAnimations)
{
    // Without animation no rig is built for the tiles, as the vertices are then written in their
    // current pose.
    const AnimationDeformerSkeleton* skin = exportAnimations ? ViewerAnimationLinks::skeleton(*object) : nullptr;
    Array<MeshEditor::TileMesh> tiles = MeshEditor::splitMeshIntoTiles(
        mesh.get(), range.firstIndex, range.indexCount, range.firstWireframeIndex, range.wireframeIndexCount);
    const matrix& world = object->getRenderable().transform;
    for (uint64_t t = 0; t < tiles.count; ++t) {
        const MeshEditor::TileMesh& tile = tiles.data[t];
        if (!tile.mesh)
            continue;
        const uint32_t udim = tile.tile.udim();
        SmartReference<Material> tileMaterial = material->tileAsMaterial(udim);
        AxisBounds local = AxisBounds::INVALID;
        float minimum[3], maximum[3];
        if (MeshEditor::computeBounds(tile.mesh, minimum, maximum))
            local = AxisBounds(vec3(minimum[0], minimum[1], minimum[2]), vec3(maximum[0], maximum[1], maximum[2]));
        AxisBounds worldBox = AxisBounds::INVALID;
        if (local.isValid()) {
            // The three low bits of the corner number choose maximum or minimum for x, y and z:
            // corner 5, binary 101, is max x, min y, max z. Transforming all eight corners is
            // needed because a rotation can make any of them the outermost.
            for (int corner = 0; corner < 8; ++corner) {
                const float p[3] = {corner & 1 ? local.max.x : local.min.x, corner & 2 ? local.max.y : local.min.y,
                                    corner & 4 ? local.max.z : local.min.z};
                float w[3];
                world.mulPoint3fv(w, p);
                worldBox.grow(vec3(w[0], w[1], w[2]));
            }
        }
        // For example, tile 1011 of sub-mesh number 2 of an object "Body" is named "Body_2_1011".
        const std::string name = object->name + "_" + std::to_string(subMeshNumber) + "_" + std::to_string(udim);
        result.emplace_back(object, tile.mesh, name, skin ? restrictViewerRigToTile(*skin, tile) : nullptr, local,
                            worldBox);
        // The split mesh holds nothing but this tile, so its one range starts at 0 in both index
        // lists.
        result.back().subMeshes.push_back(
            {SubMeshIndexRange{0, tile.mesh->indexCount, 0, tile.mesh->wireframeIndexCount}, tileMaterial});
        if (tileMaterial)
            materials[tileMaterial->name] = tileMaterial;
    }
}

// Collects pieces with a parent before its children, and this order sets the file numbers. The
// whole branch below a shadow catcher is left out, whereas below a hidden mesh the search goes on,
// because each mesh is judged by itself.
void findViewerMeshes(ViewerExport::ExportState& state, SceneObject& object)
{
    if (object.getType() == ShadowCatcherSceneObject::kType)
        return;
    if (object.getType() == MeshSceneObject::kType) {
        MeshSceneObject& mesh = static_cast<MeshSceneObject&>(object);
        if (ViewerExport::isMeshVisible(mesh, state.options.exportAnimations)) {
            std::vector<ViewerExportMesh> pieces = ViewerExport::processMeshForExport(state, mesh);
            for (ViewerExportMesh& piece : pieces)
                state.meshes.push_back(std::move(piece));
        }
    }
    for (const SmartReference<SceneObject>& child : object.children)
        findViewerMeshes(state, *child);
}

// Where an entry's vertex records come from. Without animation: world space times the
// scene scale, directions by the inverse transpose. With animation the viewer moves the
// piece itself: a skinned piece gives its bind pose as it is, any other its object-space
// vertices scaled per axis.
struct ViewerVertexSource {
    matrix transform;  // applied to positions (affine)
    // Applied after the transform, one factor per axis. It stays at 1 for a bind pose.
    float scale[3] = {1.0f, 1.0f, 1.0f};
    // When false, tangents, bitangents and normals are taken over without the transform.
    bool transformDirections = false;
    // Not owned. When set, it supplies positions and directions in place of the mesh, while
    // texture coordinates and colours still come from the mesh.
    const AnimationDeformerSkeleton* bindPose = nullptr;
};

// Writes one record per vertex: position 12 bytes, texture coordinates 8, a second set 8 if the
// mesh has one, tangent, bitangent and normal 4 each, colour 4 if present. That is 32 bytes
// without the optional parts. A change here has to be matched by writeViewerVertexKeys and by the
// stride in writeMeshes.
void appendViewerVertices(std::vector<uint8_t>& out, const Mesh& mesh, const ViewerVertexSource& source)
{
    matrix inverse = source.transform;
    // If the transform cannot be inverted, as with a scale of zero on one axis, the directions are
    // written untransformed.
    const bool invertible = source.transformDirections && inverse.invert();
    const bool bind = source.bindPose != nullptr;
    const float* positions = bind ? source.bindPose->restPositions.data() : mesh.attrib(Mesh::AttribPosition);
    const float* uv = mesh.attrib(Mesh::AttribTexCoord);
    const float* uv2 = mesh.attrib(Mesh::AttribTexCoordSecondary);
    const float* directions[3] = {
        bind ? source.bindPose->restTangents.data() : mesh.attrib(Mesh::AttribTangent),
        bind ? source.bindPose->restBitangents.data() : mesh.attrib(Mesh::AttribBitangent),
        bind ? source.bindPose->restNormals.data() : mesh.attrib(Mesh::AttribNormal)};
    const float* colors = mesh.attrib(Mesh::AttribColor);
    // At most four components fit the stored colour, but stepping from vertex to vertex below uses
    // the mesh's full component count.
    const uint32_t colorComponents = std::min<uint32_t>(mesh.components(Mesh::AttribColor), 4);
    const uint32_t uvComponents = mesh.components(Mesh::AttribTexCoord);
    const uint32_t uv2Components = mesh.components(Mesh::AttribTexCoordSecondary);
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
        float p[3] = {0, 0, 0};
        if (positions && bind)
            std::copy(positions + 3 * v, positions + 3 * v + 3, p);
        else if (positions)
            source.transform.mulPoint3fv(p, positions + 3 * v);
        for (int c = 0; c < 3; ++c)
            p[c] *= source.scale[c];
        appendViewerMeshFloats(out, p, 3);
        // The first set of coordinates has a fixed place in the record, so a mesh without it gets
        // zeros. The second set depends on whether the attribute exists, just as its key in the
        // document does.
        const float noUV[2] = {0, 0};
        appendViewerMeshFloats(out, uv && uvComponents >= 2 ? uv + uvComponents * v : noUV, 2);
        if (uv2)
            appendViewerMeshFloats(out, uv2Components >= 2 ? uv2 + uv2Components * v : noUV, 2);
        for (const float* d : directions) {
            float n[3] = {0, 0, 0};
            if (d) {
                // Reading the inverse with its two indices swapped multiplies by its transpose,
                // which keeps normals perpendicular to the surface under uneven scaling. The
                // result need not have unit length; writeVectorToShort normalises it.
                for (int i = 0; i < 3; ++i)
                    n[i] = invertible ? inverse[i * 4 + 0] * d[3 * v] + inverse[i * 4 + 1] * d[3 * v + 1] +
                                            inverse[i * 4 + 2] * d[3 * v + 2]
                                      : d[3 * v + i];
            }
            VertexConvert::writeVectorToShort(out, n[0], n[1], n[2]);
        }
        if (colors) {
            // Components that the mesh does not have stay at 255, so a colour of three components
            // is written as opaque.
            uint8_t rgba[4] = {255, 255, 255, 255};
            // The product is cut off, not rounded: 1.0 gives 255 and 0.5 gives 127.
            for (uint32_t c = 0; c < colorComponents; ++c)
                rgba[c] = static_cast<uint8_t>(static_cast<int64_t>(colors[mesh.components(Mesh::AttribColor) * v + c] *
                                                                    255.5f));
            appendViewerMeshBytes(out, rgba, 4);
        }
    }
}

// Mesh objects, cameras and lights at or below the object.
void countViewerPiecesBelow(const SceneObject& object, uint32_t& meshes, uint32_t& others)
{
    const uint32_t type = object.getType();
    meshes += type == MeshSceneObject::kType;
    others += type == CameraSceneObject::kType || type == LightSceneObject::kType;
    for (const SmartReference<SceneObject>& child : object.children)
        countViewerPiecesBelow(*child, meshes, others);
}

// Chooses between the three kinds of vertices: world space for a still export, the bind pose for a
// skinned piece, and scaled object space for the rest. The order of the tests matters, as a usable
// bind pose returns before any scale is set.
ViewerVertexSource viewerVertexSource(const ViewerExportMesh& entry, bool exportAnimations, float sceneScale)
{
    ViewerVertexSource source;
    const MeshSceneObject& object = *entry.sceneObject;
    if (!exportAnimations) {
        source.transform = object.getRenderable().transform;
        source.scale[0] = source.scale[1] = source.scale[2] = sceneScale;
        source.transformDirections = true;
        return source;
    }
    // A bind pose that does not cover the mesh is not one the viewer can skin.
    const AnimationDeformerSkeleton* rig = entry.rig;
    // The four arrays are each checked for three floats per vertex because appendViewerVertices
    // reads them without further tests.
    if (rig && !rig->rigid && rig->restPositions.size() >= size_t(entry.mesh->vertexCount) * 3 &&
        rig->restNormals.size() >= size_t(entry.mesh->vertexCount) * 3 &&
        rig->restTangents.size() >= size_t(entry.mesh->vertexCount) * 3 &&
        rig->restBitangents.size() >= size_t(entry.mesh->vertexCount) * 3) {
        source.bindPose = rig;
        return source;
    }
    source.scale[0] = source.scale[1] = source.scale[2] = sceneScale;
    // The count starts at the object itself, so one mesh means that there is no other mesh beneath
    // it.
    uint32_t meshes = 0, others = 0;
    countViewerPiecesBelow(object, meshes, others);
    bool scaleKeyed = false;
    for (const char* name : {"Scale X", "Scale Y", "Scale Z"}) {
        const AnimatedProperty* scale = object.animator ? object.animator->properties.findAnimatedProperty(name) : nullptr;
        // One key holds a constant value, so a scale counts as animated from two keys on.
        scaleKeyed |= scale && scale->sequence.numKeyFrames() >= 2;
    }
    // The viewer's keys carry a unit scale for such an object (the export takes its world
    // scale out of them), so its vertices carry that scale.
    if (meshes == 1 && others == 0 && !scaleKeyed) {
        const matrix world = object.getWorldTransform();
        for (int axis = 0; axis < 3; ++axis) {
            // The length of a column of the world matrix is the scale along that axis, free of
            // rotation. A column of (0, 2, 0) and a scene scale of 20 give a factor of 40.
            const float* c = &world.m[axis * 4];
            source.scale[axis] = sceneScale * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        }
    }
    return source;
}

// Each entry's world box grown by its local box at every frame of the selected range.
std::vector<AxisBounds> animatedViewerBounds(ViewerExport::ExportState& state)
{
    // The result runs parallel to state.meshes and starts from the boxes of the current pose,
    // which are returned unchanged if there is no timeline or no frame range.
    std::vector<AxisBounds> boxes;
    for (const ViewerExportMesh& entry : state.meshes)
        boxes.push_back(entry.worldBounds);
    const Timeline* timeline = state.scene->timeline.get();
    if (!timeline || timeline->selectedEnd < timeline->selectedStart || state.meshes.empty())
        return boxes;
    // Each object's transform at a frame comes from its keys and its model's records, so
    // the scene itself is never posed (nor left at another time).
    for (uint32_t f = timeline->selectedStart; f <= timeline->selectedEnd; ++f) {
        const float time = f / timeline->fps;
        for (size_t i = 0; i < state.meshes.size(); ++i) {
            const ViewerExportMesh& entry = state.meshes[i];
            // Without a local box there is nothing to transform, and without an animator the
            // object keeps the box of its current pose.
            if (!entry.localBounds.isValid() || !entry.sceneObject->animator)
                continue;
            const matrix world = entry.sceneObject->animator->getWorldTransformAtTime(time);
            for (int corner = 0; corner < 8; ++corner) {
                const AxisBounds& local = entry.localBounds;
                const float p[3] = {corner & 1 ? local.max.x : local.min.x, corner & 2 ? local.max.y : local.min.y,
                                    corner & 4 ? local.max.z : local.min.z};
                float w[3];
                world.mulPoint3fv(w, p);
                // The box only grows, so in the end it encloses the local box at each of the
                // frames, not just at the last one.
                boxes[i].grow(vec3(w[0], w[1], w[2]));
            }
        }
    }
    return boxes;
}

// World boxes are multiplied by the scene scale so that they are in the same units as the exported
// positions.
void writeViewerBounds(JSONWrite& json, const AxisBounds& box, float scale)
{
    const float minimum[3] = {box.min.x * scale, box.min.y * scale, box.min.z * scale};
    const float maximum[3] = {box.max.x * scale, box.max.y * scale, box.max.z * scale};
    json.arrayWithValues("minBound", minimum, 3);
    json.arrayWithValues("maxBound", maximum, 3);
}

// Lists the shown grooms that have a mesh, without taking ownership of them. The children of a
// hidden groom are still searched.
void findViewerHair(ViewerExport::ExportState& state, SceneObject& object)
{
    if (object.getType() == HairSceneObject::kType && viewerPieceShown(object, state.options.exportAnimations) &&
        static_cast<HairSceneObject&>(object).getMesh())
        state.hair.push_back(static_cast<HairSceneObject*>(&object));
    for (const SmartReference<SceneObject>& child : object.children)
        findViewerHair(state, *child);
}

// The optional keys of an entry: what its vertex records hold.
void writeViewerVertexKeys(JSONWrite& json, const Mesh& mesh)
{
    // These tests have to stay the same as those in appendViewerVertices, since the keys tell a
    // reader how long a vertex record is.
    if (mesh.attrib(Mesh::AttribColor))
        json.value("vertexColor", 1);
    if (mesh.attrib(Mesh::AttribTexCoordSecondary))
        json.value("secondaryTexCoord", 1);
}

// One groom entry: always 32-bit indices, vertices in world space times the scene scale,
// the identity as its transform; every shown sub-mesh names its material ("" for none).
void writeViewerHairEntry(ViewerExport::ExportState& state, HairSceneObject& hair, const std::string& file)
{
    // Comes first because everything below reads the mesh's arrays directly.
    hair.downloadMeshData();
    const SmartReference<Mesh>& meshRef = hair.getMesh();
    // Leaves before the record is opened, so the document does not get a half-written object.
    if (!meshRef)
        return;
    const Mesh& mesh = *meshRef;
    const float s = state.sceneScale;
    // A count without its index array is written as 0, so the record does not promise data that is
    // not there.
    const uint32_t indexCount = mesh.indices ? mesh.indexCount : 0;
    const uint32_t wireCount = mesh.wireframeIndices ? mesh.wireframeIndexCount : 0;
    JSONWrite& json = state.json;
    json.beginObject(nullptr, true);
    json.value("name", hair.name);
    json.value("indexCount", indexCount);
    json.value("indexTypeSize", 4);
    json.value("wireCount", wireCount);
    json.value("vertexCount", mesh.vertexCount);
    writeViewerVertexKeys(json, mesh);
    json.value("cullBackFaces", hair.cullBackFaces);
    json.value("castShadows", hair.castShadows);
    if (const AxisBounds* box = hair.getBounds(); box && box->isValid())
        writeViewerBounds(json, *box, s);
    json.beginArray("subMeshes", true);
    for (const SmartReference<SceneObject>& child : hair.children) {
        // The sub-mesh's own hiding: the groom itself was chosen above.
        if (child->getType() != SubMeshSceneObject::kType || child->hidden || (child->flags & SceneObject::FlagHidden))
            continue;
        const SubMeshSceneObject& sub = static_cast<const SubMeshSceneObject&>(*child);
        std::string name;
        if (Material* material = sub.getMaterial()) {
            // The list is keyed by the material's own name, while the document gets a sanitized
            // copy; the material itself is not renamed.
            state.materials[material->name] = SmartReference<Material>(material);
            name = material->name;
            StringEncoding::sanitize(name);
        }
        const SubMeshIndexRange& range = sub.getIndexRange();
        json.beginObject();
        json.value("material", name);
        json.value("firstIndex", range.firstIndex);
        json.value("indexCount", range.indexCount);
        json.value("firstWireIndex", range.firstWireframeIndex);
        json.value("wireIndexCount", range.wireframeIndexCount);
        json.end();
    }
    json.end();
    // The vertices below already include the world transform and the scene scale, so a second
    // transform would move the groom twice.
    const matrix identity;
    json.arrayWithValues("transform", identity.m, 16);
    json.value("file", file);
    json.end();

    std::vector<uint8_t> data;
    if (indexCount)
        appendViewerMeshIndices(data, mesh.indices, indexCount, 4);
    if (wireCount)
        appendViewerMeshIndices(data, mesh.wireframeIndices, wireCount, 4);
    // Takes the same route as a mesh in a still export, also when animation is exported.
    ViewerVertexSource source;
    source.transform = hair.getWorldTransform();
    source.scale[0] = source.scale[1] = source.scale[2] = s;
    source.transformDirections = true;
    appendViewerVertices(data, mesh, source);
    ViewerExport::ExportFile entryFile{file, "model/qorv", 0};
    if (!entryFile.write(state.stream, data.data(), data.size(), true, false))
        state.failed = true;
}

}  // namespace

ViewerExportMesh::ViewerExportMesh(MeshSceneObject* object, const SmartReference<Mesh>& m)
    : sceneObject(object), mesh(m), name(object->name), localBounds(AxisBounds::INVALID),
      worldBounds(AxisBounds::INVALID)
{
    // Set for still exports too, where viewerVertexSource does not look at it.
    rig = ViewerAnimationLinks::skeleton(*object);
    const MeshRenderable& renderable = object->getRenderable();
    float minimum[3], maximum[3];
    if (renderable.localBounds.isValid())
        localBounds = renderable.localBounds;
    else if (m && MeshEditor::computeBounds(m, minimum, maximum))
        // Some readers hand over a mesh without the object's box: the animated boxes
        // need one.
        localBounds = AxisBounds(vec3(minimum[0], minimum[1], minimum[2]), vec3(maximum[0], maximum[1], maximum[2]));
    // Left INVALID otherwise, in which case a still export writes no minBound and maxBound for the
    // entry.
    if (renderable.worldBounds.isValid())
        worldBounds = renderable.worldBounds;
}

// Members are initialised in the order of their declaration, and rig is declared before ownedRig.
// So the address is read while tileRig still holds the skeleton; with the two declarations
// swapped, rig would be null. Moving the piece into another vector moves the owner but not the
// skeleton, so rig stays valid.
ViewerExportMesh::ViewerExportMesh(MeshSceneObject* object, const SmartReference<Mesh>& m, std::string n,
                                   std::unique_ptr<AnimationDeformerSkeleton> tileRig, const AxisBounds& local,
                                   const AxisBounds& world)
    : sceneObject(object), mesh(m), name(std::move(n)), rigBorrowed(false), rig(tileRig.get()),
      ownedRig(std::move(tileRig)), localBounds(local), worldBounds(world)
{
}

void VertexConvert::writeVectorToShort(std::vector<uint8_t>& out, float x, float y, float z)
{
    const double length = std::sqrt(double(x) * x + double(y) * y + double(z) * z);
    uint16_t words[2] = {0, 0};
    // A zero (or broken) direction has no orientation to pack.
    if (length > 0.0 && std::isfinite(length)) {
        const double nx = x / length, ny = y / length, nz = z / length;
        // The factor 32767.4 makes the largest value 32767 after rounding down, which leaves bit
        // 15 free for the sign of z. The direction (0, 0, -1) gives 16383 for both words, and the
        // sign bit turns the second into 49151. The size of z is not stored, as it follows from x
        // and y for a unit vector.
        words[0] = static_cast<uint16_t>(std::floor((nx * 0.5 + 0.5) * 32767.4));
        words[1] = static_cast<uint16_t>(std::floor((ny * 0.5 + 0.5) * 32767.4));
        if (nz < 0.0)
            words[1] |= 0x8000;
    }
    appendViewerMeshBytes(out, words, 4);
}

bool ViewerExport::isMeshVisible(const MeshSceneObject& object, bool exportAnimations)
{
    return viewerPieceShown(object, exportAnimations) && object.getMesh();
}

// Builds the pieces of one object: sub-meshes with ordinary materials share an entry, and those
// with UDIM materials give one entry per tile. The result is empty if there is no mesh or no shown
// sub-mesh to export. The materials found go into state.materials.
std::vector<ViewerExportMesh> ViewerExport::processMeshForExport(ExportState& state, MeshSceneObject& object)
{
    std::vector<ViewerExportMesh> result;
    const bool animated = state.options.exportAnimations;
    // The viewer deforms a skinned mesh itself, from the vertices the deformers were made
    // for: those before subdivision.
    const bool skinned = animated && object.animator && object.animator->isDynamicallySkinnedMesh();
    const SmartReference<Mesh> mesh = skinned ? object.getOriginalMesh() : object.getMesh();
    if (!mesh)
        return result;
    const MeshSubdivisionDescriptor* subdivision = object.subdivision.get();
    // Just the combination of skinning and subdivision needs this branch. In the other cases the
    // mesh chosen above is the one that the sub-meshes' own ranges refer to.
    if (skinned && subdivision && subdivision->enabled) {
        // The children's ranges index the subdivided mesh; the settings keep the original's.
        std::vector<Material*> shown;
        for (const SmartReference<SceneObject>& child : object.children)
            if (child->getType() == SubMeshSceneObject::kType && viewerPieceShown(*child, animated))
                shown.push_back(static_cast<const SubMeshSceneObject*>(child.get())->getMaterial());
        for (size_t i = 0; i < subdivision->originalRanges.size(); ++i) {
            // Ranges beyond the end of the collected sub-meshes are still exported, with no
            // material.
            Material* material = i < shown.size() ? shown[i] : nullptr;
            if (material && material->getTextureMode() == TextureModeUDIM)
                addViewerMeshTiles(result, &object, mesh, subdivision->originalRanges[i], material, uint32_t(i),
                                   state.materials, animated);
            else
                addViewerMeshRange(result, &object, mesh, subdivision->originalRanges[i], material, state.materials);
        }
        return result;
    }
    // The index counts all children, including those that are not sub-meshes, and becomes the
    // number in the names of the tile pieces.
    for (size_t i = 0; i < object.children.size(); ++i) {
        SceneObject* child = object.children[i].get();
        if (child->getType() != SubMeshSceneObject::kType || !viewerPieceShown(*child, animated))
            continue;
        const SubMeshSceneObject* sub = static_cast<const SubMeshSceneObject*>(child);
        Material* material = sub->getMaterial();
        // The null check has to come first: it guards the call here as well as the use of the
        // material in addViewerMeshTiles.
        if (material && material->getTextureMode() == TextureModeUDIM)
            addViewerMeshTiles(result, &object, mesh, sub->getIndexRange(), material, static_cast<uint32_t>(i),
                               state.materials, animated);
        else
            addViewerMeshRange(result, &object, mesh, sub->getIndexRange(), material, state.materials);
    }
    return result;
}

// Runs in two stages, collecting the pieces and then writing them. Both lists must be complete
// before the first record, because the animated boxes are computed for all pieces at once and the
// groom files are numbered from the final count of meshes.
void ViewerExport::writeMeshes(ExportState& state)
{
    if (state.scene->root) {
        findViewerMeshes(state, *state.scene->root);
        findViewerHair(state, *state.scene->root);
    }
    JSONWrite& json = state.json;
    json.beginArray("meshes", true);
    const float s = state.sceneScale;
    const bool animated = state.options.exportAnimations;
    const std::vector<AxisBounds> boxes = animated ? animatedViewerBounds(state) : std::vector<AxisBounds>();
    // After a failed write no further records are begun, but the array is still closed at the end.
    for (size_t i = 0; i < state.meshes.size() && !state.failed; ++i) {
        const ViewerExportMesh& entry = state.meshes[i];
        const Mesh& mesh = *entry.mesh;
        const MeshRenderable& renderable = entry.sceneObject->getRenderable();
        // With 65534 vertices the highest index is 65533 and 2 bytes are enough; from 65535
        // vertices on, 4 bytes are used, so the value 65535 does not occur as a 2-byte index.
        const uint32_t width = mesh.vertexCount < 65535 ? 2 : 4;
        // A mesh without its index lists declares none, so the record matches its data.
        const uint32_t indexCount = mesh.indices ? mesh.indexCount : 0;
        const uint32_t wireCount = mesh.wireframeIndices ? mesh.wireframeIndexCount : 0;
        json.beginObject(nullptr, true);
        json.value("name", entry.name);
        json.value("indexCount", indexCount);
        json.value("indexTypeSize", width);
        json.value("wireCount", wireCount);
        json.value("vertexCount", mesh.vertexCount);
        writeViewerVertexKeys(json, mesh);
        if (entry.sceneObject->animator && entry.sceneObject->animator->isDynamicallySkinnedMesh())
            json.value("isDynamicMesh", true);
        json.value("cullBackFaces", renderable.cullBackFaces);
        json.value("castShadows", renderable.castShadows);
        const AxisBounds& box = animated ? boxes[i] : entry.worldBounds;
        if (box.isValid())
            writeViewerBounds(json, box, s);
        json.beginArray("subMeshes", true);
        for (const ViewerExportMesh::ViewerExportSubMesh& sub : entry.subMeshes) {
            json.beginObject();
            // A range without a material has no "material" key here, unlike in a groom's record,
            // where the name is written as an empty string.
            if (sub.material) {
                std::string name = sub.material->name;
                StringEncoding::sanitize(name);
                json.value("material", name);
            }
            json.value("firstIndex", sub.range.firstIndex);
            json.value("indexCount", sub.range.indexCount);
            json.value("firstWireIndex", sub.range.firstWireframeIndex);
            json.value("wireIndexCount", sub.range.wireframeIndexCount);
            json.end();
        }
        json.end();
        float transform[16];
        // Scales the first three elements of each column and leaves the fourth, which is the same
        // as applying the scene scale after the object's transform. With a scale of 20, a
        // translation of 1 becomes 20.
        for (int k = 0; k < 16; ++k)
            transform[k] = renderable.transform[k] * ((k % 4) < 3 ? s : 1.0f);
        json.arrayWithValues("transform", transform, 16);
        const std::string file = "mesh" + std::to_string(i) + ".dat";
        json.value("file", file);
        json.end();

        std::vector<uint8_t> data;
        // The 32 bytes are 12 for the position, 8 for the texture coordinates and 12 for the three
        // directions. The sum just reserves memory, sparing the vector repeated growth.
        const size_t stride = 32 + (mesh.attrib(Mesh::AttribTexCoordSecondary) ? 8 : 0) +
                              (mesh.attrib(Mesh::AttribColor) ? 4 : 0);
        data.reserve((size_t(indexCount) + wireCount) * width + size_t(mesh.vertexCount) * stride);
        // Indices precede vertices in the entry, triangles before wireframe, the same order as in
        // a groom's entry.
        if (indexCount)
            appendViewerMeshIndices(data, mesh.indices, indexCount, width);
        if (wireCount)
            appendViewerMeshIndices(data, mesh.wireframeIndices, wireCount, width);
        appendViewerVertices(data, mesh, viewerVertexSource(entry, animated, s));
        ExportFile entryFile{file, "model/qorv", 0};
        if (!entryFile.write(state.stream, data.data(), data.size(), true, false))
            state.failed = true;
    }
    // Grooms continue the numbering of the meshes: after two mesh entries the first groom is
    // mesh2.dat.
    for (size_t h = 0; h < state.hair.size() && !state.failed; ++h)
        writeViewerHairEntry(state, *state.hair[h], "mesh" + std::to_string(state.meshes.size() + h) + ".dat");
    json.end();
}

}  // namespace qorv
