#include "paint/StrokeMeshPaint.h"

#include "core/Log.h"
#include "geometry/MeshBuffer.h"
#include "paint/Brush.h"
#include "paint/PaintBatches.h"
#include "paint/StrokeBufferGpu.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

constexpr size_t kMeshPaintMaxDabs = 13;
// Dabs narrower than this many texels draw with the thin-stroke program.
constexpr float kMeshPaintThinRadius = 5.0f;

matrix meshPaintNormalMatrix(const matrix& world)
{
    matrix inverse = world;
    if (!inverse.invertAffine())
        return matrix();
    matrix t;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            t.m[4 * c + r] = inverse.m[4 * r + c];
    return t;
}

}  // namespace

StrokeMeshPainter::StrokeMeshPainter()
{
    // Each batch covers what earlier ones left: c' = a (1 - c) + c.
    rux::BlendStateDesc blend;
    blend.blendEnable = 1;
    blend.srcColor = rux::BLEND_ONE_MINUS_DST_COLOR;
    blend.dstColor = rux::BLEND_ONE;
    blend.srcAlpha = rux::BLEND_ONE;
    blend.dstAlpha = rux::BLEND_ONE;
    blend.blendOpColor = rux::BLEND_OP_ADD;
    blend.blendOpAlpha = rux::BLEND_OP_MAX;
    blend.writeMask = 0x0F;
    mBlend.create(blend);
    rux::RasterStateDesc raster;
    raster.fillMode = 1;
    raster.cullMode = 0;
    mNoCull.create(raster);
}

StrokeMeshPainter::~StrokeMeshPainter() = default;

bool StrokeMeshPainter::paintStrokePortion(StrokeBufferGpu& target, const std::vector<PaintMeshDraw>& meshes,
                                           const std::vector<GPUSplot>& dabs, const Brush& brush,
                                           const PaintPortion& portion, const PaintShaderSituation& situation)
{
    mDraws = mBinds = 0;
    if (!target.valid() || dabs.empty() || !mBlend.valid(false) || !mNoCull.valid(false))
        return false;
    std::vector<const SubMeshSceneObject*> dabMeshes;
    dabMeshes.reserve(dabs.size());
    for (const GPUSplot& dab : dabs)
        dabMeshes.push_back(dab.subMesh);
    const size_t limit = portion.oneDabPerDraw || brush.requiresPrepass() ? 1 : kMeshPaintMaxDabs;
    const std::vector<PaintBatch> batches = planPaintBatches(dabMeshes, portion.first, portion.last, limit);

    rux::Output* previous = rux::Render::getOutput();
    rux::Render::setOutput(&target.drawOutput());
    rux::Render::pushRasterState(&mNoCull);
    rux::Render::pushBlendState(&mBlend);
    const bool flipped = !rux::Render::getContext().textureOriginTopLeft;

    uint32_t boundFlags = 0;
    size_t boundCount = 0;
    SmartReference<ShaderResource> program;
    bool ok = true;
    for (const PaintBatch& batch : batches) {
        bool thin = portion.preview;
        for (size_t i = batch.first; i < batch.first + batch.count; ++i)
            thin = thin || dabs[i].radius < kMeshPaintThinRadius;
        uint32_t flags = paintShaderBrushFlags(brush) & ~uint32_t(PaintUseFalloff);
        if (!portion.preview)
            flags |= PaintUseFalloff;
        if (thin)
            flags |= PaintThinStroke;
        if (portion.preview)
            flags |= PaintGenerateGeometry;
        if (!program || flags != boundFlags || batch.count != boundCount) {
            PaintShaderPermutation permutation;
            permutation.flags = flags;
            permutation.projection = brush.projection;
            permutation.splotCount = uint8_t(batch.count);
            program = PaintShaderCache::shared().get(permutation, situation);
            if (!program || !program->finalize()) {
                if (!mReported)
                    Log::error("Paint: the stroke program data/shader/paint/layerpaint3D.frag is not usable");
                mReported = true;
                ok = false;
                break;
            }
            rux::Render::setShader(&program->getShader());
            rux::Render::setParam1f(RUX_PARAM("uFlip"), flipped ? 1.0f : -1.0f);
            const bool canvas = brush.projection.mode() == BrushProjectionMode::UV || portion.preview;
            rux::Render::setParam1f(RUX_PARAM("uCanvasSpace"), canvas ? 1.0f : 0.0f);
            if (flags & PaintUseFalloff) {
                rux::Render::setParam1f(RUX_PARAM("uMaxAngleCos"),
                                        std::cos(brush.projection.maxAngle * 3.14159f / 180.0f));
                rux::Render::setParam1f(RUX_PARAM("uFalloffAmount"), brush.projection.falloffAmount);
            }
            boundFlags = flags;
            boundCount = batch.count;
            ++mBinds;
        }
        float brushMatrices[kMeshPaintMaxDabs * 16], tipMatrices[kMeshPaintMaxDabs * 16];
        float normals[kMeshPaintMaxDabs * 4];
        float flow[kMeshPaintMaxDabs], hardness[kMeshPaintMaxDabs], tightness[kMeshPaintMaxDabs];
        for (size_t k = 0; k < batch.count; ++k) {
            const GPUSplot& dab = dabs[batch.first + k];
            const matrix modelBrush = dab.projection.mul44(dab.worldToDab);
            std::copy(modelBrush.m, modelBrush.m + 16, brushMatrices + 16 * k);
            std::copy(dab.tipTransform.m, dab.tipTransform.m + 16, tipMatrices + 16 * k);
            normals[4 * k] = dab.referenceNormal.x;
            normals[4 * k + 1] = dab.referenceNormal.y;
            normals[4 * k + 2] = dab.referenceNormal.z;
            normals[4 * k + 3] = 0.0f;
            flow[k] = dab.flow;
            hardness[k] = dab.hardness;
            tightness[k] = dab.tightness;
        }
        const uint32_t n = uint32_t(batch.count);
        rux::Render::setParam1i(RUX_PARAM("uSplotCount"), int32_t(n));
        rux::Render::setParam44f(RUX_PARAM("uModelBrushMatrix"), brushMatrices, n);
        rux::Render::setParam44f(RUX_PARAM("uBrushTipMatrix"), tipMatrices, n);
        rux::Render::setParam4f(RUX_PARAM("uSplotReferenceNormals"), normals, n);
        rux::Render::setParam1f(RUX_PARAM("uSplotFlow"), flow, n);
        rux::Render::setParam1f(RUX_PARAM("uSplotHardness"), hardness, n);
        rux::Render::setParam1f(RUX_PARAM("uSplotTightness"), tightness, n);

        if (portion.preview) {
            const float offset[2] = {0.0f, 0.0f};
            rux::Render::setParam2f(RUX_PARAM("uTileOffset"), offset);
            rux::Render::setVertexLayout(nullptr);
            rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
            rux::Render::draw(6);
            ++mDraws;
            continue;
        }
        // A sticker or single-mesh brush paints the sub-mesh its batch starts on.
        const SubMeshSceneObject* only = brush.paintSingleSubMesh() ? dabs[batch.first].subMesh : nullptr;
        for (const PaintMeshDraw& mesh : meshes) {
            if ((only && mesh.subMesh != only) || !mesh.buffer || mesh.indexCount == 0 || !mesh.buffer->bindPulled())
                continue;
            const matrix normal = meshPaintNormalMatrix(mesh.world);
            rux::Render::setParam44f(RUX_PARAM("uModelMatrix"), mesh.world.m);
            rux::Render::setParam44f(RUX_PARAM("uNormalMatrix"), normal.m);
            std::vector<std::pair<int, int>> cells;
            if (portion.onTiles)
                cells.emplace_back(portion.tileU, portion.tileV);
            else
                cells = paintUVCells(brush.projection.mode() == BrushProjectionMode::UV ? vec4(0, 0, 1, 1)
                                                                                         : mesh.uvBounds);
            for (const auto& [u, v] : cells) {
                const float offset[2] = {float(u), float(v)};
                rux::Render::setParam2f(RUX_PARAM("uTileOffset"), offset);
                rux::Render::setVertexLayout(nullptr);
                rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
                rux::Render::draw(mesh.indexCount, mesh.firstIndex);
                ++mDraws;
            }
        }
    }
    rux::Render::setShader(nullptr);
    rux::Render::popBlendState();
    rux::Render::popRasterState();
    rux::Render::setOutput(previous);
    return ok;
}

}  // namespace qorv
