#pragma once
// The model loader: the model file readers (OBJ, PLY, STL, FBX, the exchange formats
// and the native mesh file), which build scene objects from a file.

#include "core/SmartReference.h"

#include <cstdint>
#include <string>

namespace qorv {

class Scene;
class SceneObject;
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
};

} // namespace qorv
