// The content library's index build: the whole build (a HEAD request for the date, the
// cached index read, 5,000 local asset folders, merge, prune by name, sort) over a
// loopback service, against parsing the index text alone with the description reader
// and with cJSON alone. Python's json.load of the same file is timed by hand:
//   python3 -c 'import json,time;t=time.time();json.load(open(P));print(time.time()-t)'
//
//   build-bench/bench/lantrix_bench --benchmark_filter=Library
//
// And a 200 MB payload (incompressible, so inflating and writing dominate) fetched and
// unpacked by a download job, against `curl -s URL | tar xz` run as two programs joined
// by a pipe; each reports the peak resident size of what did the work.
//
// Everything lies below one temporary folder; the service binds 127.0.0.1 only.

#include "app/Preferences.h"
#include "app/brevel/HTTP.h"
#include "core/ChildProcess.h"
#include "library/Library.h"
#include "library/LibraryAssetJob.h"
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/net/LoopbackService.h"

#include <benchmark/benchmark.h>
#include <cjson/cJSON.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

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

constexpr size_t kLibraryPayloadBenchBytes = size_t(200) << 20;

// A served asset "P/Big" whose payload holds one 200 MB file of pseudo-random bytes.
struct LibraryPayloadBenchSetup {
    LibraryPayloadBenchSetup()
    {
        root = libraryBenchFolder() + "/payload";
        const std::string archive = root + "/served/P/Big/Big.tgz";
        if (!fs::exists(archive)) {
            // Written a megabyte at a time: the process's peak size is part of the result.
            fs::create_directories(root + "/source");
            std::ofstream out(root + "/source/Big.bin", std::ios::binary);
            std::string chunk(size_t(1) << 20, '\0');
            uint64_t state = 0x9E3779B97F4A7C15ull;
            for (size_t written = 0; written < kLibraryPayloadBenchBytes; written += chunk.size()) {
                for (size_t i = 0; i + 8 <= chunk.size(); i += 8) {
                    state ^= state << 13;
                    state ^= state >> 7;
                    state ^= state << 17;
                    std::memcpy(&chunk[i], &state, 8);
                }
                out.write(chunk.data(), std::streamsize(chunk.size()));
            }
            out.close();
            fs::create_directories(fs::path(archive).parent_path());
            // Packed by GNU tar in its own process: packing here would leave its buffers
            // in this process's peak size.
            std::string output;
            int status = -1;
            if (!qorv::ChildProcess::run({"tar", "czf", archive, "-C", root + "/source", "."}, output, status) ||
                status != 0)
                std::abort();
            fs::remove_all(root + "/source");
        }
        service = std::make_unique<qorv::nettest::LoopbackService>(
            qorv::nettest::LoopbackService::Options::secure(root + "/served"));
        brevel::HTTP::setCABundle(service->caFile());
        qorv::Preferences::Global.libraryLocalPath = root + "/library";
        qorv::Preferences::Global.libraryUserPath = root + "/userlibrary";
        qorv::Preferences::Global.libraryHost = service->host();
        qorv::Library::boot(false);
        tree = qorv::Library::nodeFromJSON(R"({"P":{"Big":{"name":"Big","contents":{"main":"Big.tgz"}}}})");
    }
    // The 400 MB of archive and copies go with the benchmark (the service first).
    ~LibraryPayloadBenchSetup()
    {
        service.reset();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    LibraryPayloadBenchSetup(const LibraryPayloadBenchSetup&) = delete;
    LibraryPayloadBenchSetup& operator=(const LibraryPayloadBenchSetup&) = delete;

    std::string root;
    std::unique_ptr<qorv::nettest::LoopbackService> service;
    qorv::SmartReference<qorv::Library::Node> tree;
};

double libraryBenchPeakMB(const rusage& usage) { return double(usage.ru_maxrss) / 1024.0; }

void BM_LibraryPayloadDownload(benchmark::State& state)
{
    LibraryPayloadBenchSetup setup;
    qorv::Library::Node* big = setup.tree ? setup.tree->getNodeFromPath("P/Big", false) : nullptr;
    if (!setup.service->ok() || !big) {
        state.SkipWithError("no service or no asset");
        return;
    }
    qorv::Library library;
    library.setAuthenticationToken("");
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    state.counters["RSS before MB"] = libraryBenchPeakMB(before);
    const std::string unpacked = setup.root + "/library/P/Big/contents/Big.bin";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(setup.root + "/library");
        state.ResumeTiming();
        library.download(big, qorv::Library::AssetJob::Contents, nullptr);
        library.waitForTransactions();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak RSS MB"] = libraryBenchPeakMB(usage);
    state.counters["unpacked MB"] = fs::exists(unpacked) ? double(fs::file_size(unpacked)) / 1e6 : 0.0;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kLibraryPayloadBenchBytes));
}
BENCHMARK(BM_LibraryPayloadDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// curl's output piped into tar, both spawned by argument vector. A spawned child starts
// with its parent's peak size on Linux; the parent stays small here.
void BM_LibraryPayloadCurlTar(benchmark::State& state)
{
    LibraryPayloadBenchSetup setup;
    if (!setup.service->ok()) {
        state.SkipWithError(setup.service->error().c_str());
        return;
    }
    const std::string url = "https://" + setup.service->host() + "/P/Big/Big.tgz";
    const std::string target = setup.root + "/curl";
    const std::string ca = setup.service->caFile();
    double peak = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(target);
        fs::create_directories(target);
        state.ResumeTiming();
        int link[2];
        if (pipe(link) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        std::vector<std::string> curlArgs = {"curl", "-s", "--cacert", ca, url};
        std::vector<std::string> tarArgs = {"tar", "xz", "-C", target};
        auto spawnWith = [&](std::vector<std::string>& args, int from, int to) {
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_adddup2(&actions, from, to);
            posix_spawn_file_actions_addclose(&actions, link[0]);
            posix_spawn_file_actions_addclose(&actions, link[1]);
            pid_t pid = -1;
            if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
                pid = -1;
            posix_spawn_file_actions_destroy(&actions);
            return pid;
        };
        const pid_t curl = spawnWith(curlArgs, link[1], STDOUT_FILENO);
        const pid_t tar = spawnWith(tarArgs, link[0], STDIN_FILENO);
        close(link[0]);
        close(link[1]);
        for (pid_t pid : {curl, tar}) {
            int status = 0;
            rusage usage{};
            if (pid > 0 && wait4(pid, &status, 0, &usage) == pid)
                peak = std::max(peak, libraryBenchPeakMB(usage));
        }
    }
    state.counters["peak RSS MB"] = peak;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kLibraryPayloadBenchBytes));
}
BENCHMARK(BM_LibraryPayloadCurlTar)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
