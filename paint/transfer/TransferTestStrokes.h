#pragma once
// Device test strokes of the transfer passes: dabs dragged over the plane z = 0 (x, y in
// -1..1, u along +x, v along +y), the layers they smudge, and reading a pass's texture back.

#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "paint/StrokePoint.h"
#include "paint/sticker/StickerSolver.h"
#include "paint/transfer/CloneStickerBuffer.h"
#include "rux/src/Render.h"
#include "rux/src/Texture.h"
#include "texproject/compositor/CompositorMeshTestSupport.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace qorv::transfer_test {

// The plane as a G-buffer test face.
inline const testing::GBufferTestFace kPlaneFace = {{0.0f, 0.0f}, {1.0f, 1.0f}, {-1.0f, -1.0f, 0.0f},
                                                    {2.0f, 0.0f, 0.0f},  {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

// A clone dab's sticker buffer of `laid` under `transform` (no island or tile data, no up
// vectors, float mesh UVs): the vertices the clone's passes read.
inline SmartReference<StickerBuffer> cloneSticker(const std::vector<UVTri>& laid, const matrix& transform)
{
    const std::vector<float> paint = CloneStickerBuffer::paintData(laid, {}, CloneStickerBuffer::PaintContext());
    return SmartReference<StickerBuffer>(new CloneStickerBuffer(laid, transform, paint, MeshBuffer::TexCoordOffsets()));
}

// The plane's sticker of half-size `radius` at UV (u, v).
inline std::vector<UVTri> planeSticker(testing::GBufferTestScene& scene, float u, float v, float radius)
{
    StickerSolver solver;
    matrix frame;
    frame.m[12] = -1.0f + 2.0f * u;
    frame.m[13] = -1.0f + 2.0f * v;
    vec4 axis;
    SubMeshSceneObject* hit = nullptr;
    const std::vector<SubMeshSceneObject*> subs = {scene.sub.get()};
    solver.generateSticker(subs, radius, frame, axis, &hit);
    return hit ? solver.getStickerCulledToSubmeshes(subs) : std::vector<UVTri>();
}

// `count` dabs on `sub` along v 0.5 from u `from`, `step` UV apart, of UV radius `radius`
// (0.1 of the world at the plane's scale of 2 for 0.05).
inline std::vector<StrokePoint> planeDrag(SubMeshSceneObject* sub, int count, float from, float step, float radius,
                                          float hardness)
{
    std::vector<StrokePoint> drag;
    for (int i = 0; i < count; ++i) {
        StrokePoint dab;
        dab.subMesh = sub;
        const float u = from + step * float(i);
        dab.uvPosition = vec4(u, 0.5f, 0, 0);
        dab.surfacePosition = dab.position = vec4(-1.0f + 2.0f * u, 0.0f, 0.0f, 1.0f);
        dab.radius = radius;
        dab.hardness = hardness;
        drag.push_back(dab);
    }
    return drag;
}

// Texel values of a side-wide layer: opaque white left of its middle, opaque black right.
inline auto whiteThenBlack(uint32_t side)
{
    return [side](int x, int, float* v) {
        v[0] = v[1] = v[2] = x < int(side) / 2 ? 1.0f : 0.0f;
        v[3] = 1.0f;
    };
}

// A one-channel 16-bit texture (a stroke alpha) read back, row 0 first, in 0..1; empty
// when it cannot be read.
inline std::vector<float> readR16(const rux::Texture& texture)
{
    rux::Render::finish();
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(const_cast<rux::Texture&>(texture), false);
    if (!back)
        return {};
    const uint32_t w = back->getDesc().width, h = back->getDesc().height;
    std::vector<float> values(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* row = back->getData() + size_t(y) * back->getRowSize();
        for (uint32_t x = 0; x < w; ++x) {
            uint16_t t = 0;
            std::memcpy(&t, row + size_t(x) * 2, 2);
            values[size_t(y) * w + x] = float(t) / 65535.0f;
        }
    }
    return values;
}

}  // namespace qorv::transfer_test
