#pragma once

// The source meshes as the maps read them from the GPU: the table bBakeSources of
// data/shader/bake/bakeHit.h. Per source part (in record order) four words: the first
// word of its mesh's vertices, the first word of its mesh's indices, its material's
// index among the distinct source materials (first seen first) and its source
// object's index; then each source mesh once: its vertices as world position, normal
// (object space without transforms), colour and the two UV sets (kWordsPerVertex
// floats) and its triangle indices.

#include "core/Matrix.h"

#include <cstdint>
#include <vector>

namespace qorv {

class BakerState;

struct BakerSourceGeometry {
    // BAKE_SOURCE_VERTEX_WORDS of data/shader/bake/bakeHit.h.
    static constexpr uint32_t kWordsPerVertex = 14;
    // The table of the state's groups' sources (state.renderables in order); a part
    // whose mesh cannot be read points at word 0.
    static std::vector<uint32_t> build(const BakerState& state);
};

}  // namespace qorv
