#pragma once

// The ray-traceable mirror of one scene: a record per traceable mesh keyed by the mesh's
// visible-sub-mesh hash, the list rays can hit, the transparent materials traversal must
// evaluate, the per-sub-mesh scatter mask, and the trace features that pick the trace
// shaders' transparency and object-index variants. `update` has the trace back end
// build the scene structure only on structural changes, refit it on moves and flag
// changes, and leave it alone otherwise. Main thread only.
//
// The scene model sits above the render core, so the scene hands in how to list its
// traceable meshes (depth first, parents before children), whether it has backdrops
// and what to do when the features change (its materials re-prepare); materials
// describe themselves through `describeMaterial`, which the material library fills at
// start-up. Without it every sub-mesh is opaque with one layer.

#include "core/Matrix.h"
#include "render/TraceableMesh.h"
#include "render/TransparencyAtlas.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace qorv {

class Material;
class TraceBackend;

struct RTMesh {
    struct TransparencyInfo {
        int32_t atlasIndex = -1;       // into the transparent-materials list
        uint8_t transparencyMode = 0;  // 0 none, 1 cutout, 2 dither
        uint8_t textureMode = 0;       // 0 UV, 1 UDIM, 2 triplanar
        uint8_t uvChannel = 0;
        uint8_t layeringMode = 0;      // 0 none, 1 mask, 2 vertex colour, 3 height
        uint8_t layerCount = 0;
    };
    enum Flag : uint8_t {
        FlagVisible = 1,
        FlagOpaque = 2,
        FlagCastShadows = 4,
        FlagCameraVisible = 8,
        FlagHair = 16,
        FlagTriplanar = 32,
        FlagCullBackFaces = 64,
    };

    matrix transform;
    matrix restTransform;
    const TraceableMesh* mesh = nullptr;
    std::vector<const SubMeshRenderable*> subMeshes;
    std::vector<TransparencyInfo> transparency;
    // Sub-mesh i is bit i % 8 of byte i / 8.
    std::vector<uint8_t> scatterMask;
    uint8_t flags = 0;
    uint32_t traversalFlags = 0;
};

// What the traceable scene reads of one material.
struct TraceMaterialTraits {
    // A transparency subroutine is plugged (even one that reports mode 0).
    bool hasTransparency = false;
    uint8_t transparencyMode = 0;
    uint8_t textureMode = 0;
    uint8_t uvChannel = 0;
    uint8_t layeringMode = 0;
    uint8_t layerCount = 1;
    bool scatter = false;
    uint32_t traversalFlags = 0;
};

class TraceableScene {
public:
    // The editor scene's view; null until the editor makes one (materials then
    // have nobody to tell).
    static inline TraceableScene* editor = nullptr;
    // Filled by the material library at start-up; null reads every material as opaque.
    static inline TraceMaterialTraits (*describeMaterial)(const Material*) = nullptr;

    // Cutout, dither, UDIM, triplanar, layers, layers mask, layers height, layers
    // vertex colour: the transparency part of the trace features record.
    enum TransparencyFlag : uint32_t {
        TransparencyCutout,
        TransparencyDither,
        TransparencyUDIM,
        TransparencyTriplanar,
        TransparencyLayers,
        TransparencyLayersMask,
        TransparencyLayersHeight,
        TransparencyLayersVertexColor,
        TransparencyFlagCount
    };
    // The twelve switches of the trace shaders, compared field by field.
    struct TraceFeatures {
        bool transparency[TransparencyFlagCount] = {};
        bool traversalFlag2 = false;  // some traced record has traversal flag value 2
        bool objectIndex8 = false;    // fewer than 256 traced sub-meshes
        bool objectIndex16 = false;   // 256 to 65535 (32-bit indices when neither)
        bool backdrops = false;
        bool operator==(const TraceFeatures&) const = default;
    };

    struct SceneSource {
        std::function<void(std::vector<TraceableMesh*>&)> collectMeshes;
        std::function<bool()> hasBackdrops;
        std::function<void()> onFeaturesChanged;
        // The placeholder traced when no mesh is visible to rays, so the scene
        // structure is never built empty: key 0, one degenerate triangle.
        std::function<std::unique_ptr<TraceableMesh>(bool hardware)> makePlaceholder;
        // The world box of the meshes using a material, which triplanar projectors are
        // placed on (unset or invalid: the unit box), and the start of a projector build:
        // the boxes are measured afresh.
        std::function<AxisBounds(const Material*)> materialBounds;
        std::function<void()> clearMaterialBounds;
    };

    // A view with no scene: materials read its flags; `update` fails.
    TraceableScene() = default;
    // Tells the backend to use the backing for mesh structures.
    TraceableScene(SceneSource source, TraceBackend* backend, MeshAccelerationStructureBacking* backing);
    // Has the backend destroy its scene structure.
    ~TraceableScene();
    TraceableScene(const TraceableScene&) = delete;
    TraceableScene& operator=(const TraceableScene&) = delete;

    // The published transparency flags (features bytes 0 to 7).
    bool (&transparency)[TransparencyFlagCount] = mFeatures.transparency;
    const TraceFeatures& getFeatures() const { return mFeatures; }
    // Bumped each time the features are published with new values (and after a
    // backend change).
    uint64_t getFeatureChanges() const { return mFeatureChanges; }

    // Commits the mesh structures (with a progress window after half a second when
    // asked), then brings records, traced list, scene structure, transparency indices
    // and scatter mask up to date; false when there is no backend, or the commit, the
    // scene structure's build or its refit fails.
    bool update(bool showProgress, bool enforceBudget);
    // Builds the scene structure for the given meshes only (meshes without a record
    // are skipped); the next `update` rebuilds for the whole scene.
    bool updateForSubset(const std::vector<const TraceableMesh*>& meshes, bool useTransforms, bool secondFlag,
                         int32_t transparencySlot);
    void clear();
    // The back end rays go through (null for a view with no scene): the shaders that
    // trace this scene prepare and bind through it.
    TraceBackend* getBackend() const { return mBackend; }

    bool valid() const { return !mRecords.empty(); }
    // No records, or only the placeholder is traced.
    bool empty() const { return mRecords.empty() || mRecords.count(0) != 0; }
    // The view of a renderable's mesh among every record, hidden ones included (a bake
    // traces hidden sources through `updateForSubset`), or null.
    const TraceableMesh* findMesh(const MeshRenderable* renderable) const;
    size_t meshCount() const { return mTraced.size(); }
    const RTMesh& getMesh(size_t i) const { return *mTraced[i]; }
    size_t renderableCount() const;
    size_t renderableLayerCount() const;
    std::vector<const SubMeshRenderable*> gatherRenderables() const;
    // Changes whenever what `gatherRenderables` gives may have changed: the traced meshes
    // or their order in the scene structure (a rebuild, a subset, a clear). A renderer
    // that gathered earlier compares it to know its tables are stale, which the scene's
    // change count does not tell: the structure is built in a later tick than the change
    // that asked for it. Unique across instances, and never 0 (a renderer that found no
    // traced scene keeps 0).
    uint64_t getTracedListStamp() const { return mTracedListStamp; }
    const std::vector<const Material*>& getTransparentMaterials() const { return mTransparentMaterials; }
    // Rendered from the transparent materials when their transparency changes and the
    // material library reads materials for it; null before.
    const TransparencyAtlas* getTransparencyAtlas() const { return mAtlas.get(); }

    void notifyGeometryChanged(const TraceableMesh* mesh);
    void notifyTransparencyChanged() { mTransparencyChanged = true; }
    // Marks the triplanar projector data as changed.
    void notifyProjectorsChanged()
    {
        mProjectorsChanged = true;
        ++mProjectorChanges;
    }
    void notifyTraceBackendChanged();
    // Whether projectors changed since the last call; clears the mark.
    bool takeProjectorsChanged()
    {
        const bool changed = mProjectorChanges != 0;
        mProjectorChanges = 0;
        return changed;
    }
    uint64_t getProjectorChanges() const { return mProjectorChanges; }
    // Projector builds so far (transparency, its indices or projectors changed while
    // some material is transparent).
    uint64_t getProjectorBuilds() const { return mProjectorBuilds; }
    // The empty entry's sharpness: an edge fade of 0.5.
    static constexpr float kEmptyProjectorBlend = 3.125f;

private:
    void refreshRecord(RTMesh& record, const TraceableMesh& mesh, bool& rebuild, bool& refit, bool& transparency,
                       bool& projectors, bool& scatter);
    void rebuildTracedList();
    void tracedListChanged() { mTracedListStamp = nextTracedListStamp(); }
    static uint64_t nextTracedListStamp();
    bool buildTransparencyIndices(int32_t slot);
    void buildScatterMask();
    // One projector a traced sub-mesh (its triplanar transparent layer 0, else an empty
    // entry), then one a further layer of every transparent sub-mesh, to the structure.
    void buildProjectors();

    SceneSource mSource;
    TraceBackend* mBackend = nullptr;
    MeshAccelerationStructureBacking* mBacking = nullptr;
    TraceFeatures mFeatures;
    TraceFeatures mPublished;
    bool mFeaturesPublished = false;
    uint64_t mFeatureChanges = 0;
    std::map<uint64_t, RTMesh> mRecords;
    std::vector<RTMesh*> mTraced;
    bool mRebuildRequested = false;
    bool mTransparencyChanged = false;
    bool mIndicesChanged = false;
    bool mProjectorsChanged = false;
    std::vector<const Material*> mTransparentMaterials;
    // Made on first use: its samplers need the device.
    std::unique_ptr<TransparencyAtlas> mAtlas;
    bool mScatterChanged = true;
    std::unique_ptr<TraceableMesh> mPlaceholder;
    uint64_t mProjectorChanges = 0;
    uint64_t mProjectorBuilds = 0;
    uint64_t mTracedListStamp = nextTracedListStamp();
};

}  // namespace qorv
