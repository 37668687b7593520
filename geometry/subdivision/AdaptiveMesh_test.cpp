#include "core/Log.h"
#include "geometry/MeshSubdivisionDescriptor.h"
#include "geometry/subdivision/MeshSubdivision.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace qorv
