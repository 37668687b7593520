/*
 * Separates polygon fans that were welded together at shared position slots. For each listed slot,
 * the polygons around it are gathered into groups in which no directed edge occurs twice, and each
 * group then moves its corner to a slot taken from the UV topology. reAssignCoplanarVertices
 * drives this: it flags the slots, builds their incidence lists, forms groups and picks
 * replacements for every vertex, and only then rewrites the corners. Where no groups form,
 * polygons are grouped by their UV slot instead. Position and UV topologies must share one slot
 * numbering, because a UV slot is stored directly as a position slot.
 */
#include "geometry/subdivision/FusedManifoldSolver.h"

#include "core/Log.h"
#include "geometry/subdivision/SubDivLevel.h"

#include <algorithm>

namespace qorv {

namespace {

// std::unique drops only adjacent repeats, hence the sort first; callers also rely on the
// ascending order.
void manifoldSortUnique(std::vector<uint32_t>& values)
{
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
}

// Whether polygon p has the directed position edge a -> b.
bool manifoldPolyHasEdge(const FusedManifoldView& view, uint32_t p, uint32_t a, uint32_t b)
{
    // Direction matters: neighbours with the same winding run their shared edge in opposite
    // directions, so a -> b in one is b -> a in the other. The modulo closes the loop, so with n =
    // 4 the last edge runs from corner 3 to corner 0.
    const uint32_t n = view.cornerCount(p);
    for (uint32_t k = 0; k < n; ++k)
        if (view.cornerSlot(p, k) == a && view.cornerSlot(p, (k + 1) % n) == b)
            return true;
    return false;
}

}  // namespace

uint32_t FusedManifoldView::cornerSlot(uint32_t polygon, uint32_t k) const
{
    return level.position.cornerSlot[level.polygonFirst[polygon] + k];
}

uint32_t FusedManifoldView::cornerCount(uint32_t polygon) const
{
    return level.polygonSize[polygon];
}

// firstCorner and cornerCount have to be set before this call.
void NonManifoldFusedPoly::getNumCoPlanarVertices(const FusedManifoldView& view)
{
    coplanarCorners = 0;
    for (uint32_t k = 0; k < cornerCount; ++k) {
        const uint32_t slot = view.level.position.cornerSlot[firstCorner + k];
        if (slot >= view.affected.size()) {
            Log::warn("NonManifoldFusedPoly::getNumCoPlanarVertices - Invalid vertexIndex %i", (int)slot);
            continue;
        }
        // The flags are 0 or 1, so their sum is the number of affected corners. A corner skipped
        // above is not counted, which keeps allAffected false for its polygon.
        coplanarCorners += view.affected[slot];
    }
    allAffected = coplanarCorners == cornerCount;
}

// Searches for d -> a, the reverse of the caller's edge a -> d, and succeeds only when exactly one
// such edge is found. position is an index into polygons, not a polygon number, and means
// something only when the result is true.
bool LocalManifoldGroup::findPolyWithFusedAdjacentEdge(const FusedManifoldView& view, uint32_t a, uint32_t d,
                                                       uint32_t& position) const
{
    uint32_t found = 0;
    for (uint32_t i = 0; i < polygons.size(); ++i) {
        if (!manifoldPolyHasEdge(view, polygons[i], d, a))
            continue;
        // Only the first hit sets position; further hits are logged and turn the result to false.
        if (found++ == 0)
            position = i;
        else
            Log::warn("LocalManifoldGroup::findPolyWithFusedAdjacentEdge - Edge %i %i encountered more than once in "
                      "local group poly %i",
                      (int)d, (int)a, (int)polygons[i]);
    }
    if (found > 1)
        Log::warn("LocalManifoldGroup::findPolyWithFusedAdjacentEdge - Edge %i %i encountered more than once in local "
                  "group",
                  (int)d, (int)a);
    return found == 1;
}

// Two polygons that run an edge in the same direction cannot be neighbours across it in one fan.
// If a member has 5 -> 9, a polygon with 5 -> 9 conflicts, while one with 9 -> 5 fits. A polygon
// already in the group conflicts with itself, and an empty group conflicts with nothing.
bool LocalManifoldGroup::polyEdgeConflictsWithGroup(const FusedManifoldView& view, uint32_t polygon) const
{
    const uint32_t n = view.cornerCount(polygon);
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t a = view.cornerSlot(polygon, k), b = view.cornerSlot(polygon, (k + 1) % n);
        for (uint32_t q : polygons)
            if (manifoldPolyHasEdge(view, q, a, b))
                return true;
    }
    return false;
}

// The candidates are the UV slots that the group's polygons use at the corners lying on vertex, so
// vertex must be set beforehand.
bool LocalManifoldGroup::findPotentialReplacements(const FusedManifoldView& view)
{
    potentialReplacementVertices.clear();
    for (uint32_t p : polygons)
        for (uint32_t k = 0; k < view.cornerCount(p); ++k)
            if (view.cornerSlot(p, k) == vertex)
                potentialReplacementVertices.push_back(view.level.uv.cornerSlot[view.level.polygonFirst[p] + k]);
    manifoldSortUnique(potentialReplacementVertices);
    // Kept parallel to the sorted candidates: entry i counts the uses of candidate i by other
    // groups.
    potentialReplacementSharedUseCount.assign(potentialReplacementVertices.size(), 0);
    return !potentialReplacementVertices.empty();
}

bool LocalNonManifoldGroup::createLocalGroupsAroundCoplanarFusedVertex(const FusedManifoldView& view, uint32_t v)
{
    vertex = v;
    groups.clear();
    polys.clear();
    // There is one incidence per corner, so a polygon that touches v with two corners is entered
    // twice.
    for (uint32_t i = view.incidenceStart[v]; i < view.incidenceStart[v + 1]; ++i) {
        NonManifoldFusedPoly p;
        p.polygon = view.incidencePolygon[i];
        p.firstCorner = view.level.polygonFirst[p.polygon];
        p.cornerCount = view.level.polygonSize[p.polygon];
        p.getNumCoPlanarVertices(view);
        polys.push_back(p);
    }
    // Polygons with the fewest affected corners come first and start the groups, as they have the
    // most corners outside the affected set. The stable sort keeps ties in incidence order, so the
    // same input gives the same groups.
    std::stable_sort(polys.begin(), polys.end(), [](const NonManifoldFusedPoly& a, const NonManifoldFusedPoly& b) {
        return a.coplanarCorners < b.coplanarCorners;
    });
    // With nothing but fully affected polygons, no edge leaves the affected set to start a fan
    // from. The result is true with groups empty, also when v has no polygons, and the caller
    // tells this case by the empty groups.
    if (std::all_of(polys.begin(), polys.end(), [](const NonManifoldFusedPoly& p) { return p.allAffected; }))
        return true;
    assignSurroundingPolysToGroups(view);
    if (groups.empty()) {
        Log::warn("LocalNonManifoldGroup::createLocalGroupsAroundCoplanarFusedVertex No groups for coplanar fused "
                  "vertex %i",
                  (int)v);
        return false;
    }
    // Groups emptied by merging are dropped only now, because removing them during assignment
    // would shift the indices held in matches.
    groups.erase(std::remove_if(groups.begin(), groups.end(),
                                [](const LocalManifoldGroup& g) { return g.polygons.empty(); }),
                 groups.end());
    // Polygons with a single possible group go first, since their choice is clear; the second pass
    // puts the remaining ones into their lowest-numbered match. A polygon that matches nothing
    // stays out of the groups and keeps its slot.
    assignPerimeterPolys(view, true);
    assignPerimeterPolys(view, false);
    return true;
}

void LocalNonManifoldGroup::assignSurroundingPolysToGroups(const FusedManifoldView& view)
{
    for (NonManifoldFusedPoly& p : polys) {
        // Fully affected polygons wait for assignPerimeterPolys, when the fans they may join
        // exist.
        if (p.allAffected || p.assigned)
            continue;
        // This call may append a group and so move the vector's storage; groups are therefore
        // addressed by index here, not by a held reference.
        const std::vector<uint32_t> matches = findMatchingGroups(view, p.polygon);
        bool mergedAll = true;
        // A polygon that touches several groups joins them into one fan: with matches {0, 2},
        // group 2 is emptied into group 0, and the polygon then goes to group 0.
        for (size_t i = 1; i < matches.size(); ++i) {
            if (groupsCanMerge(view, matches[0], matches[i]))
                mergeGroups(matches[0], matches[i]);
            else
                mergedAll = false;
        }
        // If some of the groups cannot be joined, the polygon is left for assignPerimeterPolys.
        // Merges already made in the loop remain.
        if (!mergedAll || matches.empty())
            continue;
        groups[matches[0]].polygons.push_back(p.polygon);
        p.assigned = true;
    }
}

std::vector<uint32_t> LocalNonManifoldGroup::findMatchingGroups(const FusedManifoldView& view, uint32_t polygon)
{
    std::vector<uint32_t> matches;
    const uint32_t n = view.cornerCount(polygon);
    for (uint32_t g = 0; g < groups.size(); ++g) {
        // A group emptied by a merge passes this test but has no edge to match below, so it is not
        // picked up again.
        if (groups[g].polyEdgeConflictsWithGroup(view, polygon))
            continue;
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t a = view.cornerSlot(polygon, k), b = view.cornerSlot(polygon, (k + 1) % n);
            // Only edges that leave the affected set tie a polygon to a fan: the
            // edges between affected vertices are the ones that occur twice.
            if (view.affected[a] == view.affected[b])
                continue;
            uint32_t at = 0;
            if (groups[g].findPolyWithFusedAdjacentEdge(view, a, b, at))
                matches.push_back(g);
        }
    }
    // The new group is still empty; the caller adds the polygon to it.
    if (matches.empty()) {
        groups.emplace_back();
        matches.push_back((uint32_t)groups.size() - 1);
    }
    // A group is pushed once per matching edge, so repeats have to go before the caller merges by
    // index.
    manifoldSortUnique(matches);
    return matches;
}

bool LocalNonManifoldGroup::groupsCanMerge(const FusedManifoldView& view, uint32_t a, uint32_t b) const
{
    if (a >= groups.size() || b >= groups.size())
        return false;
    // Testing the polygons of one group against the other is enough, as sharing a directed edge is
    // symmetric.
    for (uint32_t p : groups[a].polygons)
        if (groups[b].polyEdgeConflictsWithGroup(view, p))
            return false;
    return true;
}

// The emptied source keeps its place so that other indices stay valid. Source and destination must
// differ, which the duplicate-free matches ensure.
void LocalNonManifoldGroup::mergeGroups(uint32_t destination, uint32_t source)
{
    if (destination >= groups.size() || source >= groups.size()) {
        Log::warn("LocalNonManifoldGroup::mergeGroups invalid src %i dst %i exceeds %i", (int)source, (int)destination,
                  (int)groups.size());
        return;
    }
    std::vector<uint32_t>& to = groups[destination].polygons;
    std::vector<uint32_t>& from = groups[source].polygons;
    to.insert(to.end(), from.begin(), from.end());
    from.clear();
}

// Looks only at the edges that meet at vertex and does not ask whether they leave the affected
// set, so fully affected polygons can find a fan too. Unlike findMatchingGroups, it adds no group
// and may return an empty list.
std::vector<uint32_t> LocalNonManifoldGroup::findMatchingGroupsForPoly(const FusedManifoldView& view,
                                                                       const NonManifoldFusedPoly& p) const
{
    std::vector<uint32_t> matches;
    const uint32_t n = p.cornerCount;
    for (uint32_t g = 0; g < groups.size(); ++g) {
        if (groups[g].polyEdgeConflictsWithGroup(view, p.polygon))
            continue;
        // Stops at the first matching edge, so each group is listed at most once and the list is
        // ascending without a sort.
        bool added = false;
        for (uint32_t k = 0; k < n && !added; ++k) {
            if (view.cornerSlot(p.polygon, k) != vertex)
                continue;
            const uint32_t before = view.cornerSlot(p.polygon, (k + n - 1) % n);
            const uint32_t after = view.cornerSlot(p.polygon, (k + 1) % n);
            uint32_t at = 0;
            // The reverse of the incoming edge runs vertex -> before, of the outgoing after -> vertex.
            added = groups[g].findPolyWithFusedAdjacentEdge(view, before, vertex, at) ||
                    groups[g].findPolyWithFusedAdjacentEdge(view, vertex, after, at);
        }
        if (added)
            matches.push_back(g);
    }
    return matches;
}

void LocalNonManifoldGroup::assignPerimeterPolys(const FusedManifoldView& view, bool uniqueOnly)
{
    for (NonManifoldFusedPoly& p : polys) {
        if (p.assigned)
            continue;
        const std::vector<uint32_t> matches = findMatchingGroupsForPoly(view, p);
        if (matches.empty() || (uniqueOnly && matches.size() != 1))
            continue;
        // The group grows at once, so polygons later in polys can match through this one. Earlier
        // ones that failed are not retried within the same pass.
        groups[matches[0]].polygons.push_back(p.polygon);
        p.assigned = true;
    }
}

void LocalNonManifoldGroup::findReplacementVertices(const FusedManifoldView& view)
{
    for (LocalManifoldGroup& g : groups) {
        // Must precede the search, which compares corners with the group's own vertex.
        g.vertex = vertex;
        g.findPotentialReplacements(view);
    }
    for (size_t a = 0; a < groups.size(); ++a)
        for (size_t b = 0; b < groups.size(); ++b) {
            if (a == b)
                continue;
            // Each candidate list is free of repeats, so every other group adds 0 or 1 to a count.
            for (size_t i = 0; i < groups[a].potentialReplacementVertices.size(); ++i)
                groups[a].potentialReplacementSharedUseCount[i] +=
                    (uint32_t)std::count(groups[b].potentialReplacementVertices.begin(),
                                         groups[b].potentialReplacementVertices.end(),
                                         groups[a].potentialReplacementVertices[i]);
        }
    for (size_t i = 0; i < groups.size(); ++i) {
        LocalManifoldGroup& g = groups[i];
        if (g.potentialReplacementVertices.size() != g.potentialReplacementSharedUseCount.size()) {
            Log::warn("LocalNonManifoldGroup::findReplacementVertices bad group %i", (int)i);
            Log::warn("group.potentialReplacementVertices.size() %i != group.potentialReplacementSharedUseCount.size() "
                      "%i",
                      (int)g.potentialReplacementVertices.size(), (int)g.potentialReplacementSharedUseCount.size());
            continue;
        }
        if (g.polygons.empty() || g.potentialReplacementVertices.empty())
            continue;
        // Takes the candidate that the fewest other groups could use. With candidates {4, 7} in
        // one group and {4} in another, the counts are {1, 0} and {1}, so the first takes 7 and
        // leaves 4 to the second. On a tie the smaller slot wins, as the candidates are sorted.
        size_t best = 0;
        for (size_t c = 1; c < g.potentialReplacementVertices.size(); ++c)
            if (g.potentialReplacementSharedUseCount[c] < g.potentialReplacementSharedUseCount[best])
                best = c;
        g.replacement = g.potentialReplacementVertices[best];
    }
}

// Used when no fans were formed: polygons with the same UV slot at the vertex share a group, with
// that slot as its replacement. UV slots 3, 3 and 8 give two groups, one of two polygons and one
// of a single polygon.
void LocalNonManifoldGroup::assignOriginalIndices(const FusedManifoldView& view)
{
    for (NonManifoldFusedPoly& p : polys) {
        uint32_t uvSlot = 0;
        for (uint32_t k = 0; k < p.cornerCount; ++k)
            if (view.level.position.cornerSlot[p.firstCorner + k] == vertex) {
                uvSlot = view.level.uv.cornerSlot[p.firstCorner + k];
                break;
            }
        auto same = std::find_if(groups.begin(), groups.end(),
                                 [uvSlot](const LocalManifoldGroup& g) { return g.replacement == uvSlot; });
        if (same != groups.end()) {
            same->polygons.push_back(p.polygon);
        } else {
            LocalManifoldGroup g;
            g.vertex = vertex;
            g.replacement = uvSlot;
            g.polygons.push_back(p.polygon);
            groups.push_back(std::move(g));
        }
        p.assigned = true;
    }
}

void FusedManifoldSolver::getCoplanarFusedVertices(const std::vector<uint32_t>& intersections,
                                                   std::vector<uint32_t>& vertices, std::vector<uint8_t>& flags)
{
    // Repeats are removed because a slot listed twice would be solved twice, and the second
    // rewrite could look for corners that have already changed.
    vertices = intersections;
    manifoldSortUnique(vertices);
    for (uint32_t v : vertices)
        if (v < flags.size())
            flags[v] = 1;
}

bool FusedManifoldSolver::reAssignCoplanarVertices(SubDivLevel& level, const std::vector<uint32_t>& intersections)
{
    FusedManifoldView view{level, std::vector<uint8_t>(level.slotCount, 0), {}, {}, {}};
    std::vector<uint32_t> vertices;
    getCoplanarFusedVertices(intersections, vertices, view.affected);

    // Incidences of the affected slots only, as compact lists over all slots.
    const uint32_t n = level.slotCount;
    std::vector<uint32_t>& cornerSlot = level.position.cornerSlot;
    // Counts go one place further along, at s + 1, so the running sum turns them into start
    // offsets: counts 2, 0, 3 become starts 0, 2, 2, 5. An unaffected slot gets an empty range.
    view.incidenceStart.assign((size_t)n + 1, 0);
    for (uint32_t p = 0; p < level.polygonCount(); ++p)
        for (uint32_t k = 0; k < level.polygonSize[p]; ++k) {
            const uint32_t s = cornerSlot[level.polygonFirst[p] + k];
            if (view.affected[s])
                ++view.incidenceStart[s + 1];
        }
    for (uint32_t v = 0; v < n; ++v)
        view.incidenceStart[v + 1] += view.incidenceStart[v];
    view.incidencePolygon.resize(view.incidenceStart[n]);
    view.incidenceCorner.resize(view.incidenceStart[n]);
    {
        // The write cursors are a copy, since advancing incidenceStart itself would lose the
        // ranges. Polygons are visited in ascending order, so each slot's list is ascending too.
        std::vector<uint32_t> fill(view.incidenceStart.begin(), view.incidenceStart.end() - 1);
        for (uint32_t p = 0; p < level.polygonCount(); ++p)
            for (uint32_t k = 0; k < level.polygonSize[p]; ++k) {
                const uint32_t s = cornerSlot[level.polygonFirst[p] + k];
                if (!view.affected[s])
                    continue;
                view.incidencePolygon[fill[s]] = p;
                view.incidenceCorner[fill[s]] = k;
                ++fill[s];
            }
    }

    // Fans are found on the welded topology first and applied afterwards, so
    // every vertex sees the same neighbourhood whatever the order.
    std::vector<LocalNonManifoldGroup> locals(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i) {
        LocalNonManifoldGroup& local = locals[i];
        local.createLocalGroupsAroundCoplanarFusedVertex(view, vertices[i]);
        // Decided by the groups and not by the returned bool, which is also true when every
        // polygon is fully affected and no group exists.
        if (local.groups.empty())
            local.assignOriginalIndices(view);
        else
            local.findReplacementVertices(view);
    }
    for (const LocalNonManifoldGroup& local : locals)
        for (const LocalManifoldGroup& g : local.groups)
            for (size_t i = 0; i < g.polygons.size(); ++i) {
                const uint32_t p = g.polygons[i];
                bool rewritten = false;
                for (uint32_t k = 0; k < level.polygonSize[p] && !rewritten; ++k) {
                    // A reference into the position table, so the assignment below changes the
                    // level itself. Only corner slots change here; tables derived from them have
                    // to be built afterwards.
                    uint32_t& slot = cornerSlot[level.polygonFirst[p] + k];
                    if (slot == local.vertex) {
                        // Each entry in a group moves one corner. When the replacement equals the
                        // vertex the slot keeps its number, yet it still counts as rewritten and
                        // raises no warning.
                        slot = g.replacement;
                        rewritten = true;
                    }
                }
                if (!rewritten)
                    Log::warn("FusedManifoldSolver::reAssignCoplanarVertices - No fused index match for group poly %i "
                              "of %i",
                              (int)i, (int)g.polygons.size());
            }
    return true;
}

}  // namespace qorv
