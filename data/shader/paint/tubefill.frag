// A Tube stroke laid straight into a channel target: the tile's meshes are drawn flat in
// UV (layerpaint3d.vert) and every texel takes the coverage of the tube, the union of
// the stroke's segment records around its world position (each record's half width is
// uSplineHalfWidth times its ends' weights), then lays the tube's colour over the
// texel's state from before the tube (tTargetCopy), so a stroke drawn again as a whole
// tube on every run never lays itself twice. Erasing takes the coverage off the alpha.
// With USE_STENCIL the brush stencil holds the tube back where its image is dark.
// With PER_SPLOT_STENCIL each symmetric copy of the stroke reads the stencil through its
// own view (the stroke's view with the copy's transform undone), so a copy lets paint
// through where the stencil lies over the brush itself: uSymmetryRecordRanges holds copy
// c's (first, count) among the tile's records, uSymmetryCopies how many copies there are
// (at most SYMMETRY_COUNT, the arrays' size: one program serves every count).
// Into a target of 8 bits a component the laid colour is dithered by one step
// (uTubeDitherStep; 0 for wider targets), so a soft edge or a colour between two steps
// does not band: the seed (uLayerDitherSeed) is new for every draw. Texels the tube does
// not reach keep their value exactly. With uTubeDitherSRGB the target encodes on store,
// so the step is taken in the encoded values. The project's pixel selection holds the
// tube to its selected texels (uTubeSelectionMode 1: tTubeSelection's first channel over
// the tile; 2: the selection lies on other tiles, none of this one is painted).
#include "layer/layerdither.h"
#include "layer/splines/splinesegments.h"
#ifdef USE_STENCIL
// The brush stencil laid over the view the stroke was painted from: the view-projection
// takes the texel's world position into that view.
#include "stencil.h"
#ifdef PER_SPLOT_STENCIL
mat4 uStencilViewProjection[SYMMETRY_COUNT];
int4 uSymmetryRecordRanges[SYMMETRY_COUNT];
int uSymmetryCopies;
#else
mat4 uStencilViewProjection[1];
#endif
float tubeStencil(int copy, vec3 world)
{
    vec4 sc = mul(uStencilViewProjection[copy], vec4(world, 1.0));
    // Behind the view's camera the stencil covers nothing.
    return sc.w > 0.0 ? stencilAt(sc.xy / sc.w) : 0.0;
}
#endif

USE_TEXTURE2D_NOSAMPLER(tTargetCopy);
int2 uOutputSize;
// Straight colour; alpha the stroke's opacity.
vec4 uTubeColor;
float uTubeErase;
// The target holds a grey channel's value and alpha: laid like a colour, the value
// standing for its red.
int uTubeValueAlpha;
float uTubeDitherStep;
float uTubeDitherSRGB;
USE_TEXTURE2D_NOSAMPLER(tTubeSelection);
int uTubeSelectionMode;
USE_TEXTURE2D(tTubeContent);
int uTubeContentMode;

// Where p lies on record r: (distance along the stroke over the tube's width, across the
// record's local width from 0 to 1).
vec2 tubeContentUV(uint r, vec3 p, bool flat)
{
    SplineSpan s = splineSpan(r, flat);
    vec3 d = s.b - s.a;
    float dd = dot(d, d);
    float t = dd > 0.0 ? saturate(dot(p - s.a, d) / dd) : 0.0;
    float along = splineLoad1(r, 24u) - splineLoad1(r, 27u) * (1.0 - t);
    vec3 side = lerp(splineLoad3(r, 6u), splineLoad3(r, 9u), t);
    if (flat)
        side.z = 0.0;
    float sideLength = length(side);
    float h = uSplineHalfWidth * lerp(s.wa, s.wb, t) * splineTaper(r, t);
    float across = sideLength > 0.0 && h > 0.0 ? dot(p - (s.a + d * t), side / sideLength) / h : 0.0;
    float width = max(2.0 * uSplineHalfWidth, 1e-6);
    return vec2(along / width, saturate(0.5 + 0.5 * across));
}

// How much of the target's texel is selected; the selection may be of another size
// than the target.
float tubeSelected(int2 texel)
{
    if (uTubeSelectionMode == 0)
        return 1.0;
    if (uTubeSelectionMode != 1)
        return 0.0;
    uint w, h;
    tTubeSelection.GetDimensions(w, h);
    int2 size = int2((int)w, (int)h);
    int2 s = clamp(texel * size / max(uOutputSize, int2(1, 1)), int2(0, 0), size - int2(1, 1));
    return saturate(tTubeSelection.Load(int3(s, 0)).r);
}

float tubeEncode(float c)
{
    c = saturate(c);
    return c <= 0.0031308 ? c * 12.92 : 1.055 * pow(c, 1.0 / 2.4) - 0.055;
}

float tubeDecode(float c)
{
    c = saturate(c);
    return c <= 0.04045 ? c / 12.92 : pow((c + 0.055) / 1.055, 2.4);
}

// v moved by an offset strictly inside half a step either way, so a value already on a
// step stays on it.
vec4 tubeDither(vec4 v, int2 texel)
{
    float n = (layerDitherNoise(texel) + 0.5 / 16777216.0 - 0.5) * uTubeDitherStep;
    if (uTubeDitherSRGB > 0.5)
        return vec4(tubeDecode(tubeEncode(v.r) + n), tubeDecode(tubeEncode(v.g) + n), tubeDecode(tubeEncode(v.b) + n),
                    v.a + n);
    return v + vec4(n, n, n, n);
}

BEGIN_PARAMS
    INPUT0(vec2, vUV)
    INPUT1(vec3, vWorld)
    INPUT2(vec3, vNormal)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    // Texel row 0 is v = 0 whatever the context's row order (the vertex stage sees to it).
    int2 texel = clamp(int2(floor(vUV * vec2((float)uOutputSize.x, (float)uOutputSize.y))), int2(0, 0),
                       uOutputSize - int2(1, 1));
    vec4 stored = tTargetCopy.Load(int3(texel, 0));
    vec4 before = uTubeValueAlpha != 0 ? vec4(stored.r, stored.r, stored.r, stored.g) : stored;
    bool flat;
    vec3 p = splinePoint(vUV, vWorld, flat);
    float aa = max(length(fwidth(p)), 1e-6);
    float cover = 0.0;
    // The record covering the texel most places the content along the tube.
    float bestCover = 0.0;
    uint best = 0u;
#ifdef PER_SPLOT_STENCIL
    if (splineNearBounds(p, aa)) {
        for (int c = 0; c < min(uSymmetryCopies, SYMMETRY_COUNT); ++c) {
            uint first = (uint)uSymmetryRecordRanges[c].x;
            uint count = (uint)uSymmetryRecordRanges[c].y;
            float copyCover = 0.0;
            for (uint k = 0u; k < count; ++k) {
                float c = splineRecordCoverage(first + k, p, flat, aa);
                copyCover = max(copyCover, c);
                if (c > bestCover) {
                    bestCover = c;
                    best = first + k;
                }
            }
            if (copyCover > 0.0)
                cover = max(cover, copyCover * tubeStencil(c, vWorld));
        }
    }
    float a = cover * saturate(uTubeColor.a);
#else
    if (splineNearBounds(p, aa)) {
        uint first = (uint)uSplineSegmentRange.x;
        uint count = (uint)uSplineSegmentRange.y;
        for (uint k = 0u; k < count; ++k) {
            float c = splineRecordCoverage(first + k, p, flat, aa);
            if (c > bestCover) {
                bestCover = c;
                best = first + k;
            }
        }
        cover = bestCover;
    }
    float a = cover * saturate(uTubeColor.a);
#ifdef USE_STENCIL
    a *= tubeStencil(0, vWorld);
#endif
#endif
    a *= tubeSelected(texel);
    vec3 colour = uTubeColor.rgb;
    if (uTubeContentMode != 0 && a > 0.0) {
        vec2 at = uTubeContentMode == 1
                      ? (vec2(texel) + vec2(0.5, 0.5)) / vec2((float)uOutputSize.x, (float)uOutputSize.y)
                      : tubeContentUV(best, p, flat);
        vec4 content = texture2DLod(tTubeContent, at, 0.0);
        colour = content.rgb;
        a *= saturate(content.a);
    }
    vec4 laid;
    if (uTubeErase > 0.5)
        laid = vec4(before.rgb, before.a * (1.0 - a));
    else
        laid = vec4(lerp(before.rgb, colour, a), before.a + a * (1.0 - before.a));
    if (a > 0.0 && uTubeDitherStep > 0.0)
        laid = tubeDither(laid, texel);
    if (uTubeValueAlpha != 0)
        laid = a > 0.0 ? vec4(laid.r, laid.a, 0.0, 1.0) : stored;
    OUT_COLOR0 = laid;
}
