// The content library's index build: the whole build (a HEAD request for the date, the
// cached index read, 5,000 local asset folders, merge, prune by name, sort) over a
// loopback service, against parsing the index text alone with the description reader
// and with cJSON alone. Python's json.load of the same file is timed by hand:
//   python3 -c 'import json,time;t=time.time();json.load(open(P));print(time.time()-t)'
//
//   build-bench/bench/lantrix_bench --benchmark_filter=Library
//
// Everything lies below one temporary folder; the service binds 127.0.0.1 only.

#include "app/Preferences.h"
#include "app/brevel/HTTP.h"
#include "library/Library.h"
#include <sys/stat.h>

#include "tests/net/LoopbackService.h"

#include <benchmark/benchmark.h>
#include <cjson/cJSON.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kLibraryBenchLocalAssets = 5000;
constexpr int kLibraryBenchPerFolder = 100;

std::string libraryBenchFolder()
{
    static const std::string folder = [] {
        std::string pattern = "/tmp/lantrix-library-bench-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        return pattern;
    }();
    return folder;
}

// An index of `assets` materials in folders of 100, as the service serves it.
std::string libraryBenchIndex(int assets)
{
    std::string text = "{\"Materials\":{";
    for (int folder = 0; folder * kLibraryBenchPerFolder < assets; ++folder) {
        text += (folder ? ",\"F" : "\"F") + std::to_string(folder) + "\":{";
        for (int i = 0; i < kLibraryBenchPerFolder && folder * kLibraryBenchPerFolder + i < assets; ++i) {
            const std::string name = "Asset" + std::to_string(folder * kLibraryBenchPerFolder + i);
            text += (i ? ",\"" : "\"") + name + "\":{\"_info\":{\"name\":\"" + name +
                    "\",\"version\":2,\"author\":\"bench\",\"type\":\"material\",\"tags\":[\"a\",\"b\"],"
                    "\"contents\":{\"main\":\"" + name + ".tgz\"},\"preview\":{\"small\":\"s.png\",\"large\":\"l.png\"}}}";
        }
        text += "}";
    }
    return text + "}}";
}

void writeLibraryBenchFile(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A library of `assets` served assets, the first 5,000 also on disk; booted on it.
struct LibraryBenchSetup {
    explicit LibraryBenchSetup(int assets)
    {
        root = libraryBenchFolder() + "/" + std::to_string(assets);
        fs::remove_all(root);
        index = libraryBenchIndex(assets);
        writeLibraryBenchFile(root + "/served/index.json", index);
        for (int i = 0; i < kLibraryBenchLocalAssets && i < assets; ++i) {
            const std::string name = "Asset" + std::to_string(i);
            const std::string folder =
                root + "/library/Materials/F" + std::to_string(i / kLibraryBenchPerFolder) + "/" + name;
            writeLibraryBenchFile(folder + "/info.json", "{\"name\":\"" + name + "\",\"version\":1}");
        }
        service = std::make_unique<qorv::nettest::LoopbackService>(
            qorv::nettest::LoopbackService::Options::secure(root + "/served"));
        brevel::HTTP::setCABundle(service->caFile());
        qorv::Preferences::Global.libraryLocalPath = root + "/library";
        qorv::Preferences::Global.libraryUserPath = root + "/userlibrary";
        qorv::Preferences::Global.libraryHost = service->host();
        qorv::Library::boot(false);
    }
    std::string root;
    std::string index;
    std::unique_ptr<qorv::nettest::LoopbackService> service;
};

void BM_LibraryBuildIndex(benchmark::State& state)
{
    LibraryBenchSetup setup(int(state.range(0)));
    if (!setup.service->ok()) {
        state.SkipWithError(setup.service->error().c_str());
        return;
    }
    qorv::Library library;
    library.buildIndex();  // fetches and caches the index; the timed builds find it unchanged
    for (auto _ : state) {
        library.buildIndex();
        benchmark::DoNotOptimize(library.getTree().get());
    }
    const qorv::Library::Node* wood = library.getTree()->getNodeFromPath("Materials/F0/Asset0", false);
    state.counters["outdated"] = wood && wood->isOutdated;
    state.counters["index MB"] = double(setup.index.size()) / 1e6;
}
BENCHMARK(BM_LibraryBuildIndex)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_LibraryIndexParse(benchmark::State& state)
{
    const std::string text = libraryBenchIndex(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(qorv::Library::nodeFromJSON(text.c_str()).get());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_LibraryIndexParse)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_LibraryIndexCJSONAlone(benchmark::State& state)
{
    const std::string text = libraryBenchIndex(int(state.range(0)));
    for (auto _ : state) {
        cJSON* value = cJSON_Parse(text.c_str());
        benchmark::DoNotOptimize(value);
        cJSON_Delete(value);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_LibraryIndexCJSONAlone)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
