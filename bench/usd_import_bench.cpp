// USD import throughput (benchmarks only): a grid of 1 M quads with face-varying UVs
// as a USDA layer, read three ways: the whole import through the model loader (USD
// layer, composition, welding, triangulation, normals and tangents), the USD layer
// alone (stage open and the mesh's arrays read), and plain text float parsing of the
// same numbers (strtod), the floor of any text reader. The import also reports the
// corners welded per second and its peak memory, measured in a child process.
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DLANTRIX_BENCH=ON -DLANTRIX_TESTS=OFF
//   ninja -C build-bench lantrix_bench && build-bench/bench/lantrix_bench --benchmark_filter=Usd
#include <benchmark/benchmark.h>

#include "core/Log.h"
#include "io/ModelLoader.h"
#include "io/usd/UsdStage.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace qorv;

constexpr uint32_t kUsdGrid = 1000;  // quads a side: 1 M quads, 4 M corners

std::string gridUsda()
{
    static const std::string path = [] {
        char pattern[] = "/tmp/lantrix-usd-bench-XXXXXX";
        const std::string file = std::string(mkdtemp(pattern) ? pattern : "/tmp") + "/grid.usda";
        FILE* f = std::fopen(file.c_str(), "w");
        const uint32_t n = kUsdGrid;
        std::fprintf(f, "#usda 1.0\ndef Mesh \"Grid\" {\n    point3f[] points = [");
        for (uint32_t j = 0; j <= n; ++j)
            for (uint32_t i = 0; i <= n; ++i)
                std::fprintf(f, "%s(%.4f, %.4f, %.4f)", i + j ? ", " : "", i * 0.01, j * 0.01,
                             0.001 * ((i * 7 + j * 13) % 17));
        std::fprintf(f, "]\n    int[] faceVertexCounts = [");
        for (uint32_t q = 0; q < n * n; ++q)
            std::fprintf(f, q ? ", 4" : "4");
        std::fprintf(f, "]\n    int[] faceVertexIndices = [");
        for (uint32_t j = 0; j < n; ++j)
            for (uint32_t i = 0; i < n; ++i) {
                const uint32_t a = j * (n + 1) + i;
                std::fprintf(f, "%s%u, %u, %u, %u", i + j ? ", " : "", a, a + 1, a + n + 2, a + n + 1);
            }
        // Face-varying UVs: one per corner, so no corner welds with another face's.
        std::fprintf(f, "]\n    texCoord2f[] primvars:st = [");
        for (uint32_t q = 0; q < n * n; ++q)
            for (uint32_t k = 0; k < 4; ++k)
                std::fprintf(f, "%s(%.5f, %.5f)", q + k ? ", " : "", (q % n + (k == 1 || k == 2)) / double(n),
                             (q / n + (k >= 2)) / double(n));
        std::fprintf(f, "] (\n        interpolation = \"faceVarying\"\n    )\n}\n");
        std::fclose(f);
        return file;
    }();
    return path;
}

void quietLog()
{
    static bool done = [] {
        const char* argv[] = {"bench", "-log-none"};
        Log::boot(2, argv);
        return true;
    }();
    (void)done;
}

bool importOnce(const std::string& path)
{
    SmartReference<Scene> scene(new Scene(nullptr, true));
    ModelLoader::Params params;
    params.scene = scene.get();
    params.tangentMethod = 1;
    return ModelLoader::readFile(path.c_str(), params) != nullptr;
}

void BM_UsdImportGrid(benchmark::State& state)
{
    quietLog();
    const std::string path = gridUsda();
    for (auto _ : state)
        if (!importOnce(path))
            state.SkipWithError("import failed");
    state.counters["cornersWelded/s"] =
        benchmark::Counter(double(kUsdGrid) * kUsdGrid * 4, benchmark::Counter::kIsIterationInvariantRate);
    // Peak memory of one import in a fresh process.
    const pid_t child = fork();
    if (child == 0)
        _exit(importOnce(path) ? 0 : 1);
    int status = 0;
    struct rusage usage = {};
    if (child > 0 && wait4(child, &status, 0, &usage) == child)
        state.counters["peakMB"] = double(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_UsdImportGrid)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UsdLayerGrid(benchmark::State& state)
{
    quietLog();
    const std::string path = gridUsda();
    for (auto _ : state) {
        std::string error;
        std::unique_ptr<usd::Stage> stage = usd::Stage::open(path, error);
        if (!stage) {
            state.SkipWithError(error.c_str());
            break;
        }
        const usd::Prim mesh = stage->primAtPath("/Grid");
        benchmark::DoNotOptimize(mesh.attribute("points"));
        benchmark::DoNotOptimize(mesh.attribute("primvars:st"));
    }
}
BENCHMARK(BM_UsdLayerGrid)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same count of numbers as the layer holds, parsed with strtod from one buffer.
void BM_UsdTextFloatsFloor(benchmark::State& state)
{
    const uint64_t numbers = uint64_t(kUsdGrid + 1) * (kUsdGrid + 1) * 3 + uint64_t(kUsdGrid) * kUsdGrid * (1 + 4 + 8);
    std::string text;
    text.reserve(numbers * 9);
    for (uint64_t i = 0; i < numbers; ++i)
        text += std::to_string((i * 2654435761u) % 100000 / 1000.0).substr(0, 7) + ", ";
    for (auto _ : state) {
        double sum = 0.0;
        const char* at = text.c_str();
        char* end = nullptr;
        for (uint64_t i = 0; i < numbers; ++i) {
            sum += std::strtod(at, &end);
            at = end + 2;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_UsdTextFloatsFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
