// A device clone dab's sticker buffers: the triangles each side draws, with where each
// corner belongs (its UV island, its tile) and how the stroke's stickers faced there.
#include "paint/transfer/CloneDeviceStroke.h"

#include "paint/transfer/CloneStickerBuffer.h"
#include "paint/transfer/TransferPaintTool.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerProject.h"
#include "texproject/PaintingTile.h"

#include <cmath>
#include <limits>

namespace qorv {

namespace {

// A zero or non-finite vector comes back unchanged, so a degenerate normal stays zero instead of
// becoming NaN through the division.
vec3 bufferUnit(const vec3& v)
{
    const float l = length(v);
    return l > 0.0f && std::isfinite(l) ? v / l : v;
}

// The triangle under the sticker's centre (0.5, 0.5 of its square), else the one whose
// centroid lies nearest it; -1 without triangles.
int32_t centreTriangle(const std::vector<UVTri>& tris)
{
    int32_t nearest = -1;
    float best = std::numeric_limits<float>::infinity();
    for (size_t i = 0; i < tris.size(); ++i) {
        const vec4* s = tris[i].stickerUV;
        // The edges from corner 0 are the basis in which the centre is solved: centre - s[0] = a *
        // edge1 + b * edge2.
        const float x0 = s[1].x - s[0].x, y0 = s[1].y - s[0].y, x1 = s[2].x - s[0].x, y1 = s[2].y - s[0].y;
        const float px = 0.5f - s[0].x, py = 0.5f - s[0].y;
        const float det = x0 * y1 - x1 * y0;
        // Either winding passes, as only a zero area is excluded; such a sliver can still win by
        // its centroid below.
        if (std::fabs(det) > 0.0f) {
            const float a = (px * y1 - x1 * py) / det, b = (x0 * py - px * y0) / det;
            // Edges count as inside, and the first triangle that holds the centre wins. Corners
            // (0,0), (1,0), (0,1) give det = 1 and a = b = 0.5, so a + b = 1 still hits.
            if (a >= 0.0f && b >= 0.0f && a + b <= 1.0f)
                return int32_t(i);
        }
        const float cx = (s[0].x + s[1].x + s[2].x) / 3.0f - 0.5f, cy = (s[0].y + s[1].y + s[2].y) / 3.0f - 0.5f;
        if (cx * cx + cy * cy < best) {
            best = cx * cx + cy * cy;
            nearest = int32_t(i);
        }
    }
    return nearest;
}

}  // namespace

// Flattens the axis into each corner's tangent plane. Axis (1,1,0) on normal (0,1,0) leaves
// (1,0,0); an axis exactly along the normal leaves a zero up. The result holds three entries per
// triangle, in the order of `triangles`.
std::vector<vec4> CloneDeviceStroke::upsAlong(const std::vector<UVTri>& triangles, const vec4& axis)
{
    std::vector<vec4> ups(triangles.size() * 3);
    const vec3 a(axis.x, axis.y, axis.z);
    for (size_t t = 0; t < triangles.size(); ++t)
        for (int c = 0; c < 3; ++c) {
            const vec4& normal = triangles[t].normal[c];
            const vec3 n = bufferUnit(vec3(normal.x, normal.y, normal.z));
            const vec3 up = bufferUnit(a - n * dot(a, n));
            ups[3 * t + size_t(c)] = vec4(up.x, up.y, up.z, 0.0f);
        }
    return ups;
}

int32_t CloneDeviceStroke::tileMode() const
{
    // Tiles take precedence over the project's own mode; without a selected project, or with
    // another mode, the result is single.
    if (mOnTiles)
        return LayerProject::kTileModeUDIM;
    const LayerProject* project = LayerProject::selected;
    return project && project->options.tmode == LayerProject::kTileModeMultipleSets
               ? LayerProject::kTileModeMultipleSets
               : LayerProject::kTileModeSingle;
}

std::function<int32_t(int32_t triangle)> CloneDeviceStroke::setTilesOf(const MeshSceneObject* parent)
{
    // The sub-meshes are told apart by their triangle ranges.
    std::vector<std::pair<const SubMeshSceneObject*, int32_t>> sets;
    // Triangle numbers only mean something within one mesh, so sub-meshes of other parents are
    // dropped. A tile at u = 3, v = 2 is set 23.
    if (const LayerProject* project = LayerProject::selected)
        for (const PaintingTile& tile : project->getPaintingTiles())
            for (const SubMeshSceneObject* sub : project->linkedMeshes.getTileMeshes(tile.tile))
                if (sub && sub->getParentMesh() == parent)
                    sets.emplace_back(sub, tile.tile.u + 10 * tile.tile.v);
    // The list is copied into the function, but its sub-mesh pointers are not owned: call it only
    // while those sub-meshes live.
    return [sets](int32_t triangle) {
        for (const auto& [sub, set] : sets) {
            // Index ranges become triangle ranges: firstIndex 300 with indexCount 60 covers
            // triangles 100 to 119.
            const SubMeshIndexRange& range = sub->getIndexRange();
            const int64_t first = int64_t(range.firstIndex / 3);
            if (triangle >= first && triangle < first + int64_t(range.indexCount / 3))
                return set;
        }
        // Reached for a triangle outside the listed ranges, and for every triangle when no project
        // is selected.
        return int32_t(-1);
    };
}

// `hit` must not be null, and `ups` must run parallel to the triangles' corners, as upsAlong lays
// them out.
SmartReference<StickerBuffer> CloneDeviceStroke::cloneBuffer(const std::vector<UVTri>& triangles,
                                                             const SubMeshSceneObject* hit,
                                                             const std::vector<vec4>& ups)
{
    const MeshSceneObject* parent = hit->getParentMesh();
    CloneStickerBuffer::PaintContext context;
    context.islands = &mTool->getUVIslandIds(hit);
    context.tileMode = tileMode();
    if (context.tileMode == LayerProject::kTileModeMultipleSets)
        context.setTileOf = setTilesOf(parent);
    const int32_t centre = centreTriangle(triangles);
    // The cell has to be settled before paintData receives the context; a centre triangle without
    // a cell falls back to (0, 0).
    if (centre >= 0 && !CloneStickerBuffer::modelUVCell(triangles[size_t(centre)], context.hitCell))
        context.hitCell[0] = context.hitCell[1] = 0;
    const std::vector<float> paint = CloneStickerBuffer::paintData(triangles, ups, context);
    const MeshBuffer::TexCoordOffsets offsets = parent && parent->getRenderable().meshBuffer
                                                    ? parent->getRenderable().meshBuffer->mTexCoordOffsets
                                                    : MeshBuffer::TexCoordOffsets();
    SmartReference<CloneStickerBuffer> buffer(
        new CloneStickerBuffer(triangles, parent ? parent->getWorldTransform() : matrix(), paint, offsets));
    if (centre >= 0) {
        // Float 3 of a corner's record is its island; the centre triangle's first corner speaks
        // for the whole sticker. With no triangles, centre is -1 and nothing is indexed.
        const float own = paint[size_t(centre) * 3 * CloneStickerBuffer::kPaintFloats + 3];
        buffer->mOwnIsland = own;
        for (size_t k = 3; k < paint.size(); k += CloneStickerBuffer::kPaintFloats)
            buffer->mSpansIslands = buffer->mSpansIslands || paint[k] != own;
    }
    // Float 4 is read as a flag, and the first corner that has it set ends the search. The other
    // tile modes leave mSpansCells as constructed.
    if (context.tileMode == LayerProject::kTileModeSingle)
        for (size_t k = 4; k < paint.size() && !buffer->mSpansCells; k += CloneStickerBuffer::kPaintFloats)
            buffer->mSpansCells = paint[k] > 0.5f;
    return SmartReference<StickerBuffer>(buffer);
}

}  // namespace qorv
