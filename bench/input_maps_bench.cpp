// Input maps of a UDIM project: eight 4096 x 4096 PNG tiles decoded and given their
// mip chains by load jobs, on a queue of 1 worker and of one worker per hardware
// thread, against decoding one tile on the calling thread (the bound: one decode x 8 /
// workers).

#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "core/JobQueue.h"
#include "texproject/InputMap.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace qorv;

constexpr uint32_t kInputSide = 4096;
constexpr uint32_t kInputTiles = 8;

// The eight tiles, written once per run: a smooth height-like pattern with a little
// texel noise, so the files compress as scanned maps do rather than as flat colour.
const std::vector<std::string>& inputMapFiles()
{
    static std::vector<std::string> files = [] {
        std::vector<std::string> out;
        const std::string dir =
            (std::filesystem::temp_directory_path() / ("lantrix-input-maps-" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(dir);
        SmartReference<Image> image(Image::create(ImageDesc(kInputSide, kInputSide, ImageFormat::BGRA8)));
        uint32_t seed = 12345;
        for (uint32_t y = 0; y < kInputSide; ++y)
            for (uint32_t x = 0; x < kInputSide; ++x) {
                seed = seed * 1664525u + 1013904223u;
                uint8_t* p = image->getData() + (size_t(y) * kInputSide + x) * 4;
                const uint8_t noise = uint8_t(seed >> 29);
                p[0] = uint8_t((x >> 4) + noise), p[1] = uint8_t((y >> 4) + noise);
                p[2] = uint8_t(((x + y) >> 5) + noise), p[3] = 255;
            }
        const std::string first = dir + "/height_1001.png";
        ImageLoader::writeFile(image.get(), first.c_str());
        for (uint32_t i = 0; i < kInputTiles; ++i) {
            const std::string path = dir + "/height_" + std::to_string(1001 + i) + ".png";
            if (i > 0)
                std::filesystem::copy_file(first, path, std::filesystem::copy_options::overwrite_existing);
            out.push_back(path);
        }
        return out;
    }();
    return files;
}

rux::TextureDesc inputMapDesc()
{
    rux::TextureDesc desc;
    desc.width = desc.height = kInputSide;
    return desc;
}

// Argument: workers (0: one per hardware thread).
void BM_InputMaps8Tiles4096(benchmark::State& state)
{
    const std::vector<std::string>& files = inputMapFiles();
    const uint32_t workers = state.range(0) ? uint32_t(state.range(0)) : JobQueue::hardwareThreads();
    JobQueue queue(workers);
    for (auto _ : state) {
        std::vector<SmartReference<InputMapLoadJob>> jobs;
        for (const std::string& path : files)
            if (SmartReference<InputMapLoadJob> job = InputMap::jobFromFile(path.c_str(), inputMapDesc(), 0)) {
                queue.submit(job);
                jobs.push_back(job);
            }
        for (const SmartReference<InputMapLoadJob>& job : jobs)
            queue.wait(job.get());
        if (jobs.size() != files.size() || !jobs.back()->image)
            state.SkipWithError("an input map did not load");
    }
    state.counters["workers"] = double(workers);
}
BENCHMARK(BM_InputMaps8Tiles4096)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InputMapOneDecodeBound(benchmark::State& state)
{
    const std::string& path = inputMapFiles().front();
    for (auto _ : state) {
        SmartReference<InputMapLoadJob> job = InputMap::jobFromFile(path.c_str(), inputMapDesc(), 0);
        if (!job) {
            state.SkipWithError("the input map is missing");
            break;
        }
        job->execute();
        benchmark::DoNotOptimize(job->image.get());
    }
}
BENCHMARK(BM_InputMapOneDecodeBound)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
