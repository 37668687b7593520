// The decal's sticker mode: each symmetry copy's sticker solved along the surface from
// where the box's third axis meets the linked meshes, kept per copy and tile, and drawn
// at the mesh's texture coordinates.
#include "effects/EffectDecal.h"

#include "core/Hash.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerProject.h"

#include <algorithm>
#include <cmath>

namespace qorv {
namespace {

// Stickers kept before the cache starts afresh (a dragged decal makes one per frame).
constexpr size_t kDecalStickerCacheLimit = 64;
// The rays of a decal's sticker: a decal is laid once per placement, so it takes the
// finest fan.
constexpr int kDecalStickerRays = 360;

}  // namespace

SmartReference<StickerBuffer> EffectDecal::getCopySticker(const GraphRender& context, int32_t copy,
                                                          const UDIMTile& tile, float scale[2]) const
{
    scale[0] = scale[1] = 1.0f;
    if (!context.mProject)
        return nullptr;
    const LinkedMeshes& linked = context.mProject->linkedMeshes;
    const std::vector<SubMeshSceneObject*>& onTile = linked.getTileMeshes(tile);
    const matrix frame = symmetry.getPreTransform(copy).mul44(surface.projector.getTransform());
    Hash key;
    key.bytes(frame.m, sizeof frame.m).mix(tile.u).mix(tile.v);
    for (const std::vector<SubMeshSceneObject*>* list : {&linked.meshes, &onTile})
        for (const SubMeshSceneObject* sub : *list) {
            const MeshSceneObject* parent = sub ? sub->getParentMesh() : nullptr;
            key.mix(reinterpret_cast<uintptr_t>(sub)).mix(sub ? sub->getIndexRange().firstIndex : 0u);
            key.mix(sub ? sub->getIndexRange().indexCount : 0u);
            key.mix(parent && parent->getMesh() ? parent->getMesh()->token : 0ull);
            if (parent)
                key.bytes(parent->getRenderable().transform.m, sizeof(matrix));
        }
    if (auto found = mStickers.entries.find(key.get()); found != mStickers.entries.end()) {
        scale[0] = found->second.scale[0], scale[1] = found->second.scale[1];
        return found->second.buffer;
    }
    if (mStickers.entries.size() >= kDecalStickerCacheLimit)
        mStickers.entries.clear();

    // The sticker's half-size is half the box's larger side; the box's x and y then run
    // over the part of the sticker square that the box spans.
    const float sideX = length(vec3(frame.m[0], frame.m[1], frame.m[2]));
    const float sideY = length(vec3(frame.m[4], frame.m[5], frame.m[6]));
    const float half = 0.5f * std::max(sideX, sideY);
    StickerCache::Entry entry;
    if (half > 0.0f && sideX > 0.0f && sideY > 0.0f) {
        entry.scale[0] = 2.0f * half / sideX;
        entry.scale[1] = 2.0f * half / sideY;
        const StickerSolver::StickerData start = mStickers.solver.prepareGenerateSticker(linked.meshes, half, frame);
        if (start.submesh) {
            mStickers.solver.generateSticker(start.submesh, half * start.scale, start.triangle, start.position,
                                           start.uAxis, kDecalStickerRays, false, false);
            const std::vector<UVTri> culled = mStickers.solver.getStickerCulledToSubmeshes(onTile);
            if (!culled.empty())
                entry.buffer = new StickerBuffer(culled, matrix(), MeshBuffer::TexCoordOffsets());
        }
    }
    mStickers.entries[key.get()] = entry;
    scale[0] = entry.scale[0], scale[1] = entry.scale[1];
    return entry.buffer;
}

void EffectDecal::renderSticker(const GraphRender* context, const EffectDecalPayload* payload, int32_t copies) const
{
    const LayerRenderConfig& config = payload->config;
    if (!mStickers.raster.valid(false)) {
        // Islands laid out mirrored in texture space face the other way: draw both.
        rux::RasterStateDesc raster;
        raster.cullMode = 0;
        mStickers.raster.create(raster);
        // The sticker lies on the surface the box pass has just drawn (and, in place,
        // written depth for): it is drawn over it untested.
        rux::DepthStencilStateDesc depth;
        depth.depthTest = 0;
        depth.depthWrite = 0;
        mStickers.depth.create(depth);
    }
    config.bindShaderParamsNoTransform();
    context->bindCompositeViewportParams(config);
    rux::Render::pushRasterState(&mStickers.raster);
    rux::Render::pushDepthStencilState(&mStickers.depth);
    for (int32_t i = 0; i < copies; ++i) {
        float scale[2];
        const SmartReference<StickerBuffer> buffer =
            getCopySticker(*context, payload->firstCopy + i, config.tile.tile, scale);
        const uint32_t vertices = buffer ? buffer->vertexCount() : 0;
        if (!vertices)
            continue;
        const float sticker[4] = {scale[0], scale[1], 0.0f, 0.0f};
        rux::Render::setParam4f(RUX_PARAM("uDecalSticker"), sticker, 1);
        rux::Render::setVertexLayout(&buffer->mLayout);
        rux::Render::draw(vertices);
    }
    rux::Render::setVertexLayout(nullptr);
    rux::Render::popDepthStencilState();
    rux::Render::popRasterState();
}

}  // namespace qorv
