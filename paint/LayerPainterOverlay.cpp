// The brush overlay: what the brush would lay at the cursor, shown on the meshes before
// anything is painted.
#include "paint/LayerPainter.h"

#include "core/Hash.h"
#include "geometry/MeshBuffer.h"
#include "paint/PaintBatches.h"
#include "paint/StrokeBufferGpu.h"
#include "paint/StrokePoint.h"
#include "paint/StrokeWalk.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/Sampler.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/States.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace qorv {

namespace {

// The overlay's programs and states: made on the first overlay, kept until the device
// goes. One program a variant: the clone stamp's (CLONE_STAMP), one of several tiles'
// (UDIMS), both or neither.
struct OverlayResources {
    SmartReference<ShaderResource> shaders[4];
    rux::BlendState blend;
    rux::DepthStencilState depth;
    // The canvas is flat: nothing to test against.
    rux::DepthStencilState flat;
    rux::RasterState raster;
    // The stroke buffer read texel by texel (a pixel brush: the texels it will set) or
    // filtered (a soft look however far the view magnifies the tile).
    rux::Sampler nearestSamp;
    rux::Sampler linearSamp;
};

std::unique_ptr<OverlayResources>& overlaySlot()
{
    static std::unique_ptr<OverlayResources> sResources;
    return sResources;
}

OverlayResources* overlayResources()
{
    std::unique_ptr<OverlayResources>& slot = overlaySlot();
    if (!slot) {
        auto made = std::make_unique<OverlayResources>();
        rux::BlendStateDesc blend;
        blend.blendEnable = 1;
        blend.srcColor = rux::BLEND_SRC_ALPHA;
        blend.dstColor = rux::BLEND_ONE_MINUS_SRC_ALPHA;
        blend.srcAlpha = rux::BLEND_ONE;
        blend.dstAlpha = rux::BLEND_ONE_MINUS_SRC_ALPHA;
        rux::DepthStencilStateDesc depth;
        depth.depthTest = 1;
        depth.depthWrite = 0;
        depth.depthTestFunc = rux::COMPARE_LESS_EQUAL;
        rux::DepthStencilStateDesc flat;
        flat.depthTest = 0;
        flat.depthWrite = 0;
        // Pulled towards the viewer, so the overlay wins over the surface it lies on.
        rux::RasterStateDesc raster;
        raster.cullMode = 0;
        raster.depthOffset = -1.01f;
        raster.depthSlopeOffset = -2.0f;
        // One description, the filters cleared for the nearest sampler; a plain (not a
        // comparison) sampler that repeats.
        rux::SamplerDesc sampler;
        sampler.minifyFilter = sampler.magnifyFilter = sampler.mipFilter = 1;
        sampler.wrap[0] = sampler.wrap[1] = sampler.wrap[2] = 1;
        sampler.maxAnisotropy = 1;
        sampler.compareFunction = 0;
        sampler.lodBias = 0.0f;
        sampler.lodMin = -3.4028235e38f;
        sampler.lodMax = 3.4028235e38f;
        rux::SamplerDesc nearest = sampler;
        nearest.minifyFilter = nearest.magnifyFilter = nearest.mipFilter = 0;
        if (!made->blend.create(blend) || !made->depth.create(depth) || !made->flat.create(flat) ||
            !made->raster.create(raster) || !made->linearSamp.create(sampler) || !made->nearestSamp.create(nearest))
            return nullptr;
        slot = std::move(made);
        RenderDevice::addReleaseHook([] { overlaySlot().reset(); });
    }
    return slot.get();
}

ShaderResource* overlayProgram(OverlayResources& res, bool cloneStamp, bool udims)
{
    SmartReference<ShaderResource>& shader = res.shaders[(cloneStamp ? 1 : 0) + (udims ? 2 : 0)];
    if (!shader) {
        ShaderResourceDesc desc;
        if (cloneStamp)
            desc.defines.emplace_back("CLONE_STAMP");
        if (udims)
            desc.defines.emplace_back("UDIMS");
        shader = ShaderResource::create("data/shader/paint/ui/brushoverlay.vert", "data/shader/paint/ui/brushoverlay.frag",
                                        desc);
        if (shader)
            shader->setDebugName(LayerPainter::overlayProgramName(cloneStamp, udims));
    }
    return shader && shader->finalize() ? shader.get() : nullptr;
}

}  // namespace

void LayerPainter::setOverlayTileSize(int width, int height)
{
    const bool valid = width >= 1 && height >= 1 && width <= 16384 && height <= 16384;
    mOverlayTileWidth = valid ? width : 0;
    mOverlayTileHeight = valid ? height : 0;
}

bool LayerPainter::meshesStillLinked() const
{
    if (!SurfaceContact::LinkedSubMeshHook)
        return true;
    // Compared by address only: a freed sub-mesh is never followed.
    const std::vector<SubMeshSceneObject*> linked = SurfaceContact::LinkedSubMeshHook();
    for (SubMeshSceneObject* sub : mPaintableMeshes.subMeshes())
        if (std::find(linked.begin(), linked.end(), sub) == linked.end())
            return false;
    return true;
}

bool LayerPainter::updateBrushOverlay(const SurfaceContact& contact)
{
    // The overlay is always drawn on the device, whichever way the strokes are laid.
    const bool armed = hasTarget();
    if ((!armed && mOverlayTileWidth <= 0) || !mMeshStrokesOn || mPaintableMeshes.empty() ||
        !mPaintableMeshes.anyGoodUVs() || !contact.subMesh || !RenderDevice::isBooted() || !meshesStillLinked())
        return false;
    if (!std::isfinite(contact.uv.x) || !std::isfinite(contact.uv.y) || std::fabs(contact.uv.x) > 1e6f ||
        std::fabs(contact.uv.y) > 1e6f)
        return false;
    // Where the cursor is, as the brush measures its strokes: the frames that draw the
    // overlay follow it from here.
    mOverlayCursor = mBrush.projection.mode() == BrushProjectionMode::UV ? contact.uv : contact.hitPos;
    // Before a press the dabs are measured on the overlay's tile size; the target's, if
    // any, is back as it was when this returns.
    struct TileSizeScope {
        int& w;
        int& h;
        int keptW, keptH;
        ~TileSizeScope()
        {
            w = keptW;
            h = keptH;
        }
    } scope{mTileWidth, mTileHeight, mTileWidth, mTileHeight};
    if (!armed) {
        mTileWidth = mOverlayTileWidth;
        mTileHeight = mOverlayTileHeight;
    }
    // The overlay shows the tile the stroke would paint: the contact's own on tiles (none
    // when the project lacks it), the first tile alone wherever it repeats, the tile of
    // the contact's material with a texture set per material.
    UDIMTile tile;
    vec2 place;
    if (!overlayTileOf(contact, tile, place))
        return false;
    // The overlay's dabs follow the brush and the contact; its picture, also the tile.
    const uint64_t brushHash = mBrush.getHash();
    const uint64_t change = overlayChangeHash(brushHash, contact);
    if (change != mPreviewSplotHash) {
        mPreviewSplots.clear();
        mPreviewSplotHash = change;
    }
    return updateUISplotPreview(tile, contact, place);
}

uint64_t LayerPainter::overlayChangeHash(uint64_t brushHash, const SurfaceContact& contact)
{
    Hash hash;
    hash.mix(brushHash);
    for (const vec4* v : {&contact.hitPos, &contact.uv})
        hash.mix(v->x).mix(v->y).mix(v->z).mix(v->w);
    return hash.get();
}

uint64_t LayerPainter::previewBufferHash(uint64_t brushHash, const SurfaceContact& contact, const UDIMTile& tile)
{
    return Hash(overlayChangeHash(brushHash, contact)).mix(tile.toUDIMIndex()).get();
}

bool LayerPainter::updateUISplotPreview(const UDIMTile& tile, const SurfaceContact& contact, const vec2& place)
{
    const uint64_t hash = previewBufferHash(mBrush.getHash(), contact, tile);
    std::unique_ptr<StrokeBufferGpu>& buffer = mVPPreviewData.deviceBuffer;
    // The hash leaves the buffer's size out: a buffer of another size is painted again.
    const bool sized = buffer && buffer->valid() && buffer->width() == mTileWidth && buffer->height() == mTileHeight;
    if (sized && hash == mPreviewBufferHash)
        return true;
    // A stroke of its own, so the user's stroke, its randoms and its buffers stay as they are.
    PaintStroke overlay;
    overlay.brush = mBrush;
    overlay.clear();
    overlay.active = true;
    const StrokeWalkSettings walk = walkSettings();
    qorv::addInputPoint(overlay, InputStrokePoint(contact, StrokeDynamicState{1.0f, 1.0f, 0.0f}), walk);
    generateStrokeOutput(overlay, walk, false);
    if (overlay.newPoints.empty())
        return false;
    // Placed in the tile as the stroke places its dabs.
    for (StrokePoint& dab : overlay.newPoints) {
        dab.uvPosition.x += place.x - contact.uv.x;
        dab.uvPosition.y += place.y - contact.uv.y;
    }
    if (!buffer) {
        buffer = std::make_unique<StrokeBufferGpu>();
        buffer->setDebugName("Preview Strokebuffer");
    }
    if (!sized) {
        if (!buffer->create(mTileWidth, mTileHeight))
            return false;
    } else {
        buffer->clear();
    }
    mDoingUIOverlayStroke = true;
    struct OverlayStroke {
        bool& doing;
        ~OverlayStroke() { doing = false; }
    } doing{mDoingUIOverlayStroke};
    mPreviewSplots.clear();
    paintDeviceDabsOnMeshes(tile, overlay.newPoints, *buffer, overlay, overlay.paintedPoints.empty(), &mPreviewSplots);
    mVPPreviewData.active = true;
    mOverlayTile = tile;
    ++mOverlayPaints;
    mPreviewBufferHash = hash;
    return true;
}

bool LayerPainter::overlayTileOf(const SurfaceContact& contact, UDIMTile& tile, vec2& place) const
{
    if (!mTileMeshes.empty()) {
        for (const auto& [own, subs] : mTileMeshes)
            if (std::find(subs.begin(), subs.end(), contact.subMesh) != subs.end()) {
                tile = own;
                place = vec2(contact.uv.x - std::floor(contact.uv.x), contact.uv.y - std::floor(contact.uv.y));
                return true;
            }
        return false;
    }
    if (!dabPlace(contact.uv.x, contact.uv.y, tile, place))
        return false;
    return !mPaintingOnTiles || mTargetTiles.empty() ||
           std::find(mTargetTiles.begin(), mTargetTiles.end(), tile) != mTargetTiles.end();
}

std::vector<std::pair<int, int>> LayerPainter::overlayCells(const SubMeshSceneObject* sub) const
{
    if (!mTileMeshes.empty()) {
        const auto own = mTileMeshes.find(mOverlayTile);
        if (own == mTileMeshes.end() || std::find(own->second.begin(), own->second.end(), sub) == own->second.end())
            return {};
        const vec4 bounds = mPaintableMeshes.uvBounds(sub);
        return {{int(std::floor(bounds.x)), int(std::floor(bounds.y))}};
    }
    if (paintsOnlyItsCell(mOverlayTile))
        return {{mOverlayTile.u, mOverlayTile.v}};
    // The first tile alone shows in every cell the sub-mesh's UVs cover.
    return mPaintableMeshes.hasGoodUVs(sub) ? paintUVCells(mPaintableMeshes.uvBounds(sub))
                                            : std::vector<std::pair<int, int>>();
}

const char* LayerPainter::overlayProgramName(bool cloneStamp, bool udims)
{
    static const char* const kNames[4] = {"Paint Brush Overlay", "Clone Brush Overlay", "Paint Brush Overlay(UDIM)",
                                          "Clone Brush Overlay(UDIM)"};
    return kNames[(cloneStamp ? 1 : 0) + (udims ? 2 : 0)];
}

void LayerPainter::followPreviewCursor(const vec4& position, const void* view)
{
    const vec4& p = position;
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || !std::isfinite(p.w))
        return;
    const vec4& last = mPreviewLastPos;
    const bool atOrigin = last.x == 0.0f && last.y == 0.0f && last.z == 0.0f;
    if (!atOrigin && view == lastVP) {
        const vec4 d = p - last;
        const float l = length(vec3(d.x, d.y, d.z));
        const float k = l == 0.0f ? 1.0f : 1.0f / l;
        const vec4 target(d.x * k, d.y * k, d.z * k, p.w - last.w);
        mSmoothedPreviewDirection = mSmoothedPreviewDirection + (target - mSmoothedPreviewDirection) * 0.0625f;
    } else {
        // Motion in another view says nothing of this one.
        lastVP = view;
        mSmoothedPreviewDirection = vec4(0, 0, 0, 0);
    }
    mPreviewLastPos = p;
}

void LayerPainter::drawBrushPreview(const void* view) { drawOverlayMeshes(nullptr, view); }

void LayerPainter::drawBrushPreview(const float scaleBias[4], const void* view)
{
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(scaleBias[i]))
            return;
    drawOverlayMeshes(scaleBias, view);
}

void LayerPainter::drawOverlayMeshes(const float* canvasScaleBias, const void* view)
{
    const StrokeBufferGpu* buffer = mVPPreviewData.deviceBuffer.get();
    if (!buffer || !buffer->valid() || mPreviewSplots.empty() || !meshesStillLinked())
        return;
    followPreviewCursor(mOverlayCursor, view);
    mOverlayDraws = 0;
    OverlayResources* res = overlayResources();
    const bool cloneStamp = isCloneStampToolRunning(), udims = overlayOnTiles();
    ShaderResource* program = res ? overlayProgram(*res, cloneStamp, udims) : nullptr;
    if (!program)
        return;
    mLastOverlayProgram = overlayProgramName(cloneStamp, udims);
    // One tile repeating in every cell the meshes' UVs cover is wrapped by the program: a
    // draw a sub-mesh instead of one a cell.
    const bool repeats = !udims && mTileMeshes.empty() && !paintsOnlyItsCell(mOverlayTile);
    const bool canvas = canvasScaleBias != nullptr;
    rux::Render::setShader(&program->getShader());
    rux::Render::pushBlendState(&res->blend);
    rux::Render::pushDepthStencilState(canvas ? &res->flat : &res->depth);
    rux::Render::pushRasterState(&res->raster);
    rux::Render::setParam44f(RUX_PARAM("uViewProjectionMatrix"), rux::Mat::getModelViewProj());
    rux::Render::setParam1f(RUX_PARAM("uOverlayParamC"), canvas ? 0.0f : 1.0f);
    const float identity[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    rux::Render::setParam4f(RUX_PARAM("uCanvasScaleBias"), canvas ? canvasScaleBias : identity);
    // The canvas shows single-tile and UDIM meshes at their own UVs.
    const float cell[2] = {0.0f, 0.0f};
    rux::Render::setParam2f(RUX_PARAM("uOverlayUITile"), cell);
    rux::Render::setParamTex(RUX_PARAM("tStrokeBuffer"), &mVPPreviewData.deviceBuffer->texture());
    const int32_t size[2] = {mVPPreviewData.deviceBuffer->width(), mVPPreviewData.deviceBuffer->height()};
    rux::Render::setParam2i(RUX_PARAM("uTileSize"), size);
    const float colour[4] = {0.6f, 0.85f, 0.25f, 0.15f};
    rux::Render::setParam4f(RUX_PARAM("uOverlayParamB"), colour);
    rux::Render::setParamSamp(RUX_PARAM("sNearestSampler"), &res->nearestSamp);
    rux::Render::setParamSamp(RUX_PARAM("sLinearSampler"), &res->linearSamp);
    rux::Render::setParam1i(RUX_PARAM("uPixelBrush"), mBrush.pixel ? 1 : 0);
    for (SubMeshSceneObject* sub : mPaintableMeshes.subMeshes()) {
        MeshSceneObject* parent = sub ? sub->getParentMesh() : nullptr;
        MeshBuffer* buffer = parent ? parent->getRenderable().meshBuffer.get() : nullptr;
        if (!buffer || sub->getIndexRange().indexCount == 0 || !buffer->bindPulled())
            continue;
        rux::Render::setParam44f(RUX_PARAM("uModelMatrix"), parent->getWorldTransform().m);
        // Once per cell the overlay's tile shows in, each draw keeping to its cell; or once,
        // wrapped, where the one tile repeats in all of them.
        std::vector<std::pair<int, int>> cells = overlayCells(sub);
        if (repeats && !cells.empty())
            cells = {{0, 0}};
        if (!udims)
            rux::Render::setParam1i(RUX_PARAM("uOverlayRepeat"), repeats ? 1 : 0);
        for (const auto& [u, v] : cells) {
            const float offset[2] = {-float(u), -float(v)};
            rux::Render::setParam2f(RUX_PARAM("uOverlayTileOffset"), offset);
            rux::Render::setVertexLayout(nullptr);
            rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
            rux::Render::draw(sub->getIndexRange().indexCount, sub->getIndexRange().firstIndex);
            ++mOverlayDraws;
        }
    }
    rux::Render::popRasterState();
    rux::Render::popDepthStencilState();
    rux::Render::popBlendState();
    rux::Render::setShader(nullptr);
}

}  // namespace qorv
