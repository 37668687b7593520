#pragma once
// A sticker triangle of a transfer stroke: the laid-out triangle with the model (mesh)
// texture coordinates of its corners and the texture-set tile it was registered under.

#include "image/texture/TextureResourceSet.h"
#include "paint/sticker/UVTri.h"

#include <cstdint>

namespace qorv {

struct TransferUVTri : UVTri {
    vec4 modelUV[3];  // (u, v, 0, 1)
    UDIMTile tile = UDIMTile::npos;

    // The lowest floor(u) and the lowest floor(v) over the three model UVs: the UV cell
    // the triangle starts in.
    void getModelUVRange(int32_t out[2]) const;
};

}  // namespace qorv
