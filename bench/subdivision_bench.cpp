// Subdivision of a 1 M-quad grid at level 1: MeshSubdivision::generateMesh against
// OpenSubdiv's uniform refinement with primvar interpolation (positions only) and
// against copying the output's bytes, and against OpenSubdiv's stencil tables
// evaluated on the CPU. A 1.33 M-face mesh of quads and triangles at level 1. The
// grid's "Geometry Reduction" "High" at level 1, against generateMesh. PN
// triangles of the grid (2 M triangles) at level 1, in output vertices per second, and
// sampled again in place from a moved input (what a pose costs) against that.
// Skinning of the grid's level-1 vertices by their rig: carrying the influences over the
// grids and building the rig once, then one pose, against generateMesh above (what a
// pose cost when the posed base mesh was subdivided again).

#include "geometry/MeshSubdivisionDescriptor.h"
#include "geometry/subdivision/AdaptiveMesh.h"
#include "geometry/subdivision/MeshSubdivision.h"
#include "geometry/subdivision/SubdivisionSkin.h"

#include <benchmark/benchmark.h>

#include <string>

#include <chrono>
#include <cstring>
#include <vector>

#ifdef LANTRIX_HAVE_OPENSUBDIV
#include <opensubdiv/far/primvarRefiner.h>
#include <opensubdiv/far/stencilTableFactory.h>
#include <opensubdiv/far/topologyDescriptor.h>
#include <opensubdiv/far/topologyRefinerFactory.h>
#include <opensubdiv/osd/cpuEvaluator.h>
#endif

namespace {

constexpr int kSubdivBenchSide = 1000;  // quads per side

struct SubdivBenchGrid {
    std::vector<float> positions;
    std::vector<int> corners;  // four per quad
};

const SubdivBenchGrid& subdivBenchGrid()
{
    static const SubdivBenchGrid grid = [] {
        SubdivBenchGrid g;
        const int n = kSubdivBenchSide;
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i)
                g.positions.insert(g.positions.end(), {(float)i, (float)j, 0.01f * (float)((i * 7 + j * 13) % 11)});
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const int a = j * (n + 1) + i;
                g.corners.insert(g.corners.end(), {a, a + 1, a + n + 2, a + n + 1});
            }
        return g;
    }();
    return grid;
}

qorv::SmartReference<qorv::Mesh> subdivBenchMesh()
{
    const SubdivBenchGrid& g = subdivBenchGrid();
    const uint32_t quads = (uint32_t)g.corners.size() / 4;
    qorv::SmartReference<qorv::Mesh> mesh =
        new qorv::Mesh(qorv::MeshDesc{6 * quads, (uint32_t)g.positions.size() / 3, 0});
    std::memcpy(mesh->allocAttrib(qorv::Mesh::AttribPosition, 3), g.positions.data(), g.positions.size() * 4);
    for (uint32_t q = 0; q < quads; ++q) {
        const int* c = &g.corners[4 * q];
        const uint32_t t[6] = {(uint32_t)c[0], (uint32_t)c[1], (uint32_t)c[2], (uint32_t)c[0], (uint32_t)c[2], (uint32_t)c[3]};
        std::memcpy(mesh->indices + 6 * q, t, sizeof t);
        mesh->polyGroups.push_back(qorv::Mesh::PolyGroup{6 * q, 2});
    }
    return mesh;
}

// The grid with every third row of quads given as two triangles each: 1.33 M
// faces, quads and triangles.
qorv::SmartReference<qorv::Mesh> subdivBenchMixedMesh()
{
    const SubdivBenchGrid& g = subdivBenchGrid();
    const int n = kSubdivBenchSide;
    std::vector<uint32_t> indices;
    std::vector<qorv::Mesh::PolyGroup> groups;
    indices.reserve(g.corners.size() * 2);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int* c = &g.corners[4 * (size_t)(j * n + i)];
            const uint32_t first = (uint32_t)indices.size();
            indices.insert(indices.end(), {(uint32_t)c[0], (uint32_t)c[1], (uint32_t)c[2], (uint32_t)c[0],
                                           (uint32_t)c[2], (uint32_t)c[3]});
            if (j % 3 != 1)
                groups.push_back(qorv::Mesh::PolyGroup{first, 2});  // a quad; else two triangles
        }
    qorv::SmartReference<qorv::Mesh> mesh =
        new qorv::Mesh(qorv::MeshDesc{(uint32_t)indices.size(), (uint32_t)g.positions.size() / 3, 0});
    std::memcpy(mesh->allocAttrib(qorv::Mesh::AttribPosition, 3), g.positions.data(), g.positions.size() * 4);
    std::memcpy(mesh->indices, indices.data(), indices.size() * 4);
    for (const qorv::Mesh::PolyGroup& group : groups)
        mesh->polyGroups.push_back(group);
    return mesh;
}

void BM_SubdivisionGenerateMeshMixed(benchmark::State& state)
{
    qorv::SmartReference<qorv::Mesh> mesh = subdivBenchMixedMesh();
    for (auto _ : state) {
        qorv::MeshSubdivisionDescriptor d;
        d.originalMesh = mesh;
        d.requestedLevel = 1;
        if (!qorv::MeshSubdivision::generateMesh(d))
            state.SkipWithError("generateMesh failed");
        state.counters["triangles"] = (double)(d.fullSubdivisionMesh->indexCount / 3);
    }
}
BENCHMARK(BM_SubdivisionGenerateMeshMixed)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SubdivisionGenerateMesh(benchmark::State& state)
{
    qorv::SmartReference<qorv::Mesh> mesh = subdivBenchMesh();
    uint64_t bytes = 0;
    for (auto _ : state) {
        qorv::MeshSubdivisionDescriptor d;
        d.originalMesh = mesh;
        d.requestedLevel = 1;
        if (!qorv::MeshSubdivision::generateMesh(d))
            state.SkipWithError("generateMesh failed");
        bytes = d.fullSubdivisionMesh->getMemoryUse();
    }
    state.counters["output_bytes"] = (double)bytes;
    state.SetBytesProcessed((int64_t)(bytes * state.iterations()));
}
BENCHMARK(BM_SubdivisionGenerateMesh)->Unit(benchmark::kMillisecond)->Iterations(1);

// Subdivides the 1 M-quad grid at level 1 in d's mode, then times `refresh` after each
// move of every fifth vertex's height (the move itself untimed). False, with the error
// reported, when the first subdivision fails.
bool timeSubdivisionRefreshes(benchmark::State& state, qorv::MeshSubdivisionDescriptor& d,
                              bool (*refresh)(qorv::MeshSubdivisionDescriptor&), const char* name)
{
    d.originalMesh = subdivBenchMesh();
    d.requestedLevel = 1;
    if (!qorv::MeshSubdivision::generateMesh(d)) {
        state.SkipWithError("generateMesh failed");
        return false;
    }
    float* z = d.originalMesh->attrib(qorv::Mesh::AttribPosition) + 2;
    for (auto _ : state) {
        state.PauseTiming();
        for (uint32_t v = 0; v < d.originalMesh->vertexCount; v += 5)
            z[size_t(v) * 3] += 0.01f;
        state.ResumeTiming();
        if (!refresh(d))
            state.SkipWithError((std::string(name) + " failed").c_str());
    }
    return true;
}

// "Geometry Reduction" "High" of the grid at level 1, against generateMesh above.
// A "Regular" subdivision of the 1 M-quad grid at level 1 brought to moved input
// positions in place (what a blend-shape pose costs), against subdividing it again
// (BM_SubdivisionGenerateMeshRegular, what a pose cost before).
void BM_SubdivisionRegularRefresh(benchmark::State& state)
{
    qorv::MeshSubdivisionDescriptor d;
    d.mode = 1;
    if (!timeSubdivisionRefreshes(state, d, qorv::MeshSubdivision::refreshRegularMesh, "refreshRegularMesh"))
        return;
    state.counters["vertices"] = double(d.fullSubdivisionMesh->vertexCount);
}
BENCHMARK(BM_SubdivisionRegularRefresh)->Unit(benchmark::kMillisecond);

// A Catmull-Clark subdivision of the 1 M-quad grid at level 1 refined again in place from
// moved input positions through its kept steps (what a pose of a shaped or streamed mesh
// costs), against subdividing it again (BM_SubdivisionGenerateMesh, what a pose cost before).
void BM_SubdivisionCatmullClarkRefresh(benchmark::State& state)
{
    qorv::MeshSubdivisionDescriptor d;
    if (!timeSubdivisionRefreshes(state, d, qorv::MeshSubdivision::refreshCatmullClarkMesh, "refreshCatmullClarkMesh"))
        return;
    state.counters["vertices"] = double(d.fullSubdivisionMesh->vertexCount);
    // What keeping the steps costs, beside the full mesh it refreshes.
    const auto* adaptive = static_cast<const qorv::AdaptiveMesh*>(d.adaptiveMesh.get());
    state.counters["layout_bytes"] = double(adaptive ? adaptive->smoothLayout.memoryUse() : 0);
    state.counters["full_mesh_bytes"] = double(d.fullSubdivisionMesh->getMemoryUse());
}
BENCHMARK(BM_SubdivisionCatmullClarkRefresh)->Unit(benchmark::kMillisecond);

void BM_SubdivisionGenerateMeshRegular(benchmark::State& state)
{
    qorv::SmartReference<qorv::Mesh> mesh = subdivBenchMesh();
    for (auto _ : state) {
        qorv::MeshSubdivisionDescriptor d;
        d.originalMesh = mesh;
        d.mode = 1;
        d.requestedLevel = 1;
        if (!qorv::MeshSubdivision::generateMesh(d))
            state.SkipWithError("generateMesh failed");
    }
}
BENCHMARK(BM_SubdivisionGenerateMeshRegular)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SubdivisionCreateReducedMesh(benchmark::State& state)
{
    qorv::MeshSubdivisionDescriptor d;
    d.originalMesh = subdivBenchMesh();
    d.requestedLevel = 1;
    if (!qorv::MeshSubdivision::generateMesh(d)) {
        state.SkipWithError("generateMesh failed");
        return;
    }
    d.reduction = 3;
    uint32_t triangles = 0;
    for (auto _ : state) {
        const qorv::SmartReference<qorv::Mesh> shown = qorv::MeshSubdivision::createReducedMesh(d);
        triangles = shown ? shown->indexCount / 3 : 0;
    }
    state.counters["triangles"] = (double)triangles;
    state.counters["full_triangles"] = (double)(d.fullSubdivisionMesh->indexCount / 3);
}
BENCHMARK(BM_SubdivisionCreateReducedMesh)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SubdivisionPNTriangles(benchmark::State& state)
{
    qorv::SmartReference<qorv::Mesh> mesh = subdivBenchMesh();
    float* normals = mesh->allocAttrib(qorv::Mesh::AttribNormal, 3);
    for (uint32_t v = 0; v < mesh->vertexCount; ++v) {
        normals[3 * v] = 0.1f * (float)(v % 3);
        normals[3 * v + 1] = 0.0f;
        normals[3 * v + 2] = 1.0f;
    }
    uint64_t vertices = 0;
    for (auto _ : state) {
        qorv::MeshSubdivisionDescriptor d;
        d.originalMesh = mesh;
        d.mode = 2;
        d.pnTessellation = 1;
        if (!qorv::MeshSubdivision::generateMesh(d))
            state.SkipWithError("generateMesh failed");
        vertices = d.fullSubdivisionMesh->vertexCount;
    }
    state.counters["vertices"] = (double)vertices;
    state.SetItemsProcessed((int64_t)(vertices * state.iterations()));
}
BENCHMARK(BM_SubdivisionPNTriangles)->Unit(benchmark::kMillisecond)->Iterations(1);

// The PN triangles above sampled again in place, against tessellating anew
// (BM_SubdivisionPNTriangles): from moved input positions (argument 0), as each pose of
// a skinned or streamed mesh does, or at a new smoothing (argument 1), as each step of a
// "Smoothing" slider drag does.
void BM_SubdivisionPNRefresh(benchmark::State& state)
{
    const bool smoothing = state.range(0) != 0;
    qorv::MeshSubdivisionDescriptor d;
    d.originalMesh = subdivBenchMesh();
    float* normals = d.originalMesh->allocAttrib(qorv::Mesh::AttribNormal, 3);
    for (uint32_t v = 0; v < d.originalMesh->vertexCount; ++v) {
        normals[3 * v] = 0.1f * (float)(v % 3);
        normals[3 * v + 1] = 0.0f;
        normals[3 * v + 2] = 1.0f;
    }
    d.mode = 2;
    d.pnTessellation = 1;
    if (!qorv::MeshSubdivision::generateMesh(d)) {
        state.SkipWithError("generateMesh failed");
        return;
    }
    float* z = d.originalMesh->attrib(qorv::Mesh::AttribPosition) + 2;
    for (auto _ : state) {
        state.PauseTiming();
        if (smoothing)
            d.pnSmoothing = d.pnSmoothing > 0.5f ? 0.25f : 0.75f;
        else
            for (uint32_t v = 0; v < d.originalMesh->vertexCount; v += 5)
                z[size_t(v) * 3] += 0.01f;
        state.ResumeTiming();
        if (!qorv::MeshSubdivision::refreshPNMesh(d))
            state.SkipWithError("refreshPNMesh failed");
    }
    const double vertices = double(d.fullSubdivisionMesh->vertexCount);
    state.counters["vertices"] = vertices;
    state.SetItemsProcessed(int64_t(vertices * double(state.iterations())));
}
BENCHMARK(BM_SubdivisionPNRefresh)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Two clusters across the grid (cluster 1 grows with x), as a bent arm's skin would be.
struct SubdivBenchSkin {
    qorv::MeshSubdivisionDescriptor d;
    qorv::SkinInfluences base;
    qorv::SmartReference<qorv::Mesh> shown;
};

bool subdivBenchSkinSetUp(SubdivBenchSkin& s)
{
    s.d.originalMesh = subdivBenchMesh();
    s.d.requestedLevel = 1;
    if (!qorv::MeshSubdivision::generateMesh(s.d))
        return false;
    s.shown = qorv::MeshSubdivision::createReducedMesh(s.d);
    const qorv::Mesh& mesh = *s.d.originalMesh;
    const float* p = mesh.attrib(qorv::Mesh::AttribPosition);
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
        const float w = p[3 * v] / (float)kSubdivBenchSide;
        s.base.cluster.insert(s.base.cluster.end(), {0u, 1u});
        s.base.weight.insert(s.base.weight.end(), {1.0f - w, w});
        s.base.start.push_back((uint32_t)s.base.cluster.size());
    }
    return s.shown != nullptr;
}

void BM_SubdivisionSkinRig(benchmark::State& state)
{
    SubdivBenchSkin s;
    if (!subdivBenchSkinSetUp(s)) {
        state.SkipWithError("generateMesh failed");
        return;
    }
    const auto* adaptive = static_cast<const qorv::AdaptiveMesh*>(s.d.adaptiveMesh.get());
    uint32_t vertices = 0;
    for (auto _ : state) {
        qorv::SkinInfluences full;
        if (!adaptive->interpolateClusterWeights(s.base, s.d.fullSubdivisionMesh->vertexCount, full))
            state.SkipWithError("interpolateClusterWeights failed");
        const qorv::SmartReference<qorv::SubdivisionSkinRig> rig = qorv::SubdivisionSkin::generateSkinningRig(full, 2);
        vertices = rig ? rig->vertexCount() : 0;
    }
    state.counters["vertices"] = (double)vertices;
}
BENCHMARK(BM_SubdivisionSkinRig)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SubdivisionSkinPose(benchmark::State& state)
{
    SubdivBenchSkin s;
    if (!subdivBenchSkinSetUp(s)) {
        state.SkipWithError("generateMesh failed");
        return;
    }
    const auto* adaptive = static_cast<const qorv::AdaptiveMesh*>(s.d.adaptiveMesh.get());
    qorv::SkinInfluences full;
    adaptive->interpolateClusterWeights(s.base, s.d.fullSubdivisionMesh->vertexCount, full);
    qorv::SmartReference<qorv::SubdivisionSkinRig> rig = qorv::SubdivisionSkin::generateSkinningRig(full, 2);
    const qorv::Mesh& fullMesh = *s.d.fullSubdivisionMesh;
    const size_t floats = 3 * (size_t)fullMesh.vertexCount;
    const float* p = fullMesh.attrib(qorv::Mesh::AttribPosition);
    rig->restPositions.assign(p, p + floats);
    rig->restNormals.assign(floats, 0.0f);
    for (size_t k = 2; k < floats; k += 3)
        rig->restNormals[k] = 1.0f;
    rig->restTangents = rig->restBitangents = rig->restNormals;
    rig->clusterMatrices[1].rotate(30.0f, 1);
    for (auto _ : state)
        if (!qorv::SubdivisionSkin::deformAdaptiveMesh(s.d, *rig, *s.shown, 1.0f))
            state.SkipWithError("deformAdaptiveMesh failed");
    state.counters["vertices"] = (double)fullMesh.vertexCount;
    state.SetItemsProcessed((int64_t)fullMesh.vertexCount * state.iterations());
}
BENCHMARK(BM_SubdivisionSkinPose)->Unit(benchmark::kMillisecond);

// The floor: copying as many bytes as the subdivided mesh holds.
void BM_SubdivisionOutputMemcpy(benchmark::State& state)
{
    const size_t bytes = (size_t)kSubdivBenchSide * kSubdivBenchSide * 4 * (6 * 4 + 8 * 4 + 4 * 4);
    std::vector<char> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed((int64_t)(bytes * state.iterations()));
}
BENCHMARK(BM_SubdivisionOutputMemcpy)->Unit(benchmark::kMillisecond);

#ifdef LANTRIX_HAVE_OPENSUBDIV
struct SubdivBenchVertex {
    float p[3];
    void Clear() { p[0] = p[1] = p[2] = 0.0f; }
    void AddWithWeight(const SubdivBenchVertex& v, float w)
    {
        p[0] += w * v.p[0];
        p[1] += w * v.p[1];
        p[2] += w * v.p[2];
    }
};

void BM_SubdivisionOpenSubdivReference(benchmark::State& state)
{
    using namespace OpenSubdiv;
    const SubdivBenchGrid& g = subdivBenchGrid();
    std::vector<int> sizes(g.corners.size() / 4, 4);
    for (auto _ : state) {
        Far::TopologyDescriptor desc;
        desc.numVertices = (int)g.positions.size() / 3;
        desc.numFaces = (int)sizes.size();
        desc.numVertsPerFace = sizes.data();
        desc.vertIndicesPerFace = g.corners.data();
        Sdc::Options options;
        options.SetVtxBoundaryInterpolation(Sdc::Options::VTX_BOUNDARY_EDGE_AND_CORNER);
        using Factory = Far::TopologyRefinerFactory<Far::TopologyDescriptor>;
        Far::TopologyRefiner* refiner = Factory::Create(desc, Factory::Options(Sdc::SCHEME_CATMARK, options));
        refiner->RefineUniform(Far::TopologyRefiner::UniformOptions(1));
        std::vector<SubdivBenchVertex> verts(refiner->GetNumVerticesTotal());
        std::memcpy(verts.data(), g.positions.data(), g.positions.size() * 4);
        SubdivBenchVertex* coarse = verts.data();
        SubdivBenchVertex* fine = verts.data() + desc.numVertices;
        Far::PrimvarRefiner(*refiner).Interpolate(1, coarse, fine);
        benchmark::DoNotOptimize(verts.data());
        delete refiner;
    }
}
BENCHMARK(BM_SubdivisionOpenSubdivReference)->Unit(benchmark::kMillisecond)->Iterations(1);

// The stencil route: tables built once per topology, then evaluated per pose.
void BM_SubdivisionOpenSubdivStencils(benchmark::State& state)
{
    using namespace OpenSubdiv;
    const SubdivBenchGrid& g = subdivBenchGrid();
    std::vector<int> sizes(g.corners.size() / 4, 4);
    double buildSeconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Far::TopologyDescriptor desc;
        desc.numVertices = (int)g.positions.size() / 3;
        desc.numFaces = (int)sizes.size();
        desc.numVertsPerFace = sizes.data();
        desc.vertIndicesPerFace = g.corners.data();
        Sdc::Options options;
        options.SetVtxBoundaryInterpolation(Sdc::Options::VTX_BOUNDARY_EDGE_AND_CORNER);
        using Factory = Far::TopologyRefinerFactory<Far::TopologyDescriptor>;
        Far::TopologyRefiner* refiner = Factory::Create(desc, Factory::Options(Sdc::SCHEME_CATMARK, options));
        refiner->RefineUniform(Far::TopologyRefiner::UniformOptions(1));
        Far::StencilTableFactory::Options stencilOptions;
        stencilOptions.generateOffsets = true;
        stencilOptions.generateIntermediateLevels = false;
        const Far::StencilTable* stencils = Far::StencilTableFactory::Create(*refiner, stencilOptions);
        buildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::vector<float> out((size_t)stencils->GetNumStencils() * 3);
        Osd::BufferDescriptor srcDesc(0, 3, 3), dstDesc(0, 3, 3);
        Osd::CpuEvaluator::EvalStencils(g.positions.data(), srcDesc, out.data(), dstDesc, &stencils->GetSizes()[0],
                                        &stencils->GetOffsets()[0], &stencils->GetControlIndices()[0],
                                        &stencils->GetWeights()[0], 0, stencils->GetNumStencils());
        benchmark::DoNotOptimize(out.data());
        delete stencils;
        delete refiner;
    }
    state.counters["build_s"] = buildSeconds;
}
BENCHMARK(BM_SubdivisionOpenSubdivStencils)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

}  // namespace
