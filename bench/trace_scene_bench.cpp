// The scene's ray-tracing bookkeeping on the CPU: building the scene structure's records
// and top level over 1,000 renderables, and a traceable-scene update that finds nothing
// changed (the aim: under 1 ms for 1,000 meshes). No device: the records are not
// uploaded and the meshes carry no structures of their own.
#include "render/SceneAccelerationStructure.h"
#include "render/MeshAccelerationStructure.h"
#include "render/SceneRenderTypes.h"
#include "render/TraceBackend.h"
#include "render/TraceableScene.h"

#include "core/SmartReference.h"
#include "geometry/Mesh.h"
#include "material/Material.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace qorv;

namespace {

// A mesh object as the traceable scene lists it: one triangle, moved along x.
class BenchTraceMesh : public TraceableMesh {
public:
    BenchTraceMesh(uint64_t key, float x) : mKey(key), mMesh(new Mesh(MeshDesc{3, 3, 0, false}))
    {
        mRenderable.transform.translate(x, 0.0f, 0.0f);
        // Points into this same object, so a copied or moved instance would still refer to the old
        // one's renderable. The benchmarks therefore hold the meshes through unique_ptr.
        mSubMesh.meshRenderable = &mRenderable;
        mSubMesh.range.indexCount = 3;
    }
    const MeshRenderable* getRenderable() const override { return &mRenderable; }
    void getSubmeshRenderables(std::vector<const SubMeshRenderable*>& out, bool) const override
    {
        out.push_back(&mSubMesh);
    }
    const Mesh* getMesh() const override { return mMesh.get(); }
    // The key never changes, so repeated updates see the same hash for this mesh.
    uint64_t computeHash(bool) const override { return mKey; }
    bool getHiddenForTrace() const override { return false; }
    MeshRenderable& renderable() { return mRenderable; }

private:
    uint64_t mKey;
    SmartReference<Mesh> mMesh;
    MeshRenderable mRenderable;
    SubMeshRenderable mSubMesh;
};

// Keys run from 1 to count, leaving 0 to the placeholder mesh. The x offsets run from 0 to count -
// 1. When the vector grows only the pointers move, so addresses taken of the meshes stay valid.
std::vector<std::unique_ptr<BenchTraceMesh>> benchTraceMeshes(uint32_t count)
{
    std::vector<std::unique_ptr<BenchTraceMesh>> meshes;
    for (uint32_t i = 0; i < count; ++i)
        meshes.push_back(std::make_unique<BenchTraceMesh>(i + 1, float(i)));
    return meshes;
}

void BM_TraceSceneStructureBuild(benchmark::State& state)
{
    auto meshes = benchTraceMeshes(uint32_t(state.range(0)));
    // Borrowed pointers into the meshes, gathered before the loop so that only the structure's
    // build is timed.
    std::vector<const MeshRenderable*> renderables;
    for (auto& mesh : meshes)
        renderables.push_back(mesh->getRenderable());
    for (auto _ : state)
        benchmark::DoNotOptimize(SceneAccelerationStructure::createSoftware(nullptr, renderables, {}));
    // Counts renderables, not builds, so the reported rate is per renderable.
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_TraceSceneStructureBuild)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_TraceableSceneUnchangedUpdate(benchmark::State& state)
{
    auto meshes = benchTraceMeshes(uint32_t(state.range(0)));
    // The scene receives raw pointers to the backend and the backing. Both are declared before it
    // and so are destroyed after it.
    SmartReference<TraceBackend> backend(new TraceBackend());
    MeshAccelerationStructureBacking backing;
    TraceableScene::SceneSource source;
    // Appends borrowed pointers; the meshes vector keeps ownership and must outlive the scene.
    source.collectMeshes = [&](std::vector<TraceableMesh*>& out) {
        for (auto& mesh : meshes)
            out.push_back(mesh.get());
    };
    source.makePlaceholder = [](bool) -> std::unique_ptr<TraceableMesh> {
        return std::make_unique<BenchTraceMesh>(0, 0.0f);
    };
    TraceableScene scene(source, backend.get(), &backing);
    // The first update meets all the meshes as new. Running it before the loop, with the same
    // arguments, leaves the timed updates only the comparison that finds nothing changed.
    if (!scene.update(false, false)) {
        state.SkipWithError("the first update failed");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.update(false, false));
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_TraceableSceneUnchangedUpdate)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
