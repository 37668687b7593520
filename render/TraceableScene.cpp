/*
 * Keeps one record per traced mesh, keyed by the mesh's hash, and turns the differences between
 * two updates into a rebuild, a refit or fresh side tables for the back end's scene structure. An
 * update commits the mesh backing, matches collected meshes with records, refreshes the traced
 * list, builds or refits the structure, and then refills the transparency, projector and scatter
 * tables. Those tables follow the order of the traced list, whose entries point into the records,
 * so the list must be rebuilt or trimmed whenever a record goes. Outside notifications leave
 * request flags that the next update consumes.
 */
#include "render/TraceableScene.h"

#include "app/Progress.h"
#include "core/Log.h"
#include "render/MeshAccelerationStructure.h"
#include "render/TraceBackend.h"

#include <atomic>
#include <chrono>
#include <cstring>

namespace qorv {

namespace {

// The override wins over the sub-mesh's own material. The result is null when neither is set,
// which callers have to allow for.
const Material* materialOf(const SubMeshRenderable* subMesh)
{
    const Material* override = subMesh->overrideMaterial.get();
    return override ? override : subMesh->material.get();
}

// Asks the describeMaterial hook afresh on each call, so material edits show up at the next
// update. Without a hook or a material the default traits apply.
TraceMaterialTraits sceneTraitsOf(const SubMeshRenderable* subMesh)
{
    const Material* material = materialOf(subMesh);
    return TraceableScene::describeMaterial && material ? TraceableScene::describeMaterial(material)
                                                        : TraceMaterialTraits{};
}

// A NaN counts as a change, so a broken transform is never kept as current.
bool sameTransform(const matrix& a, const matrix& b)
{
    for (int k = 0; k < 16; ++k)
        if (!(a.m[k] == b.m[k]))
            return false;
    return true;
}

// Leaves atlasIndex out on purpose: freshly gathered infos carry -1 there, so comparing it would
// report a change for any sub-mesh that already has a slot in the atlas.
bool sameModes(const RTMesh::TransparencyInfo& a, const RTMesh::TransparencyInfo& b)
{
    return a.transparencyMode == b.transparencyMode && a.textureMode == b.textureMode && a.uvChannel == b.uvChannel &&
           a.layeringMode == b.layeringMode && a.layerCount == b.layerCount;
}

// Returns true when the modes of some sub-mesh differ from those recorded. When nothing differs
// the old infos stay, and with them the atlas indices given out earlier.
bool updateMeshTransparency(RTMesh& record)
{
    std::vector<RTMesh::TransparencyInfo> infos;
    infos.reserve(record.subMeshes.size());
    for (const SubMeshRenderable* subMesh : record.subMeshes) {
        const TraceMaterialTraits traits = sceneTraitsOf(subMesh);
        infos.push_back({-1, traits.transparencyMode, traits.textureMode, traits.uvChannel, traits.layeringMode,
                         traits.layerCount});
    }
    bool same = infos.size() == record.transparency.size();
    for (size_t i = 0; same && i < infos.size(); ++i)
        same = sameModes(infos[i], record.transparency[i]);
    if (same)
        return false;
    // The new infos hold -1 as atlas index until update() gathers the transparent materials again,
    // so a true result has to lead to that pass.
    record.transparency = std::move(infos);
    // A single transparent sub-mesh makes the whole record non-opaque. The triplanar flag needs a
    // sub-mesh that is both transparent and triplanar; an opaque one with texture mode 2 does not
    // set it.
    bool opaque = true, triplanar = false;
    for (const RTMesh::TransparencyInfo& info : record.transparency) {
        opaque = opaque && info.transparencyMode == 0;
        triplanar = triplanar || (info.transparencyMode != 0 && info.textureMode == 2);
    }
    record.flags = uint8_t((record.flags & ~(RTMesh::FlagOpaque | RTMesh::FlagTriplanar)) |
                           (opaque ? RTMesh::FlagOpaque : 0) | (triplanar ? RTMesh::FlagTriplanar : 0));
    return true;
}

// Packs one bit per sub-mesh, lowest bit first. Nine sub-meshes take (9 + 7) / 8 = 2 bytes, and
// sub-mesh 8 lands in byte 1, bit 0. Returns true only when the mask differs from the recorded
// one.
bool updateMeshScatterMask(RTMesh& record)
{
    std::vector<uint8_t> mask((record.subMeshes.size() + 7) / 8, 0);
    for (size_t i = 0; i < record.subMeshes.size(); ++i)
        if (sceneTraitsOf(record.subMeshes[i]).scatter)
            mask[i / 8] |= uint8_t(1u << (i % 8));
    if (mask == record.scatterMask)
        return false;
    record.scatterMask = std::move(mask);
    return true;
}

// The union over the sub-meshes: one sub-mesh asking for a flag sets it for the whole mesh.
uint32_t getMeshTraversalFlags(const RTMesh& record)
{
    uint32_t flags = 0;
    for (const SubMeshRenderable* subMesh : record.subMeshes)
        flags |= sceneTraitsOf(subMesh).traversalFlags;
    return flags;
}

// Casts shadows, visible to camera and cull back faces, as the renderable says now.
uint8_t renderableFlags(const MeshRenderable& renderable)
{
    return uint8_t((renderable.castShadows ? RTMesh::FlagCastShadows : 0) |
                   (renderable.invisibleToCamera ? 0 : RTMesh::FlagCameraVisible) |
                   (renderable.cullBackFaces ? RTMesh::FlagCullBackFaces : 0));
}

// Keeps the order of the list, which the per-sub-mesh tables rely on to line up with the
// structure's geometry.
std::vector<const MeshRenderable*> renderablesOf(const std::vector<RTMesh*>& list)
{
    std::vector<const MeshRenderable*> renderables;
    renderables.reserve(list.size());
    for (const RTMesh* record : list)
        renderables.push_back(record->mesh->getRenderable());
    return renderables;
}

// The commit's progress: a window (or a level of one already open) only once the update
// has taken half a second, so quick updates never flash one.
class UpdateProgress : public MeshAccelerationStructureBacking::CommitProgress {
public:
    UpdateProgress() : mStart(std::chrono::steady_clock::now()) {}
    // Undoes exactly what advance() did: a pushed level is popped so that the window someone else
    // opened survives, and a window opened here is closed. If the half second never passed there
    // is nothing to undo.
    ~UpdateProgress() override
    {
        if (!mShown)
            return;
        if (mPushed)
            Progress::pop();
        else
            Progress::close();
    }
    void init(uint64_t total) override
    {
        mTotal = total;
        mCount = 0;
    }
    bool advance() override
    {
        ++mCount;
        if (!mShown && std::chrono::steady_clock::now() - mStart > std::chrono::milliseconds(500)) {
            mShown = true;
            // Decided once, when progress is first shown, and remembered, because the destructor
            // must pick the matching call even though a window is open by then in both cases.
            mPushed = Progress::isOpen();
            if (mPushed) {
                Progress::push("Updating Ray Tracing Data...");
            } else {
                Progress::open("Please Wait...", true);
                Progress::setName("Updating Ray Tracing Data...");
            }
        }
        // Until something is shown there is no cancel button to ask about, so the work goes on.
        // Afterwards false reports that the user cancelled.
        if (!mShown)
            return true;
        Progress::setProgress(mCount, mTotal);
        return !Progress::wasCancelled();
    }

private:
    std::chrono::steady_clock::time_point mStart;
    uint64_t mTotal = 0, mCount = 0;
    bool mShown = false, mPushed = false;
};

}  // namespace

TraceableScene::TraceableScene(SceneSource source, TraceBackend* backend, MeshAccelerationStructureBacking* backing)
    : mSource(std::move(source)), mBackend(backend), mBacking(backing)
{
    if (mBackend)
        mBackend->setMeshBacking(mBacking);
}

// The structure is released before the backing is detached, as it was built over that backing. The
// comparison leaves the back end alone if another scene has registered its own backing in the
// meantime.
TraceableScene::~TraceableScene()
{
    if (!mBackend)
        return;
    mBackend->destroySceneAS();
    // The backing goes with its owner: the back end must not build over it again.
    if (mBackend->getMeshBacking() == mBacking)
        mBackend->setMeshBacking(nullptr);
}

// Brings a matched record up to date and raises the flags for what must follow. The flags are only
// ever raised here, never cleared, because update() shares them across all records.
void TraceableScene::refreshRecord(RTMesh& record, const TraceableMesh& mesh, bool& rebuild, bool& refit,
                                   bool& transparency, bool& projectors, bool& scatter)
{
    const MeshRenderable& renderable = *mesh.getRenderable();
    if (!sameTransform(renderable.transform, record.transform)) {
        record.transform = renderable.transform;
        record.restTransform = renderable.restTransform;
        refit = true;
        // Projectors are built from the rest transform, so a moved triplanar mesh needs new ones.
        // The flag tested is the one from the last update; if the modes change below, the
        // transparency pass rebuilds the projectors anyway.
        projectors = projectors || (record.flags & RTMesh::FlagTriplanar);
    }
    const bool visible = !mesh.getHiddenForTrace();
    if (bool(record.flags & RTMesh::FlagVisible) != visible) {
        // The bit is known to differ, so flipping it sets the right value. Visibility decides
        // membership in the traced list, which a refit cannot change, hence the rebuild.
        record.flags ^= RTMesh::FlagVisible;
        rebuild = true;
    }
    if (updateMeshTransparency(record)) {
        transparency = true;
        refit = true;
    }
    if (updateMeshScatterMask(record))
        scatter = true;
    constexpr uint8_t kRenderableBits = RTMesh::FlagCastShadows | RTMesh::FlagCameraVisible | RTMesh::FlagCullBackFaces;
    const uint8_t bits = renderableFlags(renderable);
    // Only the three bits taken from the renderable are compared and replaced, which keeps the
    // visible, opaque, triplanar and hair bits intact.
    if ((record.flags & kRenderableBits) != bits) {
        record.flags = uint8_t((record.flags & ~kRenderableBits) | bits);
        refit = true;
    }
    const uint32_t traversal = getMeshTraversalFlags(record);
    if (traversal != record.traversalFlags) {
        record.traversalFlags = traversal;
        rebuild = true;
    }
}

// The counter is shared by all scenes and atomic, so two scenes do not get the same stamp, even
// from different threads. The first stamp is 1, which leaves 0 free.
uint64_t TraceableScene::nextTracedListStamp()
{
    static std::atomic<uint64_t> last{0};
    return ++last;
}

// Collects pointers to the visible records in the order of the record map. It must run after
// records are added or erased and before anything follows the list's pointers again.
void TraceableScene::rebuildTracedList()
{
    mTraced.clear();
    for (auto& [key, record] : mRecords)
        if (record.flags & RTMesh::FlagVisible)
            mTraced.push_back(&record);
    // Recomputed from scratch, so the feature goes away once the last traced mesh that needs it
    // has left.
    mFeatures.traversalFlag2 = false;
    for (const RTMesh* record : mTraced)
        mFeatures.traversalFlag2 = mFeatures.traversalFlag2 || (record->traversalFlags & 2u);
}

// Returns false when the back end, a required callback or the placeholder is absent, when the
// commit does not complete, or when a structure or table step fails. Features are published only
// at the end, so a failed update does not announce any.
bool TraceableScene::update(bool showProgress, bool enforceBudget)
{
    if (!mBackend || !mSource.collectMeshes || !mSource.makePlaceholder)
        return false;
    if (!mPlaceholder)
        mPlaceholder = mSource.makePlaceholder(mBackend->isHardware());
    if (!mPlaceholder)
        return false;
    // Runs before the request flags are read and cleared, so an update that stops here, for
    // instance because the user cancelled, leaves the requests for the next one.
    if (mBacking) {
        UpdateProgress progress;
        if (!mBacking->commit(showProgress ? &progress : nullptr, true, enforceBudget))
            return false;
    }

    std::vector<TraceableMesh*> meshes;
    mSource.collectMeshes(meshes);
    std::map<uint64_t, const TraceableMesh*> found;
    size_t visibleCount = 0;
    for (const TraceableMesh* mesh : meshes) {
        if (!mesh || !mesh->getMesh())
            continue;
        // Counts visible meshes only, while hidden ones still go into the map and keep their
        // records. Should two meshes share a hash, emplace keeps the first.
        visibleCount += mesh->getHiddenForTrace() ? 0 : 1;
        found.emplace(mesh->computeHash(false), mesh);
    }

    bool rebuild = mRebuildRequested;
    // The requests cascade: new transparent materials renumber the indices, and new indices call
    // for new projectors. An indices request alone does not gather the materials again.
    bool transparency = mTransparencyChanged;
    bool indices = mTransparencyChanged || mIndicesChanged;
    bool projectors = indices || mProjectorsChanged;
    bool scatter = mScatterChanged;
    bool refit = false;
    mRebuildRequested = mTransparencyChanged = mIndicesChanged = mProjectorsChanged = mScatterChanged = false;

    bool placeholderKept = false;
    for (auto it = mRecords.begin(); it != mRecords.end();) {
        // Key 0 belongs to the placeholder, which is not among the collected meshes and would
        // otherwise be erased below. Once a mesh is visible this test fails and the placeholder's
        // record goes.
        if (it->first == 0 && visibleCount == 0) {
            placeholderKept = true;
            ++it;
            continue;
        }
        auto match = found.find(it->first);
        if (match != found.end()) {
            refreshRecord(it->second, *match->second, rebuild, refit, transparency, projectors, scatter);
            // Matched meshes are taken out, so what remains in the map after the loop is exactly
            // the set that needs new records.
            found.erase(match);
            ++it;
            continue;
        }
        // The departed mesh may have been the last user of a transparent material, so the material
        // list is gathered again whenever it is not empty. The traced list may now point at the
        // erased record, which the forced rebuild puts right before the list is followed.
        transparency = transparency || !mTransparentMaterials.empty();
        it = mRecords.erase(it);
        rebuild = true;
    }
    if (visibleCount == 0 && !placeholderKept)
        found.emplace(0, mPlaceholder.get());

    for (const auto& [key, mesh] : found) {
        RTMesh record;
        const MeshRenderable& renderable = *mesh->getRenderable();
        record.transform = renderable.transform;
        record.restTransform = renderable.restTransform;
        record.mesh = mesh;
        mesh->getSubmeshRenderables(record.subMeshes, false);
        // A mesh without sub-meshes gets no record, so it is looked at again at the next update.
        if (record.subMeshes.empty())
            continue;
        record.flags = uint8_t((mesh->getHiddenForTrace() ? 0 : RTMesh::FlagVisible) | renderableFlags(renderable) |
                               (renderable.hairStrands ? RTMesh::FlagHair : 0));
        record.traversalFlags = getMeshTraversalFlags(record);
        updateMeshTransparency(record);
        updateMeshScatterMask(record);
        transparency = transparency || !(record.flags & RTMesh::FlagOpaque) || !mTransparentMaterials.empty();
        mRecords.emplace(key, std::move(record));
        rebuild = true;
    }

    if (rebuild || refit) {
        // The copy may hold pointers to erased records. It is only compared, never followed.
        const std::vector<RTMesh*> before = mTraced;
        rebuildTracedList();
        // A rebuild numbers the structure's geometry anew; a refit keeps the list unless
        // a subset or a removal left another one.
        if (rebuild || mTraced != before)
            tracedListChanged();
        const std::vector<const MeshRenderable*> renderables = renderablesOf(mTraced);
        if (rebuild) {
            SceneAccelerationStructureBuildParams params;
            // Set when just the placeholder stands in for a scene with nothing visible.
            params.empty = visibleCount == 0;
            if (!mBackend->buildSceneAS(renderables, params))
                return false;
            // A rebuild may shift the position of every sub-mesh, so the tables addressed by
            // position are refilled even if no material changed.
            scatter = indices = true;
        } else {
            SceneAccelerationStructure* structure = mBackend->getSceneAS();
            if (!structure || !structure->update(renderables, {}))
                return false;
        }
    }

    const size_t total = renderableCount();
    // Picks the narrowest index that fits the traced sub-mesh count: 255 gives 8 bits, 256 and
    // 65535 give 16, and 65536 sets neither switch.
    mFeatures.objectIndex8 = total < 256;
    mFeatures.objectIndex16 = total >= 256 && total <= 65535;
    mFeatures.backdrops = mSource.hasBackdrops && mSource.hasBackdrops();

    if (transparency) {
        std::memset(mFeatures.transparency, 0, sizeof(mFeatures.transparency));
        mTransparentMaterials.clear();
        // Walks all records, not just the traced ones, so a hidden mesh already has its slots.
        // Showing it later takes a rebuild and new indices, but no new material list.
        for (auto& [key, record] : mRecords) {
            if (record.flags & RTMesh::FlagOpaque)
                continue;
            for (size_t i = 0; i < record.subMeshes.size(); ++i) {
                RTMesh::TransparencyInfo& info = record.transparency[i];
                if (info.transparencyMode == 0)
                    continue;
                const Material* material = materialOf(record.subMeshes[i]);
                size_t index = 0;
                // Sub-meshes with the same material share a slot: materials A, B, A yield the
                // indices 0, 1, 0 and a list of two. The search is linear in the number of
                // distinct transparent materials.
                while (index < mTransparentMaterials.size() && mTransparentMaterials[index] != material)
                    ++index;
                if (index == mTransparentMaterials.size())
                    mTransparentMaterials.push_back(material);
                info.atlasIndex = int32_t(index);
                bool* f = mFeatures.transparency;
                f[TransparencyCutout] |= info.transparencyMode == 1;
                f[TransparencyDither] |= info.transparencyMode == 2;
                f[TransparencyUDIM] |= info.textureMode == 1;
                f[TransparencyTriplanar] |= info.textureMode == 2;
                // The layering mode matters only with more than one layer, so a single-layer
                // material sets none of the layer switches.
                const bool layered = info.layerCount > 1;
                f[TransparencyLayers] |= layered;
                f[TransparencyLayersMask] |= layered && info.layeringMode == 1;
                f[TransparencyLayersVertexColor] |= layered && info.layeringMode == 2;
                f[TransparencyLayersHeight] |= layered && info.layeringMode == 3;
            }
        }
        projectors = true;
        // Without the material access hook no atlas is created here, and the index pass is then
        // handed a null one.
        if (TransparencyAtlas::materials) {
            if (!mAtlas)
                mAtlas = std::make_unique<TransparencyAtlas>();
            mAtlas->render(mTransparentMaterials);
        }
        if (mTransparentMaterials.empty())
            if (SceneAccelerationStructure* structure = mBackend->getSceneAS())
                structure->clearTransparency();
    }
    if (transparency || indices) {
        if (!buildTransparencyIndices(-1))
            return false;
        projectors = projectors || mFeatures.transparency[TransparencyTriplanar];
    }
    if (projectors && !mTransparentMaterials.empty())
        buildProjectors();
    if (scatter)
        buildScatterMask();

    // Listeners are told only about a real difference, or after a back end change has cleared
    // mFeaturesPublished. The stored copy and the counter are already current when the callback
    // runs.
    if (mFeaturesPublished && mFeatures == mPublished)
        return true;
    mPublished = mFeatures;
    mFeaturesPublished = true;
    ++mFeatureChanges;
    if (mSource.onFeaturesChanged)
        mSource.onFeaturesChanged();
    return true;
}

// Sends one atlas index per traced sub-mesh, in list order, with -1 for opaque ones. A mesh with a
// transparent and an opaque sub-mesh followed by a mesh with one transparent sub-mesh could give
// 0, -1, 1. Having nothing to send counts as success.
bool TraceableScene::buildTransparencyIndices(int32_t slot)
{
    SceneAccelerationStructure* structure = mBackend->getSceneAS();
    if (mTraced.empty() || mTransparentMaterials.empty() || !structure)
        return true;
    std::vector<int32_t> indices;
    indices.reserve(renderableCount());
    for (const RTMesh* record : mTraced)
        for (size_t i = 0; i < record->subMeshes.size(); ++i)
            indices.push_back(record->transparency[i].atlasIndex);
    if (!structure->updateTransparency(mAtlas.get(), indices, slot))
        return false;
    // Only layers weighed by the hit's vertex colour, or by a mask at the coordinates of a
    // triplanar hit (whose sample entries hold none), read the meshes' own buffers.
    bool meshLayers = false;
    if (mAtlas)
        for (const TransparencyDesc& d : mAtlas->getDescriptors())
            meshLayers = meshLayers || (d.visibleLayerCount > 1 &&
                                        (d.layeringMode == 2 || (d.triplanar && d.layeringMode != 0)));
    return !meshLayers || structure->updateTransparencyMeshDescriptors(structure->getInstances());
}

// Joins the per-mesh masks into one indexed by position in the traced list. After a first mesh
// with 3 sub-meshes, sub-mesh 1 of the second is bit 4, so byte 0 gains the value 16. The bit
// counter advances for non-scattering sub-meshes too, which keeps the positions aligned.
void TraceableScene::buildScatterMask()
{
    SceneAccelerationStructure* structure = mBackend->getSceneAS();
    if (!structure)
        return;
    std::vector<uint8_t> mask((renderableCount() + 7) / 8, 0);
    size_t bit = 0;
    for (const RTMesh* record : mTraced)
        for (size_t i = 0; i < record->subMeshes.size(); ++i, ++bit)
            if (record->scatterMask[i / 8] & (1u << (i % 8)))
                mask[bit / 8] |= uint8_t(1u << (bit % 8));
    structure->updateScatterMask(mask);
}

// Lays the projectors out in two runs: first one per traced sub-mesh for layer 0, then the further
// layers of the transparent ones. With a transparent sub-mesh of 3 layers and an opaque one,
// entries 0 and 1 are the base layers and entries 2 and 3 are layers 1 and 2 of the first.
void TraceableScene::buildProjectors()
{
    ++mProjectorBuilds;
    SceneAccelerationStructure* structure = mBackend->getSceneAS();
    if (!structure)
        return;
    if (mSource.clearMaterialBounds)
        mSource.clearMaterialBounds();
    const TransparencyAtlas::MaterialAccess* access = TransparencyAtlas::materials;
    TriplanarProjector empty;
    empty.blend = kEmptyProjectorBlend;
    std::vector<TriplanarProjector> projectors;
    projectors.reserve(renderableLayerCount());
    // The layer's frame from the object's rest pose: positions through the rest
    // transform, normals through its inverse transpose, then into the projector.
    const auto projectorOf = [&](const RTMesh& record, const matrix& normalToWorld, const Material* material,
                                 uint32_t layer) {
        TriplanarProjector fromWorld;
        AxisBounds bounds = mSource.materialBounds ? mSource.materialBounds(material) : AxisBounds::INVALID;
        // Without usable bounds the unit box stands in, so the projector callback is given a valid
        // box.
        if (!bounds.isValid())
            bounds = AxisBounds::UNIT;
        if (!material || !access || !access->triplanarProjector ||
            !access->triplanarProjector(material, layer, bounds, fromWorld))
            return empty;
        TriplanarProjector p;
        p.worldToProjector = fromWorld.worldToProjector.mul44(record.restTransform);
        p.normalTransform = fromWorld.normalTransform.mul44(normalToWorld);
        p.blend = fromWorld.blend;
        return p;
    };
    // Normals need the inverse transpose to stay perpendicular under uneven scaling: stretching x
    // by 2 scales a normal's x by one half. A transform that cannot be inverted falls back to the
    // identity.
    const auto normalToWorldOf = [](const RTMesh& record) {
        matrix inverse = record.restTransform;
        if (!inverse.invertAffine())
            inverse = matrix();
        matrix t;
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                t[4 * c + r] = inverse[4 * r + c];
        return t;
    };
    for (const RTMesh* record : mTraced) {
        const matrix normals = normalToWorldOf(*record);
        for (size_t i = 0; i < record->subMeshes.size(); ++i) {
            const RTMesh::TransparencyInfo& info = record->transparency[i];
            // Sub-meshes that are opaque or not triplanar still take an entry, since this run is
            // addressed by sub-mesh position and a skipped one would shift those after it.
            projectors.push_back(info.transparencyMode != 0 && info.textureMode == 2
                                     ? projectorOf(*record, normals, materialOf(record->subMeshes[i]), 0)
                                     : empty);
        }
    }
    for (const RTMesh* record : mTraced) {
        const matrix normals = normalToWorldOf(*record);
        for (size_t i = 0; i < record->subMeshes.size(); ++i) {
            const RTMesh::TransparencyInfo& info = record->transparency[i];
            if (info.transparencyMode == 0)
                continue;
            // Here opaque sub-meshes add nothing, but a transparent one that is not triplanar adds
            // empty entries to keep its layer count in step.
            for (uint32_t layer = 1; layer < info.layerCount; ++layer)
                projectors.push_back(info.textureMode == 2
                                         ? projectorOf(*record, normals, materialOf(record->subMeshes[i]), layer)
                                         : empty);
        }
    }
    if (!structure->updateTransparencyProjectors(projectors))
        Log::error("traced transparency: the triplanar projectors do not fit one shader binding; the ones "
                   "traced so far stay\n");
}

// Builds the structure over the given meshes only, in the order given. Meshes without a record are
// skipped, while hidden ones are traced, since visibility is not tested.
bool TraceableScene::updateForSubset(const std::vector<const TraceableMesh*>& meshes, bool useTransforms,
                                     bool secondFlag, int32_t transparencySlot)
{
    if (!mBackend)
        return false;
    mTraced.clear();
    for (const TraceableMesh* mesh : meshes)
        for (auto& [key, record] : mRecords)
            if (record.mesh == mesh) {
                mTraced.push_back(&record);
                break;
            }
    SceneAccelerationStructureBuildParams params;
    params.noTraversables = secondFlag;
    params.cullBackFaces = true;
    params.identityTransforms = !useTransforms;
    tracedListChanged();
    const bool built = mBackend->buildSceneAS(renderablesOf(mTraced), params);
    if (built) {
        buildTransparencyIndices(transparencySlot);
        buildScatterMask();
        // The structure now covers just the subset, so the next update is made to return to the
        // full list and refill its tables. The material list is untouched, hence no transparency
        // request.
        mRebuildRequested = mIndicesChanged = mProjectorsChanged = mScatterChanged = true;
    }
    return built;
}

const TraceableMesh* TraceableScene::findMesh(const MeshRenderable* renderable) const
{
    for (const auto& [key, record] : mRecords)
        if (record.mesh && record.mesh->getRenderable() == renderable)
            return record.mesh;
    return nullptr;
}

// The traced list is emptied along with the records it points into. No rebuild request is needed,
// because a mesh added to the empty records by the next update asks for one itself.
void TraceableScene::clear()
{
    mRecords.clear();
    mTraced.clear();
    tracedListChanged();
    mTransparentMaterials.clear();
    mTransparencyChanged = mIndicesChanged = mScatterChanged = true;
    if (mBackend)
        mBackend->destroySceneAS();
    if (mAtlas)
        mAtlas->clear();
    if (mBacking)
        mBacking->freeBuffers();
}

size_t TraceableScene::renderableCount() const
{
    size_t total = 0;
    for (const RTMesh* record : mTraced)
        total += record->subMeshes.size();
    return total;
}

// Adds up the layers of all traced sub-meshes from their current traits; buildProjectors uses the
// sum to reserve space.
size_t TraceableScene::renderableLayerCount() const
{
    size_t total = 0;
    for (const RTMesh* record : mTraced)
        for (const SubMeshRenderable* subMesh : record->subMeshes)
            total += sceneTraitsOf(subMesh).layerCount;
    return total;
}

// Uses the same order as the transparency indices and the scatter bits, so a position in one is
// valid in the others.
std::vector<const SubMeshRenderable*> TraceableScene::gatherRenderables() const
{
    std::vector<const SubMeshRenderable*> all;
    all.reserve(renderableCount());
    for (const RTMesh* record : mTraced)
        all.insert(all.end(), record->subMeshes.begin(), record->subMeshes.end());
    return all;
}

// Forgets the mesh's record, so that an update which collects the mesh again treats it as new and
// rebuilds. The list entry goes first, because the search reads through the pointers and must not
// meet an erased record.
void TraceableScene::notifyGeometryChanged(const TraceableMesh* mesh)
{
    if (!mesh)
        return;
    for (auto it = mTraced.begin(); it != mTraced.end(); ++it)
        if ((*it)->mesh == mesh) {
            mTraced.erase(it);
            tracedListChanged();
            break;
        }
    for (auto it = mRecords.begin(); it != mRecords.end(); ++it)
        if (it->second.mesh == mesh) {
            // Its transparent sub-meshes leave the atlas with it.
            if (!(it->second.flags & RTMesh::FlagOpaque))
                mTransparencyChanged = true;
            mRecords.erase(it);
            break;
        }
}

// Makes the next update start over for the new path and publish its features even if they are
// equal. The placeholder was made for the old path, and its record points to it, so the record is
// erased before the placeholder is released.
void TraceableScene::notifyTraceBackendChanged()
{
    mRebuildRequested = true;
    mFeaturesPublished = false;
    mRecords.erase(0);
    mTraced.clear();
    tracedListChanged();
    mPlaceholder.reset();
}

}  // namespace qorv
