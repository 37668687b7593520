#pragma once

// The front door of the classic model writers: one path and one parameter record, sent
// to the writer the path's extension names (OBJ here; FBX and COLLADA through their
// own writers). Also the export formats' names as the document stores them.
//
// Main thread only: writers read the scene and may read meshes back from the device.

#include "core/SmartReference.h"
#include "io/export/ExportMeshData.h"
#include "scene/DocumentSceneObject.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class Material;
class Scene;
class Stream;
class TextureResource;
class TextureResourceSet;
class SceneObject;
struct SceneExportMapOptions;

class ModelWriter {
public:
    struct Params {
        Scene* scene = nullptr;
        SmartReference<SceneObject> root;  // top of the export map
        int32_t tangentMethod = 0;
        uint32_t sceneUnits = 1;
        uint32_t importUnits = 1;
        float globalScale = 1.0f;
        bool models = true;
        bool lights = true;
        bool cameras = true;
        bool materials = true;
        bool embedAssets = false;
        bool uvMaps = true;
        bool embedTextures = false;
        bool includeHidden = true;
        bool selectedOnly = false;
        bool triangulate = false;
        bool subdivision = false;
        bool displacement = false;
        bool weldVertices = true;
        // Folder for exported textures; empty lets the FBX writers choose one beside the model.
        std::string texturePath;
    };

    // Logs "writing model <path>" and writes by extension: "obj", "fbx" and "dae". False
    // for any other extension and when the writer fails (the writer says why).
    static bool writeFile(const char* path, Params& params);
    // The OBJ file and its MTL library beside it, replaced together or not at all.
    static bool writeOBJ(const char* path, const Params& params);
    // A binary FBX 7.4 document into the stream; path names the textures' folder (an
    // empty texturePath becomes "<path without extension>_Textures") and decides
    // embedding (".fbx" or ".FBX" only).
    static bool writeStreamFBX(Stream& stream, const char* path, Params& params);
    // The path-based writer: ".dae" as a COLLADA 1.4.1 document, ".fbx" as the stream
    // writer does; false for other extensions.
    static bool writeFBX(const char* path, Params& params);

    // The scene saved at path (a scene file) beside "Assets/" with copies of its textures,
    // material files, external models and skies, which the saved scene names. The live
    // scene is read back from a snapshot afterwards. True when the scene file was written.
    static bool exportSceneBundle(Scene& scene, const char* path);
    // Copies of a material's textures and texture sets into folder (ending in "/"). With
    // makeUnique an existing file gets a free name "<stem>_<n>" beside it instead of being
    // left alone; with rename the resources are re-keyed to their copies. Library paths
    // are never copied.
    static void copyTextures(const Material* material, const std::string& folder, bool makeUnique, bool rename);
    static void copySingleTexture(const SmartReference<TextureResource>& texture, const std::string& folder,
                                  bool makeUnique, bool rename, uint32_t index);
    static void copyTextureSet(const SmartReference<TextureResourceSet>& set, const std::string& folder,
                               bool makeUnique, bool rename, std::vector<const TextureResource*>& copied);
    // The path with "_<n>" before its extension; unchanged for n = 0.
    static std::string buildUniqueName(const std::string& path, uint32_t n);

    // The export map's options and the mesh record's flags, as every writer derives them.
    static void exportMapOptionsFor(const Params& params, SceneExportMapOptions& options);
    static ExportMeshData meshDataFor(const Params& params);
};

// The value whose name equals text exactly (case-sensitive); ExportFormatCount for
// anything else.
ExportFormats stringToExportFormat(const char* text);

}  // namespace qorv
