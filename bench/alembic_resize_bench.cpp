// The rebuild of a resizing Alembic mesh (its face count changes between samples), as a
// frame of the timeline does it: the sample read, corners welded, triangulated, normals
// and tangents made, the mesh installed with its sub-mesh. Alternating between two
// samples of a 500 x 500 and a 500 x 501 quad grid, so every frame rebuilds.
// Counter: triangles per second.

#include "core/FileSystem.h"
#include "io/AlembicAnimation.h"
#include "io/AlembicReader.h"
#include "io/alembic/OgawaTestWriter.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace qorv;

constexpr int kResizeGrid = 500;

// Points, face counts and indices of a grid of `rows` rows of kResizeGrid quads.
void resizeBenchGrid(int rows, std::vector<float>& points, std::vector<int32_t>& counts,
                     std::vector<int32_t>& indices)
{
    // Points and indices are appended, so both vectors must arrive empty. A grid of 500 rows has
    // 501 x 501 = 251,001 points; one more row adds 501.
    for (int y = 0; y <= rows; ++y)
        for (int x = 0; x <= kResizeGrid; ++x)
            points.insert(points.end(), {float(x), float(y), float((x * 7 + y * 3) % 5) * 0.1f});
    counts.assign(size_t(kResizeGrid) * rows, 4);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < kResizeGrid; ++x) {
            // For x = 0, y = 1 the corners are 501, 502, 1003, 1002.
            const int32_t i = y * (kResizeGrid + 1) + x;
            indices.insert(indices.end(), {i, i + 1, i + kResizeGrid + 2, i + kResizeGrid + 1});
        }
}

// Writes both samples to a file in a new temporary folder and returns its path, or an empty string
// if the folder cannot be made. The caller removes the file and the folder.
std::string resizeBenchArchive()
{
    using namespace abc;
    using namespace abc::test;
    std::vector<float> points[2];
    std::vector<int32_t> counts[2], indices[2];
    resizeBenchGrid(kResizeGrid, points[0], counts[0], indices[0]);
    resizeBenchGrid(kResizeGrid + 1, points[1], counts[1], indices[1]);
    OgawaWriter w;
    std::vector<TestPropertyHeader> headers;
    std::vector<uint64_t> groups;
    // Each call is handed the shared header list, so the headers can be written only after all
    // three, and the groups must keep this order.
    groups.push_back(arrayProperty(w, "P", Pod::F32, 3, points, headers));
    groups.push_back(arrayProperty(w, ".faceCounts", Pod::I32, 1, counts, headers));
    groups.push_back(arrayProperty(w, ".faceIndices", Pod::I32, 1, indices, headers));
    groups.push_back(w.data(propertyHeaderBytes(headers)));
    const uint64_t geom = w.group(groups);
    const uint64_t props = w.group({geom, w.data(propertyHeaderBytes({property(".geom", PropertyType::Compound)}))});
    const uint64_t mesh = w.group({props, w.data(objectHeaderBytes({}))});
    const uint64_t top = w.group({0, mesh, w.data(objectHeaderBytes({{"grid", "schema=AbcGeom_PolyMesh_v1", 0xFF}}))});
    finishArchive(w, top);
    char folder[] = "/tmp/alembic_resize_bench-XXXXXX";
    if (!mkdtemp(folder))
        return std::string();
    const std::string path = std::string(folder) + "/resizing.abc";
    // The stream is a temporary: it closes at the end of this statement, so the file is complete
    // before the path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(w.bytes().data()),
                                                std::streamsize(w.bytes().size()));
    return path;
}

void BM_AlembicResizingMeshRebuild(benchmark::State& state)
{
    const std::string path = resizeBenchArchive();
    AlembicReader* reader = path.empty() ? nullptr : AlembicCache::getAlembicResource(path.c_str(), true);
    // The grid is read as node 1 below, so fewer than two nodes counts as a failed open.
    if (!reader || reader->table.nodes().size() < 2) {
        state.SkipWithError("the resizing archive did not open");
        return;
    }
    const uint32_t node = 1;
    const abc::Node& grid = reader->table.nodes()[node];
    // deformMesh is given times relative to the animation's start, while the samples carry
    // absolute ones: with a start of 1.0, a sample at 2.0 becomes 1.0.
    const float times[2] = {float(grid.mesh.timeSampling().sampleTime(0)) - reader->animationStart,
                            float(grid.mesh.timeSampling().sampleTime(1)) - reader->animationStart};
    SmartReference<Scene> scene(new Scene());
    SmartReference<MeshSceneObject> object(new MeshSceneObject(scene.get()));
    uint64_t frame = 0, triangles = 0;
    for (auto _ : state) {
        // The parity of the frame picks the sample, so no two successive frames ask for the same
        // one and no rebuild can be skipped as unchanged.
        if (!AlembicMeshConverter::deformMesh(reader, object.get(), times[frame++ % 2], node)) {
            state.SkipWithError("the rebuild failed");
            break;
        }
        // Counted from the installed mesh, since the size alternates: 500,000 and then 501,000
        // triangles.
        triangles += object->getMesh()->indexCount / 3;
    }
    state.counters["triangles/s"] = benchmark::Counter(double(triangles), benchmark::Counter::kIsRate);
    // The object is let go while the reader it was built from is still open. After the close,
    // reader and grid must not be used.
    object = nullptr;
    AlembicCache::closeAlembicFiles();
    std::remove(path.c_str());
    // rmdir removes only an empty folder, so the file has to go first.
    rmdir(path.substr(0, path.rfind('/')).c_str());
}
BENCHMARK(BM_AlembicResizingMeshRebuild)->Unit(benchmark::kMillisecond);

}  // namespace
