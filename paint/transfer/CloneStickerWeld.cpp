// The welded shared vertices of a clone sticker stroke's layout.
#include "paint/transfer/CloneStickerStroke.h"

#include <cstring>

namespace qorv {

// Hashes the bytes of x, y and z in turn, so corners weld on exactly equal coordinates, with no
// tolerance; w takes no part.
uint64_t CloneStickerStroke::VertexWeld::key(const vec4& worldPos)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (float c : {worldPos.x, worldPos.y, worldPos.z}) {
        // -0 and 0 are one coordinate: their bytes differ, their point does not.
        const float v = c == 0.0f ? 0.0f : c;
        uint8_t bytes[4];
        std::memcpy(bytes, &v, sizeof bytes);
        for (uint8_t b : bytes)
            h = (h * 0x100000001B3ull) ^ b;
    }
    return h;
}

uint32_t CloneStickerStroke::VertexWeld::add(uint32_t triangle, uint32_t corner, const vec4& worldPos,
                                             const vec4& strokeUV, const vec4& position)
{
    const uint64_t k = key(worldPos);
    auto found = mVertexByPosition.find(k);
    if (found == mVertexByPosition.end()) {
        // The new index is the count before the vertex is appended, so the append must come
        // second.
        found = mVertexByPosition.emplace(k, uint32_t(mSharedVertices.size())).first;
        mSharedVertices.emplace_back();
    }
    const uint32_t g = found->second;
    IndexedVert use;
    use.triangle = triangle;
    use.corner = corner;
    use.stickerUV = strokeUV;
    use.position = position;
    mSharedVertices[g].uses.push_back(use);
    // Uses pile up, but this entry is overwritten: if corners with stroke UVs (1, 1) and then (3,
    // 1) meet at one point, (3, 1) stays.
    mFoundVertices[g] = FoundVertex{g, strokeUV};
    return g;
}

}  // namespace qorv
