// Cascaded shadows of directional lights: the camera's depth range cut into four slices,
// each drawn from the light into one quarter of the shadow map.

#include "render/Light.h"
#include "render/RenderState.h"
#include "render/RenderableSet.h"
#include "render/raster/SceneRenderData.h"
#include "render/SceneRenderer.h"
#include "render/raster/ShadowRender.h"
#include "render/View.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "rux/src/Rect.h"
#include "rux/src/States.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

constexpr float kCascadePi = 3.14159265358979f;

float cascadeDot3(const vec3& a, const vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
vec3 xyz(const vec4& v) { return vec3(v.x, v.y, v.z); }

// Bit 0 of c picks the x side, bit 1 the y side and bit 2 the z side, so corner 5 is (max.x,
// min.y, max.z). This numbering differs from the frustum corner order used for the camera slices.
vec3 cornerOf(const AxisBounds& b, int c)
{
    return vec3((c & 1) ? b.max.x : b.min.x, (c & 2) ? b.max.y : b.min.y, (c & 4) ? b.max.z : b.min.z);
}

// A view placed at `eye` with its -Z axis turned to `target`.
matrix lookAtView(const vec3& eye, const vec3& target)
{
    // The frame maps view space to world space, so its inverse is the view. If it cannot be
    // inverted, a default matrix is returned and callers get no sign of the failure.
    matrix frame;
    frame[12] = eye.x;
    frame[13] = eye.y;
    frame[14] = eye.z;
    frame.lookAt(target);
    matrix view = frame;
    if (!view.invertAffine())
        view = matrix();
    return view;
}

// Transforms the points first and then takes their box, so the result is aligned to the view's
// axes. Just x, y and z are kept and no division by w takes place, which suits the affine views
// passed in.
AxisBounds boxIn(const matrix& view, const vec4* points, int count)
{
    AxisBounds box;
    for (int i = 0; i < count; ++i)
        box.grow(xyz(view.mulPoint(points[i])));
    return box;
}

}  // namespace

// The far plane is the straight distance from the eye to the farthest corner of the bounds, after
// they are grown to take in the eye. With the eye at the origin and a box from (-1, -1, -11) to
// (1, 1, -1), that is sqrt(1 + 1 + 121), about 11.1. bounds is a copy, so the caller's box stays
// as it was.
void ShadowRender::getNearFarPlane(const View& view, AxisBounds bounds, float& nearPlane, float& farPlane)
{
    nearPlane = 0.001f;
    const vec3 eye(view.transform[12], view.transform[13], view.transform[14]);
    bounds.grow(eye);
    farPlane = 0.0f;
    for (int c = 0; c < 8; ++c) {
        const vec3 d = cornerOf(bounds, c) - eye;
        farPlane = std::max(farPlane, std::sqrt(cascadeDot3(d, d)));
    }
}

// Describes the camera's whole depth range once per light: eight frustum corners in world space,
// their centre, the grown scene bounds, and the split positions as fractions between the near and
// far corners. drawCascadedShadows cuts its slices from these and drawShadowFrustum turns the
// splits into view depths.
ShadowRender::ShadowCascadeInfo ShadowRender::buildShadowCascadeInfo(const View& view, float blend,
                                                                     const AxisBounds& sceneBounds)
{
    ShadowCascadeInfo info;
    const vec3 eye(view.transform[12], view.transform[13], view.transform[14]);
    AxisBounds bounds = sceneBounds;
    bounds.grow(eye);
    float n = 0.0f, f = 0.0f;
    getNearFarPlane(view, sceneBounds, n, f);
    // A scene shrunk to the camera position still needs an ordered range.
    f = std::max(f, 2.0f * n);
    info.far = f;
    bounds.scale(2.0f, 2.0f, 2.0f);
    info.bounds = bounds;
    // The clamp above keeps f at least twice n, so f - n is positive and the divisions by n and by
    // f - n are defined.
    const float r = f / n;
    for (int i = 0; i < 4; ++i) {
        const float p = 0.25f * float(i + 1);
        const float logarithmic = n * std::pow(r, p);
        const float linear = n + (f - n) * p;
        // Blends a logarithmic and an even split, then rescales to 0..1. With n = 0.001, f = 10
        // and blend 0.5, the first split mixes depths 0.01 and 2.50 into 1.255, a fraction of
        // about 0.125; blend 0 gives 0.25.
        info.splits[i] = ((logarithmic - linear) * blend + linear - n) / (f - n);
    }
    // Set outright so that rounding in pow cannot leave the last slice short of the far corners.
    info.splits[3] = 1.0f;

    // t and h are the half height and half width of the view at distance 1. A field of view of 90
    // degrees with an aspect ratio of 2 gives t = 1 and h = 2.
    const float t = std::tan(view.fieldOfView * kCascadePi / 360.0f);
    const float h = std::tan(std::atan(view.getAspectRatio() * t));
    // Near then far, each bottom-left, bottom-right, top-right, top-left: corners i and
    // i + 4 share a line from the eye, 0 and 6 are opposite.
    static const float kSigns[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    vec4 centre(0, 0, 0, 0);
    for (int i = 0; i < 8; ++i) {
        const float d = i < 4 ? n : f;
        const vec4 local(kSigns[i % 4][0] * d * h, kSigns[i % 4][1] * d * t, -d, 1.0f);
        vec4 w = view.transform * local;
        // Needed when the view transform has a projective part; a zero w is left undivided.
        if (w.w != 0.0f && w.w != 1.0f)
            w = vec4(w.x / w.w, w.y / w.w, w.z / w.w, 1.0f);
        info.corners[i] = vec4(w.x, w.y, w.z, 1.0f);
        centre = vec4(centre.x + w.x / 8.0f, centre.y + w.y / 8.0f, centre.z + w.z / 8.0f, 1.0f);
    }
    info.centre = centre;
    return info;
}

// Places the light's eye at `reach` from the slice centre and returns the slice's rectangle in
// that view as left, right, bottom, top. Near and far planes are left to the caller.
void ShadowRender::fitCascade(const vec4 slice[8], const vec3& lightZ, float reach, uint32_t mapSize, matrix& view,
                              float extent[4])
{
    vec3 sliceCentre(0, 0, 0);
    for (int i = 0; i < 8; ++i)
        sliceCentre = sliceCentre + xyz(slice[i]) * 0.125f;
    view = lookAtView(sliceCentre + lightZ * reach, sliceCentre);
    const AxisBounds box = boxIn(view, slice, 8);
    const vec3 diagonal = xyz(slice[6]) - xyz(slice[0]);
    // The step is the slice's main diagonal, corner 0 to corner 6, over the map size, so it does
    // not change when the light turns. A map size of zero counts as one.
    const float texel = std::sqrt(cascadeDot3(diagonal, diagonal)) / float(std::max(mapSize, 1u));
    const float padX = (box.max.x - box.min.x) / 1024.0f, padY = (box.max.y - box.min.y) / 1024.0f;
    extent[0] = box.min.x - padX;
    extent[1] = box.max.x + padX;
    extent[2] = box.min.y - padY;
    extent[3] = box.max.y + padY;
    // Each edge drops to a multiple of the step: with a step of 0.5, 3.2 becomes 3.0 and -3.2
    // becomes -3.5. A slice without size has a zero step and is left alone, as dividing by it
    // would fail.
    if (texel > 0.0f)
        for (int i = 0; i < 4; ++i)
            extent[i] = std::floor(extent[i] / texel) * texel;
}

// Clip coordinates span two units and a tile half a unit of the texture, hence the scale of 0.25.
// In x, even cascades cover 0 to 0.5 and odd ones 0.5 to 1.
matrix ShadowRender::cascadeAtlasMatrix(uint32_t cascade, bool flipY)
{
    matrix m;
    m[0] = 0.25f;
    m[5] = flipY ? -0.25f : 0.25f;
    m[12] = (cascade % 2 == 0) ? 0.25f : 0.75f;
    m[13] = cascade < 2 ? 0.75f : 0.25f;
    return m;
}

// Returns true when it has not written the light's mask layer, which makes render() clear it. The
// shared shadow map is filled twice: first with the four cascades, which the projector reads, then
// with one plain view of the scene, which shrink() reads.
bool ShadowRender::drawCascadedShadows(const SceneRenderOptions& options, const Params& params,
                                       const RenderableSet& set, const Light& light, uint32_t index, uint32_t pass)
{
    const float bias = shadowBiasOf(options);
    const View& cameraView = options.view;
    ShadowCascadeInfo info = buildShadowCascadeInfo(cameraView, options.rasterShadowCascadeBias,
                                                    params.renderData->bounds);
    const vec3 z(light.transform[8], light.transform[9], light.transform[10]);
    const vec3 centre = xyz(info.centre);

    vec4 boundCorners[8];
    for (int c = 0; c < 8; ++c) {
        const vec3 p = cornerOf(info.bounds, c);
        boundCorners[c] = vec4(p.x, p.y, p.z, 1.0f);
    }
    const AxisBounds lightBox = boxIn(lookAtView(centre + z, centre), boundCorners, 8);
    // Depth of the grown scene bounds along the light. It serves below as the least depth range of
    // a cascade.
    const float depthSpan = lightBox.max.z - lightBox.min.z;

    const OrthoBox casterBox = calculateOrthoProjection(light.transform, params.renderData->set.renderables);
    if (!casterBox.valid)
        return true;
    const float w = casterBox.extent;
    // Distances are measured from an eye at w along the light's +z axis, and high.z is the end
    // farthest from the light, so this is the far plane of the whole-scene view.
    const float casterFar = w - casterBox.high.z;
    const float casterWidth = casterBox.high.x - casterBox.low.x, casterHeight = casterBox.high.y - casterBox.low.y;
    // At least twice casterFar, so texels that no caster covers hold a value beyond the
    // whole-scene view's far plane.
    const float clearValue =
        2.0f * std::sqrt(casterWidth * casterWidth + casterHeight * casterHeight + casterFar * casterFar);
    rux::Render::setOutput(&mBacking.shadowMapOutput);
    rux::Render::setViewRect(rux::Render::getOutputRect());
    rux::Render::clear(rux::CLEAR_COLOR0 | rux::CLEAR_DEPTH, clearValue, clearValue, clearValue, clearValue, 1.0f);

    const uint32_t size = mBacking.mapSize;
    const uint32_t tile = size / 2;
    const bool flip = rux::Render::getContext().textureOriginTopLeft;
    const bool qualifies = light.hasGel() || light.castShadows;
    float texelScales[4] = {0, 0, 0, 0};
    uint32_t inside = 0;
    for (uint32_t j = 0; j < 4; ++j) {
        // A slice starts at the split where the one before it ended, so the four cover the range
        // without gaps.
        const float from = j == 0 ? 0.0f : info.splits[j - 1];
        const float to = info.splits[j];
        vec4 slice[8];
        vec3 sliceCentre(0, 0, 0);
        for (int i = 0; i < 4; ++i) {
            const vec3 a = xyz(info.corners[i]), b = xyz(info.corners[i + 4]);
            const vec3 p0 = a + (b - a) * from, p1 = a + (b - a) * to;
            slice[i] = vec4(p0.x, p0.y, p0.z, 1.0f);
            slice[i + 4] = vec4(p1.x, p1.y, p1.z, 1.0f);
            // Adds up to the mean of the eight corners, the same point fitCascade looks at. reach
            // is measured from here, so the two have to agree.
            sliceCentre = sliceCentre + (p0 + p1) * 0.125f;
        }
        // The eye goes as far toward the light as the grown scene bounds reach, so that
        // no caster between the slice and the light falls before the near plane.
        float reach = 1.0f, below = 0.0f;
        // d is the signed distance toward the light. Corners between -6 and 9 give reach 9 and
        // below -6, hence a far plane of at least 15 that takes in the whole box.
        for (const vec4& c : boundCorners) {
            const float d = cascadeDot3(xyz(c) - sliceCentre, z);
            reach = std::max(reach, d);
            below = std::min(below, d);
        }
        matrix view;
        float extent[4];
        fitCascade(slice, z, reach, size, view, extent);
        const float l = extent[0], r = extent[1], b = extent[2], t = extent[3];
        const float farPlane = std::max(reach - below, depthSpan);
        const matrix projection = Light::orthographicProjection(l, r, b, t, 0.0f, farPlane);
        info.spans[j][0] = r - l;
        info.spans[j][1] = t - b;
        // Four half-extents over the map size equal one extent over the tile, which is half the
        // map. An extent of 20 in a 4096 map gives 40 / 4096, the same as 20 / 2048. The depth
        // range takes part in the maximum too.
        texelScales[j] = (std::max({0.5f * (r - l), 0.5f * (t - b), 0.5f * farPlane}) * 4.0f + bias) / float(size);
        info.views[j] = view;
        info.textureMatrices[j] = cascadeAtlasMatrix(j, flip).mul44(projection.mul44(view));

        RenderableSet casters;
        // Adds up over the cascades, so an object seen by two of them counts twice; what matters
        // later is whether the sum is zero.
        inside += cullShadowFrustum(projection.mul44(view), set, casters);
        if (qualifies && !casters.empty()) {
            // The map was cleared once before the loop, so each cascade draws into its own tile
            // and must put the full view rectangle back.
            const rux::Rect previous = rux::Render::getViewRect();
            rux::Rect rect;
            rect.x = (j % 2) * tile;
            rect.y = (j / 2) * tile;
            rect.width = rect.height = tile;
            rux::Render::setViewRect(rect);
            {
                pushLightCamera(view, projection);
                rux::Render::pushRasterState(mNoCull.get());
                drawRenderables(params, casters, pass);
                rux::Render::popRasterState();
                SceneRenderer::popCamera();
            }
            rux::Render::setViewRect(previous);
        }
    }

    // The whole-scene shadow of the caster box, as without cascades.
    matrix lightFrame = light.transform;
    // The light's own position is replaced by a point w along its z axis. That point has no offset
    // along the light's x and y axes, so the box limits measured from the world origin hold
    // unchanged in this view.
    lightFrame[12] = z.x * w;
    lightFrame[13] = z.y * w;
    lightFrame[14] = z.z * w;
    matrix lightView = lightFrame;
    if (!lightView.invert())
        lightView = matrix();
    const matrix casterProjection = Light::orthographicProjection(casterBox.low.x, casterBox.high.x, casterBox.low.y, casterBox.high.y,
                                                w - casterBox.low.z, casterFar);
    const matrix casterViewProjection = casterProjection.mul44(lightView);
    bool none = true;
    vec4 corners[8];
    // The volume drawn on screen is that of the whole-scene view, while the shadow lookup uses the
    // cascades passed in `info`. If the corners cannot be found, the layer counts as unwritten.
    if (inside > 0 && qualifies && frustumCorners(casterViewProjection, corners)) {
        LightInfo li;
        li.light = &light;
        li.index = index;
        li.view = lightView;
        li.projection = casterProjection;
        std::copy(texelScales, texelScales + 4, li.normalOffset);
        drawShadowFrustum(options, params, li, corners, &info);
        none = false;
    }

    // The fog's simple shadow redraws the map: the projector above has read the cascades.
    RenderableSet casters;
    cullShadowFrustum(casterViewProjection, set, casters);
    rux::Render::setOutput(&mBacking.shadowMapOutput);
    rux::Render::setViewRect(rux::Render::getOutputRect());
    rux::Render::clear(rux::CLEAR_COLOR0 | rux::CLEAR_DEPTH, clearValue, clearValue, clearValue, clearValue, 1.0f);
    if (qualifies && !casters.empty()) {
        pushLightCamera(lightView, casterProjection);
        rux::Render::pushRasterState(mNoCull.get());
        drawRenderables(params, casters, pass);
        rux::Render::popRasterState();
        SceneRenderer::popCamera();
    }
    // Has to follow the redraw above, or the small copy would hold the four tiles instead of the
    // single view stored with it.
    shrink(index, false);
    mBacking.viewMatrices[index] = lightView;
    mBacking.projectionMatrices[index] = casterProjection;
    mBacking.shadowScales[index] =
        (bias + std::max({casterWidth, casterHeight, casterFar})) / float(kSimpleShadowSize);
    return none;
}

}  // namespace qorv
