#pragma once

// One scene: the tree of scene objects under one root (the document), direct links
// to the objects every scene has (document, render settings, active sky, main
// camera), the scene's materials and material groups, its timeline, the registries
// renderers read instead of walking the tree, the selection, per-tick statistics and
// the counter that hands out object ids.
//
// The scene file (write/read/writeObject/readObject) is in SceneFile.cpp.
//
// Main thread only.

#include "core/AxisBounds.h"
#include "core/Function.h"
#include "core/Serializer.h"
#include "core/SmartReference.h"
#include "material/MaterialSet.h"
#include "scene/SceneObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qorv {

class Backdrop;
class CameraSceneObject;
class DocumentSceneObject;
class MaterialBoundsQuery;
class RenderSceneObject;
class SkyBoxResource;
class SkyBoxSceneObject;
class Stream;
class Timeline;
class TraceBackend;
class TraceableMesh;
class TraceableScene;
struct MeshAccelerationStructureBacking;
class VPGuide;
class VPTool;
struct Fog;
class Light;
struct SubMeshRenderable;
struct View;

struct SceneStatistics {
    uint32_t meshTriangles = 0;
    uint32_t hairTriangles = 0;
    uint64_t meshMemory = 0;
    uint64_t meshVideoMemory = 0;
    uint64_t rayTracingVideoMemory = 0;
};

class Scene : public SmartReferenceObject {
public:
    static constexpr uint32_t kAppVersion = 5022;
    static constexpr uint32_t kMaxLights = 64;

    // editor: the editor's scene, which gets the default sky and a "Default" material.
    explicit Scene(TraceBackend* traceBackend = nullptr, bool editor = false);
    ~Scene() override;
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // Empties the scene and builds the default one: document "Scene" with "Render",
    // "Main Camera" and "Sky" under it.
    void reset();
    // Empties the scene without building defaults (no root afterwards).
    void clear();
    // Installs a new tree and finds the well-known objects in it.
    void setRoot(const SmartReference<SceneObject>& object);

    // --- Registries (each entry at most once; null ignored) ----------------------
    void addMeshRenderable(const SubMeshRenderable* r);
    bool removeMeshRenderable(const SubMeshRenderable* r);
    void addGuideRenderable(const SubMeshRenderable* r);
    bool removeGuideRenderable(const SubMeshRenderable* r);
    void addFog(const Fog* fog);
    bool removeFog(const Fog* fog);
    // False for null or when kMaxLights are listed; true when listed already.
    bool addLight(const Light* light);
    bool removeLight(const Light* light);
    void addObjectOutline(SceneObject* object);
    bool removeObjectOutline(SceneObject* object);

    // --- Objects and ids -------------------------------------------------------
    void addObject(const SmartReference<SceneObject>& object);
    uint64_t generateID() { return ++idCounter; }

    // --- Lookups (pre-order from start, or the root) ------------------------------
    // By id through the id index (constant time plus the depth of the object when
    // the id is unique in the tree); ids held twice, and subtrees outside the
    // tree, are walked.
    bool findObject(const SceneObject* object, const SceneObject* start = nullptr) const;
    SceneObject* findObjectByID(uint64_t id, const SceneObject* start = nullptr) const;
    SceneObject* findObjectByName(const char* name, const SceneObject* start = nullptr) const;
    SceneObject* findObjectByType(uint32_t type, const SceneObject* start = nullptr) const;
    void findObjectsByType(std::vector<SceneObject*>& out, uint32_t type, const SceneObject* start = nullptr) const;
    // Components split at "/" and "\"; see the source for the matching rule.
    SceneObject* findObjectInHierarchy(const char* path, const SceneObject* start = nullptr) const;
    // Every object in pre-order; the child count is re-read as the walk goes, so
    // children removed by the function are skipped.
    void forObjects(const Function<void(SceneObject*)>& function, const SceneObject* start = nullptr) const;
    template <class T>
    void forObjectType(const Function<void(T*)>& function, const SceneObject* start = nullptr) const
    {
        forObjects(
            [&](SceneObject* o) {
                if (o->getType() == T::kType)
                    function(static_cast<T*>(o));
            },
            start);
    }

    // --- Per tick -------------------------------------------------------------------
    void update();
    // Brings the mesh structures and the traceable scene up to date (the trace back end
    // then holds a scene structure over the traced meshes); false without a back end or
    // when the structures cannot be built.
    bool updateRayTracing(bool showProgress, bool enforceBudget);
    void clearRayTracing();
    // The traceable mirror of the scene; null until the first ray-tracing update.
    TraceableScene* getTraceableScene() const { return traceable.get(); }

    // --- Bounds and views -------------------------------------------------------
    // Union of the world bounds of the mesh renderables; all zero without any.
    void findBounds(AxisBounds& box) const;
    // Empties the cache of material world bounds (materialBounds).
    void clearMaterialBoundsCache();
    void findOptimalZPlanes(View& view) const;

    // --- Scene file (SceneFile.cpp) ------------------------------------------------
    // Writes the whole scene; true.
    bool write(Serializer& serializer) const;
    // 1 read, 0 not a scene (left cleared), -1 cancelled (reset to defaults).
    int read(Serializer& serializer);
    void writeObject(Serializer& serializer, const SmartReference<SceneObject>& object) const;
    // One object and its subtree from the serializer's position, or null.
    SmartReference<SceneObject> readObject(Serializer& serializer, const SmartReference<SceneObject>& parent,
                                           bool keepIdCounter);
    // A new object of the kind with this type code, or null.
    SmartReference<SceneObject> allocateObjectByType(uint32_t type);
    // The scene file written to / read from a stream (hint 0). Read: true for 1.
    bool write(Stream& stream) const;
    bool read(Stream& stream);

    // Progress of a read: the phase and its fraction; cancelled() is polled between
    // materials and phases.
    struct Progress {
        virtual ~Progress() = default;
        virtual void setName(const char*) {}
        virtual void setProgress(float) {}
        virtual bool cancelled() { return false; }
    };
    Progress* progress = nullptr;

    // Deepest nesting a read accepts; deeper objects are skipped with their subtree.
    static constexpr uint32_t kMaxReadDepth = 2000;

    const std::string& getPath() const { return path; }
    void setPath(const char* newPath) { path = newPath ? newPath : ""; }

    SmartReference<SceneObject> root;
    DocumentSceneObject* document = nullptr;
    RenderSceneObject* render = nullptr;
    SkyBoxSceneObject* sky = nullptr;
    CameraSceneObject* camera = nullptr;
    std::string path;
    std::string pathPrev;
    uint32_t appVersion = kAppVersion;
    uint64_t changeCount = 1;
    TraceBackend* traceBackend = nullptr;
    SkyBoxResource* activeSkyResource = nullptr;
    std::vector<const SubMeshRenderable*> meshRenderables;
    std::vector<const Light*> lights;
    std::vector<const Fog*> fogs;
    std::vector<const Backdrop*> backdrops;
    std::vector<const SubMeshRenderable*> guideRenderables;
    MaterialSet materials;
    std::vector<SmartReference<MaterialGroup>> materialGroups;
    std::unique_ptr<Timeline> timeline;
    // World bounds of the objects drawing each material, cached until changeCount moves.
    std::unique_ptr<MaterialBoundsQuery> materialBounds;
    // Where the mesh objects' ray-tracing structures keep their GPU data; the scene
    // structure reads the traced meshes from there.
    std::unique_ptr<MeshAccelerationStructureBacking> rayTracingBacking;
    SceneStatistics statistics;
    std::vector<SmartReference<SceneObject>> selection;
    std::vector<SceneObject*> outlineObjects;
    uint64_t idCounter = 0;
    bool editor = false;
    bool materialsSettled = false;
    bool materialChanged = false;

private:
    friend class SceneObject;
    // The id index lists every object of the tree under `root`, by id. Objects
    // join with their subtree when the tree gains them (setRoot, addChild under a
    // listed parent), leave when it loses them (removeChild, clearChildren, a new
    // root, destruction) and move when their id changes (setID).
    void indexSubtree(SceneObject* object);
    // sceneGoing: the scene is being destroyed, and the objects forget it too (one held
    // elsewhere outlives it, and its destructor takes itself out of the scene's lists).
    void unindexSubtree(SceneObject* object, bool sceneGoing = false);
    void reindex(SceneObject* object, uint64_t oldId);
    void unindexOne(SceneObject* object, uint64_t id);

    std::unordered_multimap<uint64_t, SceneObject*> idIndex;
    // Made with the first ray-tracing update; the views of the mesh objects it lists,
    // kept while their objects are listed.
    std::unique_ptr<TraceableScene> traceable;
    std::unordered_map<const SceneObject*, std::unique_ptr<TraceableMesh>> traceViews;

public:
    // Objects the id index lists (tests and checks).
    size_t indexedObjectCount() const { return idIndex.size(); }
};

}  // namespace qorv
