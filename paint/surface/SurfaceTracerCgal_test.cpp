// findPath against exact polyhedral geodesics (CGAL's Surface_mesh_shortest_path,
// a test-only reference): a path over the surface is never shorter than the
// geodesic, and on a sphere it stays within 3 % of it.
#include "paint/surface/SurfaceTracer.h"

#include "paint/surface/SurfaceTestShapes.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/Surface_mesh_shortest_path.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qorv {
namespace {

using CgalKernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using CgalMesh = CGAL::Surface_mesh<CgalKernel::Point_3>;
using CgalPaths = CGAL::Surface_mesh_shortest_path<CGAL::Surface_mesh_shortest_path_traits<CgalKernel, CgalMesh>>;

// A torus about y: `rings` around the tube, `segments` around the axis.
SmartReference<Mesh> cgalTorus(uint32_t rings, uint32_t segments, float major, float minor)
{
    std::vector<float> p, uv;
    std::vector<uint32_t> idx;
    for (uint32_t s = 0; s < segments; ++s)
        for (uint32_t r = 0; r < rings; ++r) {
            const float a = 6.2831853f * (float)s / (float)segments, b = 6.2831853f * (float)r / (float)rings;
            const float w = major + minor * std::cos(b);
            p.insert(p.end(), {w * std::cos(a), minor * std::sin(b), w * std::sin(a)});
            uv.insert(uv.end(), {(float)s / (float)segments, (float)r / (float)rings});
        }
    // Both indices wrap, so the last segment and ring reuse the first vertices and the torus
    // closes without duplicates: with 16 rings and 40 segments, at(40, 16) is 0, and the mesh has
    // 640 vertices and 1280 triangles.
    auto at = [&](uint32_t s, uint32_t r) { return (s % segments) * rings + r % rings; };
    for (uint32_t s = 0; s < segments; ++s)
        for (uint32_t r = 0; r < rings; ++r) {
            // The two triangles run along their shared diagonal in opposite directions and face
            // outward: at s = r = 0 the edges from the first corner go along +y and +z, whose
            // cross product is +x. CGAL's add_face refuses neighbours with clashing winding.
            idx.insert(idx.end(), {at(s, r), at(s, r + 1), at(s + 1, r)});
            idx.insert(idx.end(), {at(s + 1, r), at(s, r + 1), at(s + 1, r + 1)});
        }
    SmartReference<Mesh> mesh = test::surfaceMesh(p, uv, idx);
    test::surfaceAddFrame(*mesh);
    return mesh;
}

// A grid with bumps.
SmartReference<Mesh> cgalBumpyPlane(uint32_t n)
{
    SmartReference<Mesh> mesh = test::surfaceGrid(n, 1.0f);
    for (uint32_t v = 0; v < mesh->vertexCount; ++v) {
        float* q = mesh->attribs[0] + 3 * v;
        // The height depends on x and z, which stay put, so the grid bends by at most 0.08 either
        // way without folding over itself.
        q[1] = 0.08f * std::sin(9.0f * q[0]) * std::cos(7.0f * q[2]);
    }
    return mesh;
}

vec4 cgalCentroid(const Mesh& mesh, uint32_t t)
{
    // Matches the barycentric centre given to CGAL, so both lengths run between the same points.
    vec4 c(0, 0, 0, 1);
    for (int k = 0; k < 3; ++k) {
        const float* q = mesh.attribs[0] + 3ull * mesh.indices[3 * t + k];
        c.x += q[0] / 3.0f;
        c.y += q[1] / 3.0f;
        c.z += q[2] / 3.0f;
    }
    return c;
}

TEST(SurfaceTracerCgal, FindPathAgainstExactGeodesics)
{
    struct Case {
        const char* name;
        SmartReference<Mesh> mesh;
        float maxRatio; // found length / geodesic at most
    };
    Case cases[] = {
        {"sphere", test::surfaceSphere(24, 48), 1.03f},
        {"torus", cgalTorus(16, 40, 1.0f, 0.35f), 1.10f},
        {"bumpy plane", cgalBumpyPlane(24), 1.02f},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Mesh& mesh = *c.mesh;
        CgalMesh reference;
        std::vector<CgalMesh::Vertex_index> vertices;
        // Vertices and faces go in by mesh order, so a CGAL index equals the mesh index and a pair
        // names the same triangles on both sides.
        for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
            const float* q = mesh.attribs[0] + 3ull * v;
            vertices.push_back(reference.add_vertex(CgalKernel::Point_3(q[0], q[1], q[2])));
        }
        const uint32_t T = mesh.indexCount / 3;
        // add_face returns null_face for a face that would break the manifold; going on would
        // shift later face indices away from the mesh's triangles.
        for (uint32_t t = 0; t < T; ++t)
            ASSERT_NE(reference.add_face(vertices[mesh.indices[3 * t]], vertices[mesh.indices[3 * t + 1]],
                                         vertices[mesh.indices[3 * t + 2]]),
                      CgalMesh::null_face());
        SmartReference<SurfaceTracer> tracer = new SurfaceTracer();
        tracer->setMesh(c.mesh);
        // Fractions of T scale the pairs to the mesh; the torus, with T = 1280, gets (0, 640),
        // (182, 1277), (426, 853) and (256, 320).
        const uint32_t pairs[4][2] = {{0, T / 2}, {T / 7, T - 3}, {T / 3, (2 * T) / 3}, {T / 5, T / 4}};
        for (const auto& pair : pairs) {
            SCOPED_TRACE(pair[1]);
            // Built anew per pair, because source points add up in the object and an older one
            // could supply a shorter distance.
            CgalPaths paths(reference);
            const CgalPaths::Barycentric_coordinates centre = {{1.0 / 3, 1.0 / 3, 1.0 / 3}};
            paths.add_source_point(CgalMesh::Face_index(pair[0]), centre);
            const double geodesic = paths.shortest_distance_to_source_points(CgalMesh::Face_index(pair[1]), centre).first;
            const SurfacePath found =
                tracer->findPath(pair[0], cgalCentroid(mesh, pair[0]), pair[1], cgalCentroid(mesh, pair[1]), 0, false);
            ASSERT_FALSE(found.points.empty());
            const double length = found.points.back().dist;
            // The slack covers float rounding: a geodesic of 2 admits lengths from 1.9998, and on
            // the sphere up to 2.06.
            EXPECT_GE(length, geodesic * (1.0 - 1e-4));
            EXPECT_LE(length, geodesic * c.maxRatio);
        }
    }
}

} // namespace
} // namespace qorv
