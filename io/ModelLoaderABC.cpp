// Alembic import at time 0: poly meshes and subdivision surfaces as mesh objects with
// one sub-mesh per face set, curves as grooms, and with "full scene" an empty object
// for every other node so the archive's hierarchy is kept. Each object goes under the
// object of its parent node (the import root when that made none) and is placed by its
// world transform. Read through our own layer (io/alembic).

#include "io/ModelLoader.h"

#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/Matrix.h"
#include "geometry/Mesh.h"
#include "geometry/MeshEditor.h"
#include "io/AlembicAnimation.h"
#include "io/AlembicMeshBuild.h"
#include "io/AlembicGroomImport.h"
#include "io/AlembicReader.h"
#include "io/ExternalSceneObject.h"
#include "io/ModelLoaderShared.h"
#include "io/alembic/AbcMeshIndexer.h"
#include "scene/HairSceneObject.h"
#include "scene/MeshSceneObject.h"
#include "scene/SceneObjectAnimator.h"

#include <cstring>
#include <string>
#include <vector>

namespace qorv {

namespace {

// The mesh of one indexed sample: positions, normals when the archive has them, UVs
// (zero without), triangles, outlines and quad poly groups.
SmartReference<Mesh> makeMesh(const abc::IndexedMesh& indexed, bool hasNormals)
{
    MeshDesc desc;
    desc.vertexCount = uint32_t(indexed.vertices.size());
    SmartReference<Mesh> mesh(new Mesh(desc));
    const float zero[4] = {0, 0, 0, 0};
    if (!mesh->allocAttrib(Mesh::AttribPosition, 3, zero) || !mesh->allocAttrib(Mesh::AttribNormal, 3, zero) ||
        !mesh->allocAttrib(5, 2, zero) || !mesh->allocIndices(uint32_t(indexed.triangles.size())) ||
        !mesh->allocWireframeIndices(uint32_t(indexed.outlines.size())))
        return nullptr;
    float* positions = mesh->attrib(Mesh::AttribPosition);
    float* normals = mesh->attrib(Mesh::AttribNormal);
    float* uvs = mesh->attrib(5);
    for (size_t v = 0; v < indexed.vertices.size(); ++v) {
        const abc::CornerRecord& r = indexed.vertices[v];
        std::memcpy(positions + v * 3, r.position, 12);
        if (hasNormals)
            std::memcpy(normals + v * 3, r.normal, 12);
        std::memcpy(uvs + v * 2, r.uv, 8);
    }
    if (!indexed.triangles.empty())
        std::memcpy(mesh->indices, indexed.triangles.data(), indexed.triangles.size() * 4);
    if (!indexed.outlines.empty())
        std::memcpy(mesh->wireframeIndices, indexed.outlines.data(), indexed.outlines.size() * 4);
    mesh->indicesChunkKey = mesh->wireframeChunkKey = 0;
    for (size_t g = 0; g + 1 < indexed.polyGroups.size(); g += 2) {
        Mesh::PolyGroup group;
        group.firstIndex = indexed.polyGroups[g];
        group.triangleCount = indexed.polyGroups[g + 1];
        mesh->polyGroups.push_back(group);
    }
    return mesh;
}

}  // namespace

bool buildAlembicMesh(const abc::NodeTable& table, uint32_t i, double time, float scale, int32_t tangentMethod,
                      AlembicReader::MeshMaps* poseMaps, AlembicBuiltMesh& out)
{
    const auto& nodes = table.nodes();
    const abc::Node& node = nodes[i];
    std::string error;
    abc::PolyMeshSample sample;
    const uint32_t index = node.mesh.timeSampling().nearIndex(time, node.mesh.numSamples());
    if (!node.mesh.readSample(index, sample, error)) {
        Log::warning("Alembic mesh \"%s\" skipped: %s", node.name.c_str(), error.c_str());
        return false;
    }
    // Face sets are numbered by their position among the node's children.
    std::vector<std::vector<int32_t>> faceSets(node.children.size());
    std::vector<std::string> faceSetNames(node.children.size());
    for (size_t j = 0; j < node.children.size(); ++j) {
        const abc::Node& child = nodes[node.children[j]];
        if (child.isFaceSet && abc::readFaceSetFaces(child.object, faceSets[j], error))
            faceSetNames[j] = child.name;
    }
    abc::MeshInput input;
    if (!abc::prepareMeshInput(sample, node.mesh.topologyVariance(), faceSets, input)) {
        Log::warning("Mesh Object \"%s\" has no mesh data", node.name.c_str());
        return false;
    }
    abc::IndexedMesh indexed;
    abc::indexMesh(input, indexed);
    if (indexed.droppedFaces > 0)
        Log::warning("Alembic mesh \"%s\": %u faces name a missing point, normal or UV and are left out",
                     node.name.c_str(), indexed.droppedFaces);
    if (indexed.triangles.empty()) {
        Log::warning("Mesh Object \"%s\" has no mesh data", node.name.c_str());
        return false;
    }
    SmartReference<Mesh> mesh = makeMesh(indexed, input.hasNormals);
    if (!mesh) {
        out.outOfMemory = true;
        return false;
    }
    mesh = modelimport::finishMesh(mesh, input.hasNormals, input.hasUVs, tangentMethod, poseMaps != nullptr);
    if (poseMaps) {
        poseMaps->vertexMap.resize(indexed.vertices.size());
        poseMaps->normalMap.resize(input.hasNormals ? indexed.vertices.size() : 0);
        for (size_t v = 0; v < indexed.vertices.size(); ++v) {
            poseMaps->vertexMap[v] = indexed.vertices[v].sourcePoint;
            if (input.hasNormals)
                poseMaps->normalMap[v] = indexed.vertices[v].sourceNormal;
        }
        poseMaps->built = true;
        mesh->dynamic = true;
    }
    MeshEditor::scale(mesh, scale);
    out.mesh = mesh;
    out.sections.clear();
    for (const abc::MeshSection& s : indexed.sections) {
        AlembicBuiltMesh::Section section;
        section.name = s.material < faceSetNames.size() && !faceSetNames[s.material].empty()
                           ? faceSetNames[s.material]
                           : std::string("Default");
        section.firstIndex = s.firstIndex;
        section.indexCount = s.indexCount;
        section.firstWireIndex = s.firstWireIndex;
        section.wireIndexCount = s.wireIndexCount;
        out.sections.push_back(std::move(section));
    }
    return true;
}

namespace {

// The mesh object of a poly mesh or subdivision node at time 0 under `parent`, one
// sub-mesh per face set; null (logged) when the node has no usable mesh. outOfMemory is
// set when the mesh could not be allocated. With `poseMaps` the mesh will be posed
// later: its vertices stay as indexed and their source indices go into the maps.
MeshSceneObject* createAlembicMeshObject(const abc::NodeTable& table, uint32_t i, SceneObject* parent,
                                         const ModelLoader::Params& params, float scale, bool& outOfMemory,
                                         AlembicReader::MeshMaps* poseMaps)
{
    AlembicBuiltMesh built;
    if (!buildAlembicMesh(table, i, 0.0, scale, params.tangentMethod, poseMaps, built)) {
        outOfMemory = built.outOfMemory;
        return nullptr;
    }
    MeshSceneObject* object =
        modelimport::addMeshObject(parent, table.nodes()[i].name.c_str(), built.mesh, params.tangentMethod, params);
    if (!object)
        return nullptr;
    for (const AlembicBuiltMesh::Section& s : built.sections)
        modelimport::addSubMesh(object, s.name.c_str(), s.firstIndex, s.indexCount, s.firstWireIndex,
                                s.wireIndexCount, params);
    return object;
}

}  // namespace

SmartReference<SceneObject> ModelLoader::readStreamABC(Stream&, const char* path, Params params)
{
    // The archive is opened through the cache by path, and read afresh on every import;
    // Ogawa archives stay open there for the frames that read them later.
    const std::string absolute = FileSystem::makeAbsolutePath(path);
    std::string error;
    AlembicHandle handle;
    AlembicReader* reader = AlembicCache::getAlembicResource(absolute.c_str(), true, &handle, &error);
    if (!reader) {
        modelimport::fail("ModelLoader::readStreamABC - Error opening file %s: %s", absolute.c_str(), error.c_str());
        return nullptr;
    }
    reader->setScaleFactorFromParams(params);
    const abc::NodeTable& table = reader->table;
    if (table.truncated())
        Log::warning("Alembic file %s holds more objects than are read; the first %zu are imported", absolute.c_str(),
                     abc::NodeTable::kMaxNodes);

    SmartReference<SceneObject> root = modelimport::makeRoot(path, params);
    if (!root)
        return nullptr;
    // Animation goes to the external-model object that owns the root, when there is one.
    auto* holder = root->animator ? static_cast<ExternalSceneObject*>(root->animator->getRootExternalSceneObject())
                                  : nullptr;
    ImportedAnimationSet* set = holder ? &holder->importedAnimationSet() : nullptr;
    const bool animate = set && params.loadAnimation && reader->animationLength > 0.0f;
    if (animate)
        importAlembicAnimations(*reader, *set, reader->sceneScale);
    reader->meshMaps.assign(animate ? table.nodes().size() : 0, AlembicReader::MeshMaps());
    const float scale = reader->sceneScale;
    const auto& nodes = table.nodes();
    // The object made for each node: a node's object goes under its parent node's, or
    // under the root when that node made none; objects are placed by world transform.
    std::vector<SceneObject*> created(nodes.size(), nullptr);
    for (uint32_t i = 0; i < nodes.size(); ++i) {
        const abc::Node& node = nodes[i];
        SceneObject* parent = root.get();
        if (i > 0 && node.parentIndex < created.size() && created[node.parentIndex])
            parent = created[node.parentIndex];
        SceneObject* object = nullptr;
        // Grooms keep their points in archive units: their transform carries the scale.
        bool scaleTransform = false;
        if ((node.isPolyMesh || node.isSubD) && params.loadMeshes) {
            bool outOfMemory = false;
            const bool posed = animate && set->getAnimationDeformer(i, kVertexCacheDeformer);
            object = createAlembicMeshObject(table, i, parent, params, scale, outOfMemory,
                                             posed ? &reader->meshMaps[i] : nullptr);
            if (outOfMemory) {
                modelimport::fail("out of memory reading Alembic file %s", absolute.c_str());
                return nullptr;
            }
        } else if (node.isCurves) {
            object = createAlembicHairObject(node, parent).get();
            scaleTransform = true;
        } else if (params.loadFullScene) {
            // An empty object keeps the archive's hierarchy (transforms, cameras, lights,
            // face sets and the top node).
            SmartReference<MeshSceneObject> placeholder(new MeshSceneObject(params.scene));
            placeholder->name = node.name;
            parent->addChild(placeholder.get(), true);
            object = placeholder.get();
        }
        if (!object)
            continue;
        created[i] = object;
        if (animate && object->animator && object->animator->linkToExternalAnimationData(i))
            continue;
        // Placed by its world transform at time 0, the translation scaled as the points are.
        double world[16];
        table.worldTransform(i, 0.0, world);
        matrix m;
        for (int k = 0; k < 16; ++k)
            m.m[k] = float(world[k]);
        for (int k = scaleTransform ? 0 : 12; k < 15; ++k)
            if (k % 4 != 3)
                m.m[k] *= scale;
        object->setWorldTransform(m);
    }
    if (animate && root->animator)
        root->animator->linkToExternalAnimationData(0);
    if (set)
        set->alembicSource = handle;
    return root;
}

}  // namespace qorv
