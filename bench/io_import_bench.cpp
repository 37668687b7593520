// Model import throughput against independent readers (benchmarks only):
//   OBJ of 2 M triangles with v/vt/vn (~200 MB): our reader vs `assimp info`;
//   binary PLY of 5 M triangles and binary STL of 1 M triangles: ours vs `assimp info`
//   and numpy-stl's loader; the peak memory of an OBJ of 5,000 "o" groups of 100
//   triangles, measured in a child process.
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DLANTRIX_BENCH=ON -DLANTRIX_TESTS=OFF
//   ninja -C build-bench lantrix_bench && build-bench/bench/lantrix_bench --benchmark_filter=Import
#include <benchmark/benchmark.h>

#include "core/ChildProcess.h"
#include "core/Log.h"
#include "io/ModelLoader.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

using namespace qorv;

// Times the model reader on generated OBJ, PLY and STL files, and runs outside programs on the
// same files for comparison. A builder writes its file once into a folder chosen once per process
// and returns the existing path on later calls, so our reader and its peers load identical bytes.
// Each speed benchmark builds its file before the timing loop, then loads it in this process
// through importFile or spawns a program through runPeer; both derive throughput from the file's
// size. The memory benchmark instead forks a child that does the import and sends its memory
// growth back through a pipe.
std::string benchFolder()
{
    static std::string folder = [] {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/lantrix-import-bench-XXXXXX";
        return std::string(mkdtemp(pattern) ? pattern : "/tmp");
    }();
    return folder;
}

// A grid of (n + 1)^2 vertices and 2 n^2 triangles, every corner with v/vt/vn.
std::string gridObj(uint32_t n, const char* name)
{
    const std::string path = benchFolder() + "/" + name;
    if (access(path.c_str(), R_OK) == 0)
        return path;
    FILE* f = std::fopen(path.c_str(), "w");
    // Positions, texture coordinates and normals are written in the same row order, so one index
    // serves all three in a face corner. The height cycles through 17 steps: i = 1, j = 2 gives (7
    // + 26) % 17 = 16, so z = 0.016.
    for (uint32_t j = 0; j <= n; ++j)
        for (uint32_t i = 0; i <= n; ++i)
            std::fprintf(f, "v %.6f %.6f %.6f\n", i * 0.01, j * 0.01, 0.001 * ((i * 7 + j * 13) % 17));
    for (uint32_t j = 0; j <= n; ++j)
        for (uint32_t i = 0; i <= n; ++i)
            std::fprintf(f, "vt %.6f %.6f\n", (double)i / n, (double)j / n);
    for (uint32_t j = 0; j <= n; ++j)
        for (uint32_t i = 0; i <= n; ++i)
            std::fprintf(f, "vn 0.000000 0.000000 1.000000\n");
    for (uint32_t j = 0; j < n; ++j)
        for (uint32_t i = 0; i < n; ++i) {
            // OBJ indices start at 1. With n = 1000 the first cell has a = 1, b = 2 and, one row
            // of 1001 vertices further, d = 1002 and c = 1003; its two triangles share the
            // diagonal a-c.
            const uint32_t a = j * (n + 1) + i + 1, b = a + 1, c = a + n + 2, d = a + n + 1;
            std::fprintf(f, "f %u/%u/%u %u/%u/%u %u/%u/%u\n", a, a, a, b, b, b, c, c, c);
            std::fprintf(f, "f %u/%u/%u %u/%u/%u %u/%u/%u\n", a, a, a, c, c, c, d, d, d);
        }
    std::fclose(f);
    return path;
}

std::string gridPly(uint32_t n)
{
    const std::string path = benchFolder() + "/grid.ply";
    if (access(path.c_str(), R_OK) == 0)
        return path;
    std::ofstream out(path, std::ios::binary);
    // The counts must match the loops below exactly, because a binary PLY has no other mark of
    // where vertices end and faces begin. Values go out in host byte order, so the header holds on
    // a little-endian machine.
    out << "ply\nformat binary_little_endian 1.0\nelement vertex " << (n + 1) * (n + 1)
        << "\nproperty float x\nproperty float y\nproperty float z\nelement face " << 2 * n * n
        << "\nproperty list uchar int vertex_indices\nend_header\n";
    for (uint32_t j = 0; j <= n; ++j)
        for (uint32_t i = 0; i <= n; ++i) {
            const float p[3] = {i * 0.01f, j * 0.01f, 0.0f};
            out.write((const char*)p, 12);
        }
    for (uint32_t j = 0; j < n; ++j)
        for (uint32_t i = 0; i < n; ++i) {
            // PLY indices start at 0, so there is no + 1 as in the OBJ grid: for n = 1581 the
            // first cell is a = 0, b = 1, c = 1583, d = 1582.
            const int32_t a = (int32_t)(j * (n + 1) + i), b = a + 1, c = a + (int32_t)n + 2, d = a + (int32_t)n + 1;
            const int32_t t[2][3] = {{a, b, c}, {a, c, d}};
            for (const auto& tri : t) {
                // A face record is 13 bytes: the uchar corner count, then three 4-byte indices.
                out.put(3);
                out.write((const char*)tri, 12);
            }
        }
    return path;
}

std::string soupStl(uint32_t triangles)
{
    const std::string path = benchFolder() + "/soup.stl";
    if (access(path.c_str(), R_OK) == 0)
        return path;
    std::ofstream out(path, std::ios::binary);
    // Binary STL is an 80-byte header, a 4-byte count and 50 bytes per triangle, so 1,000,000
    // triangles make 50,000,084 bytes.
    out << std::string(80, '\0');
    out.write((const char*)&triangles, 4);
    for (uint32_t t = 0; t < triangles; ++t) {
        // The normal comes first, then three corners. Each triangle is shifted 0.001 along x from
        // the one before and shares no vertex record with it.
        const float r[12] = {0, 0, 1, t * 1e-3f, 0, 0, t * 1e-3f + 1, 0, 0, t * 1e-3f, 1, 0};
        out.write((const char*)r, 48);
        out.write("\0\0", 2);
    }
    return path;
}

std::string manyGroupsObj()
{
    const std::string path = benchFolder() + "/groups.obj";
    if (access(path.c_str(), R_OK) == 0)
        return path;
    FILE* f = std::fopen(path.c_str(), "w");
    // Negative indices count back from the latest vertex, so every face uses the three vertices
    // just written, whatever its group. The totals are 500,000 triangles and 1,500,000 vertices.
    for (int g = 0; g < 5000; ++g) {
        std::fprintf(f, "o part%d\n", g);
        for (int t = 0; t < 100; ++t)
            std::fprintf(f, "v %d 0 %d\nv %d 1 %d\nv %d 0 %d\nf -3 -2 -1\n", t, g, t, g, t + 1, g);
    }
    std::fclose(f);
    return path;
}

int64_t fileBytes(const std::string& path)
{
    // Opening at the end makes the first tellg the file size; a file that can't be opened gives
    // -1.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return (int64_t)in.tellg();
}

void ioImportQuiet()
{
    // The static initializer boots the log once per process, however many benchmarks call this.
    static bool done = [] {
        const char* argv[] = {"bench", "-log-error"};
        Log::boot(2, argv);
        return true;
    }();
    (void)done;
}

void importFile(benchmark::State& state, const std::string& path)
{
    ioImportQuiet();
    SmartReference<Scene> scene(new Scene());
    ModelLoader::Params params;
    params.scene = scene.get();
    params.tangentMethod = 0;
    for (auto _ : state) {
        // The reference is dropped at the end of each pass, so releasing it is part of the
        // measured time.
        SmartReference<SceneObject> root = ModelLoader::readFile(path.c_str(), params);
        benchmark::DoNotOptimize(root.get());
    }
    state.SetBytesProcessed(state.iterations() * fileBytes(path));
}

// Runs a program once per iteration; wall time is what counts.
void runPeer(benchmark::State& state, const std::vector<std::string>& argv, const std::string& path)
{
    // access does not search PATH, so argv[0] has to be a full path.
    if (access(argv[0].c_str(), X_OK) != 0) {
        state.SkipWithError("peer not installed");
        return;
    }
    for (auto _ : state) {
        std::string out;
        // Starts as a failure, so a run that never sets the status is not taken for a success.
        int status = -1;
        ChildProcess::run(argv, out, status);
        if (status != 0)
            state.SkipWithError("peer failed");
    }
    state.SetBytesProcessed(state.iterations() * fileBytes(path));
}

void ImportObj2M(benchmark::State& state) { importFile(state, gridObj(1000, "grid.obj")); }
void ImportObj2MAssimp(benchmark::State& state)
{
    const std::string path = gridObj(1000, "grid.obj");
    runPeer(state, {"/usr/bin/assimp", "info", path}, path);
}
// 2 * 1581 * 1581 = 4,999,122 triangles, the nearest grid to 5 million.
void ImportPly5M(benchmark::State& state) { importFile(state, gridPly(1581)); }
void ImportPly5MAssimp(benchmark::State& state)
{
    const std::string path = gridPly(1581);
    runPeer(state, {"/usr/bin/assimp", "info", path}, path);
}
void ImportStl1M(benchmark::State& state) { importFile(state, soupStl(1000000)); }
void ImportStl1MAssimp(benchmark::State& state)
{
    const std::string path = soupStl(1000000);
    runPeer(state, {"/usr/bin/assimp", "info", path}, path);
}
void ImportStl1MNumpyStl(benchmark::State& state)
{
    const std::string path = soupStl(1000000);
    // Starting the interpreter and importing the module count towards the time. The path arrives
    // as sys.argv[1].
    runPeer(state, {"/usr/bin/python3", "-W", "ignore", "-c",
                    "import sys\nfrom stl import mesh\nmesh.Mesh.from_file(sys.argv[1])\n", path},
            path);
}

long statusKiB(const char* key)
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, std::strlen(key), key) == 0)
            return std::atol(line.c_str() + std::strlen(key));
    return 0;
}

// Peak resident memory of a child that imports 5,000 groups of 100 triangles.
void ImportObjManyGroupsPeakMemory(benchmark::State& state)
{
    const std::string path = manyGroupsObj();
    for (auto _ : state) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        const pid_t child = fork();
        if (child == 0) {
            ioImportQuiet();
            SmartReference<Scene> scene(new Scene());
            ModelLoader::Params params;
            params.scene = scene.get();
            params.tangentMethod = 0;
            // The child starts with the parent's pages: reset the peak and count
            // only what the import adds.
            std::ofstream("/proc/self/clear_refs") << "5";
            // Read after the scene exists, so its memory is not counted as part of the import.
            const long before = statusKiB("VmRSS:");
            SmartReference<SceneObject> root = ModelLoader::readFile(path.c_str(), params);
            const long peak = statusKiB("VmHWM:") - before;
            (void)!write(pipeEnds[1], &peak, sizeof peak);
            // _exit skips the exit handlers and stdio buffers copied from the parent, which could
            // otherwise print buffered output twice.
            _exit(root ? 0 : 1);
        }
        long peak = 0;
        // The parent's write end must close before the read; otherwise a child that died without
        // writing would leave the read waiting forever.
        close(pipeEnds[1]);
        (void)!read(pipeEnds[0], &peak, sizeof peak);
        close(pipeEnds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        // KiB to MiB: a growth of 102,400 KiB is reported as 100.
        state.counters["added_peak_MiB"] = (double)peak / 1024.0;
    }
}

}  // namespace

BENCHMARK(ImportObj2M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
// Peers work in a child process, so this process's CPU time would miss nearly all of it; real time
// covers it.
BENCHMARK(ImportObj2MAssimp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(ImportPly5M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(ImportPly5MAssimp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(ImportStl1M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(ImportStl1MAssimp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(ImportStl1MNumpyStl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
// The result is the added_peak_MiB counter; the printed time also includes the fork and the
// child's setup.
BENCHMARK(ImportObjManyGroupsPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
