/*
 * Turns a mesh into a level of polygons and refines that level into the quads of the next one. A
 * level is used in the order setupInput, buildTopology, assignTargets, refineInto; the level
 * refineInto fills has its corners but still needs its own buildTopology. Corner c stands both for
 * a polygon corner and for the half-edge from it to the next corner. It holds two slots: a
 * position slot, welded across seams, and a UV slot, which stays split there. Old slots keep their
 * numbers from level to level, so lists of pinned slots stay valid.
 */
#include "geometry/subdivision/SubDivLevel.h"

#include "core/Log.h"
#include "geometry/Mesh.h"
#include "geometry/MeshSubdivisionDescriptor.h"
#include "geometry/subdivision/CatmullClarkSubdivision.h"
#include "geometry/subdivision/FusedManifoldSolver.h"
#include "geometry/subdivision/WireframeSubdivision.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace qorv {

namespace {

// Without UVs any two vertices count as equal, so welded twins share one slot. The comparison is
// exact; a NaN coordinate equals nothing and keeps its vertex apart.
bool subdivSameUV(const float* uvs, uint32_t a, uint32_t b)
{
    return !uvs || (uvs[2 * (size_t)a] == uvs[2 * (size_t)b] && uvs[2 * (size_t)a + 1] == uvs[2 * (size_t)b + 1]);
}

// Neighbours, incidence and pins of one topology over the level's polygons.
// `repeatedEdgeEnds`, when given, receives both ends of every half-edge that
// occurs more than once in one direction (a surface intersection).
void subdivBuildTopology(SubDivTopology& t, const SubDivLevel& level, bool pinBorderCorners,
                         std::vector<uint32_t>& pinnedSlots, std::vector<uint32_t>* repeatedEdgeEnds = nullptr)
{
    const uint32_t corners = (uint32_t)t.cornerSlot.size();
    const uint32_t polygons = level.polygonCount();
    // cornerNext wraps round inside the polygon: for a triangle whose first corner is 6, corner 8
    // is followed by 6. Half-edge c therefore runs from the slot of c to the slot of
    // cornerNext[c].
    std::vector<uint32_t> cornerPolygon(corners);
    std::vector<uint32_t> cornerNext(corners);
    for (uint32_t p = 0; p < polygons; ++p)
        for (uint32_t k = 0; k < level.cornersOf(p); ++k) {
            const uint32_t c = level.firstCorner(p) + k;
            cornerPolygon[c] = p;
            cornerNext[c] = level.firstCorner(p) + (k + 1) % level.cornersOf(p);
        }
    // Compact incidence lists in polygon, then corner order.
    const uint32_t n = level.slotCount;
    // Counts are stored one place ahead so that the running sum turns them into start offsets.
    // Corner slots 0,1,2,0,2,3 give the counts 2,1,2,1 and the starts 0,2,3,5,6; the incidences of
    // slot v lie from start[v] up to start[v + 1], and a slot without corners has an empty range.
    t.incidenceStart.assign((size_t)n + 1, 0);
    for (uint32_t c = 0; c < corners; ++c)
        ++t.incidenceStart[t.cornerSlot[c] + 1];
    for (uint32_t v = 0; v < n; ++v)
        t.incidenceStart[v + 1] += t.incidenceStart[v];
    // Just one of the two corner lists is filled: a quad's corner number, 0 to 3, fits a byte, a
    // larger polygon's may not. Readers must choose by allQuads.
    t.incidencePolygon.resize(corners);
    if (level.allQuads)
        t.incidenceQuadCorner.resize(corners);
    else
        t.incidenceCorner.resize(corners);
    std::vector<uint32_t> fill(t.incidenceStart.begin(), t.incidenceStart.end() - 1);
    std::vector<uint32_t> incidentCorner(corners);
    for (uint32_t p = 0; p < polygons; ++p)
        for (uint32_t k = 0; k < level.cornersOf(p); ++k) {
            const uint32_t c = level.firstCorner(p) + k;
            const uint32_t slot = t.cornerSlot[c];
            t.incidencePolygon[fill[slot]] = p;
            if (level.allQuads)
                t.incidenceQuadCorner[fill[slot]] = uint8_t(k);
            else
                t.incidenceCorner[fill[slot]] = k;
            incidentCorner[fill[slot]] = c;
            ++fill[slot];
        }
    // The first corner (lowest number) of a directed edge a -> b: a scan of a's
    // incidences, or a map for the few slots of high valence so that a fan of
    // thousands of triangles stays linear.
    constexpr uint32_t kScanValence = 32;
    auto edgeKey = [](uint32_t a, uint32_t b) { return ((uint64_t)a << 32) | b; };
    std::unordered_map<uint64_t, uint32_t> crowded;
    // emplace keeps the first entry for a key and c rises, so a repeated edge stays mapped to its
    // lowest corner. That is the answer the scan gives too, and the pairing below needs both to
    // agree.
    for (uint32_t c = 0; c < corners; ++c) {
        const uint32_t a = t.cornerSlot[c];
        if (t.incidenceStart[a + 1] - t.incidenceStart[a] > kScanValence)
            crowded.emplace(edgeKey(a, t.cornerSlot[cornerNext[c]]), c);
    }
    auto findEdge = [&](uint32_t a, uint32_t b) -> uint32_t {
        const uint32_t begin = t.incidenceStart[a], end = t.incidenceStart[a + 1];
        if (end - begin > kScanValence) {
            const auto it = crowded.find(edgeKey(a, b));
            return it == crowded.end() ? UINT32_MAX : it->second;
        }
        for (uint32_t i = begin; i < end; ++i)
            if (t.cornerSlot[cornerNext[incidentCorner[i]]] == b)
                return incidentCorner[i];
        return UINT32_MAX;
    };
    // A neighbour is accepted only both ways, so an edge met by three polygons, or
    // twice in one direction, leaves the extra sides as borders and every pairing
    // symmetric.
    t.edgeNeighbor.assign(corners, 0);
    t.neighborCorner.assign(corners, 0);
    t.borderEdges = 0;
    // For the triangles 0,1,2 and 0,2,3, corner 2 runs 2 to 0 and corner 3 runs 0 to 2. Each finds
    // the other, so edgeNeighbor[2] is 2 (polygon 1, plus 1) and edgeNeighbor[3] is 1; the other
    // four edges are borders. The added 1 leaves 0 free to mean no neighbour.
    for (uint32_t c = 0; c < corners; ++c) {
        const uint32_t a = t.cornerSlot[c], b = t.cornerSlot[cornerNext[c]];
        const uint32_t rev = findEdge(b, a);
        const bool firstOfItsDirection = findEdge(a, b) == c;
        if (!firstOfItsDirection && repeatedEdgeEnds)
            repeatedEdgeEnds->insert(repeatedEdgeEnds->end(), {a, b});
        if (rev != UINT32_MAX && firstOfItsDirection) {
            t.edgeNeighbor[c] = cornerPolygon[rev] + 1;
            t.neighborCorner[c] = rev;
        } else {
            ++t.borderEdges;
        }
    }
    if (pinBorderCorners)
        for (uint32_t p = 0; p < polygons; ++p) {
            const uint32_t first = level.firstCorner(p), size = level.cornersOf(p);
            // Pins a corner when the edges on both sides of it are borders. In a quad of two
            // triangles these are the two corners off the diagonal; a lone triangle has all three
            // pinned. Adding size before subtracting 1 keeps k = 0 from wrapping below zero.
            for (uint32_t k = 0; k < size; ++k) {
                const uint32_t c = first + k, before = first + (k + size - 1) % size;
                if (t.edgeNeighbor[c] == 0 && t.edgeNeighbor[before] == 0)
                    pinnedSlots.push_back(t.cornerSlot[c]);
            }
        }
    // The list can already hold slots from normal splits or from the level before, and the same
    // slot more than once; setting the value again does no harm.
    t.pin.assign(n, 0.0f);
    for (uint32_t s : pinnedSlots)
        t.pin[s] = 1.0f;
}

}  // namespace

// Fills level 0 from the mesh, using vertex numbers as slot numbers, so a vertex welded into
// another leaves a slot that no corner uses. The mesh must have positions. One start triangle per
// polygon is appended to polygonStartTriangle, which is not cleared here. Returns false when no
// polygon is left.
bool SubDivLevel::setupInput(SubDivLevel& level, const MeshSubdivisionDescriptor& descriptor, const Mesh& mesh,
                             std::vector<uint32_t>& polygonStartTriangle)
{
    const uint32_t n = mesh.vertexCount;
    const float* meshPositions = mesh.attrib(Mesh::AttribPosition);
    level = SubDivLevel();
    level.slotCount = n;
    level.positions.assign(meshPositions, meshPositions + 3 * (size_t)n);
    const float* meshUVs = mesh.components(Mesh::AttribTexCoord) == 2 ? mesh.attrib(Mesh::AttribTexCoord) : nullptr;
    if (meshUVs)
        level.uvs.assign(meshUVs, meshUVs + 2 * (size_t)n);
    if (mesh.components(Mesh::AttribTexCoordSecondary) == 2 && mesh.attrib(Mesh::AttribTexCoordSecondary)) {
        const float* uv2 = mesh.attrib(Mesh::AttribTexCoordSecondary);
        level.uvs2.assign(uv2, uv2 + 2 * (size_t)n);
    }
    const uint32_t colorComponents = mesh.components(Mesh::AttribColor);
    if ((colorComponents == 3 || colorComponents == 4) && mesh.attrib(Mesh::AttribColor)) {
        level.colorComponents = colorComponents;
        level.colors.assign(mesh.attrib(Mesh::AttribColor), mesh.attrib(Mesh::AttribColor) + (size_t)colorComponents * n);
    }

    std::vector<uint32_t> fused = WireframeSubdivision::getFusedVertices(meshPositions, n);
    const float* normals = mesh.components(Mesh::AttribNormal) == 3 ? mesh.attrib(Mesh::AttribNormal) : nullptr;
    // Undoes the weld where the normals differ: unit normals (0,0,1) and (0.6,0,0.8) have a dot
    // product of 0.8, below 1, so v becomes its own vertex again. With sharpEdges both ends of the
    // split are pinned as well. A mesh without 3-component normals skips this step.
    if (descriptor.saveEdges && normals) {
        for (uint32_t v = 0; v < n; ++v) {
            const uint32_t f = fused[v];
            if (f == v)
                continue;
            const float* a = normals + 3 * (size_t)v;
            const float* b = normals + 3 * (size_t)f;
            if (a[0] * b[0] + a[1] * b[1] + a[2] * b[2] < 1.0f) {
                fused[v] = v;
                if (descriptor.sharpEdges) {
                    level.pinnedPositionSlots.push_back(v);
                    level.pinnedPositionSlots.push_back(f);
                }
            }
        }
    }
    // UV slots: a twin with the same UV joins the first such twin, so vertices
    // split only by normals merge while seams stay split.
    std::vector<uint32_t> uvSlot(n);
    {
        // Lists, per welded vertex, the twins that opened a UV slot of their own. If vertices 0,
        // 4, 7 and 9 weld to 0 and have UVs A, B, B, A, their slots become 0, 4, 4, 0. Slots are
        // joined only within one weld, so two positions never share a UV slot.
        std::unordered_map<uint32_t, std::vector<uint32_t>> twins;
        for (uint32_t v = 0; v < n; ++v) {
            uvSlot[v] = v;
            if (fused[v] == v)
                continue;
            std::vector<uint32_t>& seen = twins[fused[v]];
            if (subdivSameUV(meshUVs, v, fused[v])) {
                uvSlot[v] = fused[v];
            } else {
                for (uint32_t b : seen)
                    if (subdivSameUV(meshUVs, v, b)) {
                        uvSlot[v] = b;
                        break;
                    }
            }
            if (uvSlot[v] == v)
                seen.push_back(v);
        }
    }

    // Polygons: accepted polygon groups, the other triangles one by one.
    std::vector<Mesh::PolyGroup> groups(mesh.polyGroups.begin(), mesh.polyGroups.end());
    if (groups.empty())
        groups = WireframeSubdivision::groupsFromWireframe(mesh);
    // The loop below walks the triangles upwards with a single cursor into the groups, which works
    // only if they are sorted by first index.
    std::sort(groups.begin(), groups.end(),
              [](const Mesh::PolyGroup& a, const Mesh::PolyGroup& b) { return a.firstIndex < b.firstIndex; });
    size_t cursor = 0;
    std::vector<uint32_t> outline;
    const uint32_t triangles = mesh.indexCount / 3;
    // polygonFirst is read before the corners are appended, so it is the polygon's first corner
    // number. Each edge of an input polygon starts with isoline flag 1; edges added by refinement
    // get 0 later.
    auto addPolygon = [&](const uint32_t* corners, uint32_t size, uint32_t startTriangle) {
        level.polygonFirst.push_back((uint32_t)level.position.cornerSlot.size());
        level.polygonSize.push_back(size);
        level.polygonBase.push_back((uint32_t)level.polygonBase.size());
        for (uint32_t k = 0; k < size; ++k) {
            level.position.cornerSlot.push_back(fused[corners[k]]);
            level.uv.cornerSlot.push_back(uvSlot[corners[k]]);
            level.cornerIsoline.push_back(1);
        }
        polygonStartTriangle.push_back(startTriangle);
    };
    for (uint32_t t = 0; t < triangles;) {
        // Drops groups that start before t, such as one whose triangles were already taken singly
        // after it was rejected.
        while (cursor < groups.size() && groups[cursor].firstIndex / 3 < t)
            ++cursor;
        if (cursor < groups.size() && groups[cursor].firstIndex / 3 == t && groups[cursor].triangleCount > 1) {
            const uint32_t count = groups[cursor].triangleCount;
            // An outline of count triangles without inner vertices has count + 2 corners, 4 for a
            // pair. If it has not, or if welding has made two successive corners the same vertex,
            // the group is refused and its triangles are added one by one.
            bool accepted = WireframeSubdivision::getPolygonIndices(outline, mesh.indices, t, count, false) == count + 2;
            for (size_t k = 0; accepted && k < outline.size(); ++k)
                accepted = fused[outline[k]] != fused[outline[(k + 1) % outline.size()]];
            if (accepted) {
                addPolygon(outline.data(), (uint32_t)outline.size(), t);
                t += count;
                continue;
            }
        }
        const uint32_t* tri = mesh.indices + 3 * (size_t)t;
        // A triangle welded to a line or a point has no surface to subdivide.
        if (fused[tri[0]] != fused[tri[1]] && fused[tri[1]] != fused[tri[2]] && fused[tri[2]] != fused[tri[0]])
            addPolygon(tri, 3, t);
        ++t;
    }
    if (level.polygonSize.empty()) {
        Log::warn("SubDivLevel::setupInput - no polygons to subdivide");
        return false;
    }
    return true;
}

void SubDivLevel::buildTopology(bool sharpenCorners)
{
    const bool input = levelNumber == 0;
    if (input) {
        // Welding by position can join separate surfaces; split them again where
        // a half-edge repeats, then build the position topology once more.
        const std::vector<uint32_t> pinnedBefore = pinnedPositionSlots;
        std::vector<uint32_t> intersections;
        subdivBuildTopology(position, *this, sharpenCorners, pinnedPositionSlots, &intersections);
        if (!intersections.empty()) {
            FusedManifoldSolver::reAssignCoplanarVertices(*this, intersections);
            pinnedPositionSlots = pinnedBefore;
            subdivBuildTopology(position, *this, sharpenCorners, pinnedPositionSlots);
        }
    } else {
        subdivBuildTopology(position, *this, false, pinnedPositionSlots);
    }
    // Built after any splitting of the positions. UV border corners are pinned at level 0 whatever
    // sharpenCorners says; later levels use the inherited list. findCreases has to follow, since
    // it reads this topology and writes into uv.pin, which the build resets.
    subdivBuildTopology(uv, *this, input, pinnedUVSlots);
    if (findsCreases && !uvs.empty())
        findCreases();
}

// Finds UV slots at which a seam ends. A polygon corner counts when exactly one of its two edges
// at v is a UV border. The slot is a crease when there are two such edges and both lead to the
// same position, the two sides of one cut.
void SubDivLevel::findCreases()
{
    creaseUVSlots.clear();
    for (uint32_t v = 0; v < slotCount; ++v) {
        uint32_t counted = 0, farPosition = 0;
        bool crease = false;
        for (uint32_t i = uv.incidenceStart[v]; i < uv.incidenceStart[v + 1]; ++i) {
            const uint32_t q = uv.incidencePolygon[i], first = firstCorner(q), size = cornersOf(q);
            const uint32_t j = incidentCorner(uv, i);
            const uint32_t c = first + j;
            const uint32_t next = first + (j + 1) % size;
            const uint32_t before = first + (j + size - 1) % size;
            const bool outgoing = uv.edgeNeighbor[c] == 0, incoming = uv.edgeNeighbor[before] == 0;
            if (outgoing == incoming)
                continue;
            // Compared by position slot, because the two sides of a seam have different UV slots
            // at the far end. A third counted edge sets crease back to false.
            const uint32_t far = position.cornerSlot[outgoing ? next : before];
            if (++counted == 1)
                farPosition = far;
            else
                crease = counted == 2 && far == farPosition;
        }
        if (crease) {
            creaseUVSlots.push_back(v);
            uv.pin[v] = 1.0f;
        }
    }
}

// Numbers the next level's vertices: old slots first, then one point per polygon, then the edges.
// For triangles 0,1,2 and 0,2,3 with 4 slots, the polygon points are 4 and 5, and the edge points
// 6 to 10 with the diagonal at 8; without a seam the result is 11. Needs buildTopology first.
uint32_t SubDivLevel::assignTargets()
{
    const uint32_t corners = cornerCount();
    uint64_t next = (uint64_t)slotCount + polygonCount();
    position.edgeTarget.assign(corners, 0);
    uv.edgeTarget.assign(corners, 0);
    for (uint32_t p = 0; p < polygonCount(); ++p)
        for (uint32_t k = 0; k < cornersOf(p); ++k) {
            const uint32_t c = firstCorner(p) + k;
            const uint32_t e = position.edgeNeighbor[c];
            // A shared edge is numbered from its lower polygon, or from its lower corner if a
            // polygon borders itself. The other side is skipped, as it received the number along
            // with the first.
            if (e != 0 && (e - 1 > p || (e - 1 == p && c > position.neighborCorner[c])))
                continue;
            position.edgeTarget[c] = (uint32_t)next;
            if (e != 0)
                position.edgeTarget[position.neighborCorner[c]] = (uint32_t)next;
            ++next;
        }
    for (uint32_t p = 0; p < polygonCount(); ++p)
        for (uint32_t k = 0; k < cornersOf(p); ++k) {
            const uint32_t c = firstCorner(p) + k;
            const uint32_t e = uv.edgeNeighbor[c];
            if (e != 0 && (e - 1 > p || (e - 1 == p && c > uv.neighborCorner[c])))
                continue;
            // A UV edge that is also the same position edge shares its new vertex;
            // each side of a seam gets one of its own.
            const bool same = e == position.edgeNeighbor[c] && (e == 0 || uv.neighborCorner[c] == position.neighborCorner[c]);
            const uint32_t target = same ? position.edgeTarget[c] : (uint32_t)next++;
            uv.edgeTarget[c] = target;
            if (e != 0)
                uv.edgeTarget[uv.neighborCorner[c]] = target;
        }
    // The count runs in 64 bits, so an overflow is seen here. On 0 the targets already written may
    // be cut off and must not be used.
    return next > UINT32_MAX ? 0 : (uint32_t)next;
}

// Needs the targets from assignTargets, and its non-zero result as destinationCount. Mode 0 uses
// the Catmull-Clark worker, other modes the bilinear one; the quads are then formed in the same
// way for both.
void SubDivLevel::refineInto(SubDivLevel& next, uint32_t destinationCount,
                             const MeshSubdivisionDescriptor& descriptor) const
{
    next = SubDivLevel();
    next.levelNumber = levelNumber + 1;
    next.slotCount = destinationCount;
    // "Regular" never asks the Catmull-Clark worker (it would refuse, with a warning).
    if (descriptor.mode == 0)
        CatmullClarkSubdivision().subdivPolygons(descriptor, *this, next);
    else
        CatmullClarkSubdivision::refineBilinear(*this, next);
    // One quad per corner: a triangle yields 3 and a quad 4.
    const size_t quads = cornerCount();
    next.allQuads = true;
    next.polygonBase.resize(quads);
    next.cornerIsoline.resize(4 * quads);
    next.position.cornerSlot.resize(4 * quads);
    next.uv.cornerSlot.resize(4 * quads);
    uint32_t q = 0;
    for (uint32_t p = 0; p < polygonCount(); ++p) {
        const uint32_t first = firstCorner(p), size = cornersOf(p), face = slotCount + p;
        for (uint32_t k = 0; k < size; ++k, ++q) {
            const uint32_t c = first + k, before = first + (k + size - 1) % size;
            next.polygonBase[q] = polygonBase[p];
            // The quad runs corner, point of the edge leaving it, polygon point, point of the edge
            // arriving, which keeps the winding. In the two-triangle example corner 0 gives 0, 6,
            // 4, 8.
            const uint32_t pos[4] = {position.cornerSlot[c], position.edgeTarget[c], face, position.edgeTarget[before]};
            const uint32_t tex[4] = {uv.cornerSlot[c], uv.edgeTarget[c], face, uv.edgeTarget[before]};
            // The first and last sides are halves of old edges and inherit their flags; the two
            // sides at the polygon point are new and get 0. The flag therefore still marks the
            // outlines of the input polygons after several levels.
            const uint8_t iso[4] = {cornerIsoline[c], 0, 0, cornerIsoline[before]};
            std::memcpy(&next.position.cornerSlot[4 * (size_t)q], pos, sizeof pos);
            std::memcpy(&next.uv.cornerSlot[4 * (size_t)q], tex, sizeof tex);
            std::memcpy(&next.cornerIsoline[4 * (size_t)q], iso, sizeof iso);
        }
    }
    next.pinnedPositionSlots = pinnedPositionSlots;
    next.pinnedUVSlots = pinnedUVSlots;
    // Crease pins are not put in the lists above; the next level searches for them again. Once a
    // level finds none, the search stays off for those after it.
    next.findsCreases = !creaseUVSlots.empty();
}

}  // namespace qorv
