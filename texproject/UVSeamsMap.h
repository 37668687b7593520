#pragma once

// Where a project's islands meet: per tile, the UV segments of every triangle edge the
// surface runs on across (shared in space, not in the UV layout), once from each
// island's side, for views that show the seams and tools that stop or continue at them.
// The selected project keeps it; it is emptied when the project is deselected.

#include "core/Vector.h"
#include "image/texture/TextureResourceSet.h"

#include <map>
#include <vector>

namespace qorv {

class LayerProject;

class UVSeamsMap {
public:
    struct Segment {
        vec2 a, b;
    };

    // Rebuilds the map from the project's linked meshes, tile by tile; null empties it.
    void refresh(const LayerProject* project);
    // The tile's segments; null for a tile without seams.
    const std::vector<Segment>* getSegments(const UDIMTile& tile) const;
    bool empty() const { return mTiles.empty(); }
    size_t segmentCount() const;

private:
    std::map<UDIMTile, std::vector<Segment>> mTiles;
};

}  // namespace qorv
