#pragma once
// The sticker stroke of one side (source or destination) of a transfer tool: where the
// sticker sits, its scale, and the destination UV ranges per tile and island.

#include "core/Vector.h"
#include "paint/transfer/TransferPaintTool.h"
#include "paint/transfer/TransferUVTri.h"

#include <cstdint>

namespace qorv {

class SubMeshSceneObject;

class PaintStickerStroke {
public:
    virtual ~PaintStickerStroke() = default;

    // k = 1 / k(hardness); radius k r; the solver's half-size k r times `inverseScale`
    // (the sub-mesh's inverse average scale); no UV offset.
    void initialize(float radius, float hardness, float inverseScale);
    // The UV island ids of the stroke's sub-mesh in `map`, made when the map has none for
    // it; empty without a sub-mesh.
    const std::vector<int32_t>& initializeMeshUVIslandData(TransferPaintTool::MeshUVIslandIds& map) const
    {
        return TransferPaintTool::uvIslandIdsIn(map, mSubmesh);
    }
    virtual void resetAll();
    virtual void resetParams();
    // (q + s / 2) / s on all four components, s the tool's texture scale.
    virtual void unOffsetScaleUVs(float textureScale, const vec4& q, vec4& out) const;
    // The stroke's triangle of a mesh triangle, or null.
    virtual TransferUVTri* getUVTriPtr(uint32_t triangle) = 0;

    float getSplotRadius(float splotSize) const { return splotSize * mScaleFactor; }
    // The UV cell of the stroke's hit (start) triangle: the lowest floor(u) and floor(v)
    // over its three mesh UVs on the stroke's sub-mesh. On a project of one texture set
    // a sticker's triangles of other cells are told from it. (0, 0) without a sub-mesh,
    // mesh UVs or the triangle.
    void getModelUVHitRange(int32_t out[2]) const { modelUVHitRange(mSubmesh, mStartTriangle, out); }
    // The same for `triangle` (over the whole mesh) of `subMesh`'s mesh.
    static void modelUVHitRange(const SubMeshSceneObject* subMesh, int32_t triangle, int32_t out[2]);
    // The lowest floor(u) and floor(v) over three UVs (a triangle's model UV range).
    static void modelUVRange(const vec4 uvs[3], int32_t out[2]);
    // x: 1 in tile mode 0; y: the first tile's off-hit-tile flag for a destination in
    // tile mode 0 without dynamic alpha whose first tile has exactly one island. Both 0
    // without a project (tileMode < 0).
    void getSingleModeShaderData(TransferPaintTool::SplotType side, bool dynamicAlpha, int32_t tileMode,
                                 int32_t out[2]) const;

    SubMeshSceneObject* mSubmesh = nullptr;
    int32_t mStartTriangle = -1;
    vec4 mCentre;
    vec4 mUp;
    vec4 mUVOffset;
    float mScaleFactor = 1.0f;
    float mRadius = 0.0f;
    float mHalfSize = 0.0f;
    TransferPaintTool::TileIslands mTileIslands;
};

}  // namespace qorv
