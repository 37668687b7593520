#pragma once
// A clone sticker stroke of one laid triangle, for tests of what reads a layout.

#include "paint/sticker/UVTri.h"
#include "paint/transfer/CloneStickerStroke.h"

namespace qorv::transfer_test {

// Lays mesh triangle 4 into `stroke` around the sticker centre (0.5, 0.5) with stroke
// UVs (1, 1), (3, 1), (1, 5) at corners 0, 1, 2; its world corners are (0, 0), (1, 0),
// (0, 1), its normals +z and its tangents x, y and z at the three corners, so anything
// interpolated over it reads its weights back.
inline void layOneTriangle(CloneStickerStroke& stroke)
{
    UVTri t;
    t.triangle = 4;
    const float uv[3][2] = {{1, 1}, {3, 1}, {1, 5}};
    for (int c = 0; c < 3; ++c) {
        t.worldPos[c] = vec4(float(c == 1), float(c == 2), 0, 1);
        t.stickerUV[c] = vec4(uv[c][0], uv[c][1], 0, 1);
        t.normal[c] = vec4(0, 0, 1, 0);
        t.tangent[c] = vec4(float(c == 0), float(c == 1), float(c == 2), 0);
    }
    stroke.setSticker(vec4(0.5f, 0.5f, 0, 0), 1.0f, 4, vec4(0, 0, 0, 1));
    // As the clone stamp lays a solved sticker.
    stroke.clearFresh();
    stroke.addTris({t}, false);
    stroke.stitchBrushSticker(false);
}

}  // namespace qorv::transfer_test
