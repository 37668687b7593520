#pragma once
// A space-partitioning tree over float triples (x, y, z) for finding stored
// points equal to or near a query point. Inner nodes split their points at
// the centroid on the most balanced axis. The tree stores point indices only:
// every query gets the same point array the tree was built from, alive and
// unchanged. Queries use the tree's own stack, so one tree serves one thread.

#include "core/Array.h"

#include <cstdint>

namespace qorv {

struct PointList {
    float split = 0;    // split value on `axis` (inner nodes)
    uint32_t axis = 0;  // 0 x, 1 y, 2 z
    uint32_t first = 0; // first position in PointTree::indices
    uint32_t count = 0;
    uint32_t below = 0; // child with coordinate < split; 0 none
    uint32_t above = 0; // child with coordinate >= split; 0 none
};

class PointTree {
public:
    // False when count is 0 (a tree built before stays usable).
    bool makeTree(const float* points, uint32_t count);

    // Append the matching point indices to `out` and return the number of
    // nodes visited. Closest: within `tolerance`; matching: x, y and z equal
    // bit for bit (0.0 and -0.0 differ); first matching: the first only.
    uint32_t findClosestPoints(const float* points, const float* query, Array<uint32_t>& out);
    uint32_t findMatchingPoints(const float* points, const float* query, Array<uint32_t>& out);
    uint32_t findFirstMatchingPoint(const float* points, const float* query, Array<uint32_t>& out);
    // Whether a stored point lies within `range` of the query.
    bool pointExistsWithinRange(const float* points, const float* query, float range);

    float tolerance = 0;
    uint32_t maxLeafSize = 8;
    Array<uint32_t> indices;
    Array<uint32_t> stack;
    Array<PointList> nodes;

private:
    template <class Descend, class Test>
    uint32_t walk(const float* points, const float* query, Descend descend, Test test, bool stopAtFirst,
                  Array<uint32_t>* out, bool* found);
};

} // namespace qorv
