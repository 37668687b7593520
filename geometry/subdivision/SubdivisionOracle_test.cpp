// Subdivided positions against OpenSubdiv (libosd-dev) as an independent
// reference, with the boundary options that match "Sharpen Corners".

#include "geometry/MeshSubdivisionDescriptor.h"
#include "geometry/subdivision/MeshSubdivision.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#ifdef LANTRIX_HAVE_OPENSUBDIV
#include <opensubdiv/far/primvarRefiner.h>
#include <opensubdiv/far/topologyDescriptor.h>
#include <opensubdiv/far/topologyRefinerFactory.h>
#endif

namespace qorv {
namespace {

// Welded positions and polygons as corner lists.
struct OracleShape {
    // Not only a label: the first test picks the mesh builder by comparing this string, so
    // renaming a shape there can change which mesh is subdivided.
    const char* name;
    // Three floats per vertex. Both the mesh builder and the reference take the vertex count as
    // size / 3.
    std::vector<float> positions;
    // Each entry lists a polygon's vertices in winding order. It needs at least three corners,
    // because oracleMesh computes an unsigned size - 2.
    std::vector<std::vector<int>> faces;
};

// Vertices 0 to 3 ring the bottom and 4 to 7 the top. Every face winds outward, so two faces walk
// their shared edge in opposite directions. The face order matters too: oracleUVCube and
// oracleUVCross pair their UV lists with it by index.
OracleShape oracleCube()
{
    return {"cube",
            {-1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, -1, -1, -1, 1, 1, -1, 1, 1, 1, 1, -1, 1, 1},
            {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}}};
}

// An n × n grid of quads in z = noise, with the quads in `holes` left out.
OracleShape oracleGrid(int n, std::vector<int> holes, const char* name)
{
    OracleShape s{name, {}, {}};
    // Vertices go row by row, n + 1 to a row. The height comes from a fixed formula, so each run
    // gets the same surface: i = 1, j = 0 gives 7 % 5 = 2 and z = 0.2.
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            s.positions.insert(s.positions.end(), {(float)i, (float)j, 0.1f * (float)((i * 7 + j * 3) % 5)});
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            bool hole = false;
            // Holes are quad numbers j * n + i. In a 5 × 5 grid, 7, 12 and 13 are the quads (2,
            // 1), (2, 2) and (3, 2), one connected opening that still leaves every vertex at least
            // one quad.
            for (int h : holes)
                hole = hole || h == j * n + i;
            if (!hole) {
                // The vertex stride is n + 1 while the quad stride is n. For n = 4 the first quad
                // is {0, 1, 6, 5}, counter-clockwise seen from +z.
                const int a = j * (n + 1) + i;
                s.faces.push_back({a, a + 1, a + n + 2, a + n + 1});
            }
        }
    return s;
}

OracleShape oracleTorus()
{
    OracleShape s{"torus", {}, {}};
    // oracleUVTorus repeats these two counts and pairs its UV faces with these faces by index, so
    // both places have to change together.
    const int u = 8, v = 6;
    for (int i = 0; i < u; ++i)
        for (int j = 0; j < v; ++j) {
            const float a = 6.2831853f * (float)i / (float)u, b = 6.2831853f * (float)j / (float)v;
            const float r = 2.0f + 0.7f * std::cos(b);
            s.positions.insert(s.positions.end(), {r * std::cos(a), r * std::sin(a), 0.7f * std::sin(b)});
        }
    for (int i = 0; i < u; ++i)
        for (int j = 0; j < v; ++j) {
            // The modulo closes the surface in both directions, leaving no border edge. The last
            // quad, i = 7 and j = 5, becomes {47, 5, 0, 42}.
            const int i1 = (i + 1) % u, j1 = (j + 1) % v;
            s.faces.push_back({i * v + j, i1 * v + j, i1 * v + j1, i * v + j1});
        }
    return s;
}

// A capped prism whose caps are n-gons and whose sides mix quads and triangles.
OracleShape oracleMixed(int n)
{
    // The bottom ring takes vertices 0 to n - 1 and the top ring n to 2n - 1, so n + k sits
    // straight above k.
    OracleShape s{"mixed polygons", {}, {}};
    for (int k = 0; k < n; ++k) {
        const float a = 6.2831853f * (float)k / (float)n;
        s.positions.insert(s.positions.end(), {std::cos(a), std::sin(a), 0.0f});
    }
    for (int k = 0; k < n; ++k) {
        const float a = 6.2831853f * (float)k / (float)n;
        s.positions.insert(s.positions.end(), {std::cos(a), std::sin(a), 1.5f});
    }
    std::vector<int> bottom, top;
    for (int k = 0; k < n; ++k) {
        // The bottom cap runs backwards so that it faces down and its edges oppose those of the
        // sides. For n = 5 it is 4, 3, 2, 1, 0 and the top is 5 to 9.
        bottom.push_back(n - 1 - k);
        top.push_back(n + k);
    }
    s.faces.push_back(bottom);
    s.faces.push_back(top);
    // Odd sides stay quads and even sides are cut along the diagonal from k to n + k1. For n = 5,
    // sides 0, 2 and 4 give six triangles and sides 1 and 3 two quads; with the caps that makes
    // ten polygons. Side 0 becomes {0, 1, 6} and {0, 6, 5}.
    for (int k = 0; k < n; ++k) {
        const int k1 = (k + 1) % n;
        if (k % 2)
            s.faces.push_back({k, k1, n + k1, n + k});
        else {
            s.faces.push_back({k, k1, n + k1});
            s.faces.push_back({k, n + k1, n + k});
        }
    }
    return s;
}

// Two unit boxes touching along one edge, each with vertices of its own. Welded
// by position the shared edge has four polygons, two in each direction.
OracleShape oracleBoxesSharingAnEdge()
{
    const OracleShape cube = oracleCube();
    // PositionsMatchOpenSubdiv looks for exactly this name to give the shape per-vertex UVs; keep
    // the two strings equal.
    OracleShape s{"boxes sharing an edge", {}, {}};
    for (int box = 0; box < 2; ++box) {
        // Maps -1..1 to 0..1 and moves the second box by one in x and z, so the boxes meet along x
        // = 1, z = 1. There vertex 5 coincides with 8 and 6 with 11. These values are exact in
        // float, which welding by bit-equal positions depends on.
        for (size_t i = 0; i < cube.positions.size(); ++i)
            s.positions.push_back((cube.positions[i] + 1.0f) * 0.5f + (box == 1 && i % 3 != 1 ? 1.0f : 0.0f));
        for (const auto& f : cube.faces) {
            // The face is copied first and its corners are then shifted by 8 for the second box,
            // so the reference sees 16 vertices and two unconnected boxes.
            s.faces.push_back(f);
            for (int& c : s.faces.back())
                c += 8 * box;
        }
    }
    return s;
}

// Our mesh: each polygon a fan of triangles with its polygon group.
SmartReference<Mesh> oracleMesh(const OracleShape& s)
{
    std::vector<uint32_t> indices;
    std::vector<Mesh::PolyGroup> groups;
    for (const auto& f : s.faces) {
        // The group is recorded before its indices are appended, so indices.size() is still its
        // first index. The cube's second quad gets {6, 2}: it starts at index 6 and has two
        // triangles.
        groups.push_back({(uint32_t)indices.size(), (uint32_t)f.size() - 2});
        // All triangles of a fan share corner 0: a pentagon gives (0, 1, 2), (0, 2, 3) and (0, 3,
        // 4).
        for (size_t k = 1; k + 1 < f.size(); ++k)
            indices.insert(indices.end(), {(uint32_t)f[0], (uint32_t)f[k], (uint32_t)f[k + 1]});
    }
    SmartReference<Mesh> mesh = new Mesh(MeshDesc{(uint32_t)indices.size(), (uint32_t)s.positions.size() / 3, 0});
    // The copy fills the attribute exactly, because the vertex count given to MeshDesc above comes
    // from the same array.
    std::memcpy(mesh->allocAttrib(Mesh::AttribPosition, 3), s.positions.data(), s.positions.size() * sizeof(float));
    std::memcpy(mesh->indices, indices.data(), indices.size() * sizeof(uint32_t));
    for (const Mesh::PolyGroup& g : groups)
        mesh->polyGroups.push_back(g);
    return mesh;
}

// The same with a UV of its own at every vertex, so that welded twins keep
// separate UV slots.
SmartReference<Mesh> oracleMeshWithOwnUVs(const OracleShape& s)
{
    SmartReference<Mesh> mesh = oracleMesh(s);
    float* uv = mesh->allocAttrib(Mesh::AttribTexCoord, 2);
    for (uint32_t v = 0; v < mesh->vertexCount; ++v) {
        // The vertex number as u makes every UV different. Vertices 5 and 8 of the touching boxes
        // share a position but get u = 5 and u = 8, so their UV slots cannot merge.
        uv[2 * v] = (float)v;
        uv[2 * v + 1] = 0.0f;
    }
    return mesh;
}

#ifdef LANTRIX_HAVE_OPENSUBDIV
// The value type PrimvarRefiner works on: for each refined vertex it calls Clear and then
// AddWithWeight once per contributing source vertex. Without the reset, sums would start from
// whatever the buffer held.
struct OracleVertex {
    float p[3];
    void Clear() { p[0] = p[1] = p[2] = 0.0f; }
    void AddWithWeight(const OracleVertex& v, float w)
    {
        for (int a = 0; a < 3; ++a)
            p[a] += w * v.p[a];
    }
};

// Refines the shape with OpenSubdiv and returns only the last level's positions, three floats per
// vertex, in the refiner's own order. That order need not match our mesh, so callers compare point
// sets.
std::vector<float> oracleRefine(const OracleShape& s, int level, bool regular, bool sharpen)
{
    using namespace OpenSubdiv;
    // The descriptor below stores bare pointers into these vectors, so they must stay alive and
    // unchanged until Factory::Create has run.
    std::vector<int> sizes, corners;
    for (const auto& f : s.faces) {
        sizes.push_back((int)f.size());
        corners.insert(corners.end(), f.begin(), f.end());
    }
    Far::TopologyDescriptor desc;
    desc.numVertices = (int)s.positions.size() / 3;
    desc.numFaces = (int)sizes.size();
    desc.numVertsPerFace = sizes.data();
    desc.vertIndicesPerFace = corners.data();
    Sdc::Options options;
    // With EDGE_AND_CORNER a border vertex that belongs to a single face stays in place, as the
    // four outer corners of the open grid do. With EDGE_ONLY it is smoothed along the border like
    // its neighbours.
    options.SetVtxBoundaryInterpolation(sharpen ? Sdc::Options::VTX_BOUNDARY_EDGE_AND_CORNER
                                                : Sdc::Options::VTX_BOUNDARY_EDGE_ONLY);
    options.SetFVarLinearInterpolation(Sdc::Options::FVAR_LINEAR_CORNERS_ONLY);
    options.SetCreasingMethod(Sdc::Options::CREASE_UNIFORM);
    // Triangles get the ordinary Catmull-Clark weights, not the special smoothing weights
    // OpenSubdiv also offers. This matters for the triangles of oracleMixed.
    options.SetTriangleSubdivision(Sdc::Options::TRI_SUB_CATMARK);
    using Factory = Far::TopologyRefinerFactory<Far::TopologyDescriptor>;
    // Create hands over a raw pointer that this function owns and deletes after the last level has
    // been copied out.
    Far::TopologyRefiner* refiner =
        Factory::Create(desc, Factory::Options(regular ? Sdc::SCHEME_BILINEAR : Sdc::SCHEME_CATMARK, options));
    refiner->RefineUniform(Far::TopologyRefiner::UniformOptions(level));
    // One buffer holds all levels back to back, the input level first. For the cube at level 1
    // that is 8 + 26 = 34 vertices, the 26 being 8 vertex, 6 face and 12 edge points.
    std::vector<OracleVertex> verts(refiner->GetNumVerticesTotal());
    for (int v = 0; v < desc.numVertices; ++v)
        std::memcpy(verts[v].p, &s.positions[3 * v], sizeof verts[v].p);
    Far::PrimvarRefiner primvar(*refiner);
    OracleVertex* src = verts.data();
    for (int l = 1; l <= level; ++l) {
        // The next level starts right behind the current one, so the step is the vertex count of
        // level l - 1: for the cube, level 1 begins at 8 and level 2 at 34. When the loop ends,
        // src points at the last level.
        OracleVertex* dst = src + refiner->GetLevel(l - 1).GetNumVertices();
        primvar.Interpolate(l, src, dst);
        src = dst;
    }
    std::vector<float> out;
    for (int v = 0; v < refiner->GetLevel(level).GetNumVertices(); ++v)
        out.insert(out.end(), src[v].p, src[v].p + 3);
    delete refiner;
    return out;
}
#endif

// Points sorted by the cell, a little larger than the tolerance, that holds them, so every
// point within the tolerance of a query on every axis lies in one of the nine runs of
// three cells around the query's own (a binary search each).
class OraclePointCells {
public:
    // The cell is slightly wider than the tolerance, so float rounding in near() cannot accept a
    // pair more than one cell apart. The lower limit keeps the divisor in cellOf above zero.
    OraclePointCells(const float* points, size_t count, float tolerance)
        : mTolerance(tolerance), mCell(std::max(tolerance * 1.001f, 1e-30f))
    {
        mEntries.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            const float* p = points + 3 * i;
            mEntries.push_back({{cellOf(p[0]), cellOf(p[1]), cellOf(p[2])}, {p[0], p[1], p[2]}});
        }
        // Cells compare by x, then y, then z. Both the merge walk in uncovered and the binary
        // search in covers need this order; the order of points within one cell does not matter.
        std::sort(mEntries.begin(), mEntries.end(),
                  [](const Entry& a, const Entry& b) { return a.cell < b.cell; });
    }
    // How many of another set's points have no point of this one within the tolerance.
    // Both are walked in cell order, so most points find a partner in their own cell
    // without a search; only the rest search the cells around them.
    size_t uncovered(const OraclePointCells& queries) const
    {
        // Both sets must be built with the same tolerance, or their cell numbers would not be
        // comparable. Since the queries ascend by cell, run only moves forward and passes each
        // entry at most once.
        size_t missing = 0, run = 0;
        for (const Entry& q : queries.mEntries) {
            while (run < mEntries.size() && mEntries[run].cell < q.cell)
                ++run;
            bool found = false;
            // Scans with a separate index and leaves run at the start of the cell, because the
            // next query may fall in the same cell.
            for (size_t k = run; k < mEntries.size() && mEntries[k].cell == q.cell && !found; ++k)
                found = near(mEntries[k].p.data(), q.p.data());
            // A miss in the query's own cell is not final: a partner may lie just across a cell
            // boundary. covers runs only in that case, and each point without a partner adds one.
            missing += !found && !covers(q.p.data());
        }
        return missing;
    }
    bool covers(const float* q) const
    {
        const int64_t cx = cellOf(q[0]), cy = cellOf(q[1]), cz = cellOf(q[2]);
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy) {
                // z is the last sort key, so the three z cells of one x, y column are neighbours
                // in the sorted array. For cell (4, 7, 2) the middle run goes from (4, 7, 1) to
                // (4, 7, 3), and nothing from another column can lie between them.
                const std::array<int64_t, 3> first{cx + dx, cy + dy, cz - 1}, last{cx + dx, cy + dy, cz + 1};
                auto it = std::lower_bound(mEntries.begin(), mEntries.end(), first,
                                           [](const Entry& e, const std::array<int64_t, 3>& k) { return e.cell < k; });
                for (; it != mEntries.end() && it->cell <= last; ++it)
                    if (near(it->p.data(), q))
                        return true;
            }
        return false;
    }

private:
    struct Entry {
        std::array<int64_t, 3> cell;
        std::array<float, 3> p;
    };
    // Floor keeps the cells equally wide across zero: with a cell size of 1, -0.5 falls in cell -1
    // and 0.5 in cell 0.
    int64_t cellOf(float v) const { return int64_t(std::floor(double(v) / double(mCell))); }
    // Compares each axis separately, limit included, so the accepted region is a box and not a
    // sphere. This is what lets a search of the directly adjacent cells suffice.
    bool near(const float* p, const float* q) const
    {
        return std::fabs(p[0] - q[0]) <= mTolerance && std::fabs(p[1] - q[1]) <= mTolerance &&
               std::fabs(p[2] - q[2]) <= mTolerance;
    }
    float mTolerance;
    float mCell;
    std::vector<Entry> mEntries;
};

TEST(SubdivisionOracle, PositionsMatchOpenSubdiv)
{
#ifndef LANTRIX_HAVE_OPENSUBDIV
    GTEST_SKIP() << "OpenSubdiv (libosd-dev) is not installed: no reference to compare with";
#else
    // The touching boxes subdivide as two closed boxes once the shared edge's
    // vertices are split again by their own vertices.
    const OracleShape shapes[] = {oracleCube(),
                                  oracleTorus(),
                                  oracleGrid(4, {}, "open grid"),
                                  oracleGrid(5, {7, 12, 13}, "holed plane"),
                                  oracleMixed(5),
                                  oracleMixed(8),
                                  oracleMixed(3),
                                  oracleBoxesSharingAnEdge(),
                                  oracleGrid(142, {}, "20 k-quad noisy grid")};
    // Each shape runs with both schemes and both corner settings. The 142 × 142 grid has 20164
    // quads, above the 10000 limit, so it stops at level 2, which already means 322624 quads.
    for (const OracleShape& s : shapes)
        for (int level = 1; level <= (s.faces.size() > 10000 ? 2 : 3); ++level)
            for (bool regular : {false, true})
                for (bool sharpen : {true, false}) {
                    SCOPED_TRACE(std::string(s.name) + " level " + std::to_string(level) +
                                 (regular ? " regular" : " catmull-clark") + (sharpen ? " sharpen" : ""));
                    MeshSubdivisionDescriptor d;
                    // One side is a std::string so that the text is compared and not two pointers.
                    d.originalMesh = s.name == std::string("boxes sharing an edge") ? oracleMeshWithOwnUVs(s)
                                                                                                  : oracleMesh(s);
                    d.requestedLevel = level;
                    // Mode 1 has to go with the bilinear scheme and mode 0 with Catmull-Clark, as
                    // oracleRefine chooses from the same flag.
                    d.mode = regular ? 1 : 0;
                    d.sharpenCorners = sharpen;
                    // A fatal check, since the result mesh is dereferenced right after it; a
                    // failure here also ends the remaining combinations.
                    ASSERT_TRUE(MeshSubdivision::generateMesh(d));
                    const Mesh& out = *d.fullSubdivisionMesh;
                    const std::vector<float> expected = oracleRefine(s, level, regular, sharpen);
                    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
                    for (size_t i = 0; i < expected.size(); ++i) {
                        lo[i % 3] = std::min(lo[i % 3], expected[i]);
                        hi[i % 3] = std::max(hi[i % 3], expected[i]);
                    }
                    // The tolerance follows the diagonal of the reference's bounding box. The
                    // bilinear cube keeps its extent of 2 per axis, so the diagonal is about 3.46
                    // and the tolerance about 3.5e-5.
                    const float tolerance = 1e-5f * std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) +
                                                              (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                                                              (hi[2] - lo[2]) * (hi[2] - lo[2]));
                    // As point sets: every reference point has one of ours within the
                    // tolerance on every axis, and the other way round.
                    const OraclePointCells ours(out.attrib(Mesh::AttribPosition), out.vertexCount, tolerance);
                    const OraclePointCells reference(expected.data(), expected.size() / 3, tolerance);
                    // The argument is the set being checked: missing counts reference points we
                    // lack, extra counts points of ours the reference lacks. Coincident vertices,
                    // such as UV twins, do no harm because only coverage counts.
                    const size_t missing = ours.uncovered(reference), extra = reference.uncovered(ours);
                    EXPECT_EQ(missing, 0u);
                    EXPECT_EQ(extra, 0u);
                }
#endif
}

// Positions and UVs on separate corner lists: the UV corners split along seams.
struct OracleUVShape {
    const char* name;
    std::vector<float> positions;
    std::vector<float> uvs;
    // faces and uvFaces run in parallel: the same polygons, with the same corner count and
    // starting corner. oracleUVMesh and oracleRefineUV pair them by index.
    std::vector<std::vector<int>> faces;    // position corners
    std::vector<std::vector<int>> uvFaces;  // UV corners
};

// A torus whose UVs wrap with a seam around both directions.
OracleUVShape oracleUVTorus()
{
    const OracleShape torus = oracleTorus();
    OracleUVShape s{"torus with seams", torus.positions, {}, torus.faces, {}};
    const int u = 8, v = 6;
    // The inclusive bounds add one row and one column for the far side of each seam: 9 × 7 = 63
    // UVs for 48 positions.
    for (int i = 0; i <= u; ++i)
        for (int j = 0; j <= v; ++j)
            s.uvs.insert(s.uvs.end(), {(float)i / (float)u, (float)j / (float)v});
    // Same corner order as the torus faces, but with a stride of v + 1 and no wrap. The last quad
    // has UVs {54, 61, 62, 55} against positions {47, 5, 0, 42}, so position 0 carries UV (1, 1)
    // here and (0, 0) in the first quad.
    for (int i = 0; i < u; ++i)
        for (int j = 0; j < v; ++j)
            s.uvFaces.push_back({i * (v + 1) + j, (i + 1) * (v + 1) + j, (i + 1) * (v + 1) + j + 1, i * (v + 1) + j + 1});
    return s;
}

// A cube whose faces are separate UV charts.
OracleUVShape oracleUVCube()
{
    const OracleShape cube = oracleCube();
    OracleUVShape s{"cube of charts", cube.positions, {}, cube.faces, {}};
    for (int f = 0; f < 6; ++f) {
        // Charts are one unit wide and start two units apart, so no two faces share a UV and every
        // cube vertex has three. The last chart spans u = 10 to 11.
        const float base = 2.0f * (float)f;
        s.uvs.insert(s.uvs.end(), {base, 0, base + 1, 0, base + 1, 1, base, 1});
        s.uvFaces.push_back({4 * f, 4 * f + 1, 4 * f + 2, 4 * f + 3});
    }
    return s;
}

// A cube unwrapped as a cross around its top face; the vertical cuts end at the
// top corners, whose UVs (the first four) are the closed ends of seams.
OracleUVShape oracleUVCross()
{
    const OracleShape cube = oracleCube();
    OracleUVShape s{"cube as a cross", cube.positions, {}, cube.faces, {}};
    // One row of four u, v pairs per cube face, in that face's corner order. Row 1 is the top
    // face, and its four UVs recur in the side rows, which joins the sides to it. Vertex 1 shows a
    // cut: it has (2, 0) in rows 0 and 2 but (3, 1) in row 3.
    const float faceUVs[6][8] = {{1, 0, 1, -1, 2, -1, 2, 0}, {1, 1, 2, 1, 2, 2, 1, 2}, {1, 0, 2, 0, 2, 1, 1, 1},
                                 {3, 1, 3, 2, 2, 2, 2, 1},   {2, 3, 1, 3, 1, 2, 2, 2}, {0, 2, 0, 1, 1, 1, 1, 2}};
    // Returns the index of an equal UV or appends a new one, so faces meeting at a UV share an
    // index and are connected for the reference. Exact comparison works because the table holds
    // small whole numbers; its 24 corners reduce to 14 UVs.
    auto uvIndex = [&s](float u, float v) {
        for (size_t k = 0; k < s.uvs.size() / 2; ++k)
            if (s.uvs[2 * k] == u && s.uvs[2 * k + 1] == v)
                return (int)k;
        s.uvs.insert(s.uvs.end(), {u, v});
        return (int)s.uvs.size() / 2 - 1;
    };
    for (int f = 0; f < 6; ++f) {
        s.uvFaces.emplace_back();
        for (int k = 0; k < 4; ++k)
            s.uvFaces.back().push_back(uvIndex(faceUVs[f][2 * k], faceUVs[f][2 * k + 1]));
    }
    return s;
}

// One vertex per distinct (position, UV) corner, polygons as fans.
SmartReference<Mesh> oracleUVMesh(const OracleUVShape& s)
{
    std::vector<float> p, uv;
    std::vector<std::pair<int, int>> seen;
    // Entry k of seen describes mesh vertex k, so p and uv must grow together with it. Vertices
    // split by UV copy the same source floats, which keeps their positions bit-equal for welding.
    // The cube of charts gives 24 vertices, the torus 63.
    auto vertex = [&](int pi, int ti) {
        for (size_t k = 0; k < seen.size(); ++k)
            if (seen[k] == std::make_pair(pi, ti))
                return (uint32_t)k;
        seen.emplace_back(pi, ti);
        p.insert(p.end(), &s.positions[3 * pi], &s.positions[3 * pi] + 3);
        uv.insert(uv.end(), &s.uvs[2 * ti], &s.uvs[2 * ti] + 2);
        return (uint32_t)seen.size() - 1;
    };
    std::vector<uint32_t> indices;
    std::vector<Mesh::PolyGroup> groups;
    for (size_t f = 0; f < s.faces.size(); ++f) {
        const auto& pf = s.faces[f];
        const auto& tf = s.uvFaces[f];
        groups.push_back({(uint32_t)indices.size(), (uint32_t)pf.size() - 2});
        for (size_t k = 1; k + 1 < pf.size(); ++k)
            indices.insert(indices.end(), {vertex(pf[0], tf[0]), vertex(pf[k], tf[k]), vertex(pf[k + 1], tf[k + 1])});
    }
    // The mesh can only be created now, because seen reaches its final size once every corner has
    // been looked up.
    SmartReference<Mesh> mesh = new Mesh(MeshDesc{(uint32_t)indices.size(), (uint32_t)seen.size(), 0});
    std::memcpy(mesh->allocAttrib(Mesh::AttribPosition, 3), p.data(), p.size() * sizeof(float));
    std::memcpy(mesh->allocAttrib(Mesh::AttribTexCoord, 2), uv.data(), uv.size() * sizeof(float));
    std::memcpy(mesh->indices, indices.data(), indices.size() * sizeof(uint32_t));
    for (const Mesh::PolyGroup& g : groups)
        mesh->polyGroups.push_back(g);
    return mesh;
}

#ifdef LANTRIX_HAVE_OPENSUBDIV
// Serves InterpolateFaceVarying as OracleVertex serves Interpolate, with two components.
struct OracleUV {
    float t[2];
    void Clear() { t[0] = t[1] = 0.0f; }
    void AddWithWeight(const OracleUV& v, float w)
    {
        t[0] += w * v.t[0];
        t[1] += w * v.t[1];
    }
};

// Every distinct (x, y, z, u, v) corner of the refined faces.
std::vector<std::array<float, 5>> oracleRefineUV(const OracleUVShape& s, int level, bool sharpen)
{
    using namespace OpenSubdiv;
    std::vector<int> sizes, corners, uvCorners;
    for (size_t f = 0; f < s.faces.size(); ++f) {
        sizes.push_back((int)s.faces[f].size());
        corners.insert(corners.end(), s.faces[f].begin(), s.faces[f].end());
        uvCorners.insert(uvCorners.end(), s.uvFaces[f].begin(), s.uvFaces[f].end());
    }
    Far::TopologyDescriptor desc;
    desc.numVertices = (int)s.positions.size() / 3;
    desc.numFaces = (int)sizes.size();
    desc.numVertsPerFace = sizes.data();
    desc.vertIndicesPerFace = corners.data();
    // The UV indices are flattened in the same corner order as the vertex indices. The channel too
    // is only pointed to, so it has to outlive Create.
    Far::TopologyDescriptor::FVarChannel channel;
    channel.numValues = (int)s.uvs.size() / 2;
    channel.valueIndices = uvCorners.data();
    desc.numFVarChannels = 1;
    desc.fvarChannels = &channel;
    Sdc::Options options;
    options.SetVtxBoundaryInterpolation(sharpen ? Sdc::Options::VTX_BOUNDARY_EDGE_AND_CORNER
                                                : Sdc::Options::VTX_BOUNDARY_EDGE_ONLY);
    // Seam borders are smoothed as curves while the corners of a UV chart stay where they are.
    options.SetFVarLinearInterpolation(Sdc::Options::FVAR_LINEAR_CORNERS_ONLY);
    using Factory = Far::TopologyRefinerFactory<Far::TopologyDescriptor>;
    Far::TopologyRefiner* refiner = Factory::Create(desc, Factory::Options(Sdc::SCHEME_CATMARK, options));
    refiner->RefineUniform(Far::TopologyRefiner::UniformOptions(level));
    std::vector<OracleVertex> verts(refiner->GetNumVerticesTotal());
    // UVs need a buffer and offsets of their own, since seams make their counts differ from the
    // vertex counts: the cube of charts starts with 8 vertices but 24 UVs.
    std::vector<OracleUV> uvs(refiner->GetNumFVarValuesTotal(0));
    for (int v = 0; v < desc.numVertices; ++v)
        std::memcpy(verts[v].p, &s.positions[3 * v], sizeof verts[v].p);
    for (int v = 0; v < channel.numValues; ++v)
        std::memcpy(uvs[v].t, &s.uvs[2 * v], sizeof uvs[v].t);
    Far::PrimvarRefiner primvar(*refiner);
    OracleVertex* src = verts.data();
    OracleUV* srcUV = uvs.data();
    for (int l = 1; l <= level; ++l) {
        OracleVertex* dst = src + refiner->GetLevel(l - 1).GetNumVertices();
        OracleUV* dstUV = srcUV + refiner->GetLevel(l - 1).GetNumFVarValues(0);
        primvar.Interpolate(l, src, dst);
        primvar.InterpolateFaceVarying(l, srcUV, dstUV, 0);
        src = dst;
        srcUV = dstUV;
    }
    const Far::TopologyLevel& last = refiner->GetLevel(level);
    // Filled once per face corner, so a point shared by several faces is repeated. The cube at
    // level 1 has 24 quads and gives 96 entries.
    std::vector<std::array<float, 5>> out;
    for (int f = 0; f < last.GetNumFaces(); ++f) {
        const Far::ConstIndexArray fv = last.GetFaceVertices(f);
        const Far::ConstIndexArray ft = last.GetFaceFVarValues(f, 0);
        for (int k = 0; k < fv.size(); ++k)
            out.push_back({src[fv[k]].p[0], src[fv[k]].p[1], src[fv[k]].p[2], srcUV[ft[k]].t[0], srcUV[ft[k]].t[1]});
    }
    delete refiner;
    return out;
}
#endif

TEST(SubdivisionOracle, PositionAndUVCornersMatchOpenSubdiv)
{
#ifndef LANTRIX_HAVE_OPENSUBDIV
    GTEST_SKIP() << "OpenSubdiv (libosd-dev) is not installed: no reference to compare with";
#else
    const OracleUVShape shapes[] = {oracleUVCube(), oracleUVTorus()};
    for (const OracleUVShape& s : shapes)
        for (int level = 1; level <= 3; ++level)
            for (bool sharpen : {true, false}) {
                SCOPED_TRACE(std::string(s.name) + " level " + std::to_string(level) + (sharpen ? " sharpen" : ""));
                // The mode stays at its default, while oracleRefineUV is fixed to Catmull-Clark,
                // so the comparison depends on that default.
                MeshSubdivisionDescriptor d;
                d.originalMesh = oracleUVMesh(s);
                d.requestedLevel = level;
                d.sharpenCorners = sharpen;
                ASSERT_TRUE(MeshSubdivision::generateMesh(d));
                const Mesh& out = *d.fullSubdivisionMesh;
                const std::vector<std::array<float, 5>> expected = oracleRefineUV(s, level, sharpen);
                const float* p = out.attrib(Mesh::AttribPosition);
                const float* t = out.attrib(Mesh::AttribTexCoord);
                ASSERT_NE(t, nullptr);
                const float tolerance = 1e-5f * 16.0f;  // the UV cross spans 12 units, the torus about 5.5
                auto near = [tolerance](const std::array<float, 5>& a, const std::array<float, 5>& b) {
                    for (int k = 0; k < 5; ++k)
                        if (std::fabs(a[k] - b[k]) > tolerance)
                            return false;
                    return true;
                };
                std::vector<std::array<float, 5>> ours;
                // Walks the indices and not the vertices, so each entry is a corner that a
                // triangle really uses, with its position and UV taken together. A right position
                // with a UV from the wrong side of a seam therefore counts as an error.
                for (uint32_t i = 0; i < out.indexCount; ++i) {
                    const uint32_t v = out.indices[i];
                    ours.push_back({p[3 * v], p[3 * v + 1], p[3 * v + 2], t[2 * v], t[2 * v + 1]});
                }
                // Each side sorted, so a corner is only compared with those within the
                // tolerance in x.
                std::vector<std::array<float, 5>> reference(expected.begin(), expected.end());
                std::sort(ours.begin(), ours.end());
                std::sort(reference.begin(), reference.end());
                auto found = [&near, tolerance](const std::vector<std::array<float, 5>>& in,
                                                const std::array<float, 5>& q) {
                    // The search key has the lowest accepted x and very small other components, so
                    // it sorts before every entry with that x. The scan then covers the whole x
                    // range up to q[0] + tolerance.
                    auto it = std::lower_bound(in.begin(), in.end(),
                                               std::array<float, 5>{q[0] - tolerance, -1e30f, -1e30f, -1e30f, -1e30f});
                    for (; it != in.end() && (*it)[0] <= q[0] + tolerance; ++it)
                        if (near(q, *it))
                            return true;
                    return false;
                };
                size_t missing = 0, extra = 0;
                for (const auto& e : reference)
                    missing += !found(ours, e);
                for (const auto& o : ours)
                    extra += !found(reference, o);
                EXPECT_EQ(missing, 0u);
                EXPECT_EQ(extra, 0u);
            }
#endif
}

TEST(SubdivisionOracle, ClosedSeamEndsKeepTheirUVs)
{
#ifndef LANTRIX_HAVE_OPENSUBDIV
    GTEST_SKIP() << "OpenSubdiv (libosd-dev) is not installed: no reference to compare with";
#else
    // Where a seam ends inside a chart both of its sides meet at one UV; that UV
    // stays in place (the reference moves it by the border rule). Every other
    // corner matches the reference at level 1.
    const OracleUVShape s = oracleUVCross();
    for (bool sharpen : {true, false}) {
        SCOPED_TRACE(sharpen ? "sharpen" : "no sharpen");
        MeshSubdivisionDescriptor d;
        d.originalMesh = oracleUVMesh(s);
        d.requestedLevel = 1;
        d.sharpenCorners = sharpen;
        ASSERT_TRUE(MeshSubdivision::generateMesh(d));
        const Mesh& out = *d.fullSubdivisionMesh;
        const std::vector<std::array<float, 5>> expected = oracleRefineUV(s, 1, sharpen);
        const float* p = out.attrib(Mesh::AttribPosition);
        const float* t = out.attrib(Mesh::AttribTexCoord);
        // The UVs of the top face's corners in oracleUVCross; they must follow any change to row 1
        // of its table.
        const float seamEnds[4][2] = {{1, 1}, {2, 1}, {2, 2}, {1, 2}};
        int seamEndCorners[4] = {0, 0, 0, 0};
        size_t extra = 0;
        for (uint32_t i = 0; i < out.indexCount; ++i) {
            const uint32_t v = out.indices[i];
            const std::array<float, 5> o = {p[3 * v], p[3 * v + 1], p[3 * v + 2], t[2 * v], t[2 * v + 1]};
            bool atSeamEnd = false;
            for (int e = 0; e < 4; ++e)
                if (o[3] == seamEnds[e][0] && o[4] == seamEnds[e][1]) {
                    ++seamEndCorners[e];
                    atSeamEnd = true;
                }
            bool found = false;
            // Corners at a seam end skip the search, as the reference has moved those UVs. For the
            // others, found starts as true for each candidate and survives only if all five
            // components agree.
            for (size_t k = 0; k < expected.size() && !found && !atSeamEnd; ++k) {
                found = true;
                for (int a = 0; a < 5; ++a)
                    found = found && std::fabs(o[a] - expected[k][a]) <= 1e-5f * 8.0f;
            }
            extra += !found && !atSeamEnd;
        }
        // Only our corners are checked against the reference. The reverse check would report the
        // reference's own moved seam ends.
        EXPECT_EQ(extra, 0u);
        // A count above zero shows that the output still has a corner with exactly that input UV.
        // It also guards the exemption above, which would otherwise hide a seam end that
        // disappeared.
        for (int e = 0; e < 4; ++e)
            EXPECT_GT(seamEndCorners[e], 0) << "seam end " << e << " moved";
    }
#endif
}

}  // namespace
}  // namespace qorv
