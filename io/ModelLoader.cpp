/*
 * Reads a model file into scene objects and leaves the scene as it was when that fails. readFile
 * notes the parent's child count and the scene's materials, lets readWithReader choose a format
 * reader by extension, and rolls both back if no child was added. The reason for a failure travels
 * in a thread-local string that modelimport::fail sets, so concurrent reads on different threads
 * do not mix their messages. The modelimport functions are the building blocks for a result: root
 * group, finished mesh, mesh object, sub-meshes and wireframe.
 */
#include "io/ModelLoader.h"

#include "app/Preferences.h"
#include "core/FileStream.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/StringFormat.h"
#include "core/Units.h"
#include "geometry/Mesh.h"
#include "geometry/MeshEditor.h"
#include "geometry/TangentGenerator.h"
#include "io/ModelLoaderShared.h"
#include "material/Material.h"
#include "material/MaterialSet.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/TransformSceneObject.h"

#include <cctype>
#include <sys/stat.h>
#include <cstdarg>
#include <cstring>
#include <utility>
#include <vector>

namespace qorv {

namespace {

// The readers by file type, in the order the extension is tested. An extension
// that is a prefix of a listed one matches too ("usd" reads as "usda", "x." as
// "mesh"), so the order settles ambiguous ones.
enum class LoaderReader { Native, OBJ, PLY, ABC, FBX, Exchange, STL, USD, None };

// One file type family. Unused places in extensions are null and skipped by the search. The
// materials member points at a Preferences field, not at its value, so a changed preference takes
// effect at the next query.
struct ReaderRow {
    LoaderReader reader;
    const char* extensions[4];
    bool gatedByMeshes;
    bool Preferences::*materials;
};

const ReaderRow kReaders[] = {
    {LoaderReader::Native, {"mesh"}, true, &Preferences::import8mlWithMaterials},
    {LoaderReader::OBJ, {"obj"}, true, &Preferences::importObjWithMaterials},
    {LoaderReader::PLY, {"ply"}, true, &Preferences::importPlyWithMaterials},
    // Alembic curves become grooms with meshes off, and "full scene" keeps the hierarchy.
    {LoaderReader::ABC, {"abc"}, false, &Preferences::importAbcWithMaterials},
    {LoaderReader::FBX, {"fbx"}, false, &Preferences::importFbxWithMaterials},
    // The formats the FBX preference has always covered, read through the scene library.
    {LoaderReader::Exchange, {"dae", "dxf", "3ds"}, false, &Preferences::importFbxWithMaterials},
    {LoaderReader::STL, {"stl"}, true, &Preferences::importStlWithMaterials},
    {LoaderReader::USD, {"usda", "usdc"}, false, &Preferences::importUsdWithMaterials},
};

// Compares without regard to case and succeeds once extension is used up: "OB" matches "obj",
// while "objx" fails because the listed type ends first. The casts to unsigned char are needed, as
// tolower is undefined for negative char values.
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
    // The last dot decides, so "scene.v2.obj" is looked up as "obj". A path without a dot has no
    // reader.
    const char* dot = std::strrchr(path, '.');
    if (!dot)
        return nullptr;
    for (const ReaderRow& row : kReaders)
        for (const char* extension : row.extensions)
            if (extension && extensionPrefixOf(dot + 1, extension))
                return &row;
    return nullptr;
}

// The reason of the read running on this thread (see modelimport::fail).
thread_local std::string tReason;

// Each check that fails leaves its own reason and returns null; readFile then keeps that reason
// instead of its general one.
SmartReference<SceneObject> readWithReader(const char* path, const ModelLoader::Params& params)
{
    // Opening comes before the type lookup, so a missing file is reported as such even when its
    // extension is unknown.
    FileStream stream;
    if (!stream.open(path, FileStream::Read)) {
        modelimport::fail("cannot open model file %s", path);
        return nullptr;
    }
    Log::info("opening model %s", path);
    const ReaderRow* row = findReader(path);
    if (!row) {
        modelimport::fail("cannot determine file type of model %s", path);
        return nullptr;
    }
    // Refuses mesh-only formats up front when meshes are off. The other formats go on, as they can
    // hold more than meshes.
    if (row->gatedByMeshes && !params.loadMeshes) {
        modelimport::fail("model %s holds only meshes, and meshes are not imported here", path);
        return nullptr;
    }
    switch (row->reader) {
    case LoaderReader::Native: return ModelLoader::readStream8ML(stream, path, params);
    case LoaderReader::OBJ: return ModelLoader::readStreamOBJ(stream, path, params);
    case LoaderReader::PLY: return ModelLoader::readStreamPLY(stream, path, params);
    case LoaderReader::ABC: return ModelLoader::readStreamABC(stream, path, params);
    case LoaderReader::FBX: return ModelLoader::readStreamFBX(stream, path, params);
    case LoaderReader::Exchange: return ModelLoader::readStreamExchange(stream, path, params);
    case LoaderReader::STL: return ModelLoader::readStreamSTL(stream, path, params);
    // This reader takes the path and not the stream, so the stream has done its work once the file
    // proved readable.
    case LoaderReader::USD: stream.close(); return ModelLoader::readStreamUSD(path, params);
    case LoaderReader::None: break;
    }
    return nullptr;
}

// The scene's materials by name, to put back when a read fails after a reader made
// some (an OBJ's library, FBX materials).
using MaterialSnapshot = std::vector<std::pair<std::string, SmartReference<Material>>>;

// The strong references keep a material alive even if a reader replaces it or drops it from the
// scene. Without a scene the snapshot is empty.
MaterialSnapshot snapshotMaterials(const Scene* scene)
{
    MaterialSnapshot out;
    if (scene)
        scene->materials.iterate([&](Material* m) { out.emplace_back(m->name, SmartReference<Material>(m)); });
    return out;
}

void restoreMaterials(Scene* scene, const MaterialSnapshot& before)
{
    if (!scene)
        return;
    // Equal count and the same object under each old name mean nothing was added, removed or
    // replaced, and the set is left untouched. Contents are not compared.
    bool same = scene->materials.size() == before.size();
    for (size_t i = 0; same && i < before.size(); ++i)
        same = scene->materials.get(before[i].first.c_str()) == before[i].second.get();
    if (same)
        return;
    // Clearing first removes names the failed read added; storing the snapshot then brings back
    // the earlier objects themselves, not copies.
    scene->materials.clearCache();
    for (const auto& [name, material] : before)
        scene->materials.store(name.c_str(), material);
}

}  // namespace

// Success means the returned root has gained at least one child. Otherwise the result is null and,
// if error is given, it receives the reason; a successful read does not write to error.
SmartReference<SceneObject> ModelLoader::readFile(const char* path, const Params& params, std::string* error)
{
    if (!path)
        return nullptr;
    // A reason left by an earlier read on this thread would otherwise be taken for this one's.
    tReason.clear();
    // The caller's parent may already have children, so growth is measured, not mere presence. A
    // new root starts from 0.
    const size_t childrenBefore = params.parent ? params.parent->children.size() : 0;
    const MaterialSnapshot materials = snapshotMaterials(params.scene);
    SmartReference<SceneObject> root = readWithReader(path, params);
    if (root && root->children.size() > childrenBefore)
        return root;
    // A model that reads as nothing adds nothing: what a reader attached to the caller's
    // parent before it gave up goes, and so do the materials it made.
    if (root && tReason.empty())
        modelimport::fail("model %s holds nothing to import", path);
    else if (tReason.empty())
        modelimport::fail("cannot read model %s", path);
    // Removing from the back spares the children that were there before: with 3 at the start and 2
    // attached by the reader, two removals bring it back to 3.
    if (params.parent)
        while (params.parent->children.size() > childrenBefore)
            params.parent->removeChild(params.parent->children.back().get());
    restoreMaterials(params.scene, materials);
    if (error)
        *error = tReason;
    return nullptr;
}

// False for a null path or an unknown type. Related formats share a preference: "dae", "dxf" and
// "3ds" follow the FBX one.
bool ModelLoader::shouldLoadMaterials(const char* path)
{
    const ReaderRow* row = path ? findReader(path) : nullptr;
    return row ? Preferences::Global.*(row->materials) : false;
}

namespace modelimport {

// Formats the message, logs it as an error and keeps it for readFile. A later call in the same
// read overwrites an earlier one, so the last reason is what the caller sees.
void fail(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    AutoBuffer<256, char> text;
    StringFormat::formatArgs(text, fmt, args);
    va_end(args);
    tReason = text.data;
    Log::error("%s", tReason.c_str());
}

// stat follows symbolic links, so a link to a file passes; a folder or a missing path does not.
bool regularFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string baseName(const char* path)
{
    std::string name = FileSystem::removeDirectory(path);
    return FileSystem::removeFileExtension(name.c_str());
}

// Given a parent, its objects go straight under it and its name is left alone. Otherwise a new
// group takes the file's base name, "model" for "dir/model.obj", and the returned reference is its
// owner.
SmartReference<SceneObject> makeRoot(const char* path, const ModelLoader::Params& params)
{
    if (params.parent)
        return params.parent;
    SmartReference<SceneObject> group(new GroupSceneObject(params.scene));
    group->name = baseName(path);
    return group;
}

// The user scale comes on top of the unit conversion: a scale of 2 doubles whatever the units
// give.
float unitFactor(const ModelLoader::Params& params)
{
    return Units::getConversionFactor(params.fileUnit, params.sceneUnit) * params.scale;
}

// Fills in what the file lacked, with tangents last because they build on normals and texture
// coordinates. The tangent generator may return a different mesh, so callers must go on with the
// returned reference and not the one passed in.
SmartReference<Mesh> finishMesh(const SmartReference<Mesh>& mesh, bool hasNormals, bool hasTexCoords,
                                int32_t tangentMethod, bool keepLayout)
{
    if (!hasNormals)
        MeshEditor::generateNormals(mesh);
    if (!hasTexCoords) {
        const float zero[2] = {0.0f, 0.0f};
        // Any existing attribute is removed first, so the new one has two components, zero for
        // every vertex.
        mesh->deleteAttrib(Mesh::AttribTexCoord);
        mesh->allocAttrib(Mesh::AttribTexCoord, 2, zero);
    }
    MeshEditor::sanitizeTangentSpace(mesh, false);
    // A negative method asks for no tangent generation. An unknown method or a failed generation
    // likewise falls back to the mesh as it stands.
    if (tangentMethod < 0)
        return mesh;
    SmartReference<TangentGenerator> generator = TangentGenerator::create(tangentMethod);
    if (!generator)
        return mesh;
    SmartReference<Mesh> result = generator->generate(mesh, keepLayout);
    return result ? result : mesh;
}

// The returned pointer is not owning: root's child list keeps the object alive. If setMesh refuses
// the mesh, nothing is attached and the result is null, so callers must test it.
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

// The ranges count indices, not triangles or edges. Without a scene the sub-mesh is still added,
// with a null material.
void addSubMesh(MeshSceneObject* meshObject, const char* material, uint32_t firstIndex, uint32_t indexCount,
                uint32_t firstWireframe, uint32_t wireframeCount, const ModelLoader::Params& params)
{
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(params.scene));
    sub->name = material;
    meshObject->addChild(sub.get(), false);
    SmartReference<Material> found = params.scene ? params.scene->materials.create(material) : nullptr;
    sub->setSubMesh(found, firstIndex, indexCount, firstWireframe, wireframeCount);
}

// For files that hold one mesh with one material: a single sub-mesh spans all triangle and
// wireframe indices. If the mesh is refused, the root comes back without a new child, which
// readFile treats as a failed read.
SmartReference<SceneObject> singleMeshRoot(const char* path, const SmartReference<Mesh>& mesh,
                                           const ModelLoader::Params& params, const char* material)
{
    SmartReference<SceneObject> root = makeRoot(path, params);
    MeshSceneObject* object = addMeshObject(root.get(), baseName(path).c_str(), mesh, params.tangentMethod, params);
    if (object)
        addSubMesh(object, material, 0, mesh->indexCount, 0, mesh->wireframeIndexCount, params);
    return root;
}

namespace {

// Replaces the class of the text's albedo block by the vertex-colour albedo, which keeps
// the map and tint fields of the plain one. False when the text has no albedo block.
bool albedoFromVertexColors(std::string& text)
{
    static const char kAlbedo[] = "@Sub SRAlbedo = ";
    size_t at = text.rfind(kAlbedo);
    if (at == std::string::npos)
        return false;
    // Moves past the 16 characters of the key to the class name; sizeof also counts the closing
    // null, hence the minus one.
    at += sizeof kAlbedo - 1;
    // The replacement stops before the line end, so "\r\n" survives: "@Sub SRAlbedo = X" becomes
    // "@Sub SRAlbedo = SRAlbedoVertex". On a last line without a line end it runs to the end of
    // the text.
    const size_t end = text.find_first_of("\r\n", at);
    text.replace(at, end == std::string::npos ? std::string::npos : end - at, "SRAlbedoVertex");
    return true;
}

}  // namespace

// Makes the material at first need and returns its name for use with addSubMesh. One that the
// scene already holds under this name is left unchanged. The name is static, so the pointer stays
// valid.
const char* vertexColorMaterial(const ModelLoader::Params& params)
{
    static const char kName[] = "Vertex Color";
    if (params.scene && !params.scene->materials.get(kName)) {
        std::string text = MaterialSet::getTemplateMaterial();
        // A template without an albedo block cannot show vertex colours, so the default material's
        // text takes its place.
        if (!albedoFromVertexColors(text)) {
            text = MaterialSet::getDefaultMaterial();
            albedoFromVertexColors(text);
        }
        params.scene->materials.create(kName, text.c_str(), true);
    }
    return kName;
}

// Writes the three edges of each triangle as index pairs: (4, 5, 6) gives 4 5, 5 6, 6 4. Two
// triangles, 6 indices, thus need 12 wireframe indices. An edge shared by two triangles is written
// twice, and the triangle indices must be filled in beforehand.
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
