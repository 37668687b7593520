/*
 * Holds the scaled size and anchor of a sticker stroke and answers UV questions about it. Mesh
 * triangles are reduced to the integer UV tile they start in, stroke UVs are mapped into texture
 * space, and the tile islands are condensed into two shader flags. A full reset goes through the
 * parameter reset and also drops the sub-mesh.
 */
#include "paint/transfer/PaintStickerStroke.h"

#include "geometry/Mesh.h"
#include "scene/SubMeshSceneObject.h"

#include <algorithm>
#include <cmath>

namespace qorv {

// Floor rather than truncation keeps negative UVs in their own tile: a lowest u of -0.25 gives -1,
// and corners at 1.2, 1.9 and 2.1 give 1.
void PaintStickerStroke::modelUVRange(const vec4 uvs[3], int32_t out[2])
{
    float lowU = uvs[0].x, lowV = uvs[0].y;
    for (int k = 1; k < 3; ++k) {
        lowU = std::min(lowU, uvs[k].x);
        lowV = std::min(lowV, uvs[k].y);
    }
    out[0] = int32_t(std::floor(lowU));
    out[1] = int32_t(std::floor(lowV));
}

void PaintStickerStroke::modelUVHitRange(const SubMeshSceneObject* subMesh, int32_t triangle, int32_t out[2])
{
    // Any failed check below leaves tile (0, 0), so callers cannot tell failure from a real hit
    // there.
    out[0] = out[1] = 0;
    const Mesh* mesh = subMesh ? subMesh->getMesh() : nullptr;
    const float* uvs = mesh ? mesh->attrib(Mesh::AttribTexCoord) : nullptr;
    const uint32_t stride = mesh ? mesh->components(Mesh::AttribTexCoord) : 0;
    // The 64-bit product keeps a large triangle index from wrapping past the bounds check.
    if (!uvs || stride < 2 || !mesh->indices || triangle < 0 || 3ull * uint64_t(triangle) + 3 > mesh->indexCount)
        return;
    vec4 corners[3];
    for (int k = 0; k < 3; ++k) {
        const uint32_t v = mesh->indices[3ull * uint64_t(triangle) + uint64_t(k)];
        if (v >= mesh->vertexCount)
            return;
        corners[k] = vec4(uvs[uint64_t(v) * stride], uvs[uint64_t(v) * stride + 1], 0.0f, 0.0f);
    }
    modelUVRange(corners, out);
}

// Start triangle, centre and up vector are left as they were.
void PaintStickerStroke::initialize(float radius, float hardness, float inverseScale)
{
    const float k = 1.0f / TransferPaintTool::hardnessFactor(hardness);
    mScaleFactor = k;
    mRadius = k * radius;
    mHalfSize = k * radius * inverseScale;
    mUVOffset = vec4();
}

void PaintStickerStroke::resetParams()
{
    mScaleFactor = 1.0f;
    mRadius = 0.0f;
    mHalfSize = 0.0f;
    mStartTriangle = -1;
    mCentre = vec4();
    mUp = vec4();
    mUVOffset = vec4();
}

void PaintStickerStroke::resetAll()
{
    mSubmesh = nullptr;
    resetParams();
}

void PaintStickerStroke::unOffsetScaleUVs(float textureScale, const vec4& q, vec4& out) const
{
    // Must be non-zero; with s = 2, -1 maps to 0 and 1 maps to 1.
    const float s = textureScale;
    out = vec4((q.x + 0.5f * s) / s, (q.y + 0.5f * s) / s, (q.z + 0.5f * s) / s, (q.w + 0.5f * s) / s);
}

void PaintStickerStroke::getSingleModeShaderData(TransferPaintTool::SplotType side, bool dynamicAlpha,
                                                 int32_t tileMode, int32_t out[2]) const
{
    out[0] = out[1] = 0;
    if (tileMode < 0)
        return;
    out[0] = tileMode == 0 ? 1 : 0;
    // The second flag needs exactly one range in the map's first entry; otherwise it stays 0.
    if (side == TransferPaintTool::Destination && tileMode == 0 && !dynamicAlpha && !mTileIslands.empty()) {
        const TransferPaintTool::TileUVIslandsData& first = mTileIslands.begin()->second;
        if (first.ranges.size() == 1)
            out[1] = first.offHitTile ? 1 : 0;
    }
}

}  // namespace qorv
