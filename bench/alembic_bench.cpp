// Alembic import and per-frame pose against their floors.
// - Pose of a 1 M-vertex deforming mesh (two samples read, positions and normals
//   written through the vertex maps) against memcpy of the same bytes: the memory floor.
// - Import of a 2 M-triangle archive (1000 x 1000 quads: archive open, sample read,
//   welding and triangulation) against copying the archive's bytes as from page cache.
//   Counter: corners welded per second.

#include "core/MemoryStream.h"
#include "io/alembic/AbcDeform.h"
#include "io/alembic/AbcMeshIndexer.h"
#include "io/alembic/OgawaTestWriter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using namespace qorv::abc;

constexpr uint32_t kVertices = 1000000;

// Inputs and outputs are sized once here, so the timed loops allocate none of these arrays. The
// second sample is the first shifted by 0.5, and its normals are equal.
struct PoseData {
    std::vector<float> p0, p1, n0, n1, positions, normals;
    std::vector<uint32_t> vertexMap, normalMap;
    PoseData() {
        p0.resize(kVertices * 3);
        for (size_t i = 0; i < p0.size(); ++i)
            p0[i] = float(i % 977);
        p1 = p0;
        for (float& v : p1)
            v += 0.5f;
        n0.assign(kVertices * 3, 0.577f);
        n1 = n0;
        positions.resize(kVertices * 3);
        normals.resize(kVertices * 3);
        vertexMap.resize(kVertices);
        normalMap.resize(kVertices);
        // A mesh's vertices mostly follow its points, with some reuse.
        for (uint32_t v = 0; v < kVertices; ++v)
            vertexMap[v] = normalMap[v] = (v * 7u / 8u);
    }
};

void BM_AlembicPose1M(benchmark::State& state) {
    // Static because the library may call the function several times while it settles the
    // iteration count; the data is then built only once.
    static PoseData d;
    PoseSource source{d.p0.data(), d.p1.data(), kVertices, kVertices, d.n0.data(), d.n1.data(), kVertices, kVertices};
    const Tween tween{0, 1, 0.5, false};
    for (auto _ : state) {
        poseVertices(source, tween, 1.0f, d.vertexMap, &d.normalMap, d.positions.data(), d.normals.data());
        benchmark::DoNotOptimize(d.positions.data());
    }
    // Read: two samples of points and normals and both maps; written: positions, normals.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kVertices) * (4 * 12 + 2 * 4 + 2 * 12));
}
BENCHMARK(BM_AlembicPose1M)->Unit(benchmark::kMillisecond);

// The floor: moving the same number of bytes with memcpy.
void BM_AlembicPoseMemcpyFloor(benchmark::State& state) {
    static PoseData d;
    for (auto _ : state) {
        // Four copies of 12 MB each. The second sample overwrites the first in the same
        // destination, as a pose also leaves just one set of positions and normals.
        std::memcpy(d.positions.data(), d.p0.data(), kVertices * 12);
        std::memcpy(d.normals.data(), d.n0.data(), kVertices * 12);
        std::memcpy(d.positions.data(), d.p1.data(), kVertices * 12);
        std::memcpy(d.normals.data(), d.n1.data(), kVertices * 12);
        benchmark::DoNotOptimize(d.positions.data());
    }
    // The same 80 bytes a vertex as the pose benchmark counts, so the ratio of the two rates is
    // the ratio of their times.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kVertices) * (4 * 12 + 2 * 4 + 2 * 12));
}
BENCHMARK(BM_AlembicPoseMemcpyFloor)->Unit(benchmark::kMillisecond);

constexpr int kAlembicGrid = 1000;

// Writes the grid as an archive in memory on the first call and returns the same bytes afterwards,
// so the import and its floor work on identical data. Groups are written from the leaves up,
// because a parent lists the positions returned for its children.
const std::vector<uint8_t>& gridArchive() {
    static const std::vector<uint8_t> bytes = [] {
        test::OgawaWriter w;
        std::vector<float> points;
        for (int y = 0; y <= kAlembicGrid; ++y)
            for (int x = 0; x <= kAlembicGrid; ++x)
                points.insert(points.end(), {float(x), float(y), float((x * 7 + y * 3) % 5) * 0.1f});
        // One million faces of four corners; the 1001 x 1001 points are shared between
        // neighbouring quads.
        std::vector<int32_t> counts(size_t(kAlembicGrid) * kAlembicGrid, 4), indices;
        for (int y = 0; y < kAlembicGrid; ++y)
            for (int x = 0; x < kAlembicGrid; ++x) {
                // The corners go round the quad: the first one is 0, 1, 1002, 1001.
                const int32_t i = y * (kAlembicGrid + 1) + x;
                indices.insert(indices.end(), {i, i + 1, i + kAlembicGrid + 2, i + kAlembicGrid + 1});
            }
        auto array = [&](const void* data, size_t size) {
            return w.group({w.data(test::sampleBytes(data, size)), OgawaFile::kDataBit});
        };
        const uint64_t p = array(points.data(), points.size() * 4);
        const uint64_t c = array(counts.data(), counts.size() * 4);
        const uint64_t f = array(indices.data(), indices.size() * 4);
        // The three arrays must stand in the same order as their headers, and the headers come
        // last in the group. The extent of 3 on P makes each three floats one point.
        const uint64_t geom = w.group({p, c, f, w.data(test::propertyHeaderBytes({
            test::property("P", PropertyType::Array, Pod::F32, 3), test::property(".faceCounts", PropertyType::Array, Pod::I32),
            test::property(".faceIndices", PropertyType::Array, Pod::I32)}))});
        const uint64_t props = w.group({geom, w.data(test::propertyHeaderBytes({test::property(".geom", PropertyType::Compound)}))});
        const uint64_t mesh = w.group({props, w.data(test::objectHeaderBytes({}))});
        // The leading 0 takes the place that props has in the mesh's group: the top object has no
        // properties of its own. The name must stay "grid", as the import looks the child up by
        // it.
        const uint64_t top = w.group({0, mesh, w.data(test::objectHeaderBytes({{"grid", "schema=AbcGeom_PolyMesh_v1", 0xFF}}))});
        test::finishArchive(w, top);
        return w.bytes();
    }();
    return bytes;
}

void BM_AlembicImport2MTriangles(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = gridArchive();
    size_t triangles = 0;
    for (auto _ : state) {
        // The stream, archive and mesh are made anew in each iteration so that opening is timed
        // too. The stream is declared before the archive that reads it, and so is destroyed after
        // it.
        qorv::MemoryReadStream stream(bytes.data(), int64_t(bytes.size()));
        Archive archive;
        archive.open(&stream);
        PolyMesh mesh;
        mesh.open(archive.top().child("grid"));
        PolyMeshSample sample;
        std::string error;
        mesh.readSample(0, sample, error);
        MeshInput input;
        prepareMeshInput(sample, mesh.topologyVariance(), {}, input);
        IndexedMesh indexed;
        indexMesh(input, indexed);
        // Taken from the last iteration; two triangles a quad make 2,000,000.
        triangles = indexed.triangles.size() / 3;
        benchmark::DoNotOptimize(indexed.vertices.data());
    }
    state.counters["triangles"] = double(triangles);
    // Four million corners an iteration, which kIsRate divides by the measured time. The product
    // starts from a double, so it cannot overflow an int.
    state.counters["corners/s"] = benchmark::Counter(double(state.iterations()) * 4.0 * kAlembicGrid * kAlembicGrid,
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AlembicImport2MTriangles)->Unit(benchmark::kMillisecond);

// The floor: the archive's bytes copied once, as reading it from page cache does.
void BM_AlembicArchiveReadFloor(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = gridArchive();
    // Allocated and zero-filled before the loop, so first-touch page costs stay out of the timing.
    std::vector<uint8_t> copy(bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_AlembicArchiveReadFloor)->Unit(benchmark::kMillisecond);

}  // namespace
