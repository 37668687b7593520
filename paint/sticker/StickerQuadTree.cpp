/*
 * Stores boxes in nodes that split on insertion, and finds those overlapping a query box. insert
 * walks down as long as a quarter holds the whole box, while a query visits a node's own boxes and
 * then the quarters it touches. A box is stored in one node, so a query does not report it twice.
 * The static limits are read at each insertion, so they have to be set before a tree is filled.
 */
#include "paint/sticker/StickerQuadTree.h"

#include <utility>

namespace qorv {

int32_t StickerQuadTree::sNodeMaxTriangles = 8;
int32_t StickerQuadTree::sNodeMaxLevel = 4;

bool StickerQuadTree::AABB::intersects(const AABB& o) const
{
    return u <= o.u + o.width && o.u <= u + width && v <= o.v + o.height && o.v <= v + height;
}

bool StickerQuadTree::AABB::contains(const AABB& o) const
{
    return o.u >= u && o.v >= v && o.u + o.width <= u + width && o.v + o.height <= v + height;
}

void StickerQuadTree::initNodes()
{
    const float w = 0.5f * bounds.width, h = 0.5f * bounds.height;
    const AABB quarters[4] = {{bounds.u, bounds.v, w, h},
                              {bounds.u + w, bounds.v, w, h},
                              {bounds.u + w, bounds.v + h, w, h},
                              {bounds.u, bounds.v + h, w, h}};
    for (int i = 0; i < 4; ++i)
        children[i] = std::make_unique<StickerQuadTree>(level + 1, quarters[i]);
}

void StickerQuadTree::insert(const AABBTriangle& triangle)
{
    StickerQuadTree* node = this;
    while (node->children[0]) {
        StickerQuadTree* into = nullptr;
        for (const auto& child : node->children)
            if (child->bounds.contains(triangle.box)) {
                into = child.get();
                break;
            }
        if (!into)
            break;
        node = into;
    }
    node->triangles.push_back(triangle);
    // Only a leaf splits: a node with quarters keeps just what fits none of them, and splitting
    // again would replace its children.
    if ((int32_t)node->triangles.size() <= sNodeMaxTriangles || node->children[0] || node->level >= sNodeMaxLevel)
        return;
    node->initNodes();
    std::vector<AABBTriangle> kept;
    std::vector<AABBTriangle> held = std::move(node->triangles);
    // A moved-from vector has unspecified contents, so it is emptied explicitly.
    node->triangles.clear();
    for (const AABBTriangle& t : held) {
        StickerQuadTree* into = nullptr;
        for (const auto& child : node->children)
            if (child->bounds.contains(t.box)) {
                into = child.get();
                break;
            }
        // The quarter may split in turn when all the boxes land in it; the level limit ends that.
        if (into)
            into->insert(t);
        else
            kept.push_back(t);
    }
    node->triangles = std::move(kept);
}

void StickerQuadTree::getIntersectingAABBTriangles(std::vector<AABBTriangle>& out, const AABB& query) const
{
    for (const AABBTriangle& t : triangles)
        if (t.box.intersects(query))
            out.push_back(t);
    for (const auto& child : children)
        if (child && child->bounds.intersects(query))
            child->getIntersectingAABBTriangles(out, query);
}

}  // namespace qorv
