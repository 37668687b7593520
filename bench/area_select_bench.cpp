// Area selection at 1600 x 1000: a rectangle over the whole view selecting among 100,
// 1,000 and 10,000 sub-meshes (the pass renders every drawn object through the mask
// into a 64 KB hit buffer and reads it back), against a bare 64 KB buffer made and read
// back after the device finishes. Blender's box select on the same grid is the peer:
// bench/blender_box_select.py (run under a virtual X server; its header says how).
//   cmake -S . -B build-bench -DLANTRIX_BENCH=ON -DLANTRIX_TESTS=OFF && ninja -C build-bench lantrix_bench
//   cd build-bench/share/lantrix && ../../bench/lantrix_bench --benchmark_filter=AreaSelect
#include <benchmark/benchmark.h>

#include "BenchEditor.h"
#include "BenchGuideScene.h"

#include "app/Preferences.h"
#include "app/WindowSystem.h"
#include "core/Log.h"
#include "gui/GUIDraw.h"
#include "gui/GUIDrawRecorder.h"
#include "rux/src/Buffer.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "scene/Editor.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneTestSupport.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/camera/CameraSceneObject.h"
#include "viewport/VPToolAreaSelect.h"
#include "viewport/ViewportScene.h"

#include <memory>
#include <vector>

using namespace qorv;

namespace {

constexpr float kAreaBenchW = 1600.0f, kAreaBenchH = 1000.0f;

void BM_AreaSelectPass(benchmark::State& state)
{
    if (!RenderDevice::boot(false, false)) {
        state.SkipWithError("no device");
        return;
    }
    bench::GuiBenchEditor bench(3);
    Scene* scene = bench.editor.getScene();
    const int count = int(state.range(0));
    SmartReference<MeshSceneObject> grid = bench::buildAreaSelectGrid(scene, count);
    SmartReference<ViewportScene> view(new ViewportScene());
    view->setBounds(GUIRect(0.0f, 0.0f, kAreaBenchW, kAreaBenchH));
    matrix m;
    m.m[14] = 160.0f;
    view->getCurrentCamera()->setWorldTransform(m);
    SmartReference<VPToolAreaSelectMarquee> tool(new VPToolAreaSelectMarquee());
    tool->loadSettings();
    AreaSelectMask mask{int(kAreaBenchW), int(kAreaBenchH)};
    mask.fillRectangle(vec4(0.0f, 0.0f, 0.0f, 0.0f), vec4(kAreaBenchW, kAreaBenchH, 0.0f, 0.0f));
    for (auto _ : state)
        tool->selectFromBuffer(&mask, view.get());
    state.counters["objects"] = double(grid->children.size());
    tool = nullptr;
    view = nullptr;
}
BENCHMARK(BM_AreaSelectPass)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AreaSelectBareReadback64K(benchmark::State& state)
{
    if (!RenderDevice::boot(false, false)) {
        state.SkipWithError("no device");
        return;
    }
    std::vector<uint32_t> zeros(16384, 0u);
    for (auto _ : state) {
        rux::BufferDesc desc;
        desc.data = zeros.data();
        desc.size = uint32_t(zeros.size() * sizeof(uint32_t));
        desc.shaderStride = 4;
        desc.type = rux::BUFFER_LOAD_STORE_RAW;
        rux::Buffer hits;
        if (!hits.create(desc)) {
            state.SkipWithError("no buffer");
            return;
        }
        rux::Render::finish();
        benchmark::DoNotOptimize(hits.map(rux::BUFFER_MAP_READ));
        hits.unmap();
    }
}
BENCHMARK(BM_AreaSelectBareReadback64K)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
