// The first dab of a session on lavapipe: one dab drawn over a plane mesh into a fresh
// 1024 x 1024 stroke buffer until the device is done, right after the device started.
// Cold: its program is built by the dab. Warm: the brush's warm-up (its 28 program
// requests, as before a first stroke) ran first, outside the timing; "warmup_ms" is
// what the requests took, "warmup_compiled_ms" the time until their programs had
// compiled in the background, "warmup_programs" the programs its requests made (fewer
// than 28 where keys coincide). Shader cache on: the compiled stage code and the driver's pipeline
// cache kept from an earlier session are there; off: neither is (a first start). Each
// iteration restarts the device first, in a per-user folder of the benchmark's own, as
// a new session starts. "programs_built" counts the programs the dab itself
// asked for (0: the warm-up covered it). Run from the program folder
// (build/share/lantrix) so "data/..." resolves.

#include "PaintBenchPlane.h"

#include "paint/Brush.h"
#include "paint/GPUSplot.h"
#include "paint/PaintMeshTestSupport.h"
#include "paint/PaintShaderPermutation.h"
#include "paint/StrokeBufferGpu.h"
#include "paint/StrokeMeshPaint.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/shader/ShaderCompilerCache.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using namespace qorv;

namespace {

constexpr int kFirstDabSide = 1024;

// Points the per-user folder at a scratch folder for as long as it lives; the
// compiled-code cache is held in memory only afterwards.
class FirstDabUserFolder {
public:
    FirstDabUserFolder()
    {
        const char* old = std::getenv("XDG_DATA_HOME");
        if (old)
            mOld = old;
        std::string pattern = (std::filesystem::temp_directory_path() / "lantrix-first-dab-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            mPath = pattern;
        setenv("XDG_DATA_HOME", mPath.c_str(), 1);
    }
    ~FirstDabUserFolder()
    {
        ShaderCompilerCache::buildListing(nullptr);
        if (mOld)
            setenv("XDG_DATA_HOME", mOld->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        std::error_code ec;
        std::filesystem::remove_all(mPath, ec);
    }
    bool valid() const { return !mPath.empty(); }
    // Forgets every cache a session kept there.
    void clear() const
    {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(mPath, ec))
            std::filesystem::remove_all(entry.path(), ec);
    }

private:
    std::string mPath;
    std::optional<std::string> mOld;
};

// A new session: the device released (every program with it, the driver's pipeline
// cache written to the per-user folder first) and started again, the compiled-code
// cache listing the per-user folder. With the cache off the folder is emptied before
// the start and the compiled code held in memory only: the new device finds neither.
bool firstDabSession(const FirstDabUserFolder& folder, bool cache)
{
    RenderDevice::release();
    if (!cache)
        folder.clear();
    if (!RenderDevice::boot(false, false))
        return false;
    ShaderCompilerCache::buildListing(cache ? RenderDevice::getIdentifier() : nullptr);
    return true;
}

// What one dab needs on the device, made in the session.
struct FirstDabScene {
    FirstDabScene() : scene(bench::paintBenchPlaneFaces(), kFirstDabSide, kFirstDabSide)
    {
        ok = buffer.create(kFirstDabSide, kFirstDabSide);
        data.initialize(brush, kFirstDabSide, kFirstDabSide, 1.0f, 0.001f);
        StrokePoint p;
        p.uvPosition = vec4(0.5f, 0.5f, 0, 0);
        p.surfacePosition = vec4(0.0f, 0.0f, 0.0f, 1.0f);
        p.radius = 0.02f;
        p.hardness = 0.5f;
        p.flow = 0.5f;
        splot = generateGPUSplot(p, data, p.flow);
        splot.subMesh = scene.sub.get();
        situation.activeChannels = ChannelBitmask(1u << 2);
    }
    bool draw()
    {
        const bool drawn =
            painter.paintStrokePortion(buffer, {testing::paintSceneDraw(scene)}, {splot}, brush, portion, situation);
        rux::Render::finish();
        return drawn;
    }

    testing::GBufferTestScene scene;
    StrokeBufferGpu buffer;
    Brush brush;
    GenerateSplotData data;
    GPUSplot splot;
    StrokeMeshPainter painter;
    PaintPortion portion;
    PaintShaderSituation situation;
    bool ok = false;
};

// Arguments: 1 warm (the warm-up ran first), 1 shader cache on.
void BM_PaintFirstDab(benchmark::State& state)
{
    const bool warm = state.range(0) != 0, cache = state.range(1) != 0;
    FirstDabUserFolder folder;
    if (!folder.valid()) {
        state.SkipWithError("no scratch folder");
        return;
    }
    // An earlier session that built every program the benchmark asks for, which leaves
    // the caches behind as the device goes.
    if (cache) {
        if (!firstDabSession(folder, true)) {
            state.SkipWithError("no device");
            return;
        }
        FirstDabScene earlier;
        PaintShaderCache::shared().preloadShaderPermutations(earlier.brush, earlier.situation);
        if (!earlier.ok || !earlier.draw()) {
            state.SkipWithError("the dab was not drawn");
            return;
        }
    }
    double warmup = 0.0, compiled = 0.0, built = 0.0, programsWarmed = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        bool ok = firstDabSession(folder, cache);
        std::optional<FirstDabScene> dab;
        if (ok) {
            dab.emplace();
            ok = dab->ok;
        }
        if (ok && warm) {
            const auto start = std::chrono::steady_clock::now();
            PaintShaderCache::shared().preloadShaderPermutations(dab->brush, dab->situation);
            const auto requested = std::chrono::steady_clock::now();
            programsWarmed += double(PaintShaderCache::shared().getLoadedShaderPermutations());
            // Its programs compile in the background; the press waits for none of them.
            for (const PaintShaderPermutation& p : paintShaderWarmUp(dab->brush))
                if (SmartReference<ShaderResource> program = PaintShaderCache::shared().getPaintShader(p, dab->situation))
                    program->finalize();
            const auto done = std::chrono::steady_clock::now();
            warmup += std::chrono::duration<double, std::milli>(requested - start).count();
            compiled += std::chrono::duration<double, std::milli>(done - start).count();
        }
        const size_t programs = PaintShaderCache::shared().getLoadedShaderPermutations();
        state.ResumeTiming();
        ok = ok && dab->draw();
        state.PauseTiming();
        built += double(PaintShaderCache::shared().getLoadedShaderPermutations() - programs);
        dab.reset();
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("no device, or the dab was not drawn");
            break;
        }
    }
    const double n = double(state.iterations());
    state.counters["warmup_ms"] = n > 0 ? warmup / n : 0.0;
    state.counters["warmup_compiled_ms"] = n > 0 ? compiled / n : 0.0;
    state.counters["programs_built"] = n > 0 ? built / n : 0.0;
    state.counters["warmup_programs"] = n > 0 ? programsWarmed / n : 0.0;
    state.SetLabel(std::string(warm ? "warm" : "cold") + (cache ? ", shader cache on" : ", shader cache off"));
}
BENCHMARK(BM_PaintFirstDab)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
