#pragma once

// What the model readers share: the import root, the mesh finishing steps and the
// object building. Internal to io/.

#include "core/PrintfFormat.h"
#include "core/SmartReference.h"
#include "io/ModelLoader.h"

#include <cstdint>
#include <string>

namespace qorv {

class Mesh;
class MeshSceneObject;
class SceneObject;

namespace modelimport {

// Logs why a file cannot be imported (an error line) and keeps the same words as the
// reason readFile hands its caller. Kept per thread; the last call of a read wins.
void fail(const char* fmt, ...) QORV_PRINTF_FORMAT(1, 2);

// Whether path names a regular file (not a folder or a device).
bool regularFile(const std::string& path);

// The path without folder and extension: the name of the group and of the meshes
// of PLY and STL files.
std::string baseName(const char* path);

// params.parent, or a new group named after the file, constructed in the scene.
SmartReference<SceneObject> makeRoot(const char* path, const ModelLoader::Params& params);

// The factor from the file's unit to the scene's, times the scale.
float unitFactor(const ModelLoader::Params& params);

// Fills the normal slot from the triangles when `hasNormals` is false and the
// texture coordinates with 0 when `hasTexCoords` is false, repairs the tangent
// space and runs the tangent generator of `tangentMethod` (-1: none). Returns the
// mesh to use from then on. keepLayout keeps the vertices as they are (a mesh posed
// later through maps to its vertices).
SmartReference<Mesh> finishMesh(const SmartReference<Mesh>& mesh, bool hasNormals, bool hasTexCoords,
                                int32_t tangentMethod, bool keepLayout = false);

// A mesh object named `name` with the mesh, added under root with its outline
// collapsed. Null when the mesh could not be installed (the object is dropped).
MeshSceneObject* addMeshObject(SceneObject* root, const char* name, const SmartReference<Mesh>& mesh,
                               int32_t tangentMethod, const ModelLoader::Params& params);

// A sub-mesh named after `material` under the mesh object, with the scene's
// material of that name (made from the template when missing).
void addSubMesh(MeshSceneObject* meshObject, const char* material, uint32_t firstIndex, uint32_t indexCount,
                uint32_t firstWireframe, uint32_t wireframeCount, const ModelLoader::Params& params);

// The root with one mesh object named after the file and one sub-mesh over all of it
// with the scene's material of that name: what the readers without material
// information make.
SmartReference<SceneObject> singleMeshRoot(const char* path, const SmartReference<Mesh>& mesh,
                                           const ModelLoader::Params& params, const char* material = "Default");

// The name of the scene's material that shows a mesh's vertex colours ("Vertex Color"):
// made, when the scene has none of that name, from the template material with its
// albedo taken from the vertex colours. An existing material of that name is kept.
const char* vertexColorMaterial(const ModelLoader::Params& params);

// Wireframe edges (a, b), (b, c), (c, a) of every whole triangle.
void fillTriangleWireframe(Mesh& mesh);

}  // namespace modelimport
}  // namespace qorv
