// Material shaders and parameter records.
//   MaterialFixtureCold/<set>: a fixture set of materials that together hold every
//   shading class (slots 8 to 10 too) made into programs from nothing: resource registry
//   and shader cache emptied, every program requested, then every one finalized (wall
//   time; compiles run on the job queue's workers). Set 0 takes every pass whose entry
//   files exist; set 1 each material's light-pass subroutines on the stand-alone probe
//   entry. Counters: programs, failed (did not compile), missing (passes whose entries
//   are not there).
//   MaterialFixtureWarm/<set>: the same with the shader cache kept on disk.
//   MaterialFixtureInProcess/<set>/<threads> and MaterialFixtureTool/<set>/<processes>:
//   the stages of those programs, their assembled texts, compiled by the in-process
//   compiler and by glslangValidator processes (started with an argument vector).
//   MaterialPassPrograms/<pass>: the fixture's programs of one pass, cold, each
//   finalized (a compute pass makes its pipeline there); counter ms_per_program.
//   MaterialBindParams: 1000 materials x 8 layers, every slot filled, through the
//   material's binding calls; MaterialMemcpyRecords: the same record bytes copied record
//   by record. Counter ns_per_record on both.
// Run from the repository root (the shaders are read from data/shader/):
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DLANTRIX_BENCH=ON -DLANTRIX_TESTS=OFF
//   ninja -C build-bench lantrix_bench && build-bench/bench/lantrix_bench --benchmark_filter=Material

#include "core/ChildProcess.h"
#include "core/FileSystem.h"
#include "core/Resource.h"
#include "core/Timer.h"
#include "material/Material.h"
#include "material/MaterialLayerCompositor.h"
#include "material/MaterialShader.h"
#include "material/MaterialSubroutine.h"
#include "render/Binder.h"
#include "render/RenderState.h"
#include "render/SceneRenderer.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/ShaderCode.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/shader/ShaderCompiler.h"
#include "rux/src/shader/ShaderCompilerCache.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace qorv;

bool shaderBenchDevice()
{
    static const bool ok = RenderDevice::isBooted() || RenderDevice::boot(false, false);
    return ok;
}

bool fileExists(const char* path) { return path && access(path, R_OK) == 0; }

// A material whose slot s holds class `column` of the slot's row (wrapping), so that
// four materials hold every class; all 16 slots filled.
SmartReference<Material> fixtureMaterial(uint32_t column)
{
    std::string text;
    for (uint32_t slot = 0; slot < 16; ++slot) {
        uint32_t count = 0;
        while (count < 8 && MaterialSubroutine::ClassNames[slot][count])
            ++count;
        if (!count)
            continue;
        text += std::string("@Sub ") + MaterialSubroutine::SlotNames[slot] + " = " +
                MaterialSubroutine::ClassNames[slot][column % count] + "\n@End\n\n";
    }
    SmartReference<Material> m(new Material());
    if (!m->fromString(text.c_str()))
        return nullptr;
    m->build();
    return m;
}

const std::vector<SmartReference<Material>>& fixtureMaterials()
{
    static std::vector<SmartReference<Material>> sMaterials = [] {
        std::vector<SmartReference<Material>> out;
        for (uint32_t column = 0; column < 4; ++column)
            if (SmartReference<Material> m = fixtureMaterial(column))
                out.push_back(m);
        return out;
    }();
    return sMaterials;
}

struct Program {
    std::string paths[rux::kShaderStageCount];
    ShaderResourceDesc desc;
    MaterialPass pass = 0;
};

struct ProgramSet {
    std::vector<Program> programs;
    uint32_t missing = 0;  // passes whose entry files are not there
};

// Set 0: every pass of every fixture material whose entries exist. Set 1: the light
// pass's subroutines of each fixture material on the probe entry.
ProgramSet collectPrograms(int set, int onlyPass = -1)
{
    ProgramSet out;
    for (const SmartReference<Material>& m : fixtureMaterials())
        for (MaterialPass pass = 0; pass < kMaterialPassCount; ++pass) {
            if (onlyPass >= 0 && pass != MaterialPass(onlyPass))
                continue;
            Program p;
            p.pass = pass;
            p.desc = m->getPassShaders(pass)->desc;
            if (set == 1) {
                if (pass != 5)
                    continue;
                p.paths[rux::SHADER_VERTEX] = "data/shader/mat/probe.vert";
                p.paths[rux::SHADER_PIXEL] = "data/shader/mat/probe.frag";
                out.programs.push_back(p);
                continue;
            }
            const char* paths[rux::kShaderStageCount];
            if (!m->getShaderSources(pass, p.desc, paths))
                continue;
            bool present = true;
            for (uint32_t s = 0; s < rux::kShaderStageCount; ++s) {
                p.paths[s] = paths[s] ? paths[s] : "";
                present = present && (!paths[s] || fileExists(paths[s]));
            }
            if (present)
                out.programs.push_back(p);
            else
                ++out.missing;
        }
    return out;
}

struct Made {
    std::vector<SmartReference<ShaderResource>> shaders;
    uint32_t failed = 0;
};

// Requests every program, then finalizes every one: the compiles overlap on the workers.
Made makePrograms(const ProgramSet& set)
{
    Made made;
    for (const Program& p : set.programs) {
        const char* paths[rux::kShaderStageCount];
        for (uint32_t s = 0; s < rux::kShaderStageCount; ++s)
            paths[s] = p.paths[s].c_str();
        SmartReference<ShaderResource> shader = ShaderResource::create(paths, p.desc);
        if (shader)
            made.shaders.push_back(shader);
        else
            ++made.failed;
    }
    for (const SmartReference<ShaderResource>& shader : made.shaders)
        if (!shader->finalize())
            ++made.failed;
    return made;
}

constexpr const char* kCacheIdentifier = "Bench_MaterialFixture";

std::string cacheFolder()
{
    std::string folder;
    FileSystem::getUserDirectory(folder, FileSystem::AppDirectoryName);
    return folder + "/cache/" + kCacheIdentifier;
}

void forgetPrograms()
{
    Resource::clearCache(ShaderResource::kType);
    Resource::clearCache(CodeResource::kType);
}

void reportSet(benchmark::State& state, const ProgramSet& set, uint32_t failed)
{
    state.counters["programs"] = benchmark::Counter(double(set.programs.size()));
    state.counters["failed"] = benchmark::Counter(double(failed));
    state.counters["missing"] = benchmark::Counter(double(set.missing));
}

void runFixture(benchmark::State& state, bool warm)
{
    if (!shaderBenchDevice()) {
        state.SkipWithError("no device");
        return;
    }
    const ProgramSet set = collectPrograms(int(state.range(0)));
    if (set.programs.empty()) {
        reportSet(state, set, 0);
        state.SkipWithError("no program of this set has its entry files yet");
        return;
    }
    FileSystem::deleteFolder(cacheFolder().c_str());
    ShaderCompilerCache::buildListing(kCacheIdentifier);
    if (warm) {
        forgetPrograms();
        makePrograms(set);
    }
    uint32_t failed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        forgetPrograms();
        if (!warm)
            FileSystem::deleteFolder(cacheFolder().c_str());
        ShaderCompilerCache::buildListing(kCacheIdentifier);
        state.ResumeTiming();
        Made made = makePrograms(set);
        failed = made.failed;
        state.PauseTiming();
        made.shaders.clear();
        state.ResumeTiming();
    }
    reportSet(state, set, failed);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(set.programs.size()));
    forgetPrograms();
    ShaderCompilerCache::buildListing(nullptr);
    FileSystem::deleteFolder(cacheFolder().c_str());
}

void MaterialFixtureCold(benchmark::State& state) { runFixture(state, false); }
BENCHMARK(MaterialFixtureCold)->ArgName("set")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void MaterialFixtureWarm(benchmark::State& state) { runFixture(state, true); }
BENCHMARK(MaterialFixtureWarm)->ArgName("set")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- the assembled stage texts, compiled in-process and by the command-line tool

struct StageText {
    rux::ShaderType type;
    std::string text;  // complete, preamble included
    const char* toolStage;
};

std::vector<StageText> stageTexts(int set)
{
    static const char* const kToolStages[rux::kShaderStageCount] = {"vert", "tesc", "tese", "geom", "frag", "comp"};
    std::vector<StageText> out;
    if (!shaderBenchDevice())
        return out;
    forgetPrograms();
    ShaderCompilerCache::buildListing(nullptr);
    Made made = makePrograms(collectPrograms(set));
    for (const SmartReference<ShaderResource>& shader : made.shaders)
        for (uint32_t s = 0; s < rux::kShaderStageCount; ++s) {
            const std::string& text = shader->getStageText(s);
            if (text.empty())
                continue;
            const auto type = static_cast<rux::ShaderType>(s);
            if (char* full = rux::ShaderCode::prepareSource(text.c_str(), type)) {
                out.push_back({type, full, kToolStages[s]});
                rux::ShaderCode::freeSource(full);
            }
        }
    made.shaders.clear();
    forgetPrograms();
    return out;
}

const std::vector<StageText>& stageTextsOf(int set)
{
    static std::vector<StageText> sSets[2] = {stageTexts(0), stageTexts(1)};
    return sSets[set & 1];
}

// Runs job(i) for i below count on `workers` threads; the number of jobs that failed.
template <class Job>
uint32_t onWorkers(int workers, size_t count, const Job& job)
{
    std::atomic<size_t> next{0};
    std::atomic<uint32_t> failures{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back([&] {
            for (size_t i; (i = next.fetch_add(1)) < count;)
                if (!job(i))
                    failures.fetch_add(1);
        });
    for (std::thread& t : threads)
        t.join();
    return failures.load();
}

// Both fixture sets, by one and by eight workers.
void setsByWorkers(benchmark::internal::Benchmark* b)
{
    for (int set : {0, 1})
        for (int workers : {1, 8})
            b->Args({set, workers});
    b->UseRealTime()->Unit(benchmark::kMillisecond);
}

void reportStages(benchmark::State& state, size_t stages, uint32_t failed)
{
    state.counters["stages"] = benchmark::Counter(double(stages));
    state.counters["failed"] = benchmark::Counter(double(failed));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(stages));
}

// Included files for the in-process compiler, read from the working folder once and
// kept (the compiler holds the text while it compiles).
struct IncludeFiles {
    std::mutex mutex;
    std::map<std::string, std::pair<bool, std::string>> files;  // readable, text

    static bool read(const char* name, void* user, const char** data, uint32_t* size)
    {
        auto* self = static_cast<IncludeFiles*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        auto found = self->files.find(name);
        if (found == self->files.end()) {
            std::ifstream in(name, std::ios::binary);
            std::stringstream text;
            if (in)
                text << in.rdbuf();
            found = self->files.emplace(name, std::make_pair(bool(in), text.str())).first;
        }
        if (!found->second.first)
            return false;
        *data = found->second.second.data();
        *size = uint32_t(found->second.second.size());
        return true;
    }
};

bool compileInProcess(const StageText& stage, IncludeFiles& includes)
{
    std::vector<uint32_t> words;
    rux::ShaderCodeDesc desc;
    desc.source = stage.text.c_str();
    desc.type = stage.type;
    desc.includeCallback = &IncludeFiles::read;
    desc.includeUserData = &includes;
    return rux::compileShader(desc, rux::ShaderCompileSettings(), words);
}

void MaterialFixtureInProcess(benchmark::State& state)
{
    const std::vector<StageText>& all = stageTextsOf(int(state.range(0)));
    if (all.empty()) {
        state.SkipWithError("no stage texts in this set");
        return;
    }
    // The included files are read before timing, as the shader layer has them loaded.
    IncludeFiles includes;
    for (const StageText& stage : all)
        compileInProcess(stage, includes);
    uint32_t failed = 0;
    for (auto _ : state)
        failed = onWorkers(int(state.range(1)), all.size(), [&](size_t i) { return compileInProcess(all[i], includes); });
    reportStages(state, all.size(), failed);
}
BENCHMARK(MaterialFixtureInProcess)->ArgNames({"set", "threads"})->Apply(setsByWorkers);

void MaterialFixtureTool(benchmark::State& state)
{
    const std::vector<StageText>& all = stageTextsOf(int(state.range(0)));
    if (all.empty()) {
        state.SkipWithError("no stage texts in this set");
        return;
    }
    char folderTemplate[] = "/tmp/material-shader-bench-XXXXXX";
    const char* made = mkdtemp(folderTemplate);
    if (!made) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string folder = made;
    std::vector<std::string> files;
    for (size_t i = 0; i < all.size(); ++i) {
        files.push_back(folder + "/stage" + std::to_string(i) + ".hlsl");
        std::ofstream(files.back(), std::ios::binary) << all[i].text;
    }
    // Includes name files from the repository root, as the in-process compiler reads them.
    char cwd[4096] = {};
    const std::string includeRoot = getcwd(cwd, sizeof(cwd)) ? std::string("-I") + cwd : std::string("-I.");
    uint32_t failed = 0;
    for (auto _ : state)
        failed = onWorkers(int(state.range(1)), all.size(), [&](size_t i) {
            const std::vector<std::string> argv = {
                "glslangValidator", "-D", "-V", "-e", "main", "-S", all[i].toolStage,
                "--target-env", "vulkan1.1", "--hlsl-iomap", "--auto-map-bindings",
                "-DRUX_D3D_SM=66", includeRoot, "-o", "/dev/null", files[i]};
            std::string output;
            int status = -1;
            return ChildProcess::run(argv, output, status) && status == 0;
        });
    reportStages(state, all.size(), failed);
    for (const std::string& f : files)
        std::remove(f.c_str());
    FileSystem::deleteFolder(folder.c_str());
}
BENCHMARK(MaterialFixtureTool)->ArgNames({"set", "processes"})->Apply(setsByWorkers);

// One pass's programs of the fixture set, cold, one after the other.
void MaterialPassPrograms(benchmark::State& state)
{
    if (!shaderBenchDevice()) {
        state.SkipWithError("no device");
        return;
    }
    const ProgramSet set = collectPrograms(0, int(state.range(0)));
    if (set.programs.empty()) {
        reportSet(state, set, 0);
        state.SkipWithError("no program: the pass has no material shader, or its entry files are missing");
        return;
    }
    uint32_t failed = 0;
    uint64_t ticks = 0;
    ShaderCompilerCache::buildListing(nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        forgetPrograms();
        ShaderCompilerCache::buildListing(nullptr);
        state.ResumeTiming();
        const uint64_t start = Timer::ticks();
        failed = 0;
        for (const Program& p : set.programs) {
            ProgramSet one;
            one.programs.push_back(p);
            failed += makePrograms(one).failed;
        }
        ticks += Timer::ticks() - start;
    }
    reportSet(state, set, failed);
    state.counters["ms_per_program"] =
        benchmark::Counter(double(ticks) / 1e6 / double(set.programs.size()) / double(state.iterations()));
    forgetPrograms();
}
BENCHMARK(MaterialPassPrograms)->ArgName("pass")->DenseRange(0, 23)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- parameter records

constexpr int kBindMaterials = 1000;
constexpr uint32_t kBindLayers = 8;

// A mask-layered material with every slot filled (classes with records where a slot has
// a choice) and eight layers.
SmartReference<Material> bindMaterial()
{
    static const char* const kClasses[16] = {
        "SRDisplacementHeight",       "SRSurfaceNormalMap",        "SRAlbedoMap",
        "SRDiffusionMicrofiber",      "SRTransmissionSubsurfaceDiffusion",
        "SRReflectionAnisotropic",    "SRMicrosurfaceAdvancedMap", "SRReflectivityMetalnessAdvanced",
        "SRReflectionGGX",            "SRMicrosurfaceRoughnessMap", "SRReflectivityIOR",
        "SREmissiveMap",              "SROcclusionMap",            "SRTransparencyDither",
        "SRTextureUv",                "SRMerge"};
    std::string text;
    for (uint32_t slot = 0; slot < 16; ++slot)
        text += std::string("@Sub ") + MaterialSubroutine::SlotNames[slot] + " = " + kClasses[slot] + "\n@End\n\n";
    SmartReference<Material> m(new Material());
    if (!m->fromString(text.c_str()))
        return nullptr;
    m->setCompositionMode(LayeringMask);
    for (uint32_t layer = 1; layer < kBindLayers; ++layer)
        m->addLayer(layer);
    return m;
}

struct BindFixture {
    BindFixture() : renderer(MaterialRenderer::Raster), state(SceneRenderOptions{})
    {
        for (int i = 0; i < kBindMaterials; ++i)
            if (SmartReference<Material> m = bindMaterial())
                materials.push_back(m);
        // The records one material writes, by size, in order.
        if (materials.empty())
            return;
        Binder binder;
        uint32_t before = 0;
        for (uint32_t layer = 0; layer < kBindLayers; ++layer) {
            // The same order as the material's binding call, one writer at a time.
            Material* m = materials[0].get();
            auto take = [&] {
                if (binder.used > before)
                    recordSizes.push_back(binder.used - before);
                before = binder.used;
            };
            for (uint32_t slot : {15u, 14u})
                if (MaterialSubroutine* s = m->getSubroutine(slot)) {
                    s->bindParams(&renderer, binder, &state, layer, s->getLayerData(layer));
                    binder.commit();
                    take();
                }
            if (m->getCompositor()) {
                m->getCompositor()->bindParams(binder, layer);
                binder.commit();
                take();
            }
            for (uint32_t slot = 0; slot < 14; ++slot)
                if (MaterialSubroutine* s = m->getSubroutine(slot)) {
                    s->bindParams(&renderer, binder, &state, layer, s->getLayerData(layer));
                    binder.commit();
                    take();
                }
        }
        bytes.assign(binder.params.data(), binder.params.data() + binder.used);
    }
    SceneRenderer renderer;
    RenderState state;
    std::vector<SmartReference<Material>> materials;
    std::vector<uint32_t> recordSizes;  // of one material's eight layers
    std::vector<uint8_t> bytes;         // the same records
};

BindFixture& bindFixture()
{
    static BindFixture f;
    return f;
}

void reportRecords(benchmark::State& state, const BindFixture& f, uint64_t ticks)
{
    const double records = double(f.recordSizes.size()) * double(f.materials.size());
    state.counters["records"] = benchmark::Counter(records);
    state.counters["bytes"] = benchmark::Counter(double(f.bytes.size()) * double(f.materials.size()));
    state.counters["ns_per_record"] = benchmark::Counter(double(ticks) / records / double(state.iterations()));
    state.SetItemsProcessed(int64_t(records) * int64_t(state.iterations()));
}

void MaterialBindParams(benchmark::State& state)
{
    BindFixture& f = bindFixture();
    if (f.materials.empty() || f.recordSizes.empty()) {
        state.SkipWithError("the fixture material did not read or writes no record");
        return;
    }
    size_t used = 0;
    uint64_t ticks = 0;
    for (auto _ : state) {
        const uint64_t start = Timer::ticks();
        Binder binder;
        for (const SmartReference<Material>& m : f.materials)
            for (uint32_t layer = 0; layer < kBindLayers; ++layer)
                m->bindParams(&f.renderer, binder, &f.state, layer, 0);
        benchmark::DoNotOptimize(binder.params.data());
        ticks += Timer::ticks() - start;
        used = binder.used;
    }
    if (used != f.bytes.size() * f.materials.size())
        state.SkipWithError("the binding calls wrote other bytes than the fixture's records");
    reportRecords(state, f, ticks);
}
BENCHMARK(MaterialBindParams)->Unit(benchmark::kMillisecond);

// The same records copied one by one into a buffer growing as the binder's does.
void MaterialMemcpyRecords(benchmark::State& state)
{
    BindFixture& f = bindFixture();
    if (f.materials.empty() || f.recordSizes.empty()) {
        state.SkipWithError("the fixture material did not read or writes no record");
        return;
    }
    uint64_t ticks = 0;
    for (auto _ : state) {
        const uint64_t start = Timer::ticks();
        std::vector<uint8_t> out;
        out.reserve(Binder::ParamBuffer::kGrowStep);
        for (size_t m = 0; m < f.materials.size(); ++m) {
            size_t at = 0;
            for (uint32_t size : f.recordSizes) {
                const size_t end = out.size();
                out.resize(end + size);
                std::memcpy(out.data() + end, f.bytes.data() + at, size);
                at += size;
            }
        }
        benchmark::DoNotOptimize(out.data());
        ticks += Timer::ticks() - start;
    }
    reportRecords(state, f, ticks);
}
BENCHMARK(MaterialMemcpyRecords)->Unit(benchmark::kMillisecond);

}  // namespace
