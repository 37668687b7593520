// The UV edges of meshes drawn over a canvas control in its own pixels, as the texture
// canvases show them: the line program and its states are made on first use and kept
// with the canvas that owns this object.
#pragma once

#include "core/SmartReference.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/States.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace rux {
struct Rect;
}

namespace qorv {

class MeshBuffer;

class UVWireframe {
public:
    // One mesh part: its triangles and where its UVs land (the line program's scale and
    // bias: x = u * s.x + b.x of the canvas's width, y likewise of its height).
    struct Piece {
        const MeshBuffer* buffer = nullptr;
        uint32_t indexCount = 0;
        uint32_t firstIndex = 0;
        float scaleBias[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    };

    // Draws the pieces' edges clipped to `canvas` (device pixels) in `colour` (the
    // program premultiplies); the caller's view, scissor and states come back. Nothing
    // while the program cannot be made.
    void draw(const rux::Rect& canvas, const float colour[4], const std::vector<Piece>& pieces) const;

private:
    bool ready() const;

    mutable SmartReference<ShaderResource> mShader;
    mutable std::unique_ptr<rux::BlendState> mBlend;
    mutable std::unique_ptr<rux::RasterState> mRaster;
};

}  // namespace qorv
