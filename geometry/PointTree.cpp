/*
 * Builds the tree with an explicit stack instead of recursion, then answers queries by descending
 * it with that same stack. makeTree reorders one index array in place, so a node is just a range
 * of it and the children of a split node divide their parent's range between them. The four
 * queries share walk and differ in two callables: one decides from the split value which children
 * to enter, the other tests a point in a leaf. Nodes link to each other by position, and 0 can
 * mean "no child" because the root is never one.
 */
#include "geometry/PointTree.h"

#include <cstring>

namespace qorv {

namespace {

// Sums in double so that rounding does not build up over many points. `3ull` makes the offset 64
// bits wide, as three times a large 32-bit index would wrap. A count of 0 gives the origin instead
// of dividing by zero.
void centroidOf(const float* points, const uint32_t* indices, uint32_t count, float* out)
{
    double sum[3] = {0, 0, 0};
    for (uint32_t i = 0; i < count; ++i)
        for (int a = 0; a < 3; ++a)
            sum[a] += points[3ull * indices[i] + a];
    for (int a = 0; a < 3; ++a)
        out[a] = count ? (float)(sum[a] / count) : 0.0f;
}

// Compares the 12 bytes of three floats, so a NaN matches a NaN with the same bits, which == would
// refuse.
bool sameBits(const float* a, const float* b)
{
    return std::memcmp(a, b, 12) == 0;
}

float distanceSquared(const float* a, const float* b)
{
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

} // namespace

bool PointTree::makeTree(const float* points, uint32_t count)
{
    if (count == 0 || !points)
        return false;
    indices.clear();
    nodes.clear();
    stack.clear();
    indices.reserve(count);
    nodes.reserve(count);
    stack.reserve(1024);
    // Runs parallel to `stack`, with three floats for each waiting node. Both are pushed and
    // popped together; if one got ahead, nodes would be split at another node's centroid.
    Array<float> centroids;
    centroids.reserve(3072);
    for (uint32_t i = 0; i < count; ++i)
        indices.push_back(i);
    PointList root;
    root.count = count;
    nodes.push_back(root);
    stack.push_back(0);
    float c[3];
    centroidOf(points, indices.data, count, c);
    for (float v : c)
        centroids.push_back(v);

    Array<uint32_t> lower;
    while (!stack.empty()) {
        const uint32_t node = stack[stack.size() - 1];
        stack.resize(stack.size() - 1);
        const float centroid[3] = {centroids[centroids.size() - 3], centroids[centroids.size() - 2],
                                   centroids[centroids.size() - 1]};
        centroids.resize(centroids.size() - 3);
        const uint32_t first = nodes[node].first;
        const uint32_t n = nodes[node].count;
        uint32_t* range = indices.data + first;

        // The axis whose centroid splits the points most evenly; x before y before z.
        uint32_t greater[3] = {0, 0, 0};
        for (uint32_t i = 0; i < n; ++i)
            for (int a = 0; a < 3; ++a)
                greater[a] += points[3ull * range[i] + a] >= centroid[a] ? 1 : 0;
        uint32_t axis = 0;
        uint32_t best = 0xFFFFFFFFu;
        for (uint32_t a = 0; a < 3; ++a) {
            const uint32_t lowerCount = n - greater[a];
            const uint32_t imbalance = greater[a] > lowerCount ? greater[a] - lowerCount : lowerCount - greater[a];
            // Strictly less, so a tie keeps the earlier axis. With 5 points of which 3, 4 and 1
            // reach the centroid on x, y and z, the imbalances are 1, 3 and 3 and x is taken.
            if (imbalance < best) {
                best = imbalance;
                axis = a;
            }
        }
        const float split = centroid[axis];
        nodes[node].axis = axis;
        nodes[node].split = split;

        // Stable partition: the >= side first, then the < side, each in its current order.
        lower.clear();
        // K never passes i, so writing into the range being read loses nothing. The x values 1, 5,
        // 2, 6 split at 3.5 become 5, 6, 1, 2 with K = 2.
        uint32_t K = 0;
        for (uint32_t i = 0; i < n; ++i) {
            if (points[3ull * range[i] + axis] >= split)
                range[K++] = range[i];
            else
                lower.push_back(range[i]);
        }
        const uint32_t L = n - K;
        for (uint32_t i = 0; i < L; ++i)
            range[K + i] = lower[i];

        if (K > 0) {
            PointList child;
            child.first = first;
            child.count = K;
            nodes[node].above = (uint32_t)nodes.size();
            nodes.push_back(child);
            // An empty other side means the split separated nothing, as with identical points. The
            // child would then get the same centroid and split the same way forever, so it stays a
            // leaf even above maxLeafSize.
            if (K > maxLeafSize && L > 0) {
                stack.push_back(nodes[node].above);
                centroidOf(points, range, K, c);
                for (float v : c)
                    centroids.push_back(v);
            }
        }
        if (L > 0) {
            PointList child;
            child.first = first + K;
            child.count = L;
            nodes[node].below = (uint32_t)nodes.size();
            nodes.push_back(child);
            if (L > maxLeafSize && K > 0) {
                stack.push_back(nodes[node].below);
                centroidOf(points, range + K, L, c);
                for (float v : c)
                    centroids.push_back(v);
            }
        }
    }
    return true;
}

// Depth-first search from the root. It appends to `out` without clearing it and only ever sets
// `found` to true, so the caller initialises both. The result counts inner nodes and leaves, up to
// the point where stopAtFirst ends the search.
template <class Descend, class Test>
uint32_t PointTree::walk(const float* points, const float* query, Descend descend, Test test, bool stopAtFirst,
                         Array<uint32_t>* out, bool* found)
{
    if (nodes.empty())
        return 0;
    stack.clear();
    stack.push_back(0);
    uint32_t visited = 0;
    while (!stack.empty()) {
        const PointList node = nodes[stack[stack.size() - 1]];
        stack.resize(stack.size() - 1);
        ++visited;
        // makeTree gives at least one child to each node it splits, so a node with none is a leaf.
        if (node.above == 0 && node.below == 0) {
            for (uint32_t i = 0; i < node.count; ++i) {
                const uint32_t index = indices[node.first + i];
                if (!test(points + 3ull * index))
                    continue;
                if (found)
                    *found = true;
                if (out)
                    out->push_back(index);
                if (stopAtFirst)
                    return visited;
            }
            continue;
        }
        bool pushAbove = false, pushBelow = false;
        descend(node.split, query[node.axis], pushAbove, pushBelow);
        if (pushAbove && node.above)
            stack.push_back(node.above);
        if (pushBelow && node.below)
            stack.push_back(node.below);
    }
    return visited;
}

uint32_t PointTree::findClosestPoints(const float* points, const float* query, Array<uint32_t>& out)
{
    const float r = tolerance;
    return walk(
        points, query,
        [r](float s, float q, bool& above, bool& below) {
            // Points above have coordinates of at least s, so they can be in reach only if s <= q
            // + r; the test for below mirrors this. With s = 1, q = 0.8 and r = 0.3 both sides are
            // entered, with r = 0.1 only below.
            above = s <= q + r;
            below = s >= q - r;
        },
        [query, r](const float* p) { return distanceSquared(p, query) <= r * r; }, false, &out, nullptr);
}

uint32_t PointTree::findMatchingPoints(const float* points, const float* query, Array<uint32_t>& out)
{
    return walk(
        points, query,
        [](float s, float q, bool& above, bool& below) {
            // Zeros of either sign compare equal here and so take the same path; sameBits tells
            // them apart in the leaf.
            above = q >= s;
            below = s >= q;
        },
        [query](const float* p) { return sameBits(p, query); }, false, &out, nullptr);
}

uint32_t PointTree::findFirstMatchingPoint(const float* points, const float* query, Array<uint32_t>& out)
{
    return walk(
        points, query,
        [](float s, float q, bool& above, bool& below) {
            above = q >= s;
            below = s >= q;
        },
        [query](const float* p) { return sameBits(p, query); }, true, &out, nullptr);
}

bool PointTree::pointExistsWithinRange(const float* points, const float* query, float range)
{
    // Stays false for a tree without nodes, where walk returns at once. The reach is `range`
    // alone; `tolerance` plays no part.
    bool found = false;
    walk(
        points, query,
        [range](float s, float q, bool& above, bool& below) {
            above = s <= q + range;
            below = s >= q - range;
        },
        [query, range](const float* p) { return distanceSquared(p, query) <= range * range; }, true, nullptr,
        &found);
    return found;
}

} // namespace qorv
