#include "geometry/ModelLoaderMesh.h"

#include "app/Preferences.h"
#include "core/FileStream.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/Units.h"
#include "geometry/Mesh.h"
#include "geometry/MeshEditor.h"
#include "geometry/TangentGenerator.h"
#include "io/ModelLoaderShared.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/TransformSceneObject.h"

#include <cctype>
#include <cstring>

namespace qorv {

namespace {

// The readers by file type, in the order the extension is tested. An extension
// that is a prefix of a listed one matches too ("usd" reads as "usda", "x." as
// "mesh"), so the order settles ambiguous ones.
enum class Reader { Native, OBJ, PLY, ABC, FBX, STL, USD, None };

struct ReaderRow {
    Reader reader;
    const char* extensions[4];
    bool gatedByMeshes;
    bool Preferences::*materials;
};

const ReaderRow kReaders[] = {
    {Reader::Native, {"mesh"}, true, &Preferences::import8mlWithMaterials},
    {Reader::OBJ, {"obj"}, true, &Preferences::importObjWithMaterials},
    {Reader::PLY, {"ply"}, true, &Preferences::importPlyWithMaterials},
    {Reader::ABC, {"abc"}, true, &Preferences::importAbcWithMaterials},
    {Reader::FBX, {"fbx", "dae", "dxf", "3ds"}, false, &Preferences::importFbxWithMaterials},
    {Reader::STL, {"stl"}, true, &Preferences::importStlWithMaterials},
    {Reader::USD, {"usda", "usdc"}, false, &Preferences::importUsdWithMaterials},
};

bool extensionPrefixOf(const char* extension, const char* typeExtension)
{
    for (; *extension; ++extension, ++typeExtension)
        if (!*typeExtension ||
            std::tolower((unsigned char)*extension) != std::tolower((unsigned char)*typeExtension))
            return false;
    return true;
}

const ReaderRow* findReader(const char* path)
{
    const char* dot = std::strrchr(path, '.');
    if (!dot)
        return nullptr;
    for (const ReaderRow& row : kReaders)
        for (const char* extension : row.extensions)
            if (extension && extensionPrefixOf(dot + 1, extension))
                return &row;
    return nullptr;
}

}  // namespace

SmartReference<SceneObject> ModelLoader::readFile(const char* path, const Params& params)
{
    if (!path)
        return nullptr;
    FileStream stream;
    if (!stream.open(path, FileStream::Read)) {
        Log::error("cannot open model file %s", path);
        return nullptr;
    }
    Log::info("opening model %s", path);
    const ReaderRow* row = findReader(path);
    if (!row) {
        Log::error("cannot determine file type of model %s", path);
        return nullptr;
    }
    if (row->gatedByMeshes && !params.loadMeshes)
        return nullptr;
    switch (row->reader) {
    case Reader::Native: return readStream8ML(stream, path, params);
    case Reader::OBJ: return readStreamOBJ(stream, path, params);
    case Reader::PLY: return readStreamPLY(stream, path, params);
    case Reader::ABC: return readStreamABC(stream, path, params);
    case Reader::FBX: return readStreamFBX(stream, path, params);
    case Reader::STL: return readStreamSTL(stream, path, params);
    case Reader::USD: stream.close(); return readStreamUSD(path, params);
    case Reader::None: break;
    }
    return nullptr;
}

bool ModelLoader::shouldLoadMaterials(const char* path)
{
    const ReaderRow* row = path ? findReader(path) : nullptr;
    return row ? Preferences::Global.*(row->materials) : false;
}

SmartReference<SceneObject> ModelLoader::readStreamABC(Stream&, const char* path, Params)
{
    Log::error("cannot read Alembic file %s: Alembic import is not available", path);
    return nullptr;
}

SmartReference<SceneObject> ModelLoader::readStreamUSD(const char* path, const Params&)
{
    Log::error("cannot read USD file %s: USD import is not available", path);
    return nullptr;
}

namespace modelimport {

std::string baseName(const char* path)
{
    std::string name = FileSystem::removeDirectory(path);
    return FileSystem::removeFileExtension(name.c_str());
}

SmartReference<SceneObject> makeRoot(const char* path, const ModelLoader::Params& params)
{
    if (params.parent)
        return params.parent;
    SmartReference<SceneObject> group(new GroupSceneObject(params.scene));
    group->name = baseName(path);
    return group;
}

float unitFactor(const ModelLoader::Params& params)
{
    return Units::getConversionFactor(params.fileUnit, params.sceneUnit) * params.scale;
}

SmartReference<Mesh> finishMesh(const SmartReference<Mesh>& mesh, bool hasNormals, bool hasTexCoords,
                                int32_t tangentMethod)
{
    if (!hasNormals)
        MeshEditor::generateNormals(mesh);
    if (!hasTexCoords) {
        const float zero[2] = {0.0f, 0.0f};
        mesh->deleteAttrib(Mesh::AttribTexCoord);
        mesh->allocAttrib(Mesh::AttribTexCoord, 2, zero);
    }
    MeshEditor::sanitizeTangentSpace(mesh, false);
    if (tangentMethod < 0)
        return mesh;
    SmartReference<TangentGenerator> generator = TangentGenerator::create(tangentMethod);
    if (!generator)
        return mesh;
    SmartReference<Mesh> result = generator->generate(mesh, false);
    return result ? result : mesh;
}

MeshSceneObject* addMeshObject(SceneObject* root, const char* name, const SmartReference<Mesh>& mesh,
                               int32_t tangentMethod, const ModelLoader::Params& params)
{
    SmartReference<MeshSceneObject> object(new MeshSceneObject(params.scene));
    object->name = name;
    if (!object->setMesh(mesh, tangentMethod))
        return nullptr;
    object->flags |= SceneObject::FlagCollapsed;
    root->addChild(object.get(), false);
    return object.get();
}

void addSubMesh(MeshSceneObject* meshObject, const char* material, uint32_t firstIndex, uint32_t indexCount,
                uint32_t firstWireframe, uint32_t wireframeCount, const ModelLoader::Params& params)
{
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(params.scene));
    sub->name = material;
    meshObject->addChild(sub.get(), false);
    SmartReference<Material> found = params.scene ? params.scene->materials.create(material) : nullptr;
    sub->setSubMesh(found, firstIndex, indexCount, firstWireframe, wireframeCount);
}

SmartReference<SceneObject> singleMeshRoot(const char* path, const SmartReference<Mesh>& mesh,
                                           const ModelLoader::Params& params)
{
    SmartReference<SceneObject> root = makeRoot(path, params);
    MeshSceneObject* object = addMeshObject(root.get(), baseName(path).c_str(), mesh, params.tangentMethod, params);
    if (object)
        addSubMesh(object, "Default", 0, mesh->indexCount, 0, mesh->wireframeIndexCount, params);
    return root;
}

void fillTriangleWireframe(Mesh& mesh)
{
    const uint32_t triangles = mesh.indexCount / 3;
    uint32_t* wire = mesh.allocWireframeIndices(triangles * 6);
    mesh.wireframeChunkKey = 0;
    for (uint32_t t = 0; t < triangles; ++t) {
        const uint32_t* tri = mesh.indices + t * 3;
        uint32_t* edge = wire + t * 6;
        edge[0] = tri[0], edge[1] = tri[1];
        edge[2] = tri[1], edge[3] = tri[2];
        edge[4] = tri[2], edge[5] = tri[0];
    }
}

}  // namespace modelimport
}  // namespace qorv
