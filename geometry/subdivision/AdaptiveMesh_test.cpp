#include "core/Log.h"
#include "geometry/MeshSubdivisionDescriptor.h"
#include "geometry/subdivision/AdaptiveMesh.h"
#include "geometry/subdivision/MeshSubdivision.h"
#include "geometry/subdivision/SubdivisionSkin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace qorv {
namespace {

// Polygons as fans of triangles, each with its polygon group.
SmartReference<Mesh> adaptiveMakeMesh(const std::vector<float>& positions, const std::vector<std::vector<uint32_t>>& faces)
{
    std::vector<uint32_t> indices;
    std::vector<Mesh::PolyGroup> groups;
    for (const auto& f : faces) {
        groups.push_back({(uint32_t)indices.size(), (uint32_t)f.size() - 2});
        for (size_t k = 1; k + 1 < f.size(); ++k)
            indices.insert(indices.end(), {f[0], f[k], f[k + 1]});
    }
    SmartReference<Mesh> mesh = new Mesh(MeshDesc{(uint32_t)indices.size(), (uint32_t)positions.size() / 3, 0});
    std::memcpy(mesh->allocAttrib(Mesh::AttribPosition, 3), positions.data(), positions.size() * sizeof(float));
    std::memcpy(mesh->indices, indices.data(), indices.size() * sizeof(uint32_t));
    for (const Mesh::PolyGroup& g : groups)
        mesh->polyGroups.push_back(g);
    return mesh;
}

SmartReference<Mesh> adaptivePlane(int n)
{
    std::vector<float> p;
    std::vector<std::vector<uint32_t>> faces;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            p.insert(p.end(), {(float)i, (float)j, 0.0f});
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const uint32_t a = (uint32_t)(j * (n + 1) + i);
            faces.push_back({a, a + 1, a + (uint32_t)n + 2, a + (uint32_t)n + 1});
        }
    return adaptiveMakeMesh(p, faces);
}

SmartReference<Mesh> adaptiveTorus()
{
    std::vector<float> p;
    std::vector<std::vector<uint32_t>> faces;
    const uint32_t u = 12, v = 8;
    for (uint32_t i = 0; i < u; ++i)
        for (uint32_t j = 0; j < v; ++j) {
            const float a = 6.2831853f * (float)i / (float)u, b = 6.2831853f * (float)j / (float)v;
            const float r = 2.0f + 0.7f * std::cos(b);
            p.insert(p.end(), {r * std::cos(a), r * std::sin(a), 0.7f * std::sin(b)});
        }
    for (uint32_t i = 0; i < u; ++i)
        for (uint32_t j = 0; j < v; ++j) {
            const uint32_t i1 = (i + 1) % u, j1 = (j + 1) % v;
            faces.push_back({i * v + j, i1 * v + j, i1 * v + j1, i * v + j1});
        }
    return adaptiveMakeMesh(p, faces);
}

// A closed prism with pentagon caps and sides of quads and triangle pairs.
SmartReference<Mesh> adaptivePrism()
{
    const uint32_t n = 5;
    std::vector<float> p;
    for (uint32_t z = 0; z < 2; ++z)
        for (uint32_t k = 0; k < n; ++k) {
            const float a = 6.2831853f * (float)k / (float)n;
            p.insert(p.end(), {std::cos(a), std::sin(a), 1.5f * (float)z});
        }
    std::vector<std::vector<uint32_t>> faces = {{4, 3, 2, 1, 0}, {5, 6, 7, 8, 9}};
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t k1 = (k + 1) % n;
        if (k % 2)
            faces.push_back({k, k1, n + k1, n + k});
        else {
            faces.push_back({k, k1, n + k1});
            faces.push_back({k, n + k1, n + k});
        }
    }
    return adaptiveMakeMesh(p, faces);
}

uint32_t adaptiveTriangles(MeshSubdivisionDescriptor& d, int32_t reduction)
{
    d.reduction = reduction;
    const SmartReference<Mesh> shown = MeshSubdivision::createReducedMesh(d);
    return shown ? shown->indexCount / 3 : 0;
}

// Directed edges, with vertices welded by position, that have no reverse: the
// borders and cracks of the shown mesh.
size_t adaptiveOpenEdges(const Mesh& mesh)
{
    const float* p = mesh.attrib(Mesh::AttribPosition);
    std::map<std::array<float, 3>, uint32_t> weld;
    std::vector<uint32_t> id(mesh.vertexCount);
    for (uint32_t v = 0; v < mesh.vertexCount; ++v)
        id[v] = weld.emplace(std::array<float, 3>{p[3 * v], p[3 * v + 1], p[3 * v + 2]}, v).first->second;
    std::map<std::pair<uint32_t, uint32_t>, int> edges;
    for (uint32_t t = 0; t < mesh.indexCount / 3; ++t)
        for (int k = 0; k < 3; ++k) {
            const uint32_t a = id[mesh.indices[3 * t + k]], b = id[mesh.indices[3 * t + (k + 1) % 3]];
            ++edges[{a, b}];
        }
    size_t open = 0;
    for (const auto& e : edges)
        open += edges.find({e.first.second, e.first.first}) == edges.end() ? (size_t)e.second : 0;
    return open;
}

TEST(AdaptiveReduction, AFlatPlaneShowsTwoTrianglesPerQuad)
{
    MeshSubdivisionDescriptor d;
    d.originalMesh = adaptivePlane(10);
    d.requestedLevel = 3;
    ASSERT_TRUE(MeshSubdivision::generateMesh(d));
    EXPECT_EQ(adaptiveTriangles(d, 0), 100u * 64u * 2u);  // "None": every cell
    for (int32_t reduction : {1, 2, 3}) {
        SCOPED_TRACE(reduction);
        EXPECT_EQ(adaptiveTriangles(d, reduction), 200u);
        ASSERT_EQ(d.reducedRanges.size(), 1u);
        EXPECT_EQ(d.reducedRanges[0].indexCount, 600u);
        EXPECT_EQ(d.polygonGroups.size(), 100u);  // one per input quad
    }
}

// Polygons around a vertex that blend shapes move are never reduced: flat at the bind
// pose, they need not be flat once moved. On the flat plane the four quads around the
// listed vertex keep all 64 cells of level 3 at every reduction, the rest two triangles
// each plus what zips them to the finer ones, and no crack opens.
TEST(AdaptiveReduction, PolygonsThatBlendShapesMoveKeepFullDetail)
{
    MeshSubdivisionDescriptor plain, moved;
    plain.originalMesh = moved.originalMesh = adaptivePlane(10);
    plain.requestedLevel = moved.requestedLevel = 3;
    moved.blendShapeVertices = {5 * 11 + 5};  // the plane's vertex at (5, 5)
    ASSERT_TRUE(MeshSubdivision::generateMesh(plain));
    ASSERT_TRUE(MeshSubdivision::generateMesh(moved));
    const size_t border = [&] {
        plain.reduction = 3;
        return adaptiveOpenEdges(*MeshSubdivision::createReducedMesh(plain));
    }();
    for (int32_t reduction : {1, 3}) {
        SCOPED_TRACE(reduction);
        moved.reduction = reduction;
        const SmartReference<Mesh> shown = MeshSubdivision::createReducedMesh(moved);
        ASSERT_TRUE(shown);
        const float* p = shown->attrib(Mesh::AttribPosition);
        uint32_t inside = 0;
        for (uint32_t t = 0; t < shown->indexCount / 3; ++t) {
            float cx = 0, cy = 0;
            for (int k = 0; k < 3; ++k) {
                cx += p[3 * shown->indices[3 * t + k]] / 3.0f;
                cy += p[3 * shown->indices[3 * t + k] + 1] / 3.0f;
            }
            inside += cx > 4.0f && cx < 6.0f && cy > 4.0f && cy < 6.0f;
        }
        EXPECT_EQ(inside, 4u * 64u * 2u);
        EXPECT_GT(shown->indexCount / 3, 200u - 8u + 4u * 128u) << "the others stay reduced, zipped to them";
        EXPECT_LT(shown->indexCount / 3, 200u - 8u + 4u * 128u + 8u * 32u);
        EXPECT_EQ(adaptiveOpenEdges(*shown), border) << "only the border is open";
    }
    EXPECT_EQ(adaptiveTriangles(plain, 3), 200u) << "without blend shapes the plane stays reduced";
}

// A "Regular" subdivision refreshed in place from moved input positions matches the
// input moved first and subdivided again: positions and smooth normals, over quads (the
// plane) and over polygons of three and five sides through their centres (the prism).
TEST(AdaptiveRefresh, ARegularMeshRefreshedInPlaceMatchesOneSubdividedAgain)
{
    for (const bool prism : {false, true}) {
        SCOPED_TRACE(prism ? "prism" : "plane");
        const auto make = [&] { return prism ? adaptivePrism() : adaptivePlane(4); };
        MeshSubdivisionDescriptor refreshed, again;
        refreshed.mode = again.mode = 1;
        refreshed.requestedLevel = again.requestedLevel = 2;
        refreshed.originalMesh = make();
        again.originalMesh = make();
        ASSERT_TRUE(MeshSubdivision::generateMesh(refreshed));
        // What a blend shape does: some input vertices move.
        for (Mesh* m : {refreshed.originalMesh.get(), again.originalMesh.get()})
            for (uint32_t v = 0; v < m->vertexCount; v += 3)
                m->attrib(0)[3 * v + 2] += 0.25f + 0.1f * float(v);
        ASSERT_TRUE(MeshSubdivision::refreshRegularMesh(refreshed));
        ASSERT_TRUE(MeshSubdivision::generateMesh(again));
        const Mesh& a = *refreshed.fullSubdivisionMesh;
        const Mesh& b = *again.fullSubdivisionMesh;
        ASSERT_EQ(a.vertexCount, b.vertexCount);
        for (uint32_t slot : {uint32_t(Mesh::AttribPosition), uint32_t(Mesh::AttribNormal)})
            for (uint32_t v = 0; v < a.vertexCount; ++v)
                for (int k = 0; k < 3; ++k)
                    ASSERT_NEAR(a.attrib(slot)[3 * v + k], b.attrib(slot)[3 * v + k], 1e-5f)
                        << "slot " << slot << " vertex " << v;
    }
    MeshSubdivisionDescriptor smooth;
    smooth.originalMesh = adaptivePlane(2);
    smooth.requestedLevel = 1;
    ASSERT_TRUE(MeshSubdivision::generateMesh(smooth));
    EXPECT_FALSE(MeshSubdivision::refreshRegularMesh(smooth)) << "Catmull-Clark is subdivided again instead";
}

// A Catmull-Clark subdivision refined again in place from a moved base (what a pose
// or blend shapes do each frame) gives what subdividing the moved base afresh gives,
// bit for bit: open borders and sharpened corners (the plane), polygons of three and
// five sides (the prism), a closed surface (the torus), levels 1 to 3. Without the
// kept steps the full mesh would hold the rest pose.
TEST(AdaptiveRefresh, ACatmullClarkMeshRefreshedInPlaceMatchesOneSubdividedAgain)
{
    const struct {
        const char* name;
        SmartReference<Mesh> (*make)();
        bool sharpen;
    } shapes[] = {{"plane", [] { return adaptivePlane(4); }, true},
                  {"prism", adaptivePrism, false},
                  {"torus", adaptiveTorus, false}};
    for (const auto& shape : shapes)
        for (int32_t level = 1; level <= 3; ++level) {
            SCOPED_TRACE(std::string(shape.name) + " level " + std::to_string(level));
            MeshSubdivisionDescriptor refreshed, again;
            refreshed.requestedLevel = again.requestedLevel = level;
            refreshed.sharpenCorners = again.sharpenCorners = shape.sharpen;
            refreshed.originalMesh = shape.make();
            again.originalMesh = shape.make();
            ASSERT_TRUE(MeshSubdivision::generateMesh(refreshed));
            const Mesh* full = refreshed.fullSubdivisionMesh.get();
            // A bend by position, so welded twins stay welded in the fresh subdivision.
            for (Mesh* m : {refreshed.originalMesh.get(), again.originalMesh.get()})
                for (uint32_t v = 0; v < m->vertexCount; ++v) {
                    float* q = m->attrib(0) + 3 * v;
                    q[2] += 0.3f * q[0] * q[0] - 0.2f * q[1];
                    q[0] *= 1.25f;
                }
            ASSERT_TRUE(MeshSubdivision::refreshCatmullClarkMesh(refreshed));
            EXPECT_EQ(refreshed.fullSubdivisionMesh.get(), full) << "refreshed in place";
            ASSERT_TRUE(MeshSubdivision::generateMesh(again));
            const Mesh& a = *full;
            const Mesh& b = *again.fullSubdivisionMesh;
            ASSERT_EQ(a.vertexCount, b.vertexCount);
            for (uint32_t slot : {uint32_t(Mesh::AttribPosition), uint32_t(Mesh::AttribNormal)})
                for (uint32_t v = 0; v < a.vertexCount; ++v)
                    for (int k = 0; k < 3; ++k)
                        ASSERT_EQ(a.attrib(slot)[3 * v + k], b.attrib(slot)[3 * v + k])
                            << "slot " << slot << " vertex " << v;
        }

    // Refused, nothing written: another mode, or an original whose vertex count changed
    // since it was subdivided.
    MeshSubdivisionDescriptor regular;
    regular.mode = 1;
    regular.requestedLevel = 1;
    regular.originalMesh = adaptivePlane(2);
    ASSERT_TRUE(MeshSubdivision::generateMesh(regular));
    EXPECT_FALSE(MeshSubdivision::refreshCatmullClarkMesh(regular));
    MeshSubdivisionDescriptor grown;
    grown.requestedLevel = 2;
    grown.originalMesh = adaptivePlane(2);
    ASSERT_TRUE(MeshSubdivision::generateMesh(grown));
    const std::vector<float> before(grown.fullSubdivisionMesh->attrib(0),
                                    grown.fullSubdivisionMesh->attrib(0) + 3 * grown.fullSubdivisionMesh->vertexCount);
    grown.originalMesh = adaptivePlane(3);
    EXPECT_FALSE(MeshSubdivision::refreshCatmullClarkMesh(grown));
    EXPECT_TRUE(std::equal(before.begin(), before.end(), grown.fullSubdivisionMesh->attrib(0)));
}

// Bent along x only, a patch splits across x alone: each base quad at level 3 shows
// eight strips of two triangles where four-way splits would show 64 cells. Bent along
// y too where x < 1, the cells there put points on the long sides of the strips beside
// them, which zip to them: the mesh's only open edges are its border's.
TEST(AdaptiveReduction, APatchBentOneWaySplitsInHalvesAndStaysClosed)
{
    struct Case {
        const char* name;
        float (*z)(float x, float y);
        uint32_t triangles;   // 0: not counted
        size_t borderEdges;   // welded open edges of the shown mesh
    };
    const Case cases[] = {
        {"bent along x", [](float x, float) { return 0.3f * x * x; }, 4 * 16, 16 + 16 + 2 + 2},
        {"bent along y too where x < 1",
         [](float x, float y) { return 0.3f * x * x + 0.3f * std::max(0.0f, 1.0f - x) * y * y; }, 0,
         16 + 16 + 16 + 2},
    };
    for (const Case& c : cases)
        for (bool polygonLines : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (polygonLines ? ", polygon lines" : ", outlines"));
            MeshSubdivisionDescriptor d;
            d.originalMesh = adaptivePlane(2);
            d.mode = 1;
            d.requestedLevel = 3;
            ASSERT_TRUE(MeshSubdivision::generateMesh(d));
            auto* adaptive = static_cast<AdaptiveMesh*>(d.adaptiveMesh.get());
            ASSERT_TRUE(adaptive);
            const Mesh& full = *d.fullSubdivisionMesh;
            std::vector<float> bent(full.attrib(Mesh::AttribPosition),
                                    full.attrib(Mesh::AttribPosition) + 3 * full.vertexCount);
            for (uint32_t v = 0; v < full.vertexCount; ++v)
                bent[3 * v + 2] = c.z(bent[3 * v], bent[3 * v + 1]);
            AdaptiveMesh::Lists lists;
            ASSERT_TRUE(adaptive->generateIndices(bent.data(), 1e-6f, 1, polygonLines, lists));
            if (c.triangles) {
                EXPECT_EQ(lists.triangles.size() / 3, c.triangles);
            }
            SmartReference<Mesh> shown = new Mesh(MeshDesc{(uint32_t)lists.triangles.size(), full.vertexCount, 0});
            std::memcpy(shown->allocAttrib(Mesh::AttribPosition, 3), bent.data(), bent.size() * sizeof(float));
            std::memcpy(shown->indices, lists.triangles.data(), lists.triangles.size() * sizeof(uint32_t));
            EXPECT_EQ(adaptiveOpenEdges(*shown), c.borderEdges);
            // Every triangle turns the grid's way: up, as the plane's own quads do.
            for (size_t t = 0; t < lists.triangles.size(); t += 3) {
                const float* a = &bent[3 * (size_t)lists.triangles[t]];
                const float* b = &bent[3 * (size_t)lists.triangles[t + 1]];
                const float* e = &bent[3 * (size_t)lists.triangles[t + 2]];
                const float cross = (b[0] - a[0]) * (e[1] - a[1]) - (b[1] - a[1]) * (e[0] - a[0]);
                EXPECT_GE(cross, 0.0f) << "triangle " << t / 3;
            }
        }
}

TEST(AdaptiveReduction, CurvedMeshesKeepDetailWhereTheyBendAndStayClosed)
{
    // The prism's small polygons bend everywhere at level 2, so "Low" may keep
    // them all; the torus always has flatter patches to merge.
    const struct {
        const char* name;
        SmartReference<Mesh> mesh;
        bool fewerAtLow;
    } cases[] = {{"torus", adaptiveTorus(), true}, {"prism of pentagons, quads and triangles", adaptivePrism(), false}};
    for (const auto& c : cases)
        for (int32_t level : {1, 2, 3})
            for (uint32_t wireframe : {0u, 1u}) {
                SCOPED_TRACE(std::string(c.name) + " level " + std::to_string(level) + " wireframe " +
                             std::to_string(wireframe));
                MeshSubdivisionDescriptor d;
                d.originalMesh = c.mesh;
                d.requestedLevel = level;
                d.wireframeMode = wireframe;
                ASSERT_TRUE(MeshSubdivision::generateMesh(d));
                const uint32_t none = adaptiveTriangles(d, 0), low = adaptiveTriangles(d, 1),
                               high = adaptiveTriangles(d, 3);
                if (c.fewerAtLow)
                    EXPECT_LT(low, none);
                else
                    EXPECT_LE(low, none);
                EXPECT_LE(high, low);
                EXPECT_GT(high, 0u);
                for (int32_t reduction : {1, 2, 3}) {
                    d.reduction = reduction;
                    const SmartReference<Mesh> shown = MeshSubdivision::createReducedMesh(d);
                    ASSERT_TRUE(shown);
                    EXPECT_EQ(adaptiveOpenEdges(*shown), 0u) << "reduction " << reduction;
                    for (uint32_t i = 0; i < shown->indexCount; ++i)
                        ASSERT_LT(shown->indices[i], shown->vertexCount);
                    for (uint32_t i = 0; i < shown->wireframeIndexCount; ++i)
                        ASSERT_LT(shown->wireframeIndices[i], shown->vertexCount);
                    EXPECT_GT(shown->wireframeIndexCount, 0u);
                }
            }
}

TEST(AdaptiveReduction, MaterialsStayInOneBlockEachInTheirOrder)
{
    // Quads of the second material first in the file: the reduced mesh still
    // writes material 0's polygons before material 1's.
    MeshSubdivisionDescriptor d;
    d.originalMesh = adaptiveTorus();
    const uint32_t half = d.originalMesh->indexCount / 2;
    d.originalRanges = {{0, half, 0, 0}, {half, half, 0, 0}};
    d.requestedLevel = 2;
    ASSERT_TRUE(MeshSubdivision::generateMesh(d));
    d.reduction = 2;
    const SmartReference<Mesh> shown = MeshSubdivision::createReducedMesh(d);
    ASSERT_TRUE(shown);
    ASSERT_EQ(d.reducedRanges.size(), 2u);
    EXPECT_EQ(d.reducedRanges[0].firstIndex, 0u);
    EXPECT_EQ(d.reducedRanges[1].firstIndex, d.reducedRanges[0].indexCount);
    EXPECT_EQ(d.reducedRanges[0].indexCount + d.reducedRanges[1].indexCount, shown->indexCount);
    EXPECT_GT(d.reducedRanges[0].indexCount, 0u);
    EXPECT_GT(d.reducedRanges[1].indexCount, 0u);
    for (size_t g = 0; g < d.polygonGroups.size(); ++g)
        EXPECT_EQ(d.polygonOriginTriangles[g] < half / 3, d.polygonGroups[g].firstIndex < d.reducedRanges[1].firstIndex);
}

TEST(AdaptiveReduction, PNTrianglesAndMissingGridsGiveTheFullMeshOrNothing)
{
    MeshSubdivisionDescriptor d;
    const uint32_t start = Log::getBufferLength(false);
    d.fullSubdivisionMesh = adaptivePlane(1);
    d.reduction = 2;
    EXPECT_FALSE(MeshSubdivision::createReducedMesh(d));  // nothing was generated here
    std::string log;
    Log::getBuffer(log, false);
    EXPECT_NE(log.substr(std::min<size_t>(start, log.size())).find("no adaptive mesh"), std::string::npos);
    d.mode = 2;
    EXPECT_EQ(MeshSubdivision::createReducedMesh(d).get(), d.fullSubdivisionMesh.get());
}

// Two clusters whose weights are an affine function of the base position (cluster 1
// takes f, cluster 0 the rest); vertices where f is 0 or 1 have one influence.
SkinInfluences adaptiveAffineSkin(const Mesh& mesh, float (*f)(const float*))
{
    SkinInfluences out;
    const float* p = mesh.attrib(Mesh::AttribPosition);
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
        const float w = f(p + 3 * v);
        if (w < 1.0f) {
            out.cluster.push_back(0);
            out.weight.push_back(1.0f - w);
        }
        if (w > 0.0f) {
            out.cluster.push_back(1);
            out.weight.push_back(w);
        }
        out.start.push_back((uint32_t)out.cluster.size());
    }
    return out;
}

float adaptiveSkinHeight(const float* p) { return p[2] / 1.5f; }
float adaptiveSkinAcross(const float* p) { return 0.25f + 0.125f * (p[0] + p[1]); }

// Over the "Regular" grids positions mix like the weights, so weights that are an
// affine function of the base positions stay that function of every subdivided
// vertex's position: on quads, on the pentagon fans and on triangles.
TEST(AdaptiveSkin, InterpolatedWeightsFollowTheGridsMixOfTheCorners)
{
    const SmartReference<Mesh> prism = adaptivePrism();
    for (float (*f)(const float*) : {adaptiveSkinHeight, adaptiveSkinAcross})
        for (int32_t level : {1, 2, 3}) {
            SCOPED_TRACE(level);
            MeshSubdivisionDescriptor d;
            d.originalMesh = prism;
            d.mode = 1;
            d.requestedLevel = level;
            ASSERT_TRUE(MeshSubdivision::generateMesh(d));
            const auto* adaptive = static_cast<const AdaptiveMesh*>(d.adaptiveMesh.get());
            ASSERT_TRUE(adaptive);
            const Mesh& full = *d.fullSubdivisionMesh;
            SkinInfluences weights;
            ASSERT_TRUE(adaptive->interpolateClusterWeights(adaptiveAffineSkin(*prism, f), full.vertexCount, weights));
            ASSERT_EQ(weights.vertexCount(), full.vertexCount);
            const float* p = full.attrib(Mesh::AttribPosition);
            for (uint32_t v = 0; v < full.vertexCount; ++v) {
                float sum = 0.0f, w1 = 0.0f;
                for (uint32_t k = weights.start[v]; k < weights.start[v + 1]; ++k) {
                    sum += weights.weight[k];
                    w1 += weights.cluster[k] == 1 ? weights.weight[k] : 0.0f;
                }
                EXPECT_NEAR(sum, 1.0f, 1e-5f) << v;
                EXPECT_NEAR(w1, f(p + 3 * v), 1e-5f) << v;
            }
            // A base mesh whose skin lacks vertices is refused.
            SkinInfluences shortSkin;
            EXPECT_FALSE(adaptive->interpolateClusterWeights(shortSkin, full.vertexCount, weights));
        }
}

// The skinning rules for one vertex of the rig: no influence keeps the rest position
// (scaled); one influence of weight exactly 1 applies its matrix alone; any other blend
// is divided by the weights' sum, which an additive cluster resets to 1.
TEST(AdaptiveSkin, TheRigPosesEachVertexByItsInfluences)
{
    MeshSubdivisionDescriptor d;
    d.originalMesh = adaptivePlane(1);
    d.requestedLevel = 1;
    ASSERT_TRUE(MeshSubdivision::generateMesh(d));
    SmartReference<Mesh> shown = MeshSubdivision::createReducedMesh(d);
    ASSERT_TRUE(shown);
    const uint32_t n = shown->vertexCount;
    ASSERT_EQ(n, 9u);
    matrix up, across;  // cluster 0 lifts by 1, cluster 1 moves along x by 2
    up.translate(0.0f, 0.0f, 1.0f);
    across.translate(2.0f, 0.0f, 0.0f);
    struct Case {
        const char* name;
        std::vector<uint32_t> clusters;
        std::vector<float> weights;
        bool additive;  // cluster 1 additive
        float scale;
        float expected[3];  // from the rest position (1, 1, 0)
    };
    const Case cases[] = {
        {"no influence", {}, {}, false, 2.0f, {2, 2, 0}},
        {"one whole influence", {0}, {1.0f}, false, 1.0f, {1, 1, 1}},
        {"one partial influence divides by its weight", {0}, {0.5f}, false, 1.0f, {1, 1, 1}},
        {"a blend of two", {0, 1}, {0.25f, 0.75f}, false, 1.0f, {2.5f, 1, 0.25f}},
        {"an additive cluster carries the vertex whole", {0, 1}, {0.5f, 0.5f}, true, 1.0f, {2, 1, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkinInfluences skin;
        for (uint32_t v = 0; v < n; ++v) {
            skin.cluster.insert(skin.cluster.end(), c.clusters.begin(), c.clusters.end());
            skin.weight.insert(skin.weight.end(), c.weights.begin(), c.weights.end());
            skin.start.push_back((uint32_t)skin.cluster.size());
        }
        SmartReference<SubdivisionSkinRig> rig = SubdivisionSkin::generateSkinningRig(skin, 2);
        ASSERT_TRUE(rig);
        rig->restPositions.assign(3 * n, 0.0f);
        for (uint32_t v = 0; v < n; ++v)
            rig->restPositions[3 * v] = rig->restPositions[3 * v + 1] = 1.0f;
        rig->restNormals.assign(3 * n, 0.0f);
        for (uint32_t v = 0; v < n; ++v)
            rig->restNormals[3 * v + 2] = 1.0f;
        rig->restTangents = rig->restBitangents = rig->restNormals;
        rig->clusterMatrices = {up, across};
        rig->additive = {0, uint8_t(c.additive ? 1 : 0)};
        ASSERT_TRUE(SubdivisionSkin::deformAdaptiveMesh(d, *rig, *shown, c.scale));
        const float* p = shown->attrib(Mesh::AttribPosition);
        for (uint32_t v = 0; v < n; ++v)
            for (int a = 0; a < 3; ++a)
                EXPECT_NEAR(p[3 * v + a], c.expected[a], 1e-6f) << v << " axis " << a;
        EXPECT_NEAR(shown->attrib(Mesh::AttribNormal)[2], 1.0f, 1e-6f);  // translations turn no vector
    }
    // A rig of another vertex count is refused and writes nothing.
    SkinInfluences one;
    one.start.push_back(0);
    SmartReference<SubdivisionSkinRig> small = SubdivisionSkin::generateSkinningRig(one, 2);
    ASSERT_TRUE(small);
    EXPECT_FALSE(SubdivisionSkin::deformAdaptiveMesh(d, *small, *shown, 1.0f));
}

// A vertex's influence count is a byte: past 255 the largest weights stay, scaled to the
// same sum; links past the total or naming no cluster are skipped; too many clusters for
// 16-bit indices give no rig.
TEST(AdaptiveSkin, RigsKeepWithinTheirFieldWidths)
{
    SkinInfluences crowded;
    float sum = 0.0f;
    for (uint32_t c = 0; c < 300; ++c) {
        crowded.cluster.push_back(c);
        crowded.weight.push_back(float(c + 1));
        sum += float(c + 1);
    }
    crowded.cluster.push_back(5);
    crowded.weight.push_back(0.0f);  // not an influence
    crowded.start.push_back((uint32_t)crowded.cluster.size());
    SmartReference<SubdivisionSkinRig> rig = SubdivisionSkin::generateSkinningRig(crowded, 300);
    ASSERT_TRUE(rig);
    ASSERT_EQ(rig->counts[0], 255u);
    float kept = 0.0f;
    for (uint32_t k = 0; k < 255; ++k) {
        EXPECT_GE(rig->clusters[k], 45u);  // the 45 smallest went
        if (k) {
            EXPECT_LT(rig->clusters[k - 1], rig->clusters[k]);
        }
        kept += rig->weights[k];
    }
    EXPECT_NEAR(kept, sum, sum * 1e-5f);
    EXPECT_FALSE(SubdivisionSkin::generateSkinningRig(crowded, 70000));

    const uint32_t linkStart[] = {0, 2, 4};
    const uint32_t linkCluster[] = {0, 9, 1, 0};
    const float linkWeight[] = {0.5f, 0.5f, 0.25f, 0.75f};
    SkinInfluences base;
    ASSERT_TRUE(SubdivisionSkin::getVertexClusterWeights(linkStart, linkCluster, linkWeight, 2, 3, 2, base));
    EXPECT_EQ(base.start, (std::vector<uint32_t>{0, 1, 2}));  // cluster 9 and the link past 3 skipped
    EXPECT_EQ(base.cluster, (std::vector<uint32_t>{0, 1}));
}

}  // namespace
}  // namespace qorv
