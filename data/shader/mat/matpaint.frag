// Paint fill: the material's surface in texture space, albedo with coverage, then
// roughness, reflectance, occlusion and emission (see merge/paintMerge.frag). With
// LAYER_COMPUTE the same runs as a compute stage over the layer's texels, for a flat
// surface facing the viewer.
// A Tube stroke (SPLINE_TUBE) evaluates the material once its walk has found the record:
// its caller compiles it with MATERIAL_TEXTURE_GRADS, so that the texture reads take the
// steps the tube gives, measured before the walk. (A define here would come too late:
// the material's subroutines precede this text.)
#include "data/shader/mat/matTextureSpace.h"

#ifdef LAYER_COMPUTE
USE_LOADSTORE_TEXTURE2D(float, tPaintColor, 0);
USE_LOADSTORE_TEXTURE2D(float, tPaintSurface, 1);
int4 uLayerRect; // width, height

COMPUTE(8, 8, 1)
{
    uint2 p = DISPATCH_THREAD_ID.xy;
    if (int(p.x) >= uLayerRect.x || int(p.y) >= uLayerRect.y)
        return;
    float2 uv = (float2(p) + 0.5) / float2(max(uLayerRect.xy, int2(1, 1)));
    float3 position = float3(uv, 0.0);
    MaterialState m = matTextureSpaceState(position, float3(0.0, 0.0, 1.0), float3(1.0, 0.0, 0.0),
                                           float3(0.0, 1.0, 0.0), float4(uv, uv), float4(1.0, 1.0, 1.0, 1.0),
                                           position, float3(0.0, 0.0, 1.0), float2(p));
    float4 o0 = float4(0.0, 0.0, 0.0, 0.0);
    float4 o1 = float4(0.0, 0.0, 0.0, 0.0);
    matMergeMain(m, o0, o1);
    tPaintColor[p] = o0;
    tPaintSurface[p] = o1;
}
#elif defined(MATERIAL_SURFACE_FILL) && defined(SPLINE_TUBE)
// A material surface fill of channel LAYER_OUTPUT laying a Tube stroke straight into the
// channel's target (paint/tubefill.frag tells how): the material is evaluated on the
// flat square its fill draws, at the point the tube places (one square repeating),
// selected and adjusted as the fill's are, and laid over the target's state before the
// stroke.
#include "data/shader/paint/layer/materialsurfaceadjust.h"
#include "data/shader/mat/matChannelValue.h"
float4 uSurfaceFillDefault;
// uTileCoords, the tile's.
#include "data/shader/paint/layer/splines/splinesegments.h"
// The fragment's pixel, for what the material reads by it.
static float2 sTubePixel = float2(0.0, 0.0);
// The content coordinates' steps to the next pixel in x (xy) and y (zw).
static float4 sTubeContentSteps = float4(0.0, 0.0, 0.0, 0.0);
#define TUBE_CONTENT_FOOTPRINT
void tubeContentFootprint(float4 steps) { sTubeContentSteps = steps; }
#define TUBE_OWN_CONTENT
vec4 tubeContentAt(vec2 at)
{
    // v runs down the content's square: its steps turn with it.
    float2 dx = sTubeContentSteps.xy * float2(1.0, -1.0);
    float2 dy = sTubeContentSteps.zw * float2(1.0, -1.0);
    gMatTexCoordDx = float4(dx, dx);
    gMatTexCoordDy = float4(dy, dy);
    // The point on the square steps as the coordinates do, v unturned.
    gMatPositionDx = float3(sTubeContentSteps.xy, 0.0);
    gMatPositionDy = float3(sTubeContentSteps.zw, 0.0);
    // As the fill's quad lays the tile (u, v): its coordinates run up the target.
    float2 q = frac(at);
    float2 uv = float2(q.x, 1.0 - q.y) + float2((float)uTileCoords.x, (float)uTileCoords.y);
    float3 position = float3(q, 0.0);
    MaterialState m = matTextureSpaceState(position, float3(0.0, 0.0, 1.0), float3(1.0, 0.0, 0.0),
                                           float3(0.0, 1.0, 0.0), float4(uv, uv), float4(1.0, 1.0, 1.0, 1.0),
                                           position, float3(0.0, 0.0, 1.0), sTubePixel);
    float4 o0 = float4(0.0, 0.0, 0.0, 0.0);
    float4 o1 = float4(0.0, 0.0, 0.0, 0.0);
    matMergeMain(m, o0, o1);
    return surfaceAdjust(surfaceSelect(matChannelValue(m, o0, o1, uSurfaceFillDefault)));
}
// A sheet's cells are inset by half a texel of the square the fill would draw.
uint2 tubeContentSize() { return uint2(512u, 512u); }
#include "data/shader/paint/tubecoverage.h"

BEGIN_PARAMS
#ifdef SPARSE_QUADS
    INPUT0(vec2, vCorner)
#else
    INPUT0(vec2, vUV)
    INPUT1(vec3, vWorld)
    INPUT2(vec3, vNormal)
#endif
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    sTubePixel = IN_POSITION.xy;
    vec4 laid;
#ifdef SPARSE_QUADS
    bool kept = tubeFragment(IN_POSITION, vec2(0.0, 0.0), vec3(0.0, 0.0, 0.0), laid);
#else
    bool kept = tubeFragment(IN_POSITION, vUV, vWorld, laid);
#endif
    if (!kept)
        discard;
    OUT_COLOR0 = laid;
}
#else
#ifdef MATERIAL_SURFACE_FILL
// A material surface fill of channel LAYER_OUTPUT: its value from the evaluated surface
// (uSurfaceFillDefault for channels a material has no value for), selected, adjusted and
// blended over the backing as the surface's own fills are.
#include "data/shader/paint/layer/layerblend.h"
#include "data/shader/paint/layer/materialsurfaceadjust.h"
#include "data/shader/mat/matChannelValue.h"
float4 uSurfaceFillDefault;
#endif
BEGIN_PARAMS
    INPUT0(vec3, vPosition)
    INPUT1(vec3, vNormal)
    INPUT2(vec3, vTangent)
    INPUT3(vec3, vBitangent)
    INPUT4(vec4, vTexCoord)
    INPUT5(vec4, vColor)
    INPUT6(vec3, vObjectPosition)
    INPUT7(vec3, vObjectNormal)
    OUTPUT_COLOR0(vec4)
#ifndef MATERIAL_SURFACE_FILL
    OUTPUT_COLOR1(vec4)
#endif
END_PARAMS
{
    MaterialState m = matTextureSpaceState(vPosition, vNormal, vTangent, vBitangent, vTexCoord, vColor,
                                           vObjectPosition, vObjectNormal, IN_POSITION.xy);
    float4 o0 = float4(0.0, 0.0, 0.0, 0.0);
    float4 o1 = float4(0.0, 0.0, 0.0, 0.0);
    matMergeMain(m, o0, o1);
#ifdef MATERIAL_SURFACE_FILL
    int2 p = int2(IN_POSITION.xy);
    vec4 content = surfaceAdjust(surfaceSelect(matChannelValue(m, o0, o1, uSurfaceFillDefault)));
    LAYER_STORE(p, layerBlend(LAYER_BLEND, layerBacking(p), content, layerWeight(p)));
#else
    OUT_COLOR0 = o0;
    OUT_COLOR1 = o1;
#endif
}
#endif
