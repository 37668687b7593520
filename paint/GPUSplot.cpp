#include "paint/GPUSplot.h"

#include "paint/Brush.h"
#include "texproject/PaintingTile.h"
#include "texproject/TileVolumetricData.h"

#include <algorithm>
#include <cmath>

namespace qorv {

void GenerateSplotData::initialize(const Brush& brush, int width, int height, float m, float totalScale)
{
    const float w = m * float(width > 0 ? width : 1), h = m * float(height > 0 ? height : 1);
    tileAspect = w / h;
    // A zero scale would make every dab infinitely large: such dabs get no size.
    sizeScale = totalScale > 0.0f ? std::sqrt(w * h) * 0.001f / totalScale : 0.0f;
    const BrushProjectionMode mode = brush.projection.mode();
    canvasSpace = mode == BrushProjectionMode::UV;
    stickerMode = mode == BrushProjectionMode::Sticker;
    screenSpace = mode == BrushProjectionMode::Screen && brush.projection.sizeMode == 1;
    textureAspect = brush.getTextureAspectRatio();
    projection = matrix();
}

void GenerateSplotData::setScreenMatrices(const matrix& view, const matrix& projectionMatrix)
{
    if (!screenSpace)
        return;
    screenView = view;
    screenProjection = projectionMatrix;
    const float p00 = projectionMatrix.m[0], p11 = projectionMatrix.m[5];
    screenAspect = p00 > 0.01f && p11 > 0.01f && std::isfinite(p11 / p00) ? p11 / p00 : 1.0f;
    projection = projectionMatrix;
    projection.m[0] *= screenAspect;
}

GPUSplot generateGPUSplot(const StrokePoint& p, const GenerateSplotData& data, float flow)
{
    GPUSplot s;
    s.canvasSpace = data.canvasSpace;
    s.screenSpace = data.screenSpace;
    s.flow = flow;
    s.opacity = p.opacity;
    s.hardness = p.hardness;
    s.tightness = p.tightness;
    s.warp = p.warp;
    s.frame = p.frame;
    s.subMesh = p.subMesh;
    s.barycentric = p.barycentric;
    s.triangle = p.triangle;
    s.referenceNormal = p.refNormal;
    s.transferKey = p.transferMark != 0;
    s.direction = (p.step.x == 0.0f && p.step.y == 0.0f) ? vec4(0, 0, 0, 0) : p.direction;
    s.worldRadius = p.radius;
    s.radius = data.sizeScale * p.radius;

    matrix frame;
    if (data.canvasSpace) {
        frame.m[12] = p.uvPosition.x + p.scatterOffset.x;
        frame.m[13] = p.uvPosition.y + p.scatterOffset.y;
        frame.m[14] = 0.0f;
    } else {
        const vec4 axes[3] = {p.axisU, p.axisV, p.normal};
        for (int c = 0; c < 3; ++c) {
            frame.m[4 * c] = axes[c].x;
            frame.m[4 * c + 1] = axes[c].y;
            frame.m[4 * c + 2] = axes[c].z;
        }
        frame.m[12] = p.surfacePosition.x + p.scatterOffset.x;
        frame.m[13] = p.surfacePosition.y + p.scatterOffset.y;
        frame.m[14] = p.surfacePosition.z + p.scatterOffset.z;
    }
    s.surfaceFrame = frame;
    s.worldToDab = frame;
    s.worldToDab.scale(vec3(p.radius, p.radius, p.radius));
    // Texels are square: a dab measured in v is narrower in u by the tile's aspect.
    if (data.canvasSpace)
        s.worldToDab.scale(vec3(1.0f / data.tileAspect, 1.0f, 1.0f));
    bool screenPlaced = true;
    if (data.screenSpace) {
        // Where the view sees the surface point, in the projection's aspect-corrected
        // coordinates (the dab's own projection is widened by the same factor). A point
        // behind the camera has no place on the screen.
        const vec4 clip = data.screenProjection.mulPoint(
            data.screenView.mulPoint(vec4(p.surfacePosition.x, p.surfacePosition.y, p.surfacePosition.z, 1.0f)));
        screenPlaced = clip.w > 1e-6f && std::isfinite(clip.x / clip.w) && std::isfinite(clip.y / clip.w);
        const float x = screenPlaced ? clip.x / clip.w * data.screenAspect : 0.0f;
        const float y = screenPlaced ? clip.y / clip.w : 0.0f;
        s.tipTransform.translate(x, y, 0.0f);
        s.tipTransform.scale(vec3(2.0f * p.radius, 2.0f * p.radius, 1.0f));
        s.worldToDab = data.screenView;
    }
    s.tipExtent = std::max({1.0f, std::fabs(data.textureAspect), std::fabs(p.squish)});
    s.tipTransform.rotate(p.angle, vec3(0.0f, 0.0f, -1.0f));
    s.tipTransform.scale(vec3(data.textureAspect, p.squish, 1.0f));
    // A dab that cannot be inverted has no size: it covers nothing. The screen view is
    // used as it is.
    if (!screenPlaced || (!data.screenSpace && !s.worldToDab.invertAffine()) || !s.tipTransform.invertAffine()) {
        s.flow = 0.0f;
        s.radius = 0.0f;
    }
    s.projection = data.projection;
    return s;
}

bool GPUSplot::intersectsWith(const PaintingTile& tile) const
{
    const float u = surfaceFrame.m[12], v = surfaceFrame.m[13], w = surfaceFrame.m[14];
    if (canvasSpace) {
        // Radii are in v units: across u a radius spans height / width of the tile.
        const float reach = 1.1f * worldRadius;
        const float across = tile.width > 0 ? reach * float(tile.height) / float(tile.width) : reach;
        return u + across > 0.0f && u - across < 1.0f && v + reach > 0.0f && v - reach < 1.0f;
    }
    const TileVolumetricData* volume = tile.getVolumetricData();
    if (!volume)
        return true;
    if (screenSpace) {
        const vec4 clip = screenViewProjection.mulPoint(vec4(u, v, w, 1.0f));
        if (!(clip.w > 1e-6f))
            return false;
        const float half = 2.1f * worldRadius;
        return volume->intersectsScreenspaceBoundingBox(vec2(clip.x / clip.w, clip.y / clip.w), vec2(half, half),
                                                        screenViewProjection, 0.0f);
    }
    // The reach the mesh pass scissors a dab to: its tip's extent along the surface, a
    // radius off it, within sqrt(2) of that round its centre.
    const float reach = worldRadius * tipExtent * 1.4143f;
    return volume->intersectsBoundingBox(AxisBounds(vec3(u - reach, v - reach, w - reach),
                                                    vec3(u + reach, v + reach, w + reach)),
                                         0.0f);
}

}  // namespace qorv
