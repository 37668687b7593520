/*
 * Turns the original mesh of a descriptor into a subdivided one, by repeated quad refinement in
 * modes 0 and 1 or by PN triangles in mode 2, and stores the result in the descriptor with the
 * tables that later calls need. Generation checks the input, estimates the cost against a memory
 * budget, refines level by level and then numbers the output vertices by UV slot. The refresh
 * functions rewrite the vertices of that stored mesh from a moved base, so they depend on an
 * earlier generation in the same mode. Reduction picks a bend threshold, has the adaptive mesh
 * write shorter index lists over the full mesh's vertices, and copies out the vertices those lists
 * use. Running out of memory is caught at the outer functions and reported as a refusal.
 */
#include "geometry/subdivision/MeshSubdivision.h"

#include "core/Log.h"
#include "geometry/MeshSubdivisionDescriptor.h"
#include "geometry/TangentGenerator.h"
#include "geometry/subdivision/AdaptiveMesh.h"
#include "geometry/subdivision/PNTriangleMesh.h"
#include "geometry/subdivision/SubDivLevel.h"
#include "geometry/subdivision/SubdivisionSkin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>

namespace qorv {

namespace {

// Rough bytes per output quad: 6 triangle and up to 8 wireframe indices, about
// one vertex of position, normal, UVs and colour, and the level tables.
constexpr uint64_t kSubdivBytesPerQuad = 14 * 4 + 16 * 4 + 24 * 4;

// Rejects input that later steps would index out of bounds with. Sums and products are widened to
// 64 bits, so a range near the 32-bit limit cannot wrap around and pass. The order matters: the
// index loop relies on the null check before it, and the position loop on there being three
// components per vertex.
bool subdivInputIsSound(const MeshSubdivisionDescriptor& d, const Mesh& mesh)
{
    const float* positions = mesh.attrib(Mesh::AttribPosition);
    if (!positions || mesh.components(Mesh::AttribPosition) != 3 || mesh.vertexCount == 0) {
        Log::warn("MeshSubdivision::generateMesh - mesh has no positions");
        return false;
    }
    if (mesh.indexCount == 0 || mesh.indexCount % 3 != 0 || !mesh.indices) {
        Log::warn("MeshSubdivision::generateMesh - index count %u is not a triangle list", mesh.indexCount);
        return false;
    }
    for (uint32_t i = 0; i < mesh.indexCount; ++i)
        if (mesh.indices[i] >= mesh.vertexCount) {
            Log::warn("MeshSubdivision::generateMesh - index %u is %u, past %u vertices", i, mesh.indices[i],
                      mesh.vertexCount);
            return false;
        }
    for (uint64_t i = 0; i < 3 * (uint64_t)mesh.vertexCount; ++i)
        if (!std::isfinite(positions[i])) {
            Log::warn("MeshSubdivision::generateMesh - vertex %u has a position that is not finite",
                      (uint32_t)(i / 3));
            return false;
        }
    // A polygon group has to start on a triangle boundary and end inside the index list. With 12
    // indices, a group at 6 with 2 triangles just fits (6 + 6 = 12), while one at 9 with 2
    // triangles is refused.
    for (const Mesh::PolyGroup& g : mesh.polyGroups)
        if (g.firstIndex % 3 != 0 || (uint64_t)g.firstIndex + 3 * (uint64_t)g.triangleCount > mesh.indexCount) {
            Log::warn("MeshSubdivision::generateMesh - polygon group at %u with %u triangles lies outside the mesh",
                      g.firstIndex, g.triangleCount);
            return false;
        }
    // Material ranges are only tested against the end of the index list; unlike polygon groups
    // they may start or end inside a triangle here.
    for (const SubMeshIndexRange& r : d.originalRanges)
        if ((uint64_t)r.firstIndex + r.indexCount > mesh.indexCount) {
            Log::warn("MeshSubdivision::generateMesh - material range at %u with %u indices lies outside the mesh",
                      r.firstIndex, r.indexCount);
            return false;
        }
    return true;
}

// The whole of mode 2: the same input check and budget as the other modes, but with the density
// taken from pnTessellation and the triangles made by PNTriangleMesh. A false return comes before
// the results below are assigned.
bool subdivGeneratePN(MeshSubdivisionDescriptor& d, const Mesh& mesh)
{
    if (!subdivInputIsSound(d, mesh))
        return false;
    // The local reference keeps the object alive through the early returns; at the end the
    // descriptor takes it over for later refreshes.
    SmartReference<PNTriangleMesh> kept = new PNTriangleMesh();
    PNTriangleMesh& pn = *kept;
    if (!pn.initFromMesh(d)) {
        Log::warn("MeshSubdivision::generateMesh - !PNTriangleMesh::initFromMesh");
        return false;
    }
    // (level + 1)^2 triangles per base triangle, estimated without wrapping.
    const uint64_t side = (uint64_t)(d.pnTessellation > 0 ? d.pnTessellation : 0) + 1;
    const uint64_t base = pn.triangleCount();
    // The bound of 2^20 on side is tested first, so side * side stays within 2^40 and cannot wrap
    // before it is compared. Dividing by 3 * base leaves room for the index count, three per
    // triangle.
    const bool fits = side <= (1ull << 20) && side * side <= UINT64_MAX / (3 * base);
    // A count that does not fit becomes UINT64_MAX / 3, so that 3 * triangles still does not wrap
    // and checkFeasible refuses it as past 32 bits.
    const uint64_t triangles = fits ? side * side * base : UINT64_MAX / 3;
    // An edge cut into side pieces gives (side + 1)(side + 2) / 2 vertices per base triangle, none
    // shared between triangles. With pnTessellation 2, side is 3: 9 triangles and 4 * 5 / 2 = 10
    // vertices for each base triangle.
    if (!MeshSubdivision::checkFeasible(3 * triangles, fits ? (side + 1) * (side + 2) / 2 * base : UINT64_MAX)) {
        Log::warn("MeshSubdivision::generateMesh - unsafe triangle count %llu", (unsigned long long)triangles);
        return false;
    }
    SmartReference<Mesh> out = pn.generateMesh(d);
    if (!out)
        return false;
    d.fullSubdivisionMesh = out;
    d.skinningRig = nullptr;  // it skinned the vertices of the mesh just replaced
    d.pnMesh = kept.get();
    // With the groups empty, findLargePolygonGrouping falls back to single triangles and
    // polyGroupOriginStartTriangle finds no origin for this mesh.
    d.polygonGroups.clear();
    d.polygonOriginTriangles.clear();
    d.generatedLevel = d.requestedLevel;
    return true;
}

// The last step's bend of every edge: how far its new edge point lies from the
// midpoint of its two new vertex points. Each edge once, by its owning polygon.
void subdivLastStepBends(const SubDivLevel& level, const float* p, std::vector<float>& bends)
{
    // The topology is that of the level before the last refinement, while p holds the positions
    // after it. Old slot numbers index the new vertex points in p, and edgeTarget gives the slot
    // of the new edge point.
    const SubDivTopology& t = level.position;
    for (uint32_t q = 0; q < level.polygonCount(); ++q)
        for (uint32_t k = 0; k < level.cornersOf(q); ++k) {
            const uint32_t c = level.firstCorner(q) + k;
            // Zero means no neighbour; otherwise this is the neighbouring polygon's index plus
            // one, hence the e - 1 below.
            const uint32_t e = t.edgeNeighbor[c];
            // An open edge belongs to its one polygon and a shared edge to the polygon with the
            // higher index: between polygons 2 and 5 it is measured at 5 and skipped at 2. When a
            // polygon meets itself, the lower of the two corners owns the edge.
            if (!(e == 0 || e - 1 < q || (e - 1 == q && c <= t.neighborCorner[c])))
                continue;
            const uint32_t a = t.cornerSlot[c];
            const uint32_t b = t.cornerSlot[level.firstCorner(q) + (k + 1) % level.cornersOf(q)];
            const uint32_t m = t.edgeTarget[c];
            float sum = 0.0f;
            for (int x = 0; x < 3; ++x) {
                // An edge point lying exactly between its two vertex points gives 0, so flat,
                // evenly spaced regions have no bend.
                const float d = 0.5f * (p[3 * (size_t)a + x] + p[3 * (size_t)b + x]) - p[3 * (size_t)m + x];
                sum += d * d;
            }
            bends.push_back(std::sqrt(sum));
        }
}

// "Low", "Medium" and "High" bend by less than the lower quartile, the median and the
// upper quartile of the last step's edge bends; "None" is 0.
void subdivReductionThresholds(std::vector<float>& bends, std::vector<float>& thresholds)
{
    // The first entry stands for "None" and is there even without any bends. Fewer than four bends
    // add nothing, which leaves "None" as the only choice.
    thresholds = {0.0f};
    const size_t bendCount = bends.size();
    if (bendCount > 3)
        for (size_t q = 1; q <= 3; ++q) {
            // The picks are at sorted positions n/4, 2(n/4) and 3(n/4) in whole numbers: for 10
            // bends these are 2, 4 and 6. The last is below n for every n, so it stays in range.
            // The vector is left reordered, and since each pass covers the whole range, the
            // earlier reordering does not matter.
            std::nth_element(bends.begin(), bends.begin() + (long)(q * (bendCount / 4)), bends.end());
            thresholds.push_back(bends[q * (bendCount / 4)]);
        }
}

}  // namespace

// Six indices make one quad, at 216 bytes each without the refresh tables: 6000 indices are 1000
// quads, or 216000 bytes. A product that would wrap returns UINT64_MAX, which exceeds any smaller
// budget.
uint64_t MeshSubdivision::estimatedBytes(uint64_t indexCount, bool refreshTables)
{
    const uint64_t perQuad = kSubdivBytesPerQuad + (refreshTables ? kCatmullClarkTableBytesPerQuad : 0);
    const uint64_t quads = indexCount / 6;
    return quads > UINT64_MAX / perQuad ? UINT64_MAX : quads * perQuad;
}

// An override other than 0 wins outright. Otherwise the budget is a quarter of physical memory,
// lowered further by an address-space limit. With 16 GB installed, a limit of 6 GB and 2 GB in
// use, the quarter is 4 GB but half of the remaining 4 GB is 2 GB, so 2 GB is returned.
uint64_t MeshSubdivision::memoryBudget()
{
    if (memoryBudgetOverride != 0)
        return memoryBudgetOverride;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    // If the system does not report its memory, no bound comes from here and only an address-space
    // limit can lower the result.
    uint64_t budget = pages > 0 && pageSize > 0 ? (uint64_t)pages * (uint64_t)pageSize / 4 : UINT64_MAX;
    // Under an address-space limit (prlimit, a container) half of what is left: the
    // build holds its levels and the previous result beside the new one.
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        uint64_t used = 0;
        // The first field of statm is the process's total virtual size in pages, the quantity
        // RLIMIT_AS restricts. If it cannot be read, used stays 0 and the whole limit counts as
        // free.
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            unsigned long long sizePages = 0;
            if (std::fscanf(statm, "%llu", &sizePages) == 1 && pageSize > 0)
                used = sizePages * (uint64_t)pageSize;
            std::fclose(statm);
        }
        // Usage at or above the limit gives 0; a plain unsigned subtraction would wrap to a huge
        // budget.
        const uint64_t left = (uint64_t)limit.rlim_cur > used ? (uint64_t)limit.rlim_cur - used : 0;
        budget = std::min(budget, left / 2);
    }
    return budget;
}

// Passes when both counts fit 32 bits and the estimate is within the budget. The 32-bit test is
// what lets the callers narrow their quad and index counts afterwards. The vertex count takes no
// part in the byte estimate, which goes by indices alone.
bool MeshSubdivision::checkFeasible(uint64_t indexCount, uint64_t vertexCount, bool refreshTables)
{
    if (indexCount > UINT32_MAX || vertexCount > UINT32_MAX)
        return false;
    return estimatedBytes(indexCount, refreshTables) <= memoryBudget();
}

bool MeshSubdivision::generateMesh(MeshSubdivisionDescriptor& d)
{
    // The budget is an estimate; running out of memory past it refuses the level
    // (the previous results stay) instead of ending the program.
    try {
        // A normal return, true or false, leaves from here; the warning below is reached only
        // through one of the two handlers. length_error is caught as well because a vector throws
        // it, not bad_alloc, when asked for more than its maximum size.
        return generateMeshWithin(d);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    Log::warn("MeshSubdivision::generateMesh - out of memory at level %i", d.requestedLevel);
    return false;
}

// Modes 0 and 1 run here, mode 2 is passed on. The stages are: check, set up the input level,
// estimate, refine, order the quads by material, number the vertices, write the mesh, build the
// reduction grids, and finally assign everything to the descriptor.
bool MeshSubdivision::generateMeshWithin(MeshSubdivisionDescriptor& d)
{
    const Mesh* mesh = d.originalMesh.get();
    if (!mesh) {
        Log::warn("MeshSubdivision::generateMesh - !originalMesh");
        return false;
    }
    if (d.mode > 2) {
        Log::warn("MeshSubdivision::generateMesh - mode %u is not available", d.mode);
        return false;
    }
    // This comes before the level test, so a requested level of 0 or less is not refused here for
    // PN triangles.
    if (d.mode == 2)
        return subdivGeneratePN(d, *mesh);
    const int32_t levels = d.requestedLevel;
    if (levels <= 0) {
        Log::warn("MeshSubdivision::generateMesh - requested subdiv level == %i", levels);
        return false;
    }
    if (!subdivInputIsSound(d, *mesh))
        return false;

    std::vector<uint32_t> startTriangles;
    SubDivLevel current;
    if (!SubDivLevel::setupInput(current, d, *mesh, startTriangles)) {
        Log::warn("MeshSubdivision::generateMesh - !setupInput");
        return false;
    }
    // Estimate in 64 bits before anything large is allocated.
    uint64_t quads = current.cornerCount();
    // The first refinement makes one quad per corner and each later one four per quad: a cube of
    // six quads has 24 corners, so 24 quads at level 1 and 384 at level 3. The loop stops once the
    // count passes 32 bits, so a huge level can neither wrap nor spin, and checkFeasible then
    // refuses the count.
    for (int32_t l = 1; l < levels && quads <= UINT32_MAX; ++l)
        quads *= 4;
    // "Catmull-Clark" keeps its refinement tables beside the mesh for refreshes.
    const bool smooth = d.mode == 0;
    if (!checkFeasible(quads * 6, quads + current.slotCount, smooth)) {
        const double mb = double(uint64_t(1) << 20);
        Log::warn("MeshSubdivision::generateMesh - unsafe triangle count %llu at level %i: about %.1f MB%s, "
                  "%.1f MB allowed",
                  (unsigned long long)(quads * 2), levels, double(estimatedBytes(quads * 6, smooth)) / mb,
                  smooth ? " with its refresh tables" : "", double(memoryBudget()) / mb);
        return false;
    }

    // What the reduction's grids need of each level: the UV edge points, and the
    // input level's polygons.
    std::vector<AdaptiveMesh::LevelTables> tables;
    std::vector<uint32_t> basePolygonFirst, basePolygonSize, baseCornerUVSlot;
    std::vector<float> bends;
    // What a refresh from a posed base needs to refine again (smooth mode only: a
    // "Regular" subdivision refreshes from its grids).
    CatmullClarkLayout layout;
    // Within a pass the order is fixed: the topology must exist before targets are assigned, and
    // refineInto needs the target count. Whatever later stages want from a level has to be taken
    // before the move at the end replaces it.
    for (int32_t l = 0; l < levels; ++l) {
        current.buildTopology(d.sharpenCorners);
        // Zero is the failure value: the refined level would need too many vertices.
        const uint32_t destination = current.assignTargets();
        if (destination == 0) {
            Log::warn("MeshSubdivision::generateMesh - level %i has too many vertices", l + 1);
            return false;
        }
        if (l == 0) {
            // Only the input level can have polygons of other sizes than four, so its tables are
            // copied here while it still exists.
            basePolygonFirst = current.polygonFirst;
            basePolygonSize = current.polygonSize;
            baseCornerUVSlot = current.uv.cornerSlot;
        }
        tables.push_back(AdaptiveMesh::LevelTables{current.slotCount, current.uv.edgeTarget});
        if (smooth)
            layout.addStep(current, destination);
        SubDivLevel next;
        current.refineInto(next, destination, d);
        // Measured on the last pass only, while the level before the step and the positions after
        // it are both at hand. Mode 1 leaves bends empty and so ends up with "None" as its only
        // reduction.
        if (l + 1 == levels && smooth)
            subdivLastStepBends(current, next.positions.data(), bends);
        current = std::move(next);
    }

    // Material range of every input polygon, by the index of its first triangle.
    std::vector<SubMeshIndexRange> ranges = d.originalRanges;
    // Without material ranges the mesh is treated as one range over all of its indices, so the
    // code below needs no special case.
    if (ranges.empty())
        ranges.push_back(SubMeshIndexRange{0, mesh->indexCount, 0, mesh->wireframeIndexCount});
    const uint32_t basePolygons = (uint32_t)startTriangles.size();
    // A polygon outside every range keeps 0 and joins the first range. Where ranges overlap, the
    // earliest one that contains the polygon's first triangle wins.
    std::vector<uint32_t> polygonSubMesh(basePolygons, 0);
    for (uint32_t p = 0; p < basePolygons; ++p) {
        const uint64_t index = 3 * (uint64_t)startTriangles[p];
        for (uint32_t r = 0; r < ranges.size(); ++r)
            if (index >= ranges[r].firstIndex && index < (uint64_t)ranges[r].firstIndex + ranges[r].indexCount) {
                polygonSubMesh[p] = r;
                break;
            }
    }

    // Output order: quads grouped by material range, in order within each.
    const uint32_t quadCount = current.polygonCount();
    std::vector<uint32_t> order;
    order.reserve(quadCount);
    std::vector<uint32_t> rangeQuads(ranges.size(), 0);
    for (uint32_t q = 0; q < quadCount; ++q)
        ++rangeQuads[polygonSubMesh[current.polygonBase[q]]];
    // Running totals with one extra entry, so range r owns order[rangeStart[r]] up to, but not
    // including, order[rangeStart[r + 1]]; an empty range has equal bounds.
    std::vector<uint32_t> rangeStart(ranges.size() + 1, 0);
    for (size_t r = 0; r < ranges.size(); ++r)
        rangeStart[r + 1] = rangeStart[r] + rangeQuads[r];
    order.resize(quadCount);
    {
        // A copy of the starts is advanced, because rangeStart itself is read again when the
        // triangles are written. For quads in ranges 1, 0, 1, 0 the starts are 0, 2, 4 and the
        // order becomes 1, 3, 0, 2.
        std::vector<uint32_t> fill(rangeStart.begin(), rangeStart.end() - 1);
        for (uint32_t q = 0; q < quadCount; ++q)
            order[fill[polygonSubMesh[current.polygonBase[q]]]++] = q;
    }

    // One output vertex per UV slot in use, numbered by first reference.
    std::vector<uint32_t> vertexOf(current.slotCount, UINT32_MAX);
    std::vector<uint32_t> positionOf;
    std::vector<uint32_t> slotOf;
    for (uint32_t q : order)
        for (uint32_t c = 4 * q; c < 4 * q + 4; ++c) {
            const uint32_t s = current.uv.cornerSlot[c];
            if (vertexOf[s] == UINT32_MAX) {
                vertexOf[s] = (uint32_t)slotOf.size();
                slotOf.push_back(s);
                positionOf.push_back(current.position.cornerSlot[c]);
            }
        }
    const bool polygonsWire = d.wireframeMode == 1;
    uint64_t wireCount = 0;
    // Two indices per drawn edge: every quad edge in wireframe mode 1, otherwise only the isoline
    // edges. The condition has to match the one in the writing loop below, since this count sizes
    // the array that loop fills.
    for (uint32_t c = 0; c < 4 * quadCount; ++c)
        wireCount += polygonsWire || current.cornerIsoline[c] ? 2 : 0;
    const uint32_t vertexCount = (uint32_t)slotOf.size();
    SmartReference<Mesh> out = new Mesh(MeshDesc{6 * quadCount, vertexCount, (uint32_t)wireCount, true});
    // The mesh's arrays come from malloc: a null one is the same refusal as a throw.
    const auto need = [](const void* p) {
        if (!p)
            throw std::bad_alloc();
    };
    need(out->indices);
    // With no lines to draw, the array may rightly be null and is not tested.
    if (wireCount != 0)
        need(out->wireframeIndices);

    std::vector<float> normals;
    // Normals are computed per position slot, not per output vertex, so both sides of a UV seam
    // get the same normal and shading does not break there.
    CatmullClarkLayout::smoothNormals(current.position.cornerSlot, current.slotCount, current.positions.data(),
                                      normals);
    float* position = out->allocAttrib(Mesh::AttribPosition, 3);
    float* normal = out->allocAttrib(Mesh::AttribNormal, 3);
    need(position);
    need(normal);
    for (uint32_t v = 0; v < vertexCount; ++v) {
        std::memcpy(position + 3 * (size_t)v, &current.positions[3 * (size_t)positionOf[v]], 3 * sizeof(float));
        std::memcpy(normal + 3 * (size_t)v, &normals[3 * (size_t)positionOf[v]], 3 * sizeof(float));
    }
    // UVs and colours are read through slotOf, whereas positions and normals go through
    // positionOf; swapping the two would mix up vertices at seams. An empty source array means the
    // input lacks the attribute, and none is allocated.
    auto copySlots = [&](uint32_t attribSlot, const std::vector<float>& values, uint32_t components) {
        if (values.empty())
            return;
        float* dst = out->allocAttrib(attribSlot, components);
        need(dst);
        for (uint32_t v = 0; v < vertexCount; ++v)
            std::memcpy(dst + (size_t)components * v, &values[(size_t)components * slotOf[v]],
                        components * sizeof(float));
    };
    copySlots(Mesh::AttribTexCoord, current.uvs, 2);
    copySlots(Mesh::AttribTexCoordSecondary, current.uvs2, 2);
    copySlots(Mesh::AttribColor, current.colors, current.colorComponents);

    std::vector<Mesh::PolyGroup> groups;
    std::vector<uint32_t> origins;
    std::vector<SubMeshIndexRange> outRanges(ranges.size());
    uint32_t* tri = out->indices;
    uint32_t* wire = out->wireframeIndices;
    uint32_t written = 0, wireWritten = 0;
    for (size_t r = 0; r < ranges.size(); ++r) {
        outRanges[r].firstIndex = written;
        outRanges[r].firstWireframeIndex = wireWritten;
        for (uint32_t i = rangeStart[r]; i < rangeStart[r + 1]; ++i) {
            const uint32_t q = order[i];
            const uint32_t base = current.polygonBase[q];
            uint32_t v[4];
            for (int k = 0; k < 4; ++k)
                v[k] = vertexOf[current.uv.cornerSlot[4 * (size_t)q + k]];
            // Both triangles keep the quad's winding and share the diagonal from corner 0 to
            // corner 2. The wireframe below takes the four sides only, so the diagonal is not
            // drawn.
            const uint32_t t[6] = {v[0], v[1], v[2], v[0], v[2], v[3]};
            std::memcpy(tri + written, t, sizeof t);
            // Consecutive quads from the same input polygon are gathered into one group, with that
            // polygon's first triangle kept at the same position in origins. An input polygon with
            // four corners gives 16 quads at level 2, so a group of 32 triangles when they follow
            // one another. The empty test must stay first, as back() needs an element.
            if (groups.empty() || origins.back() != startTriangles[base] ||
                groups.back().firstIndex + 3 * groups.back().triangleCount != written) {
                groups.push_back(Mesh::PolyGroup{written, 0});
                origins.push_back(startTriangles[base]);
            }
            groups.back().triangleCount += 2;
            written += 6;
            for (int k = 0; k < 4; ++k)
                if (polygonsWire || current.cornerIsoline[4 * (size_t)q + k]) {
                    wire[wireWritten++] = v[k];
                    wire[wireWritten++] = v[(k + 1) % 4];
                }
        }
        // Lengths are the distance from the range's start, so a range without quads gets 0 for
        // both.
        outRanges[r].indexCount = written - outRanges[r].firstIndex;
        outRanges[r].wireframeIndexCount = wireWritten - outRanges[r].firstWireframeIndex;
    }
    out->polyGroups.clear();
    for (const Mesh::PolyGroup& g : groups)
        out->polyGroups.push_back(g);

    // The grids for "Geometry Reduction", over the full mesh's vertices; twins
    // split by UV seams share the first vertex at their position.
    SmartReference<AdaptiveMesh> adaptive = new AdaptiveMesh();
    adaptive->fused.resize(vertexCount);
    {
        // Vertices are visited in rising order, so fused[v] is never above v and a first vertex
        // maps to itself. If vertices 3 and 9 share a position, both entries are 3.
        std::vector<uint32_t> firstAt(current.slotCount, UINT32_MAX);
        for (uint32_t v = 0; v < vertexCount; ++v) {
            uint32_t& first = firstAt[positionOf[v]];
            if (first == UINT32_MAX)
                first = v;
            adaptive->fused[v] = first;
        }
    }
    adaptive->setup(basePolygonFirst, basePolygonSize, baseCornerUVSlot, tables, vertexOf, polygonSubMesh,
                    startTriangles);
    if (!d.blendShapeVertices.empty())
        adaptive->flagHighDetailVertices(d.blendShapeVertices);
    subdivReductionThresholds(bends, adaptive->thresholds);

    if (smooth) {
        // Moved only now because the fused loop above still reads positionOf. The layout keeps it
        // to write refreshed slot positions back to the output vertices.
        layout.positionOf = std::move(positionOf);
        adaptive->smoothLayout = std::move(layout);
    }

    d.fullSubdivisionMesh = out;
    d.skinningRig = nullptr;  // it skinned the vertices of the mesh just replaced
    // These two arrays are parallel: entry i of the origins is the first original triangle of the
    // input polygon behind group i.
    d.polygonGroups = std::move(groups);
    d.polygonOriginTriangles = std::move(origins);
    d.polygonSubMesh = std::move(polygonSubMesh);
    d.subdividedRanges = outRanges;
    d.adaptiveMesh = adaptive.get();
    d.pnMesh = nullptr;  // sampled the mesh just replaced
    d.generatedLevel = levels;
    return true;
}

// Recomputes the existing full mesh from the current original positions without subdividing again.
// Mode 1 only; false means a needed object is absent or the grids declined the input. The two keys
// are reset only after the refresh succeeded.
bool MeshSubdivision::refreshRegularMesh(MeshSubdivisionDescriptor& d)
{
    const auto* adaptive = static_cast<const AdaptiveMesh*>(d.adaptiveMesh.get());
    Mesh* full = d.fullSubdivisionMesh.get();
    const Mesh* original = d.originalMesh.get();
    if (d.mode != 1 || !adaptive || !full || !original || !original->attrib(Mesh::AttribPosition))
        return false;
    if (!adaptive->refreshBilinear(original->attrib(Mesh::AttribPosition), original->components(Mesh::AttribPosition),
                                   original->vertexCount, *full))
        return false;
    full->attribChunkKeys[Mesh::AttribPosition] = 0;
    full->attribChunkKeys[Mesh::AttribNormal] = 0;
    return true;
}

// The mode 0 counterpart: it repeats the stored refinement steps on the current original
// positions. The connectivity stays that of the last generation.
bool MeshSubdivision::refreshCatmullClarkMesh(MeshSubdivisionDescriptor& d)
{
    auto* adaptive = static_cast<AdaptiveMesh*>(d.adaptiveMesh.get());
    Mesh* full = d.fullSubdivisionMesh.get();
    const Mesh* original = d.originalMesh.get();
    if (d.mode != 0 || !adaptive || !full || !original || !original->attrib(Mesh::AttribPosition))
        return false;
    std::vector<float> slots;
    // Besides updating the full mesh, this hands back the refined positions by slot, which the
    // bend measurement needs because its topology speaks in slots and not in output vertices.
    if (!adaptive->smoothLayout.refresh(original->attrib(Mesh::AttribPosition),
                                        original->components(Mesh::AttribPosition), original->vertexCount, *full,
                                        &slots))
        return false;
    // The reduction's thresholds follow the moved surface, as a fresh subdivision's do.
    if (adaptive->thresholds.size() > 1) {
        std::vector<float> bends;
        // The last stored step holds the level before the final refinement, the same pairing of
        // level and positions that generation measures. The number of edges is unchanged, so the
        // number of thresholds is too; only their values move.
        subdivLastStepBends(adaptive->smoothLayout.steps.back().level, slots.data(), bends);
        subdivReductionThresholds(bends, adaptive->thresholds);
    }
    full->attribChunkKeys[Mesh::AttribPosition] = 0;
    full->attribChunkKeys[Mesh::AttribNormal] = 0;
    return true;
}

// The mode 2 counterpart. It resets the keys of five attributes where the other two refreshes
// reset position and normal only.
bool MeshSubdivision::refreshPNMesh(MeshSubdivisionDescriptor& d)
{
    auto* pn = static_cast<PNTriangleMesh*>(d.pnMesh.get());
    Mesh* full = d.fullSubdivisionMesh.get();
    if (d.mode != 2 || !pn || !full || !pn->refreshMesh(d, *full))
        return false;
    for (uint32_t slot : {Mesh::AttribPosition, Mesh::AttribNormal, Mesh::AttribTexCoord,
                          Mesh::AttribTexCoordSecondary, Mesh::AttribColor})
        full->attribChunkKeys[slot] = 0;
    return true;
}

// Bytes held besides the mesh passed as shown, which is left out. When original and full are the
// same object it is counted once.
uint64_t MeshSubdivision::memoryUse(const MeshSubdivisionDescriptor& d, const Mesh* shown)
{
    uint64_t total = 0;
    const Mesh* original = d.originalMesh.get();
    const Mesh* full = d.fullSubdivisionMesh.get();
    if (original && original != shown)
        total += original->getMemoryUse();
    if (full && full != shown && full != original)
        total += full->getMemoryUse();
    if (const auto* adaptive = static_cast<const AdaptiveMesh*>(d.adaptiveMesh.get()))
        total += adaptive->memoryUse();
    if (const auto* pn = static_cast<const PNTriangleMesh*>(d.pnMesh.get()))
        total += pn->memoryUse();
    if (const auto* rig = static_cast<const SubdivisionSkinRig*>(d.skinningRig.get())) {
        // Capacity is used and not size, so reserved but unused room counts as well. sizeof does
        // not evaluate v[0], so an empty vector is fine.
        const auto bytes = [](const auto& v) { return uint64_t(v.capacity()) * sizeof(v[0]); };
        total += bytes(rig->counts) + bytes(rig->clusters) + bytes(rig->weights) + bytes(rig->restPositions) +
                 bytes(rig->restNormals) + bytes(rig->restTangents) + bytes(rig->restBitangents) +
                 bytes(rig->clusterMatrices) + bytes(rig->additive);
    }
    return total;
}

// Counts "None" too: 4 for a smooth mesh with at least four measured edges, 1 when no bends were
// available, and 0 without an adaptive mesh.
uint32_t MeshSubdivision::reductionLevelCount(const MeshSubdivisionDescriptor& d)
{
    const auto* adaptive = static_cast<const AdaptiveMesh*>(d.adaptiveMesh.get());
    return adaptive ? (uint32_t)adaptive->thresholds.size() : 0;
}

SmartReference<Mesh> MeshSubdivision::createReducedMesh(MeshSubdivisionDescriptor& d)
{
    // The level itself fit the budget, but the reduced copy comes on top of it: running
    // out here refuses the reduction instead of ending the program.
    try {
        return createReducedMeshWithin(d);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    Log::warn("MeshSubdivision::createReducedMesh - out of memory at reduction %i", d.reduction);
    return nullptr;
}

// Returns either the full mesh itself, for mode 2 and for "None", or a new mesh with its own
// vertices. Callers can therefore receive the very object the descriptor holds, and a change to it
// would change the full mesh.
SmartReference<Mesh> MeshSubdivision::createReducedMeshWithin(MeshSubdivisionDescriptor& d)
{
    const SmartReference<Mesh> full = d.fullSubdivisionMesh;
    if (!full)
        return nullptr;
    if (d.mode == 2) {
        d.reducedRanges = d.subdividedRanges;
        return full;
    }
    auto* adaptive = static_cast<AdaptiveMesh*>(d.adaptiveMesh.get());
    if (!adaptive) {
        Log::warn("MeshSubdivision::createReducedMesh - no adaptive mesh");
        return nullptr;
    }
    const int32_t last = (int32_t)adaptive->thresholds.size() - 1;
    // An out-of-range request is clamped to the nearest threshold that exists, and d.reduction
    // itself is left as it was. An empty threshold list gives last = -1, which is treated as 0.
    const int32_t reduction = std::clamp(d.reduction, 0, last < 0 ? 0 : last);
    if (reduction == 0) {
        d.reducedRanges = d.subdividedRanges;
        adaptive->shownIndex.clear();
        return full;  // "None" shows every vertex: the full mesh itself
    }

    AdaptiveMesh::Lists lists;
    // A missing range list still counts as one material.
    const uint32_t subMeshes = d.subdividedRanges.empty() ? 1 : (uint32_t)d.subdividedRanges.size();
    if (!adaptive->generateIndices(full->attrib(Mesh::AttribPosition), adaptive->thresholds[reduction], subMeshes,
                                   d.wireframeMode == 1, lists)) {
        Log::warn("MeshSubdivision::createReducedMesh - no triangles");
        return nullptr;
    }
    // Vertices the lists use, renumbered: the first vertex at each used position
    // first, so welded twins come before their seam copies, then the rest in order
    // of first use.
    std::vector<uint32_t> newIndex(full->vertexCount, UINT32_MAX), source;
    for (const std::vector<uint32_t>* list : {&lists.triangles, &lists.lines})
        for (uint32_t v : *list) {
            const uint32_t f = adaptive->fused[v];
            // A vertex that is its own first is left to the second pass, unless a twin has already
            // brought it in here.
            if (f != v && newIndex[f] == UINT32_MAX) {
                newIndex[f] = (uint32_t)source.size();
                source.push_back(f);
            }
        }
    for (const std::vector<uint32_t>* list : {&lists.triangles, &lists.lines})
        for (uint32_t v : *list)
            if (newIndex[v] == UINT32_MAX) {
                newIndex[v] = (uint32_t)source.size();
                source.push_back(v);
            }
    SmartReference<Mesh> reduced = new Mesh(MeshDesc{(uint32_t)lists.triangles.size(), (uint32_t)source.size(),
                                                     (uint32_t)lists.lines.size(), true});
    // The mesh's arrays come from malloc: a null one is the same refusal as a throw.
    const auto need = [](const void* p) {
        if (!p)
            throw std::bad_alloc();
    };
    if (!lists.triangles.empty())
        need(reduced->indices);
    if (!lists.lines.empty())
        need(reduced->wireframeIndices);
    // Copies whichever attributes the full mesh carries, including tangent frames if it has them,
    // so the frames need not be generated again for the reduced copy.
    for (uint32_t slot = 0; slot < Mesh::kAttribSlots; ++slot) {
        const uint32_t components = full->components(slot);
        const float* from = full->attrib(slot);
        if (!components || !from)
            continue;
        float* to = reduced->allocAttrib(slot, components);
        if (!source.empty())
            need(to);
        for (size_t v = 0; v < source.size(); ++v)
            std::memcpy(to + components * v, from + components * (size_t)source[v], components * sizeof(float));
    }
    // The lists still hold full-mesh numbers; both passes above covered every entry, so no
    // UINT32_MAX can be looked up here.
    for (size_t i = 0; i < lists.triangles.size(); ++i)
        reduced->indices[i] = newIndex[lists.triangles[i]];
    for (size_t i = 0; i < lists.lines.size(); ++i)
        reduced->wireframeIndices[i] = newIndex[lists.lines[i]];
    for (const Mesh::PolyGroup& g : lists.quadGroups)
        reduced->polyGroups.push_back(g);
    // Moves only from here on, so a refusal above leaves the descriptor as it was.
    d.polygonGroups = std::move(lists.polygonGroups);
    d.polygonOriginTriangles = std::move(lists.polygonKeys);
    d.reducedRanges = std::move(lists.ranges);
    // Kept so that a full-mesh vertex can be found in the reduced mesh; vertices that were dropped
    // hold UINT32_MAX.
    adaptive->shownIndex = std::move(newIndex);
    return reduced;
}

// Returns the framed mesh, or null in two distinct cases: with exhausted false no frames were
// produced for another reason, with exhausted true memory ran out. Both exceptions are handled
// here, so the caller learns of them through the flag alone.
SmartReference<Mesh> MeshSubdivision::tangentFramesWithin(const SmartReference<Mesh>& mesh, int32_t tangentMode,
                                                         bool& exhausted)
{
    exhausted = false;
    if (!mesh)
        return nullptr;
    try {
        if (SmartReference<TangentGenerator> generator = TangentGenerator::create(tangentMode))
            if (SmartReference<Mesh> framed = generator->generate(mesh, true))
                return framed;
    } catch (const std::bad_alloc&) {
        exhausted = true;
    } catch (const std::length_error&) {
        exhausted = true;
    }
    // A frame slot whose array could not be had stays named with no array, which
    // whoever uploads or reduces the mesh would read: such frames are dropped whole.
    for (uint32_t slot : {Mesh::AttribTangent, Mesh::AttribBitangent})
        exhausted |= mesh->components(slot) != 0 && !mesh->attrib(slot);
    // Only slots without an array are cleared here. A slot that did get its array stays, and
    // generateTangentFrames removes it when it wants neither.
    if (exhausted)
        for (uint32_t slot : {Mesh::AttribTangent, Mesh::AttribBitangent})
            if (!mesh->attrib(slot)) {
                mesh->deleteAttrib(slot);
                mesh->attribComponents[slot] = 0;
            }
    return nullptr;
}

// False means memory ran out and nothing else. A missing full mesh, or a generator that yields no
// frames, counts as success and leaves the mesh without new frames.
bool MeshSubdivision::generateTangentFrames(MeshSubdivisionDescriptor& d, int32_t tangentMode)
{
    const SmartReference<Mesh> full = d.fullSubdivisionMesh;
    if (!full)
        return true;
    bool exhausted = false;
    if (SmartReference<Mesh> framed = tangentFramesWithin(full, tangentMode, exhausted)) {
        d.fullSubdivisionMesh = framed;
        return true;
    }
    if (!exhausted)
        return true;
    // A level is framed whole or not at all.
    for (uint32_t slot : {Mesh::AttribTangent, Mesh::AttribBitangent}) {
        full->deleteAttrib(slot);
        full->attribComponents[slot] = 0;
    }
    Log::warn("MeshSubdivision::generateMesh - out of memory for the tangent frames at level %i", d.requestedLevel);
    return false;
}

// Maps a triangle of the subdivided mesh to the first triangle of the original polygon it came
// from. The search is linear over the groups and needs an applied level above 0; origin is written
// only when true is returned.
bool MeshSubdivision::polyGroupOriginStartTriangle(const MeshSubdivisionDescriptor& d, uint32_t triangle,
                                                   uint32_t& origin)
{
    if (d.appliedLevel > 0 && d.fullSubdivisionMesh)
        for (size_t i = 0; i < d.polygonGroups.size() && i < d.polygonOriginTriangles.size(); ++i) {
            const Mesh::PolyGroup& g = d.polygonGroups[i];
            // The end is exclusive: a group at index 96 with 32 triangles covers triangles 32 to
            // 63.
            if (g.firstIndex / 3 <= triangle && triangle < g.firstIndex / 3 + g.triangleCount) {
                origin = d.polygonOriginTriangles[i];
                return true;
            }
        }
    Log::warn("MeshSubdivision::polyGroupOriginStartTriangle - no origin for triangle %u", triangle);
    return false;
}

// Unlike the origin lookup, this does not ask for an applied level. A triangle in no group is
// returned as a group of its own, so triangle 5 gives first index 15 and a count of 1.
Mesh::PolyGroup MeshSubdivision::findLargePolygonGrouping(const MeshSubdivisionDescriptor& d, uint32_t triangle)
{
    for (const Mesh::PolyGroup& g : d.polygonGroups)
        if (g.firstIndex / 3 <= triangle && triangle < g.firstIndex / 3 + g.triangleCount)
            return g;
    return Mesh::PolyGroup{3 * triangle, 1};
}

}  // namespace qorv
