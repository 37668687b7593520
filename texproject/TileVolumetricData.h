#pragma once

// Where the geometry painted on one tile lies in world space: boxes of the meshes that
// have UVs on the tile and, when built, a finer box octree of the same geometry.
// Painting tools ask it whether a brush can touch the tile at all.

#include "core/AxisBounds.h"
#include "core/Matrix.h"
#include "core/SmartReference.h"
#include "core/Vector.h"
#include "geometry/BBOctree.h"

#include <cstdint>
#include <unordered_map>
#include <unordered_set>

namespace qorv {

class TileVolumetricData : public SmartReferenceObject {
public:
    // World boxes of the geometry on the tile, one per sub-mesh, keyed by the
    // sub-mesh's scene object id.
    std::unordered_map<uint64_t, AxisBounds> boxes;
    // The scene object ids of the sub-meshes with triangles on the tile.
    std::unordered_set<uint64_t> subMeshIds;
    SmartReference<BBOctree> octree;  // may be null

    // At the first box that meets `box` widened by `margin`: the octree's answer when
    // there is one, else true. No such box: false.
    bool intersectsBoundingBox(const AxisBounds& box, float margin) const;
    bool containsPoint(const vec4& point, float margin) const;
    // Whether a box's projection by `viewProjection` can overlap the screen rectangle
    // (center +- halfSize); depth only excludes boxes beyond +-99999.
    bool intersectsScreenspaceBoundingBox(const vec2& center, const vec2& halfSize, const matrix& viewProjection,
                                          float margin) const;
};

}  // namespace qorv
