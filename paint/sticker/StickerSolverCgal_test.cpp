// The sticker solver on a bumpy plane against exact polyhedral geodesics (CGAL's
// Surface_mesh_shortest_path, a test-only reference): each solved corner's distance
// from the sticker centre is its geodesic distance over the mesh, where the distance
// across the flat projection or the straight chord is not.
#include "paint/sticker/StickerSolver.h"

#include "paint/sticker/StickerTestShapes.h"
#include "scene/Event.h"
#include "scene/History.h"
#include "scene/Scene.h"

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

// y = a sin(9 x) cos(7 z) over [-0.5, 0.5]^2 with a = 0.06 (slopes up to 0.54), n x n quads.
constexpr float kBump = 0.06f;
// Builds the mesh from a callback that turns grid coordinates (s, t) into a point, its two unit
// tangents and its normal. All of these come from the height formula and its derivatives, so the
// frames are those of the smooth surface, not of the flat triangles.
SmartReference<Mesh> stickerBumpyPlane(uint32_t n)
{
    return test::stickerGridMesh(n, n, false, [](float s, float t) {
        const float x = s - 0.5f, z = t - 0.5f;
        const float y = kBump * std::sin(9.0f * x) * std::cos(7.0f * z);
        // Partial derivatives of the surface point by x and by z. The factors 9 and 7 come from
        // the chain rule, so the steepest slope along x is 9 * 0.06 = 0.54.
        const vec3 dx(1.0f, 9.0f * kBump * std::cos(9.0f * x) * std::cos(7.0f * z), 0.0f);
        const vec3 dz(0.0f, -7.0f * kBump * std::sin(9.0f * x) * std::sin(7.0f * z), 1.0f);
        // The order dz, dx makes the normal point up: on flat ground (0, 0, 1) x (1, 0, 0) = (0,
        // 1, 0).
        vec3 normal = cross(dz, dx);
        normal = normal / length(normal);
        return test::StickerSurfacePoint{{x, y, z}, dx / length(dx), dz / length(dz), normal};
    });
}

// Collects relative errors. Until the test divides it by count after the last add, mean holds the
// plain sum.
struct Errors {
    double worst = 0.0, mean = 0.0;
    int count = 0;
    void add(double e)
    {
        worst = std::max(worst, e);
        mean += e;
        ++count;
    }
};

TEST(StickerSolverCgal, SolvedDistancesFromTheCentreAreGeodesicOnABumpyPlane)
{
    SmartReference<Scene> scene = new Scene(nullptr, true);
    {
        SmartReference<Mesh> mesh = stickerBumpyPlane(64);
        test::StickerMeshObject plane(scene.get(), mesh);
        CgalMesh reference;
        // Maps a mesh vertex index to its CGAL vertex; the faces, the source weights and the
        // distance queries all go through it.
        std::vector<CgalMesh::Vertex_index> vertices;
        for (uint32_t v = 0; v < mesh->vertexCount; ++v) {
            const float* q = mesh->attribs[0] + 3ull * v;
            vertices.push_back(reference.add_vertex(CgalKernel::Point_3(q[0], q[1], q[2])));
        }
        // Faces are added in triangle order, so face number t is triangle t, which the source face
        // below relies on. A refused face would shift all later numbers, hence the assertion on
        // each.
        for (uint32_t t = 0; t < mesh->indexCount / 3; ++t)
            ASSERT_NE(reference.add_face(vertices[mesh->indices[3 * t]], vertices[mesh->indices[3 * t + 1]],
                                         vertices[mesh->indices[3 * t + 2]]),
                      CgalMesh::null_face());

        const MeshEditor::TriangleIntersection hit = MeshEditor::rayIntersect(
            mesh.get(), vec4(0.037f, 1.0f, 0.021f, 1.0f), vec4(0, -1, 0, 0), true, 0, mesh->indexCount);
        ASSERT_TRUE(hit.hit);
        // The ray starts at y = 1 and runs down with unit length, so the hit height is 1 minus the
        // distance.
        const vec4 centre(0.037f, 1.0f - hit.distance, 0.021f, 1.0f);
        const float size = 0.3f;
        StickerSolver solver;
        solver.generateSticker(plane.sub(), size, hit.triangle, centre, vec4(1, 0, 0, 0), 360, false, false);
        ASSERT_FALSE(solver.mSticker.empty());

        vec3 corner[3];
        for (int k = 0; k < 3; ++k) {
            const float* q = mesh->attribs[0] + 3ull * mesh->indices[3 * hit.triangle + k];
            corner[k] = vec3(q[0], q[1], q[2]);
        }
        // Barycentric weights of the centre from the sub-triangle areas.
        const vec3 c3(centre.x, centre.y, centre.z);
        // The cross product's length is twice the area, and the factor cancels in the ratios.
        // Lengths carry no sign, so the weights are right only for a centre inside the triangle,
        // as a hit point is.
        const float whole = length(cross(corner[1] - corner[0], corner[2] - corner[0]));
        const vec3 bary(length(cross(corner[1] - c3, corner[2] - c3)) / whole,
                        length(cross(corner[2] - c3, corner[0] - c3)) / whole,
                        length(cross(corner[0] - c3, corner[1] - c3)) / whole);
        // The face's barycentric coordinates start at the source of its halfedge.
        const CgalMesh::Face_index face(hit.triangle);
        const float weights[3] = {bary.x, bary.y, bary.z};
        CgalPaths::Barycentric_coordinates source = {{0.0, 0.0, 0.0}};
        int slot = 0;
        // The walk yields the target of each halfedge, so starting at the previous one gives the
        // source of the face's halfedge first. Weights are matched by vertex because that need not
        // be the triangle's first index.
        for (CgalMesh::Vertex_index v : CGAL::vertices_around_face(reference.prev(reference.halfedge(face)), reference)) {
            for (int k = 0; k < 3; ++k)
                if (vertices[mesh->indices[3 * hit.triangle + k]] == v)
                    source[slot] = weights[k];
            ++slot;
        }
        CgalPaths paths(reference);
        paths.add_source_point(face, source);

        // Corners inside the disc the rays sweep, far enough out for a relative error.
        Errors solved, flat, chord;
        for (const UVTri& t : solver.mSticker)
            for (int k = 0; k < 3; ++k) {
                const vec4 d = t.stickerUV[k] - vec4(0.5f, 0.5f, 0.0f, 0.0f);
                // The square spans 2 * size, with its centre at (0.5, 0.5). A corner at (0.75,
                // 0.5) is 0.25 away, so r = 2 * 0.3 * 0.25 = 0.15.
                const double r = 2.0 * size * std::sqrt(d.x * d.x + d.y * d.y);
                if (r < 0.05 || r > 0.9 * size)
                    continue;
                // The mesh corner at this solved corner's place.
                uint32_t index = mesh->indices[3 * t.triangle];
                // Matches by position, so the order of the solved corners need not be that of the
                // mesh indices.
                float nearest = 1e30f;
                for (int m = 0; m < 3; ++m) {
                    const uint32_t candidate = mesh->indices[3 * t.triangle + m];
                    const float* q = mesh->attribs[0] + 3ull * candidate;
                    const float gap = length(vec3(q[0], q[1], q[2]) - vec3(t.worldPos[k].x, t.worldPos[k].y, t.worldPos[k].z));
                    if (gap < nearest)
                        nearest = gap, index = candidate;
                }
                const double geodesic = paths.shortest_distance_to_source_points(vertices[index]).first;
                const vec4 p = t.worldPos[k] - centre;
                solved.add(std::fabs(r - geodesic) / geodesic);
                // Leaves out the height difference, while the chord below keeps it; neither can
                // exceed the geodesic.
                flat.add(std::fabs(std::sqrt(p.x * p.x + p.z * p.z) - geodesic) / geodesic);
                chord.add(std::fabs(length(vec3(p.x, p.y, p.z)) - geodesic) / geodesic);
            }
        // Also keeps the division by count below away from zero.
        ASSERT_GT(solved.count, 1000);
        for (Errors* e : {&solved, &flat, &chord})
            e->mean /= e->count;
        // Measured: solved 6e-5 mean, 3e-4 worst; the chord 0.9 % and 4 %, the flat
        // distance 3 % and 11 %.
        EXPECT_LT(solved.mean, 0.05 * chord.mean) << "chord mean " << chord.mean << ", solved " << solved.mean;
        EXPECT_LT(solved.mean, 0.05 * flat.mean) << "flat mean " << flat.mean << ", solved " << solved.mean;
        // An absolute cap of 0.2 % on any single corner, which a good mean could otherwise hide.
        EXPECT_LT(solved.worst, 0.002) << "flat worst " << flat.worst << ", chord worst " << chord.worst;
    }
    // The plane object was given a raw scene pointer and has already gone with the inner block, so
    // the scene is released after it.
    scene = nullptr;
    EventQueue::clearEvents();
    History::getAndClearHint();
}

} // namespace
} // namespace qorv
