#include "paint/LayerPainter.h"

#include "image/ImagePixels.h"
#include "texproject/LayerProject.h"

#include <algorithm>
#include <cmath>

namespace qorv {

bool (*LayerPainter::CloneSourceHook)(SurfaceContact& source) = nullptr;

SmartReference<Image> LayerPainter::getNormalSampleImage(const UDIMTile& tile) const
{
    if (mDoingPreviewStroke)
        return mPreviewData.normalSampleImage;
    auto it = mUDIMData.find(tile);
    return it == mUDIMData.end() ? SmartReference<Image>() : it->second.normalSampleImage;
}

vec4 LayerPainter::getInputNormal(const SurfaceContact& contact, BrushNormalMode mode, const SmartReference<Image>& image)
{
    if (!image.get())
        return mode == BrushNormalMode::TangentNormalMap ? contact.normal : vec4(0, 0, 1, 0);
    const ImageSampler sampler(image, false, 0, 0);
    if (!sampler.data || !sampler.reader || sampler.width == 0 || sampler.height == 0)
        return vec4(0, 0, 1, 0);
    // A UV that is not finite reads the first texel rather than reaching an integer
    // conversion.
    const float u = std::isfinite(contact.uv.x) ? contact.uv.x : 0.0f;
    const float v = std::isfinite(contact.uv.y) ? contact.uv.y : 0.0f;
    const float a = std::fmod(u + 1000.0f, 1.0f);
    const float b = std::fmod(v + 1000.0f, 1.0f);
    const float fx = a * float(sampler.width) - 0.5f;
    const float fy = b * float(sampler.height) - 0.5f;
    const uint32_t x = fx > 0.0f ? std::min(uint32_t(fx), sampler.width - 1) : 0u;
    const uint32_t y = fy > 0.0f ? std::min(uint32_t(fy), sampler.height - 1) : 0u;
    float rgba[4] = {0, 0, 0, 0};
    sampler.read(x, y, rgba);
    const vec4 n(2.0f * rgba[0] - 1.0f, 2.0f * rgba[1] - 1.0f, 2.0f * rgba[2] - 1.0f, 0.0f);
    if (mode != BrushNormalMode::TangentNormalMap)
        return n;
    return contact.tangent * n.x + contact.bitang * n.y + contact.normal * n.z;
}

StrokePoint LayerPainter::paintSplotFor(const Brush& brush, const SurfaceContact& contact, const MetaSplot& randoms,
                                        const vec4& direction) const
{
    StrokePoint p;
    p.subMesh = contact.subMesh;
    p.triangle = contact.triIndex >= 0 && contact.triIndex <= INT32_MAX ? int32_t(contact.triIndex) : -1;
    p.barycentric = vec3(contact.hitBary.x, contact.hitBary.y, contact.hitBary.z);
    p.uvPosition = contact.uv;
    if (mPaintingViewport)
        offsetSplotUV(p.uvPosition, contact, brush);
    p.axisU = contact.frameRow(0);
    p.axisV = contact.frameRow(1);
    p.normal = contact.frameRow(2);
    p.surfacePosition = contact.frameRow(3);
    p.surfacePosition.w = 1.0f;
    const bool surfaceMode = brush.projection.mode() != BrushProjectionMode::UV;
    p.position = surfaceMode ? p.surfacePosition : vec4(p.uvPosition.x, p.uvPosition.y, 0.0f, 0.0f);
    const BrushNormalMode refMode = brush.projection.referenceNormalMode();
    if (refMode == BrushNormalMode::Viewer) {
        const vec4 n = contact.normal;
        p.refNormal = vec4(-n.x, -n.y, -n.z, -n.w);
    } else if (refMode == BrushNormalMode::NormalMap || refMode == BrushNormalMode::TangentNormalMap) {
        // Oriented by the normal map of the tile under the UV (the first tile alone when
        // the project has one texture set).
        const LayerProject* project = mTargetOwner ? mTargetOwner->getProject() : nullptr;
        UDIMTile tile{0, 0};
        if (project && project->options.tmode != LayerProject::kTileModeSingle && std::isfinite(p.uvPosition.x) &&
            std::isfinite(p.uvPosition.y) && std::fabs(p.uvPosition.x) < 1e6f && std::fabs(p.uvPosition.y) < 1e6f)
            tile = UDIMTile{int32_t(std::floor(p.uvPosition.x)), int32_t(std::floor(p.uvPosition.y))};
        p.refNormal = getInputNormal(contact, refMode, getNormalSampleImage(tile));
    } else {
        p.refNormal = contact.refNorm;
    }
    p.frame = randoms.frame;
    p.splotRandoms = randoms;
    // The values below turn a directional tip by the angle of this direction in the
    // dab's frame: tangent and bitangent on the surface, u and v in UV space.
    p.direction = direction;
    // Full pressure and tilt, nothing faded; the values as a stroke's dab takes them.
    PaintStroke values;
    values.brush = brush;
    values.totalScale = getTotalScaleFactor();
    const float aspect = mTileHeight > 0 ? float(mTileWidth) / float(mTileHeight) : 1.0f;
    values.generateValues(p, surfaceMode, getMinimumSplotSize(), aspect, StrokeDynamicState{1.0f, 1.0f, 0.0f},
                          randoms);
    return p;
}

StrokePoint LayerPainter::getPaintSplot(const SurfaceContact& contact, bool fromTransfer) const
{
    (void)fromTransfer;
    return paintSplotFor(mBrush, contact, mPaintStroke.splot);
}

void LayerPainter::initializePaintStroke(const Brush& brush, bool fromTransfer, PaintStroke& stroke,
                                         bool keepSurface) const
{
    stroke.brush = brush;
    stroke.startSeed = mPaintStroke.startSeed;
    stroke.splotSeed = mPaintStroke.splotSeed;
    stroke.splot = mPaintStroke.splot;
    stroke.newPoints.clear();
    // The one dab of a stroke that has not moved yet goes the way the cursor did.
    SurfaceContact source;
    const bool atSource = fromTransfer && isCloneStampToolRunning() && CloneSourceHook && CloneSourceHook(source);
    StrokePoint dab = paintSplotFor(brush, atSource ? source : mContact, stroke.splot,
                                    brush.directional ? mSmoothedPreviewDirection : vec4(0, 0, 0, 0));
    // Only a sticker or a brush kept to its sub-mesh needs where on the surface the dab is.
    if (!keepSurface && !brush.paintSingleSubMesh()) {
        dab.triangle = -1;
        dab.barycentric = vec3(0, 0, 0);
    }
    stroke.newPoints.push_back(dab);
}

}  // namespace qorv
