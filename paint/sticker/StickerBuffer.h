#pragma once
// The GPU vertex buffer of a sticker: three vertices per UV triangle in list order, no
// index buffer, five attributes in one stream:
//   0 world position (3 floats), 1 tangent with handedness and 2 normal (10:10:10:2),
//   3 mesh UV (two 16-bit fractions, or two floats when the mesh stores its texture
//   coordinates unpacked), 4 sticker UV (2 floats)
// which makes 32-byte vertices, or 36 bytes with float mesh UVs. Subclasses with larger
// vertices override `getVertexSize`.
//
// Main thread only (device work).

#include "core/Matrix.h"
#include "core/SmartReference.h"
#include "core/Vector.h"
#include "geometry/MeshBuffer.h"
#include "paint/sticker/UVTri.h"
#include "rux/src/Buffer.h"
#include "rux/src/VertexLayout.h"

#include <cstdint>
#include <vector>

namespace qorv {

class StickerBuffer : public SmartReferenceObject {
public:
    // An empty buffer: no vertices, identity transform.
    StickerBuffer();
    // Packs and uploads the triangles. When the device buffer cannot be made the
    // buffer stays empty.
    StickerBuffer(const std::vector<UVTri>& triangles, matrix transform, MeshBuffer::TexCoordOffsets offsets);
    ~StickerBuffer() override;

    virtual uint32_t getVertexSize() const;
    // Buffer bytes over the vertex size.
    uint32_t vertexCount() const;
    // Min and max of the mesh UVs over every vertex (from 100, 100 and -100, -100).
    void updateUVBounds(const std::vector<UVTri>& triangles);

    // The bytes of the vertices as uploaded (exposed for tests and readers).
    static std::vector<uint8_t> packVertices(const std::vector<UVTri>& triangles, MeshBuffer::TexCoordOffsets offsets);
    // The 10:10:10 word of a vector: normalised first when its squared length is above 0
    // and more than 0.001 away from 1.
    static uint32_t packVector(const vec4& v);
    // Whether two of the triangles meet along an edge (corners at the same world
    // positions) with other mesh UVs on either side: a UV seam runs through the sticker.
    static bool crossesUVSeam(const std::vector<UVTri>& triangles);

    rux::Buffer mBuffer;
    rux::VertexLayout mLayout;
    vec4 mUVBounds;  // min u, min v, max u, max v
    // A UV seam runs through the sticker (crossesUVSeam of its triangles): reads of what
    // lies under it must follow the surface across the seam.
    bool mCrossesSeam = false;
    matrix mTransform;
    MeshBuffer::TexCoordOffsets mTexCoordOffsets;
};

}  // namespace qorv
