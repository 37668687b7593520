// Sticker brushes on the device: each dab is unwrapped over the meshes round its contact
// by the sticker solver, and the solved triangles are drawn at their mesh UVs with the tip
// laid in the sticker's own square, so the tip follows the surface the way it was
// unwrapped.
#include "paint/StrokeMeshPaint.h"

#include "core/Hash.h"
#include "core/Log.h"
#include "app/Profiler.h"
#include "geometry/MeshBuffer.h"
#include "paint/Brush.h"
#include "paint/StencilWidget.h"
#include "paint/PaintBatches.h"
#include "paint/StrokeBufferGpu.h"
#include "paint/sticker/StickerBuffer.h"
#include "paint/sticker/StickerSolver.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace qorv {

namespace {

// The rays the solver sends from a dab's contact.
constexpr int kStickerRays = 30;
// Stickers kept for dabs laid again (a few strokes' worth).
constexpr size_t kStickerCacheSize = 4096;

// The sticker of one dab: its triangles and the sub-mesh it was solved on (null: none).
std::vector<UVTri> stickerSolve(StickerSolver& solver, const GPUSplot& dab, const std::vector<PaintMeshDraw>& meshes,
                                bool transfer, SubMeshSceneObject*& solvedOn)
{
    std::vector<SubMeshSceneObject*> subMeshes;
    for (const PaintMeshDraw& draw : meshes)
        if (draw.subMesh)
            subMeshes.push_back(const_cast<SubMeshSceneObject*>(draw.subMesh));
    solvedOn = nullptr;
    if (subMeshes.empty() || !(dab.worldRadius > 0.0f) || !std::isfinite(dab.worldRadius))
        return {};
    const matrix& frame = dab.surfaceFrame;
    const vec4 position(frame.m[12], frame.m[13], frame.m[14], 1.0f);
    const vec4 uAxis(frame.m[0], frame.m[1], frame.m[2], 0.0f);
    SubMeshSceneObject* own = const_cast<SubMeshSceneObject*>(dab.subMesh);
    const MeshSceneObject* parent = own ? own->getParentMesh() : nullptr;
    if (own && parent && dab.triangle >= 0 && std::find(subMeshes.begin(), subMeshes.end(), own) != subMeshes.end()) {
        matrix toObject = parent->getWorldTransform();
        if (toObject.invertAffine()) {
            const float size = StickerSolver::getInverseAverageScale(own) * dab.worldRadius;
            solver.generateSticker(own, size, unsigned(dab.triangle), toObject.mulPoint(position),
                                   toObject.mulVector(uAxis), kStickerRays, false, transfer);
            solvedOn = own;
            return solver.getStickerCulledToSubmeshes(subMeshes);
        }
    }
    // No hit of its own: the solver casts down the dab's normal from just above the contact.
    vec4 solvedAxis;
    solver.generateSticker(subMeshes, dab.worldRadius, frame, solvedAxis, &solvedOn);
    return solvedOn ? solver.getStickerCulledToSubmeshes(subMeshes) : std::vector<UVTri>();
}

}  // namespace

SmartReference<ShaderResource> StrokeMeshPainter::stickerProgram(const Brush& brush, const PaintPortion& portion,
                                                                 const PaintShaderSituation& situation,
                                                                 uint32_t& flags)
{
    // The sticker is the tip's whole reach on the surface: no angle falloff, one dab a draw.
    PaintShaderPermutation permutation;
    permutation.flags = paintShaderBrushFlags(brush) & ~uint32_t(PaintUseFalloff | PaintUseCompensationMap);
    if (!brush.texture || !brush.texture->getTexture().valid(false))
        permutation.flags &= ~uint32_t(PaintUseTexture);
    // One dab a draw: the stencil's view is that of the portion's dabs (one stroke's view).
    const BrushStencilSettings& stencil = brush.stencil;
    permutation.flags &= ~uint32_t(PaintPerSplotStencil);
    if (!portion.stencilView || !stencil.texture || !stencil.texture->getTexture().valid(false))
        permutation.flags &= ~uint32_t(PaintUseStencil);
    permutation.projection = brush.projection;
    permutation.splotCount = 1;
    SmartReference<ShaderResource> program = PaintShaderCache::shared().getPaintShader(permutation, situation);
    if (!program || !program->finalize()) {
        if (!mReported)
            Log::error("Paint: the sticker program data/shader/paint/stickerpaint.vert is not usable");
        mReported = true;
        return SmartReference<ShaderResource>();
    }
    flags = permutation.flags;
    // A blurred stencil's copy is made before the pass binds its target and program.
    if (flags & PaintUseStencil)
        StencilWidget::preprocessStencil(stencil);
    return program;
}

void StrokeMeshPainter::setupPaintSticker(ShaderResource& program, const Brush& brush, uint32_t flags,
                                          const GPUSplot& firstDab, const PaintPortion& portion,
                                          const StrokeBufferGpu& target)
{
    const BrushStencilSettings& stencil = brush.stencil;
    rux::Render::setShader(&program.getShader());
    applyCommonPaintUniforms(false, portion.noiseSeed, target.width(), target.height());
    // The dabs' tip matrices keep the tip's aspect; the program fits a wide tip into the
    // sticker's square by it.
    rux::Render::setParam1f(RUX_PARAM("uTipAspect"), brush.getTextureAspectRatio());
    if (flags & PaintUseTexture)
        bindPaintBrushTip(brush.texture->getTexture(), brush, false);
    if (flags & PaintUseStencil) {
        const vec2 uiCell(float(portion.tileU), float(portion.tileV));
        setupStencil(stencil, &firstDab, 1, portion.paintingCanvas ? &uiCell : nullptr);
    }
}

rux::Rect StrokeMeshPainter::drawSticker(StickerBuffer& buffer, const GPUSplot& dab, uint32_t flags,
                                         const PaintPortion& portion, const StrokeBufferGpu& target)
{
    const int width = target.width(), height = target.height();
    const matrix world = buffer.mTransform;
    const uint32_t vertices = buffer.vertexCount();
    // The program takes the sticker's square back to the world through the dab's inverse.
    matrix dabToWorld = dab.worldToDab;
    if (!vertices || !buffer.mLayout.valid(false) || !dabToWorld.invertAffine())
        return rux::Rect{0, 0, 0, 0};
    const matrix normal = paintNormalMatrix(world);
    setSplotArrays(&dab, 1);
    const int32_t tileSize[2] = {width, height};
    rux::Render::setParam1i(RUX_PARAM("uSparseRef"), int32_t(portion.sparseRef));
    rux::Render::setParam2i(RUX_PARAM("uTileSize"), tileSize);
    rux::Render::setParam44f(RUX_PARAM("uStickerWorldToDab"), dab.worldToDab.m);
    setSplotWarpAndDirections(&dab, 1, target.coverageSummed());
    if (flags & PaintUseTexture)
        setSplotFrames(&dab, 1);
    rux::Render::setParam44f(RUX_PARAM("uModelMatrix"), world.m);
    rux::Render::setParam44f(RUX_PARAM("uNormalMatrix"), normal.m);
    std::vector<std::pair<int, int>> cells;
    if (portion.onTiles)
        cells.emplace_back(portion.tileU, portion.tileV);
    else
        cells = paintUVCells(buffer.mUVBounds);
    rux::Render::setVertexLayout(&buffer.mLayout);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (const auto& [u, v] : cells) {
        const float offset[2] = {float(u), float(v)};
        rux::Render::setParam2f(RUX_PARAM("uTileOffset"), offset);
        rux::Render::draw(vertices);
        ++mDraws;
        // What the sticker may have touched in this cell, a texel more each side.
        const vec4& b = buffer.mUVBounds;
        const auto texel = [](double x, int n) { return uint32_t(std::clamp(x, 0.0, double(n))); };
        const uint32_t bx0 = texel(std::floor((double(b.x) - u) * width) - 1.0, width);
        const uint32_t bx1 = texel(std::ceil((double(b.z) - u) * width) + 1.0, width);
        const uint32_t by0 = texel(std::floor((double(b.y) - v) * height) - 1.0, height);
        const uint32_t by1 = texel(std::ceil((double(b.w) - v) * height) + 1.0, height);
        if (bx1 <= bx0 || by1 <= by0)
            continue;
        const bool first = x1 <= x0;
        x0 = first ? bx0 : std::min(x0, bx0), y0 = first ? by0 : std::min(y0, by0);
        x1 = first ? bx1 : std::max(x1, bx1), y1 = first ? by1 : std::max(y1, by1);
    }
    rux::Render::setVertexLayout(nullptr);
    return x1 > x0 ? rux::Rect{x0, y0, x1 - x0, y1 - y0} : rux::Rect{0, 0, 0, 0};
}

bool StrokeMeshPainter::paintSticker(StrokeBufferGpu& target, const std::vector<PaintMeshDraw>& meshes,
                                     const std::vector<GPUSplot>& dabs, const Brush& brush,
                                     const PaintPortion& portion, const PaintShaderSituation& situation)
{
    const size_t last = std::min(portion.last, dabs.size() - 1);
    if (portion.first > last)
        return true;
    std::optional<ScopedProfile> measured;
    if (portion.profiler)
        measured.emplace(portion.profiler->pushScopedGroup("Stickers"));
    if (!mStickerSolver)
        mStickerSolver = new StickerSolver();
    uint32_t flags = 0;
    const SmartReference<ShaderResource> program = stickerProgram(brush, portion, situation, flags);
    if (!program)
        return false;
    rux::Output* previous = rux::Render::getOutput();
    rux::Render::setOutput(&target.drawOutput());
    rux::Render::pushRasterState(&mNoCull);
    rux::Render::pushBlendState(directionBlend(target, situation));
    setupPaintSticker(*program, brush, flags, dabs[portion.first], portion, target);
    const bool transfer = situation.transferTool;
    Hash scene;
    scene.mix(transfer);
    for (const PaintMeshDraw& draw : meshes) {
        scene.mix(reinterpret_cast<uintptr_t>(draw.subMesh));
        for (float f : draw.world.m)
            scene.mix(f);
    }
    if (mStickers.size() > kStickerCacheSize)
        mStickers.clear();
    uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    const auto addReach = [&x0, &y0, &x1, &y1](const rux::Rect& reach) {
        if (reach.width == 0 || reach.height == 0)
            return;
        const bool first = x1 <= x0;
        x0 = first ? reach.x : std::min(x0, reach.x), y0 = first ? reach.y : std::min(y0, reach.y);
        x1 = first ? reach.x + reach.width : std::max(x1, reach.x + reach.width);
        y1 = first ? reach.y + reach.height : std::max(y1, reach.y + reach.height);
    };
    // A dab keeps its sticker per tile: its tile's cell on tiles, (0, 0) for the one tile.
    const UDIMTile tileKey{portion.onTiles ? portion.tileU : 0, portion.onTiles ? portion.tileV : 0};
    for (size_t i = portion.first; i <= last; ++i) {
        const GPUSplot& dab = dabs[i];
        if (const auto own = dab.stickers.find(tileKey); own != dab.stickers.end()) {
            if (own->second)
                addReach(drawSticker(*own->second, dab, flags, portion, target));
            continue;
        }
        Hash key(scene.get());
        for (float f : dab.surfaceFrame.m)
            key.mix(f);
        key.mix(dab.worldRadius).mix(reinterpret_cast<uintptr_t>(dab.subMesh)).mix(dab.triangle);
        auto found = mStickers.find(key.get());
        if (found == mStickers.end()) {
            SubMeshSceneObject* solvedOn = nullptr;
            const std::vector<UVTri> triangles = stickerSolve(*mStickerSolver, dab, meshes, transfer, solvedOn);
            ++mStickerSolves;
            SmartReference<StickerBuffer> solved;
            if (!triangles.empty() && solvedOn) {
                const MeshSceneObject* parent = solvedOn->getParentMesh();
                solved = new StickerBuffer(triangles, parent ? parent->getWorldTransform() : matrix(),
                                           MeshBuffer::TexCoordOffsets());
            }
            found = mStickers.emplace(key.get(), solved).first;
        }
        dab.stickers[tileKey] = found->second;
        if (found->second)
            addReach(drawSticker(*found->second, dab, flags, portion, target));
    }
    rux::Render::setShader(nullptr);
    rux::Render::popBlendState();
    rux::Render::popRasterState();
    rux::Render::setOutput(previous);
    ++mBinds;
    mFootprint = x1 > x0 ? rux::Rect{x0, y0, x1 - x0, y1 - y0} : rux::Rect{0, 0, 0, 0};
    return true;
}

}  // namespace qorv
