#pragma once
// The model loader: the native mesh blocks (how a Mesh is stored inside scene
// files, undo snapshots and clipboard payloads), implemented here, and the model
// file readers, implemented in io/ (compiled into the scene library, since they
// build scene objects).
//
// Sequence written (every block is a tagged block, see core/Serializer.h):
//   "Desc"    {"vcount" u32, "icount" u32, "wcount" u32, "dynamic" u8, "pgroups" u8, "acount" u8 = 11}
//   11 x      "Attrib" {"id" u8, "comps" u8}, then raw "AttrDat" (vcount x comps floats)
//             when the slot has components and the mesh has vertices
//   "Indices" {}, raw "IndDat" (icount u32)
//   "Wframe"  {}, raw "WFrDat" (wcount u32)
//   when pgroups: "PGroups" {"groupCnt" u32, "valueCnt" u32 = 2}, raw "PGrpData" (groupCnt x 2 u32)
// Under the undo-history hint each raw block hands the stream the address of the
// array's chunk key, so unchanged arrays are shared between snapshots.

#include "core/SmartReference.h"

#include <cstdint>
#include <string>

namespace qorv {

class Mesh;
class Scene;
class SceneObject;
class Serializer;
class Stream;

class ModelLoader {
public:
    // What a model reader is asked to do. Callers fill every field.
    struct Params {
        Scene* scene = nullptr;                  // objects are constructed here; its material set names materials
        SmartReference<SceneObject> parent;      // null: a new group named after the file
        int32_t tangentMethod = 1;               // 0 own rule, 1 MikkTSpace, 2 Maya, 3 3DS Max
        uint32_t sceneUnit = 1;                  // length unit ids (core/Units.h)
        uint32_t fileUnit = 1;
        float scale = 1.0f;                      // on top of the unit conversion
        bool useFileUnits = false;               // take the unit the file declares (FBX, Alembic, USD)
        bool absoluteScale = false;              // `scale` is the whole factor (FBX, Alembic, USD)
        bool loadMeshes = true;
        bool loadLights = true;
        bool loadCameras = true;
        bool loadAnimation = false;
        bool loadMaterials = false;
        bool loadFullScene = false;
        bool ignoreVisibility = false;
    };

    // Opens the file and reads it with the reader its extension picks. The root of
    // the imported tree (the given parent, or a new group named after the file), or
    // null (logged) when the file cannot be read or holds nothing to import; `error`
    // (when given) then receives the reason in the log's words. A failed read leaves
    // the given parent's children and the scene's materials as they were. The tree is
    // not added to the scene. Main thread.
    static SmartReference<SceneObject> readFile(const char* path, const Params& params, std::string* error = nullptr);
    // Whether the user wants materials imported from files of this type.
    static bool shouldLoadMaterials(const char* path);

    // The readers, each on an open stream positioned at the file's start. The root
    // or null; PLY, STL and the native mesh file refuse bad data before any object
    // is made, OBJ reads what it can and returns the root even when it read nothing.
    static SmartReference<SceneObject> readStream8ML(Stream& stream, const char* path, const Params& params);
    static SmartReference<SceneObject> readStreamOBJ(Stream& stream, const char* path, const Params& params);
    static SmartReference<SceneObject> readStreamPLY(Stream& stream, const char* path, const Params& params);
    static SmartReference<SceneObject> readStreamSTL(Stream& stream, const char* path, const Params& params);
    static SmartReference<SceneObject> readStreamFBX(Stream& stream, const char* path, Params params);
    // COLLADA, DXF and 3DS, read by path (the stream is not used) into the tree, materials
    // and units the FBX reader makes.
    static SmartReference<SceneObject> readStreamExchange(Stream& stream, const char* path, const Params& params);
    static SmartReference<SceneObject> readStreamABC(Stream& stream, const char* path, Params params);
    static SmartReference<SceneObject> readStreamUSD(const char* path, const Params& params);

    // Writes the mesh's blocks. False (logged) when the stream refused bytes.
    static bool writeMesh(Serializer& serializer, Mesh* mesh);

    // Reads the blocks writeMesh wrote into a new mesh. Everything is checked
    // before the mesh is handed out: counts against the bytes left, every raw
    // block's size against count x components, slot 0 holding 3 components,
    // every triangle and wireframe index below the vertex count, polygon groups
    // inside the index array. A bad mesh is logged and null is returned; the
    // stream then stands somewhere inside the mesh's blocks.
    // Attribute blocks with an id of 11 or more are skipped.
    static SmartReference<Mesh> readMesh(Serializer& serializer);

    // Moves the stream past a stored mesh without building it. False (logged)
    // when the blocks are not there or are cut short.
    static bool skipMesh(Serializer& serializer);
};

} // namespace qorv
