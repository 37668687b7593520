#pragma once

// Opened Alembic archives and the process-wide cache that keeps them open until the
// scene is replaced: animated content is read from the archive while the timeline
// plays, so Ogawa archives keep their file open.
//
// Holders that outlive a cache clear (animation sets, deformers, undo copies) keep an
// AlembicHandle, never the pointer: a handle taken before closeAlembicFiles resolves
// to null afterwards. Main thread only.

#include "anim/ImportedAnimationSet.h"
#include "core/FileStream.h"
#include "io/alembic/AbcArchive.h"
#include "io/ModelLoader.h"
#include "io/alembic/AbcNodeTable.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class AlembicReader {
public:
    float animationLength = 0.0f;  // end − start of the animated range; 0 when nothing moves
    float animationStart = -1.0f;
    float sceneScale = 1.0f;
    std::string path = "NONE";
    FileStream stream;
    abc::Archive archive;
    abc::NodeTable table;

    // Why the last openFile failed; empty after a success.
    std::string error;
    // Per node: from each vertex of the imported mesh back to its source point and
    // normal entry, kept for the frames that pose the mesh. Empty until an animated
    // mesh is imported or first posed.
    struct MeshMaps {
        std::vector<uint32_t> vertexMap, normalMap;
        bool built = false;
    };
    std::vector<MeshMaps> meshMaps;

    // Reads the archive and builds the node table; false (logged, error set) when the
    // file is not a readable archive.
    bool openFile(const std::string& absolutePath);
    // Drops the table and the archive and closes the file; always true.
    bool freeData();

    // From archive lengths to scene lengths: `scale`, and unless the scale is absolute,
    // times the conversion into the scene unit from the file unit, or from centimetres
    // with useFileUnits (an archive declares no unit).
    static float importScale(const ModelLoader::Params& params);
    void setScaleFactorFromParams(const ModelLoader::Params& params) { sceneScale = importScale(params); }
};

// The animation sets below the readers keep the same handle.
using AlembicHandle = AlembicSourceHandle;

class AlembicCache {
public:
    // The cached reader of a path (compared byte for byte, as given), opened on first
    // use; with reload an already cached archive is read again at the same index.
    // Null (logged, *error set) when it cannot be opened; the entry stays cached for a
    // later reload.
    static AlembicReader* getAlembicResource(const char* path, bool reload, AlembicHandle* handle = nullptr,
                                             std::string* error = nullptr);
    // The reader a handle names, or null when the cache was cleared since it was taken.
    static AlembicReader* resolve(const AlembicHandle& handle);
    // Destroys every cached reader (new and loaded scenes).
    static void closeAlembicFiles();
    // Multiplies every cached reader's sceneScale (the scene's units changed).
    static void scaleUnitsForOpenFiles(float factor);
    static size_t size();
};

}  // namespace qorv
