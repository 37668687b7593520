#pragma once
// A quad tree over the sticker square, for finding which laid-out triangles a box may
// overlap. One node per object; a node splits into four quarters once it holds more
// than `sNodeMaxTriangles` boxes and lies above `sNodeMaxLevel`. A box that fits no
// quarter stays in the node that holds it.
//
// The limits are shared by every tree: main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace qorv {

class StickerQuadTree {
public:
    struct AABB {
        float u = 0.0f, v = 0.0f;            // lower corner
        float width = 0.0f, height = 0.0f;
        // The closed boxes overlap (touching borders count).
        bool intersects(const AABB& other) const;
        // `other` lies inside this box; shared borders count.
        bool contains(const AABB& other) const;
    };
    struct AABBTriangle {
        AABB box;
        int32_t index = -1;  // the triangle's place in the sticker list
    };

    static int32_t sNodeMaxTriangles;
    static int32_t sNodeMaxLevel;

    StickerQuadTree() = default;
    StickerQuadTree(int32_t level, const AABB& bounds) : level(level), bounds(bounds) {}

    // Descends into the first quarter that contains the box, stores it there and splits
    // that node when it has grown past the limits.
    void insert(const AABBTriangle& triangle);
    // Appends every stored box that overlaps `query`: a node's own first, then its
    // quarters' in child order.
    void getIntersectingAABBTriangles(std::vector<AABBTriangle>& out, const AABB& query) const;
    // Makes the four quarters: 0 lower-left, 1 lower-right, 2 upper-right, 3 upper-left.
    void initNodes();

    int32_t level = 0;
    AABB bounds{0.0f, 0.0f, 1.0f, 1.0f};
    std::vector<AABBTriangle> triangles;
    std::array<std::unique_ptr<StickerQuadTree>, 4> children;
};

}  // namespace qorv
