// Shader path: stage compiles per second with N worker threads against the compiler's
// command-line tool run N-way on the same assembled texts, and the time until the
// programs of data/shader/ are ready with a cold and with a warm shader cache.
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DLANTRIX_BENCH=ON -DLANTRIX_TESTS=OFF
//   ninja -C build-bench lantrix_bench && (cd . && build-bench/bench/lantrix_bench --benchmark_filter=Shader)
// Run from the repository root (the shaders are read from data/shader/).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/ChildProcess.h"
#include "core/FileSystem.h"
#include "core/Resource.h"
#include "rux/src/ShaderCode.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/shader/ShaderCompiler.h"
#include "rux/src/shader/ShaderCompilerCache.h"

namespace {

using namespace rux;

// Measures shader compilation at two levels. For single stages, one list of assembled texts is
// shared by two benchmarks: one compiles it in process on N threads, the other starts a
// glslangValidator process per text from N threads, so both rates count the same work. For whole
// programs, a fixed set of six is created and finalized, with the disk cache either emptied before
// each iteration or filled beforehand. The program benchmark depends on the in-memory resource
// caches and the cache listing, which are global, and resets them when it ends.
struct Stage {
    ShaderType type;
    std::string text; // complete, preamble included
    const char* toolStage;
};

// A path that cannot be opened gives an empty string, so the working directory matters here.
std::string readFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The data/shader/ stages, each in four variants that differ by a define, so every
// compile is of a distinct text.
const std::vector<Stage>& stages()
{
    // Built on the first call and kept for the whole run: 5 files times 4 variants give 20 stages.
    // Both compile benchmarks call stages() before their timed loop, so reading and preparing the
    // sources is not measured.
    static std::vector<Stage> sStages = [] {
        struct File {
            const char* path;
            ShaderType type;
            const char* toolStage;
        };
        const File files[] = {
            {"data/shader/basic/triangle.vert", SHADER_VERTEX, "vert"},
            {"data/shader/basic/triangle.frag", SHADER_PIXEL, "frag"},
            {"data/shader/basic/textured.vert", SHADER_VERTEX, "vert"},
            {"data/shader/basic/textured.frag", SHADER_PIXEL, "frag"},
            {"data/shader/basic/fill.comp", SHADER_COMPUTE, "comp"},
        };
        std::vector<Stage> out;
        for (const File& f : files) {
            const std::string source = readFile(f.path);
            for (int variant = 0; variant < 4; ++variant) {
                const std::string text = "#define BENCH_VARIANT " + std::to_string(variant) + "\n" + source;
                char* full = ShaderCode::prepareSource(text.c_str(), f.type);
                // The Stage's std::string copies the text, which is why the buffer from
                // prepareSource can be freed right after.
                out.push_back({f.type, full, f.toolStage});
                ShaderCode::freeSource(full);
            }
        }
        return out;
    }();
    return sStages;
}

void BM_ShaderCompileInProcess(benchmark::State& state)
{
    const std::vector<Stage>& all = stages();
    const int workers = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::atomic<size_t> next{0};
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int w = 0; w < workers; ++w) {
            threads.emplace_back([&] {
                // One output buffer per thread, reused from stage to stage; a shared one would be
                // a data race.
                std::vector<uint32_t> words;
                // fetch_add hands each index to exactly one worker, so no lock is needed and a
                // thread that draws quick stages simply takes more. A worker stops at its first
                // index past the end: with 20 stages and 8 workers the counter finishes at 28.
                for (size_t i; (i = next.fetch_add(1)) < all.size();) {
                    ShaderCodeDesc desc;
                    desc.source = all[i].text.c_str();
                    desc.type = all[i].type;
                    if (!compileShader(desc, ShaderCompileSettings(), words))
                        failures.fetch_add(1);
                }
            });
        }
        // The workers hold references to this iteration's locals, so they must end before it does;
        // the failure count is also complete only after the joins.
        for (std::thread& t : threads)
            t.join();
        if (failures.load())
            state.SkipWithError("a stage failed to compile");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(all.size()));
}
// The compiling happens on the workers while the benchmark's own thread mostly waits in join().
// Real time therefore has to drive the rate, or the effect of more workers would not show.
BENCHMARK(BM_ShaderCompileInProcess)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same texts through the command-line compiler, N processes at a time.
void BM_ShaderCompileTool(benchmark::State& state)
{
    const std::vector<Stage>& all = stages();
    const int workers = static_cast<int>(state.range(0));
    std::string folder = "/tmp/lantrix_shader_bench";
    qorv::FileSystem::createFolder(folder.c_str());
    std::vector<std::string> files;
    // Written before the timed loop. files[i] keeps the index of all[i], which the workers rely on
    // to pair a path with its stage.
    for (size_t i = 0; i < all.size(); ++i) {
        files.push_back(folder + "/stage" + std::to_string(i) + ".hlsl");
        std::ofstream(files.back(), std::ios::binary) << all[i].text;
    }
    for (auto _ : state) {
        std::atomic<size_t> next{0};
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int w = 0; w < workers; ++w) {
            threads.emplace_back([&] {
                for (size_t i; (i = next.fetch_add(1)) < all.size();) {
                    // -D marks the input as HLSL and -V asks for SPIR-V. -S is needed because the
                    // .hlsl suffix does not tell the stage. The result goes to /dev/null, so no
                    // output files pile up in the folder.
                    const std::vector<std::string> argv = {
                        "glslangValidator", "-D", "-V", "-e", "main", "-S", all[i].toolStage,
                        "--target-env", "vulkan1.1", "--hlsl-iomap", "--auto-map-bindings",
                        "-DRUX_D3D_SM=66", "-o", "/dev/null", files[i]};
                    std::string output;
                    int status = -1;
                    if (!qorv::ChildProcess::run(argv, output, status) || status != 0)
                        failures.fetch_add(1);
                }
            });
        }
        for (std::thread& t : threads)
            t.join();
        if (failures.load()) {
            state.SkipWithError("glslangValidator failed or is missing");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(all.size()));
    qorv::FileSystem::deleteFolder(folder.c_str());
}
BENCHMARK(BM_ShaderCompileTool)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

// Every program of the set requested and finalized, from nothing loaded.
void buildProgramSet()
{
    // Clearing comes before the requests, since a program still cached from an earlier call could
    // otherwise be handed back and the timing would miss its build.
    qorv::Resource::clearCache(qorv::ShaderResource::kType);
    qorv::Resource::clearCache(qorv::CodeResource::kType);
    qorv::ShaderResourceDesc none, alphaOnly, waveInfo;
    alphaOnly.defines = {{"ALPHA_ONLY"}};
    waveInfo.defines = {{"WAVE_INFO"}};
    std::vector<qorv::SmartReference<qorv::ShaderResource>> shaders = {
        qorv::ShaderResource::create("data/shader/basic/triangle.vert", "data/shader/basic/triangle.frag", none),
        qorv::ShaderResource::create("data/shader/basic/textured.vert", "data/shader/basic/textured.frag", none),
        qorv::ShaderResource::create("data/shader/basic/textured.vert", "data/shader/basic/textured.frag", alphaOnly),
        qorv::ShaderResource::create("data/shader/basic/fill.comp", none),
        qorv::ShaderResource::create("data/shader/basic/fill.comp", waveInfo),
        qorv::ShaderResource::create("data/shader/debug/initbuffer.comp", none),
    };
    // Runs only after all six programs have been requested; null entries are passed over.
    for (auto& shader : shaders)
        if (shader)
            shader->finalize();
}

void BM_ShaderProgramsReady(benchmark::State& state)
{
    const bool warm = state.range(0) != 0;
    const char* identifier = "Bench_ShaderProgramsReady";
    std::string folder;
    qorv::FileSystem::getUserDirectory(folder, qorv::FileSystem::AppDirectoryName);
    folder += std::string("/cache/") + identifier;
    // Done for the warm case too, so entries left by an earlier run cannot stand in for those
    // built below.
    qorv::FileSystem::deleteFolder(folder.c_str());
    if (warm) {
        qorv::ShaderCompilerCache::buildListing(identifier);
        buildProgramSet();
    }
    for (auto _ : state) {
        state.PauseTiming();
        // The deletion sits between pause and resume to stay out of the timing, and comes before
        // buildListing so that the listing does not name files that are gone.
        if (!warm)
            qorv::FileSystem::deleteFolder(folder.c_str());
        state.ResumeTiming();
        qorv::ShaderCompilerCache::buildListing(identifier);
        buildProgramSet();
    }
    qorv::Resource::clearCache(qorv::ShaderResource::kType);
    qorv::Resource::clearCache(qorv::CodeResource::kType);
    qorv::ShaderCompilerCache::buildListing(nullptr);
    qorv::FileSystem::deleteFolder(folder.c_str());
}
BENCHMARK(BM_ShaderProgramsReady)->ArgName("warm")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
