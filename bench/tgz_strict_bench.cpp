// The strict unpack of a downloaded payload (from memory into a fresh folder) against
// the system's tar reading the same archive from a pipe, and zlib's inflate alone,
// which bounds both. The payload: 200 MB in 50 files of mixed, partly compressible data.

#include "core/Compression.h"
#include "core/MemoryStream.h"
#include "core/Tar.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Times three readers of one gzip-compressed tar held in memory: the strict unpack, a tar child
// process fed through a pipe, and a bare inflate that stores no files. They share one payload,
// built before the first timed loop that needs it. Both extracting benchmarks empty their own
// folder inside the loop, so deleting the previous iteration's files is part of their times. Rates
// count the 200 MiB of file content, not the compressed size, so they compare directly.
extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr size_t kStrictBenchFiles = 50;
constexpr size_t kStrictBenchFileBytes = 4u << 20;

// The payload is built on the first call and lives until the process ends, so callers may hold the
// reference.
const std::string& strictBenchPayload() {
    static const std::string payload = [] {
        std::vector<uint8_t> tar;
        std::mt19937 rng(11);
        qorv::MemoryWriteStream archive(256 << 20, 64 << 20);
        qorv::TAR writer(archive);
        std::vector<uint8_t> data(kStrictBenchFileBytes);
        for (size_t f = 0; f < kStrictBenchFiles; ++f) {
            // Every third run of 64 bytes is random and the two after it count from 0 to 63: bytes
            // 0 to 63 are random, 64 to 191 are ramps, and 192 starts random again.
            for (size_t i = 0; i < data.size(); ++i)
                data[i] = (i / 64) % 3 == 0 ? (uint8_t)rng() : (uint8_t)(i & 0x3f);
            writer.addFile(("maps/map" + std::to_string(f) + ".bin").c_str(), data.data(), data.size());
        }
        writer.finish();
        std::string out;
        // compressBound allows for the zlib wrapper; the extra 64 bytes cover the longer gzip one.
        // With room for the worst case, a single deflate call with Z_FINISH can complete the
        // stream.
        uLongf bound = compressBound((uLong)archive.length()) + 64;
        out.resize(bound);
        z_stream z{};
        // 31 is a window of 15 bits plus 16, which selects the gzip wrapper; the inflate benchmark
        // passes the same sum.
        deflateInit2(&z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
        z.next_in = archive.data;
        z.avail_in = (uInt)archive.length();
        z.next_out = (Bytef*)out.data();
        z.avail_out = (uInt)out.size();
        deflate(&z, Z_FINISH);
        out.resize(out.size() - z.avail_out);
        deflateEnd(&z);
        return out;
    }();
    return payload;
}

// The process id keeps concurrent runs apart, and the name keeps the benchmarks of one run apart.
// An empty TMPDIR counts as unset.
std::string strictBenchFolder(const char* name) {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/lantrix-tgz-strict-bench-" + std::to_string(getpid()) + "-" + name;
}

void BM_TgzUnpackStrict(benchmark::State& state) {
    const std::string& payload = strictBenchPayload();
    const std::string target = strictBenchFolder("ours");
    for (auto _ : state) {
        fs::remove_all(target);
        qorv::MemoryReadStream source(payload.data(), (int64_t)payload.size());
        if (!qorv::Compression::tgzUnpackStrict(target.c_str(), source))
            state.SkipWithError("unpack failed");
    }
    fs::remove_all(target);
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in KiB. It is the peak of the whole process so far, so building the
    // payload counts too.
    state.counters["peakRSS_MiB"] = (double)usage.ru_maxrss / 1024.0;
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)(kStrictBenchFiles * kStrictBenchFileBytes));
}
BENCHMARK(BM_TgzUnpackStrict)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SystemTarFromPipe(benchmark::State& state) {
    const std::string& payload = strictBenchPayload();
    const std::string target = strictBenchFolder("tar");
    for (auto _ : state) {
        fs::remove_all(target);
        fs::create_directories(target);
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) {
            state.SkipWithError("no pipe");
            break;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], 0);
        // The child must not keep the write end: while it held one itself, its standard input
        // would never reach end of file.
        posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
        std::vector<std::string> args = {"tar", "-xzf", "-", "-C", target};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        const int rc = posix_spawnp(&pid, "tar", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pipeEnds[0]);
        if (rc != 0) {
            close(pipeEnds[1]);
            state.SkipWithError("tar could not start");
            break;
        }
        // A write may take only part of the data, so the loop moves on by the count returned.
        for (size_t at = 0; at < payload.size();) {
            const ssize_t put = write(pipeEnds[1], payload.data() + at, payload.size() - at);
            if (put <= 0)
                break;
            at += (size_t)put;
        }
        // Closing the last write end signals end of input to tar, so it has to come before the
        // wait.
        close(pipeEnds[1]);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    fs::remove_all(target);
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)(kStrictBenchFiles * kStrictBenchFileBytes));
}
BENCHMARK(BM_SystemTarFromPipe)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ZlibInflateOnly(benchmark::State& state) {
    const std::string& payload = strictBenchPayload();
    std::vector<uint8_t> out(1 << 20);
    for (auto _ : state) {
        z_stream z{};
        inflateInit2(&z, 15 + 16);
        z.next_in = (Bytef*)payload.data();
        z.avail_in = (uInt)payload.size();
        int ret = Z_OK;
        // Each round overwrites the same 1 MiB buffer, so the payload takes just over 200 rounds.
        // The loop ends on Z_STREAM_END or on an error.
        while (ret == Z_OK) {
            z.next_out = out.data();
            z.avail_out = (uInt)out.size();
            ret = inflate(&z, Z_NO_FLUSH);
        }
        inflateEnd(&z);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)(kStrictBenchFiles * kStrictBenchFileBytes));
}
BENCHMARK(BM_ZlibInflateOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
