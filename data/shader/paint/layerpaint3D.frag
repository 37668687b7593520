// Lays up to SPLOT_COUNT dabs into a stroke buffer's coverage where the geometry lands.
// Each dab maps the surface into its own space, where the tip is the unit disc: on the
// meshes by the world position (a dab reaches one radius off its surface plane, so a dab
// on a seam paints every island its sphere touches), in canvas space by the UV. The
// output is what the batch covers, 1 - prod(1 - a); the blend lays it over what earlier
// batches left uncovered, so dabs accumulate as on the CPU stroke buffer.
#ifndef SPLOT_COUNT
#define SPLOT_COUNT 1
#endif

mat4 uModelBrushMatrix[SPLOT_COUNT];
#ifdef USE_W
mat4 uBrushTipMatrix[SPLOT_COUNT];
#else
// The tip matrix after the dab's: a surface point straight to its tip place.
mat4 uModelBrushTipMatrix[SPLOT_COUNT];
#endif
vec4 uSplotReferenceNormals[SPLOT_COUNT];
float uSplotFlow[SPLOT_COUNT];
// The stroke's opacity, which the composite lays the stroke with (the dab's own share of
// it is in its flow): a dab of none lays nothing.
float uSplotOpacity[SPLOT_COUNT];
float uSplotHardness[SPLOT_COUNT];
float uSplotTightness[SPLOT_COUNT];
// How far each dab's tip is distorted (0: the plain tip), the noise field it is distorted
// by (one per dab seed), and the stroke's seed that every dab's field also takes.
float uSplotWarp[SPLOT_COUNT];
int uSplotSeed[SPLOT_COUNT];
float uNoiseSeed;
int uSplotCount;
// 1 for UV strokes and previews.
float uCanvasSpace;
#ifdef THIN_STROKE
// The radius in texels of the stroke's first dab. A dab narrower than a texel would fall
// between texel centres, laying nothing or a whole texel by where it lands: its disc is
// widened to a texel, its coverage thinned by the same area, so that a thin stroke lays
// paint in proportion to its dabs' size.
float uFirstSplotRadius;
#endif
#ifdef USE_TEXTURE
// The tip image: frames side by side, each spanning the tip's square in tip space; a
// texel's coverage is its luminance times its alpha, then the contrast about one half.
USE_TEXTURE2D(uBrushTip);
int uSplotFrame[SPLOT_COUNT];
// The frame of the draw's first dab: a one-dab draw (a sticker, a per-dab stroke) takes
// its frame from it, not from an array of one.
int uFirstSplotFrame;
int uBrushTipFrameCount;
float uBrushTipContrast;
#endif
#ifdef USE_COMPENSATION_MAP
// The dab's compensation map (one dab a draw): scope texel by tip position over
// uScopeReach; red the z the brush sees there, green the surface's stretch, alpha covered.
USE_TEXTURE2D_NOSAMPLER(uCompensationMap);
int2 uCompensationSize;
float uScopeReach;
float uOcclusion;               // 1: what lies behind the seen surface is left alone
float uOcclusionTolerance;      // in dab radii
float uDistortionCompensation;  // 1: the tip stretches with the surface
#endif
#ifdef USE_STENCIL
// The stencil is laid over the view each dab was painted from: its screen
// view-projection takes the surface point to that view (one for the batch, or one per dab
// when symmetric copies each read the stencil where the brush was).
#include "stencil.h"
#ifdef PER_SPLOT_STENCIL
mat4 uStencilViewProjection[SPLOT_COUNT];
#else
mat4 uStencilViewProjection[1];
#endif
// 1 for a stroke painted in the 2D canvas: its view shows the tile's UV (the matrices
// place the cell), so the stencil is read at the texel's UV, else at its surface point.
int uPaintingCanvas;
#endif
#ifdef SPARSE_BUFFER_SIZE
// Which SPARSE_BUFFER_SIZE^2 blocks of the tile this pass touched (register 1, the first
// load/store slot after the colour target): every texel a dab
// covers marks its block with the pass's reference value (texels of one block write the
// same value, so their order does not matter).
USE_LOADSTORE_TEXTURE2D(float, uSparseness, 1);
int uSparseRef;
// The stroke buffer's size in texels.
int2 uTileSize;
// A pass drawn at 1 / uResolutionDivisor of the tile's size (into the view's corner at
// the origin) marks the blocks of the full-size tile its texels stand for.
int uResolutionDivisor;
#endif
#ifdef USE_FALLOFF
float uMaxAngleCos;
float uFalloffAmount;
#endif
#ifdef OUTPUT_DIRECTION
// Each dab's stroke direction (world, or the canvas stroke's UV with u counted in v's
// units; zero where the dab did not move). The pass lays the unit direction in the
// tile's texel axes, weighted by coverage, into green and blue, and the coverage into red
// (as -ln(1 - coverage)) and alpha.
vec4 uSplotDirections[SPLOT_COUNT];
// 1 where the target sums what the batches lay (a half-float buffer); 0 lays the plain
// coverage (a buffer that cannot hold the sums, such as the brush overlay's).
int uDirectionSummed;
// The stroke buffer's width over its height: a surface direction's u counts that many
// texels for each of v's (the canvas's directions come so already).
float uTileAspect;
#endif
#ifdef OUTPUT_UVS
// A surface laid by the brush: each dab lays the content's square over its tip square
// (the content's top at tip +y, as a tip image lies). With uPlaceContent 1 the coverage
// is scaled by the content's alpha there; with 2 the pass writes, instead of coverage,
// the colour the dabs lay (premultiplied, each dab over the ones before it in the batch)
// with that coverage as alpha, for an "over" blend onto what earlier batches laid.
// uPlacedContentGrey: the content is a grey with its alpha (value, alpha). A content of
// uMaterialFrameCount frames side by side (a sprite sheet) gives each dab the frame of
// its tip frame number. uPlacedContentScale repeats the content (its frame) that many
// times across the dab's square.
USE_TEXTURE2D(tPlacedContent);
int uPlaceContent;
int uPlacedContentGrey;
int uMaterialFrameCount;
vec2 uPlacedContentScale;
#endif

// An integer hash with good avalanche: lattice values of the warp noise.
uint warpHash(uint x)
{
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

// Value noise in -1..1 for each of two components at p, its lattice drawn from `seed`.
vec2 warpNoise(vec2 p, uint seed)
{
    vec2 cell = floor(p);
    vec2 f = p - cell;
    vec2 w = f * f * (3.0 - 2.0 * f);
    int2 c = int2(cell);
    vec2 corners[4];
    for (int k = 0; k < 4; ++k) {
        int2 at = c + int2(k & 1, k >> 1);
        uint h = warpHash(uint(at.x) * 0x9E3779B1u ^ warpHash(uint(at.y) * 0x85EBCA77u ^ seed));
        uint g = warpHash(h ^ 0x68E31DA4u);
        corners[k] = vec2((float)(h >> 8), (float)(g >> 8)) * (2.0 / 16777215.0) - 1.0;
    }
    return mix(mix(corners[0], corners[1], w.x), mix(corners[2], corners[3], w.x), w.y);
}

// Where a warped dab reads its tip for tip-space place t: the place pulled by a noise field
// of the dab's seed, by up to half the tip's reach at warp 1. The tip is first widened by
// the same half, so that a place outside the tip still reads outside it (|t'| >= |t|
// (1 + k) - k >= 1): the warped dab stays within its disc, and its square.
vec2 warpTipPlace(vec2 t, float warp, int dabSeed, float strokeSeed)
{
    float k = 0.5 * clamp(warp, 0.0, 1.0);
    uint seed = warpHash(uint(dabSeed)) ^ warpHash(uint(max(strokeSeed, 0.0)) + 0x632BE5ABu);
    // Three noise cells across the tip, placed by the seed.
    vec2 origin = vec2((float)(seed & 1023u), (float)((seed >> 10) & 1023u));
    return t * (1.0 + k) + k * warpNoise(t * 1.5 + origin, seed);
}

#ifdef USE_TEXTURE
// The tip frame number of dab i.
int splotFrame(int i)
{
#if SPLOT_COUNT == 1
    return uFirstSplotFrame;
#else
    return uSplotFrame[i];
#endif
}
#endif

BEGIN_PARAMS
    INPUT0(vec2, vUV)
    INPUT1(vec3, vWorld)
    INPUT2(vec3, vNormal)
    INPUT3(vec3, vSurface)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    bool canvas = uCanvasSpace > 0.5;
    vec3 at = canvas ? vec3(vUV, 0.0) : vWorld;
    float uncovered = 1.0;
    vec3 placed = vec3(0.0, 0.0, 0.0);
#ifdef OUTPUT_DIRECTION
    // The direction each dab lays over the ones before it in the batch.
    vec2 direction = vec2(0.0, 0.0);
#endif
    for (int i = 0; i < SPLOT_COUNT; ++i) {
        if (i >= uSplotCount)
            break;
        vec4 d = mul(uModelBrushMatrix[i], vec4(at, 1.0));
#ifdef USE_W
        // Screen mode: the matrix is the stroke's view; the dab lies flat over the screen
        // at the point's place in it, whatever the surface's depth. Nothing behind the
        // camera is painted.
        if (!(d.w > 1e-6))
            continue;
        d = vec4(d.xy / d.w, 0.0, 1.0);
        // The tip lies over the divided place, so its matrix follows the division.
        vec2 t = mul(uBrushTipMatrix[i], vec4(d.xy, 0.0, 1.0)).xy;
#else
        // The tip matrix keeps z apart from x and y: the dab's depth does not move the place.
        vec2 t = mul(uModelBrushTipMatrix[i], vec4(at, 1.0)).xy;
#endif
        if (!canvas && abs(d.z) >= 1.0)
            continue;
        if (!(uSplotOpacity[i] > 0.0))
            continue;
        // The surface is measured where the texel lies; the tip is read where the warp
        // takes it.
        vec2 measured = t;
        if (uSplotWarp[i] > 0.0)
            t = warpTipPlace(t, uSplotWarp[i], uSplotSeed[i], uNoiseSeed);
        float r = length(t);
#ifdef THIN_STROKE
        // Unset (0): the plain dab.
        float widen = uFirstSplotRadius > 0.0 ? max(1.0, 1.0 / max(uFirstSplotRadius, 1e-3)) : 1.0;
        r /= widen;
#endif
        // Where the texel lies in the dab's tip square.
        vec2 tipAt = t;
#ifdef USE_COMPENSATION_MAP
        if (!canvas) {
            // Scope row 0 is tip y = -uScopeReach, whatever the context's row order.
            vec2 s = measured / uScopeReach;
            int2 q = clamp(int2(floor((s * 0.5 + 0.5) * vec2((float)uCompensationSize.x, (float)uCompensationSize.y))),
                           int2(0, 0), uCompensationSize - int2(1, 1));
            vec4 seen = uCompensationMap.Load(int3(q, 0));
            if (seen.a > 0.0) {
                if (uOcclusion > 0.5 && d.z < seen.r - uOcclusionTolerance)
                    continue;
                if (uDistortionCompensation > 0.5)
                    r *= max(seen.g, 1.0);
            }
        }
#endif
#ifdef USE_TEXTURE
        // Compensation stretches the square as it does the disc.
        vec2 square = length(t) > 0.0 ? t * (r / length(t)) : t;
        if (!(abs(square.x) < 1.0 && abs(square.y) < 1.0))
            continue;
        tipAt = square;
        int frames = max(uBrushTipFrameCount, 1);
        int frame = splotFrame(i) % frames;
        if (frame < 0)
            frame += frames;
        vec2 tipUV = vec2(((float)frame + square.x * 0.5 + 0.5) / (float)frames, 0.5 - square.y * 0.5);
        // Filtering stays inside the frame: its edge does not fetch the next frame's or,
        // wrapping, the far edge's texels.
        uint tipW, tipH, tipLevels;
        imageSize2D(uBrushTip, tipW, tipH, tipLevels);
        vec2 halfTexel = vec2(0.5 / (float)max(tipW, 1u), 0.5 / (float)max(tipH, 1u));
        tipUV = clamp(tipUV, vec2((float)frame / (float)frames + halfTexel.x, halfTexel.y),
                      vec2((float)(frame + 1) / (float)frames - halfTexel.x, 1.0 - halfTexel.y));
        vec4 tip = texture2DLod(uBrushTip, tipUV, 0.0);
        float a = clamp((dot(tip.rgb, vec3(0.299, 0.587, 0.114)) * tip.a - 0.5) * uBrushTipContrast + 0.5, 0.0, 1.0);
#else
        if (!(r < 1.0))
            continue;
        float h = clamp(uSplotHardness[i], 0.0, 1.0);
        float a = 1.0;
        if (r > h) {
            float s = (r - h) / (1.0 - h);
            float smoothFall = 1.0 - s * s * (3.0 - 2.0 * s);
            a = pow(max(smoothFall, 0.0), 2.0 - 1.5 * clamp(uSplotTightness[i], 0.0, 1.0));
        }
#endif
        a *= clamp(uSplotFlow[i], 0.0, 1.0);
#ifdef THIN_STROKE
        a /= widen * widen;
#endif
#ifdef USE_STENCIL
        vec4 viewed = uPaintingCanvas != 0 ? vec4(vUV, 0.0, 1.0) : vec4(vSurface, 1.0);
#ifdef PER_SPLOT_STENCIL
        vec4 sc = mul(uStencilViewProjection[i], viewed);
#else
        vec4 sc = mul(uStencilViewProjection[0], viewed);
#endif
        // Behind the view's camera the stencil covers nothing.
        a *= sc.w > 0.0 ? stencilAt(sc.xy / sc.w) : 0.0;
#endif
#ifdef USE_FALLOFF
        // Surfaces turned away from the dab fade out from the falloff's start to the
        // largest angle; a surface without a normal keeps the dab.
        vec3 reference = uSplotReferenceNormals[i].xyz;
        if (!canvas && dot(reference, reference) > 0.0 && dot(vNormal, vNormal) > 0.0) {
            float c = dot(normalize(vNormal), normalize(reference));
            float start = mix(1.0, uMaxAngleCos, 1.0 - uFalloffAmount);
            a *= start > uMaxAngleCos ? clamp((c - uMaxAngleCos) / (start - uMaxAngleCos), 0.0, 1.0)
                                      : (c >= uMaxAngleCos ? 1.0 : 0.0);
        }
#endif
#ifdef OUTPUT_UVS
        if (uPlaceContent != 0) {
            vec2 at = vec2(tipAt.x * 0.5 + 0.5, 0.5 - tipAt.y * 0.5) * uPlacedContentScale;
#ifdef USE_TEXTURE
            int sheet = max(uMaterialFrameCount, 1);
            if (sheet > 1) {
                int cell = splotFrame(i) % sheet;
                if (cell < 0)
                    cell += sheet;
                // Filtering stays inside the frame.
                uint contentW, contentH, contentLevels;
                imageSize2D(tPlacedContent, contentW, contentH, contentLevels);
                float half = 0.5 / (float)max(contentW, 1u);
                at.x = clamp(((float)cell + frac(at.x)) / (float)sheet, (float)cell / (float)sheet + half,
                             (float)(cell + 1) / (float)sheet - half);
            }
#endif
            vec4 m = texture2DLod(tPlacedContent, at, 0.0);
            if (uPlacedContentGrey != 0)
                m = vec4(m.r, m.r, m.r, m.g);
            a *= clamp(m.a, 0.0, 1.0);
            placed = m.rgb * a + placed * (1.0 - a);
        }
#endif
#ifdef OUTPUT_DIRECTION
        // In the tile's texel axes: along the surface's tangent and bitangent, u counted
        // in texels of v; on the canvas the stroke's own, which come so. A dab that did
        // not move lays the flat direction.
        vec2 along = canvas ? uSplotDirections[i].xy
                            : mul(uModelBrushMatrix[i], vec4(uSplotDirections[i].xyz, 0.0)).xy;
#ifndef USE_W
        if (!canvas)
            along.x *= uTileAspect;
#endif
        vec2 unit = dot(along, along) > 0.0 ? normalize(along) : vec2(0.0, 0.0);
        direction = unit * a + direction * (1.0 - a);
#endif
        uncovered *= 1.0 - a;
    }
    float covered = 1.0 - uncovered;
#ifdef SPARSE_BUFFER_SIZE
    if (covered > 0.0 && uTileSize.x > 0 && uTileSize.y > 0) {
        // The reduced view lies in the output's bottom-left corner; fragment rows count
        // from the top.
        float divisor = (float)max(uResolutionDivisor, 1);
        float rows = (float)uTileSize.y;
        int2 texel = int2(IN_POSITION.x * divisor, rows - (rows - IN_POSITION.y) * divisor);
        int2 block = clamp(texel * SPARSE_BUFFER_SIZE / uTileSize, int2(0, 0),
                           int2(SPARSE_BUFFER_SIZE - 1, SPARSE_BUFFER_SIZE - 1));
        uSparseness[block] = vec4((float)uSparseRef / 255.0, 0.0, 0.0, 0.0);
    }
#endif
#ifdef OUTPUT_UVS
    if (uPlaceContent == 2) {
        OUT_COLOR0 = vec4(placed, covered);
        return;
    }
#endif
#ifdef OUTPUT_DIRECTION
    // Added to what earlier batches laid (the buffer is half-float, so signed): green and
    // blue sum the coverage-weighted direction, whose direction is the overlap's mean, and
    // red sums -ln(1 - coverage), so 1 - exp(-red) is the batches' union as the plain
    // pass lays it. A full coverage is held as 1 - 2^-24. Alpha keeps the larger coverage.
    if (uDirectionSummed != 0)
        OUT_COLOR0 = vec4(-log(max(1.0 - covered, 5.96e-8)), direction, covered);
    else
        OUT_COLOR0 = vec4(covered, covered, covered, covered);
#else
    OUT_COLOR0 = vec4(covered, covered, covered, covered);
#endif
}
