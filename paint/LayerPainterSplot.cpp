#include "paint/LayerPainter.h"

namespace qorv {

StrokePoint LayerPainter::paintSplotFor(const Brush& brush, const SurfaceContact& contact,
                                        const MetaSplot& randoms) const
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
    if (brush.projection.refNormal == 4) {
        const vec4 n = contact.normal;
        p.refNormal = vec4(-n.x, -n.y, -n.z, -n.w);
    } else {
        p.refNormal = contact.refNorm;
    }
    p.frame = randoms.frame;
    p.splotRandoms = randoms;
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
    (void)fromTransfer;
    stroke.brush = brush;
    stroke.startSeed = mPaintStroke.startSeed;
    stroke.splotSeed = mPaintStroke.splotSeed;
    stroke.splot = mPaintStroke.splot;
    stroke.newPoints.clear();
    StrokePoint dab = paintSplotFor(brush, mContact, stroke.splot);
    // Only a sticker or a brush kept to its sub-mesh needs where on the surface the dab is.
    if (!keepSurface && !brush.paintSingleSubMesh()) {
        dab.triangle = -1;
        dab.barycentric = vec3(0, 0, 0);
    }
    stroke.newPoints.push_back(dab);
}

}  // namespace qorv
