/*
 * Draws a stroke's dabs into a stroke buffer on the GPU. paintStrokePortion groups the dabs into
 * batches, chooses a shader program for each batch, uploads the dabs' values as uniform arrays and
 * draws the meshes' UV cells, scissored to the texels the batch can reach. The free functions set
 * parameters for the bound program, so they are called after setShader. The painter creates its
 * blend and raster states once, in its constructor, and saves and restores the render state around
 * the pass. Counts and footprint describe the latest call. Sticker brushes off the canvas leave
 * for paintSticker before any render state changes.
 */
#include "paint/StrokeMeshPaint.h"

#include "core/Log.h"
#include "geometry/Mesh.h"
#include "geometry/MeshBuffer.h"
#include "image/texture/LayerPaintSupport.h"
#include "paint/Brush.h"
#include "paint/StencilWidget.h"
#include "paint/CompensationMap.h"
#include "paint/PaintBatches.h"
#include "paint/StrokeBufferGpu.h"
#include "paint/sticker/StickerBuffer.h"
#include "paint/sticker/StickerSolver.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"

#include <algorithm>
#include <cmath>

namespace qorv {

// Compares how strongly the matrix scales world space into clip y and clip x. With an x scale of 1
// and a y scale of 1.5 the view is 1.5 times as wide as high. The translation elements 12 and 13
// stay out, so moving the camera does not change the result.
float stencilViewAspect(const matrix& viewProjection)
{
    // Clip x and y are rows 0 and 1 of the matrix (its elements 0, 4, 8 and 1, 5, 9).
    const float* m = viewProjection.m;
    const float x = std::sqrt(m[0] * m[0] + m[4] * m[4] + m[8] * m[8]);
    const float y = std::sqrt(m[1] * m[1] + m[5] * m[5] + m[9] * m[9]);
    const float a = y / x;
    // A zero x row makes the quotient infinite or NaN; such a matrix, or one with a zero y row,
    // counts as a square view.
    return x > 0.0f && std::isfinite(a) && a > 0.0f ? a : 1.0f;
}

void applyCommonPaintUniforms(bool canvas, uint32_t noiseSeed, int width, int height)
{
    const bool flipped = !rux::Render::getContext().textureOriginTopLeft;
    rux::Render::setParam1f(RUX_PARAM("uFlip"), flipped ? 1.0f : -1.0f);
    rux::Render::setParam1f(RUX_PARAM("uCanvasSpace"), canvas ? 1.0f : 0.0f);
    // The remainder keeps the seed small enough for a float to hold exactly: 123456 becomes 456.
    // Seeds that differ by a multiple of 1000 therefore give the same value.
    rux::Render::setParam1f(RUX_PARAM("uNoiseSeed"), float(noiseSeed % 1000u));
    rux::Render::setParam1f(RUX_PARAM("uTileAspect"), height > 0 ? float(width) / float(height) : 1.0f);
}

// Packs the batch into flat arrays, one slot per dab in the same order, so that index k in the
// program means the same dab in each array. The matching program must be bound first.
void setSplotArrays(const GPUSplot* dabs, size_t count)
{
    constexpr size_t kMost = StrokeBufferGpu::kDabsPerPass;
    // The stack arrays hold kMost dabs; the clamp keeps a longer list from writing past them, and
    // the dabs beyond it are not uploaded.
    count = std::min(count, kMost);
    float brushMatrices[kMost * 16], brushTipMatrices[kMost * 16], tipMatrices[kMost * 16];
    float normals[kMost * 4];
    float flow[kMost], opacity[kMost], hardness[kMost], tightness[kMost];
    for (size_t k = 0; k < count; ++k) {
        const GPUSplot& dab = dabs[k];
        const matrix modelBrush = dab.projection.mul44(dab.worldToDab);
        // Builds on the product just made, so the program gets the dab's mapping both with and
        // without the tip's transform.
        const matrix modelBrushTip = dab.tipTransform.mul44(modelBrush);
        std::copy(modelBrush.m, modelBrush.m + 16, brushMatrices + 16 * k);
        std::copy(modelBrushTip.m, modelBrushTip.m + 16, brushTipMatrices + 16 * k);
        std::copy(dab.tipTransform.m, dab.tipTransform.m + 16, tipMatrices + 16 * k);
        normals[4 * k] = dab.referenceNormal.x;
        normals[4 * k + 1] = dab.referenceNormal.y;
        normals[4 * k + 2] = dab.referenceNormal.z;
        normals[4 * k + 3] = 0.0f;
        flow[k] = dab.flow;
        opacity[k] = dab.opacity;
        hardness[k] = dab.hardness;
        tightness[k] = dab.tightness;
    }
    // Each upload is limited to the n slots filled above; the rest of the arrays is uninitialised.
    const uint32_t n = uint32_t(count);
    rux::Render::setParam1i(RUX_PARAM("uSplotCount"), int32_t(n));
    rux::Render::setParam44f(RUX_PARAM("uModelBrushMatrix"), brushMatrices, n);
    rux::Render::setParam44f(RUX_PARAM("uModelBrushTipMatrix"), brushTipMatrices, n);
    rux::Render::setParam44f(RUX_PARAM("uBrushTipMatrix"), tipMatrices, n);
    rux::Render::setParam4f(RUX_PARAM("uSplotReferenceNormals"), normals, n);
    rux::Render::setParam1f(RUX_PARAM("uSplotFlow"), flow, n);
    rux::Render::setParam1f(RUX_PARAM("uSplotOpacity"), opacity, n);
    rux::Render::setParam1f(RUX_PARAM("uSplotHardness"), hardness, n);
    rux::Render::setParam1f(RUX_PARAM("uSplotTightness"), tightness, n);
}

void setSplotFrames(const GPUSplot* dabs, size_t count)
{
    constexpr size_t kMost = StrokeBufferGpu::kDabsPerPass;
    count = std::min(count, kMost);
    int32_t frame[kMost];
    for (size_t k = 0; k < count; ++k)
        frame[k] = dabs[k].frame;
    rux::Render::setParam1i(RUX_PARAM("uSplotFrame"), frame, uint32_t(count));
    // An empty list has no first dab to read, so frame 0 goes in its place.
    rux::Render::setParam1i(RUX_PARAM("uFirstSplotFrame"), count ? dabs[0].frame : 0);
}

// Uploads the per-dab values that vary the tip and record the stroke's direction. The flag summed
// must agree with the blend state in use, since it tells the program whether batches add up in the
// buffer.
void setSplotWarpAndDirections(const GPUSplot* dabs, size_t count, bool summed)
{
    constexpr size_t kMost = StrokeBufferGpu::kDabsPerPass;
    count = std::min(count, kMost);
    float warp[kMost];
    int32_t seed[kMost];
    float directions[kMost * 4];
    for (size_t k = 0; k < count; ++k) {
        warp[k] = dabs[k].warp;
        // The program hashes the seed's bits: the unsigned value goes as it is.
        seed[k] = int32_t(dabs[k].seed);
        const vec4& d = dabs[k].direction;
        directions[4 * k] = d.x, directions[4 * k + 1] = d.y, directions[4 * k + 2] = d.z;
        directions[4 * k + 3] = 0.0f;
    }
    const uint32_t n = uint32_t(count);
    rux::Render::setParam1f(RUX_PARAM("uSplotWarp"), warp, n);
    rux::Render::setParam1i(RUX_PARAM("uSplotSeed"), seed, n);
    rux::Render::setParam4f(RUX_PARAM("uSplotDirections"), directions, n);
    rux::Render::setParam1i(RUX_PARAM("uDirectionSummed"), summed ? 1 : 0);
}

// Runs a default permutation through the key adjustment and checks whether the direction output is
// switched on. The answer thus depends on the situation alone, not on the brush.
bool paintWritesDirection(const PaintShaderSituation& situation)
{
    return (adjustPaintShaderKey(PaintShaderPermutation(), situation).flags & PaintOutputDirection) != 0;
}

void bindPaintBrushTip(const rux::Texture& tip, const Brush& brush, bool squareTip)
{
    // The white square and any image less than two texels wide or high count as a single frame, so
    // there is nothing to divide into animation frames.
    const bool frames = !squareTip && tip.getDesc().width >= 2 && tip.getDesc().height >= 2;
    rux::Render::setParamTex(RUX_PARAM("uBrushTip"), &tip);
    rux::Render::setParam1i(RUX_PARAM("uBrushTipFrameCount"), frames ? std::max(brush.texFrames, 1) : 1);
    rux::Render::setParam1f(RUX_PARAM("uBrushTipContrast"), squareTip ? 1.0f : brush.texContrast);
}

// Needs at least one dab and a non-null stencil texture, as dabs[0] and the texture are read
// without a check; the caller clears the stencil flags when there is no image. The aspect comes
// from the first dab's view even when several views are uploaded.
void setupStencil(const BrushStencilSettings& stencil, const GPUSplot* dabs, size_t views, const vec2* canvasCell)
{
    const matrix& view = dabs[0].screenViewProjection;
    StencilWidget::bindStencil(stencil, stencilViewAspect(view), &stencil.texture->getTexture());
    // On the canvas this shifts positions by the tile's UV cell before the view is applied;
    // elsewhere the matrix stays as constructed.
    matrix cell;
    if (canvasCell)
        cell.translate(canvasCell->x, canvasCell->y, 0.0f);
    float viewMatrices[StrokeBufferGpu::kDabsPerPass * 16];
    views = std::min(views, size_t(StrokeBufferGpu::kDabsPerPass));
    for (size_t k = 0; k < views; ++k) {
        const matrix m = dabs[k].screenViewProjection.mul44(cell);
        std::copy(m.m, m.m + 16, viewMatrices + 16 * k);
    }
    rux::Render::setParam44f(RUX_PARAM("uStencilViewProjection"), viewMatrices, uint32_t(views));
    rux::Render::setParam1i(RUX_PARAM("uPaintingCanvas"), canvasCell ? 1 : 0);
}

namespace {

// Upper limit for a batch. It has to stay within StrokeBufferGpu::kDabsPerPass, because the
// uniform helpers cut longer lists while the program is still built for the full count.
constexpr size_t kMeshPaintMaxDabs = 13;
// Dabs narrower than this many texels draw with the thin-stroke program.
constexpr float kMeshPaintThinRadius = 5.0f;

// Texel bounds x0, y0, x1, y1 (exclusive ends); empty when x1 <= x0.
struct MeshPaintBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    void add(const MeshPaintBox& b)
    {
        // An empty box may hold any coordinates; merging its zeros would stretch the union to the
        // origin.
        if (b.empty())
            return;
        if (empty()) {
            *this = b;
            return;
        }
        x0 = std::min(x0, b.x0), y0 = std::min(y0, b.y0), x1 = std::max(x1, b.x1), y1 = std::max(y1, b.y1);
    }
};

// The texels of UV bounds in a width x height tile, a texel more on each side for the
// rasteriser's rounding.
MeshPaintBox meshPaintTexels(float u0, float v0, float u1, float v1, int width, int height)
{
    // Mesh UVs are outside input: a NaN never reaches the integer conversion.
    MeshPaintBox b;
    if (!std::isfinite(u0) || !std::isfinite(v0) || !std::isfinite(u1) || !std::isfinite(v1))
        return b;
    // Clamps while still in double, because converting a huge UV to int first would be undefined.
    auto clampTo = [](double x, int n) { return int(std::clamp(x, 0.0, double(n))); };
    // In a tile 1024 wide, u from 0.25 to 0.5 gives 255 to 513: texels 256 to 512 with one more on
    // each side. At the tile's edge the extra texel is clamped away.
    b.x0 = clampTo(std::floor(double(u0) * width) - 1.0, width);
    b.x1 = clampTo(std::ceil(double(u1) * width) + 1.0, width);
    b.y0 = clampTo(std::floor(double(v0) * height) - 1.0, height);
    b.y1 = clampTo(std::ceil(double(v1) * height) + 1.0, height);
    return b;
}

// What a batch of dabs can touch of one sub-mesh in cell (cellU, cellV): the UVs of
// the triangles that reach into the dabs' bounding boxes. Without CPU mesh data, the
// whole tile.
MeshPaintBox meshPaintReach(const PaintMeshDraw& draw, const std::vector<GPUSplot>& dabs, const PaintBatch& batch,
                            int cellU, int cellV, int width, int height)
{
    const Mesh* mesh = draw.mesh;
    const float* positions = mesh ? mesh->attrib(Mesh::AttribPosition) : nullptr;
    const float* uvs = mesh ? mesh->attrib(Mesh::AttribTexCoord) : nullptr;
    if (!positions || !uvs || !mesh->indices || mesh->components(Mesh::AttribPosition) < 3 ||
        mesh->components(Mesh::AttribTexCoord) < 2)
        return MeshPaintBox{0, 0, width, height};
    const uint32_t ps = mesh->components(Mesh::AttribPosition), ts = mesh->components(Mesh::AttribTexCoord);
    // Each dab reaches a radius (times its tip's extent) along the surface and one radius
    // off it: within a box of sqrt(2) of that around its centre.
    std::vector<vec4> spheres;
    for (size_t i = batch.first; i < batch.first + batch.count; ++i) {
        const GPUSplot& d = dabs[i];
        // The fourth component is the half-size of the dab's box. 1.4143 is the square root of 2
        // rounded up, so a reach of 0.1 becomes 0.14143 and rounding cannot make the box too
        // small.
        spheres.emplace_back(d.surfaceFrame.m[12], d.surfaceFrame.m[13], d.surfaceFrame.m[14],
                             d.worldRadius * d.tipExtent * 1.4143f);
    }
    MeshPaintBox reach;
    // The sum is taken in 64 bits so that a large first index plus count cannot wrap, then cut to
    // the indices the mesh holds. The loop's t + 3 test leaves out an incomplete last triangle.
    const uint64_t end = std::min<uint64_t>(uint64_t(draw.firstIndex) + draw.indexCount, mesh->indexCount);
    for (uint64_t t = draw.firstIndex; t + 3 <= end; t += 3) {
        // The bounds start inside out, so the first vertex sets both ends.
        vec3 lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
        float u0 = 1e30f, v0 = 1e30f, u1 = -1e30f, v1 = -1e30f;
        bool inside = true;
        for (int k = 0; k < 3; ++k) {
            const uint32_t e = mesh->indices[t + uint64_t(k)];
            // An index past the vertex data would read outside the arrays; the whole triangle is
            // left out of the reach.
            if (e >= mesh->vertexCount) {
                inside = false;
                break;
            }
            const float* p = positions + size_t(e) * ps;
            const vec4 w = draw.world.mulPoint(vec4(p[0], p[1], p[2], 1.0f));
            lo = vec3(std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z));
            hi = vec3(std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z));
            const float* uv = uvs + size_t(e) * ts;
            u0 = std::min(u0, uv[0]), v0 = std::min(v0, uv[1]), u1 = std::max(u1, uv[0]), v1 = std::max(v1, uv[1]);
        }
        if (!inside)
            continue;
        bool touched = false;
        // Tests the triangle's world box against each dab's box. Boxes can overlap where the
        // shapes do not, which merely enlarges the scissor; the program still decides each texel's
        // coverage.
        for (const vec4& s : spheres)
            touched = touched || (s.x + s.w >= lo.x && s.x - s.w <= hi.x && s.y + s.w >= lo.y && s.y - s.w <= hi.y &&
                                  s.z + s.w >= lo.z && s.z - s.w <= hi.z);
        // Subtracting the cell moves its UVs to 0..1: in cell 1, u from 1.25 to 1.5 becomes 0.25
        // to 0.5. A triangle well outside the cell clamps to a box of no width, which add ignores.
        if (touched)
            reach.add(meshPaintTexels(u0 - float(cellU), v0 - float(cellV), u1 - float(cellU), v1 - float(cellV),
                                      width, height));
    }
    return reach;
}

// A canvas dab's texels: its disc in UV.
MeshPaintBox meshPaintCanvasReach(const std::vector<GPUSplot>& dabs, const PaintBatch& batch, int width, int height)
{
    MeshPaintBox reach;
    const float aspect = float(width) / float(std::max(height, 1));
    for (size_t i = batch.first; i < batch.first + batch.count; ++i) {
        const GPUSplot& d = dabs[i];
        // The radius is measured in V and divided by the aspect for U, which keeps the disc round
        // in texels. In a 2048 x 1024 tile a radius of 0.1 gives ru = 0.05, and both come to 102.4
        // texels.
        const float rv = d.worldRadius * d.tipExtent, ru = rv / aspect;
        const float u = d.surfaceFrame.m[12], v = d.surfaceFrame.m[13];
        reach.add(meshPaintTexels(u - ru, v - rv, u + ru, v + rv, width, height));
    }
    return reach;
}

}  // namespace

// Returns the inverse transpose, which keeps normals perpendicular to the surface when the world
// matrix scales unevenly. A matrix without an inverse, such as one with a zero scale, gives a
// default matrix instead.
matrix paintNormalMatrix(const matrix& world)
{
    matrix inverse = world;
    if (!inverse.invertAffine())
        return matrix();
    matrix t;
    // Transposes all sixteen elements, so the inverse's translation ends up in elements 3, 7 and
    // 11; the upper 3 x 3 part is what turns a normal.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            t.m[4 * c + r] = inverse.m[4 * r + c];
    return t;
}

StrokeMeshPainter::StrokeMeshPainter()
{
    // Creates a state that adds source and destination colour under the given factors. In mBlend,
    // coverage 0.5 laid over 0.5 gives 0.5 * (1 - 0.5) + 0.5 = 0.75, so overlapping batches
    // approach 1 without passing it.
    const auto blendOf = [](uint8_t srcColor, uint8_t dstColor, uint8_t dstAlpha, uint8_t alphaOp,
                            rux::BlendState& state) {
        rux::BlendStateDesc blend;
        blend.blendEnable = 1;
        blend.srcColor = srcColor;
        blend.dstColor = dstColor;
        blend.srcAlpha = rux::BLEND_ONE;
        blend.dstAlpha = dstAlpha;
        blend.blendOpColor = rux::BLEND_OP_ADD;
        blend.blendOpAlpha = alphaOp;
        blend.writeMask = 0x0F;
        state.create(blend);
    };
    // Each batch covers what earlier ones left: c' = a (1 - c) + c.
    blendOf(rux::BLEND_ONE_MINUS_DST_COLOR, rux::BLEND_ONE, rux::BLEND_ONE, rux::BLEND_OP_MAX, mBlend);
    // Expects colour already multiplied by its alpha: the source is added whole and what lies
    // beneath is weakened by the source's alpha.
    blendOf(rux::BLEND_ONE, rux::BLEND_ONE_MINUS_SRC_ALPHA, rux::BLEND_ONE_MINUS_SRC_ALPHA, rux::BLEND_OP_ADD, mOver);
    // With the direction beside the coverage, the batches add up in the colour channels:
    // the coverage-weighted directions (their sum points along the overlap's mean
    // direction) and the coverage as -ln(1 - c) (its sum gives the union); alpha keeps the
    // larger coverage.
    blendOf(rux::BLEND_ONE, rux::BLEND_ONE, rux::BLEND_ONE, rux::BLEND_OP_MAX, mDirectionBlend);
    rux::RasterStateDesc raster;
    raster.fillMode = 1;
    raster.cullMode = 0;
    // Mirrored UV islands wind the other way in the tile, so culling either side would lose them.
    // The same description then gains the scissor test for the second state.
    mNoCull.create(raster);
    raster.scissorEnable = 1;
    mNoCullScissor.create(raster);
}

StrokeMeshPainter::~StrokeMeshPainter() = default;

// Chooses how batches combine. Once a target holds sums it keeps the summed state whatever the
// situation, because plain coverage and logarithms cannot share a buffer. Two batches of 0.5 add
// 0.693 each, and 1 - exp(-1.386) gives 0.75, the same union the plain blend reaches.
rux::BlendState* StrokeMeshPainter::directionBlend(StrokeBufferGpu& target, const PaintShaderSituation& situation)
{
    // Only a half-float buffer holds the sums; another (the brush overlay's) takes the
    // plain coverage.
    if (!target.coverageSummed() &&
        (!paintWritesDirection(situation) || target.format() != rux::PIXEL_FORMAT_RGBA_FLOAT16))
        return &mBlend;
    target.markDirectionLaid();
    return &mDirectionBlend;
}

// Creates the one-texel texture on first use and keeps it for later calls. It fills in for a
// missing tip image and for placed content the program samples but the stroke does not have.
const rux::Texture& StrokeMeshPainter::white()
{
    if (!mWhite.valid(false)) {
        rux::TextureDesc desc;
        desc.width = desc.height = 1;
        desc.format = rux::PIXEL_FORMAT_RGBA8;
        const uint8_t texel[4] = {255, 255, 255, 255};
        mWhite.create(desc, texel);
    }
    return mWhite;
}

// Lays the dabs of the portion's range into the target. It returns false when the target, the dabs
// or the states are not usable, or when a program fails; a pass that reaches no texel still
// returns true. On a program failure the batches already drawn stay in the target.
bool StrokeMeshPainter::paintStrokePortion(StrokeBufferGpu& target, const std::vector<PaintMeshDraw>& meshes,
                                           const std::vector<GPUSplot>& dabs, const Brush& brush,
                                           const PaintPortion& portion, const PaintShaderSituation& situation)
{
    mDraws = mBinds = 0;
    mFootprint = rux::Rect();
    // These checks come before any state is pushed, so the early return has nothing to restore.
    if (!target.valid() || dabs.empty() || !mBlend.valid(false) || !mDirectionBlend.valid(false) ||
        !mNoCull.valid(false) || !mNoCullScissor.valid(false))
        return false;
    // Runs parallel to dabs, one entry per dab in the same order, so that the planned batches'
    // first and count index dabs directly.
    std::vector<const SubMeshSceneObject*> dabMeshes;
    dabMeshes.reserve(dabs.size());
    for (const GPUSplot& dab : dabs)
        dabMeshes.push_back(dab.subMesh);
    // A prepass brush needs a compensation map for each dab, and one draw can bind just one map,
    // so its batches hold a single dab.
    const size_t limit = portion.oneDabPerDraw || brush.requiresPrepass() ? 1 : kMeshPaintMaxDabs;
    const std::vector<PaintBatch> batches = planPaintBatches(dabMeshes, portion.first, portion.last, limit);

    // UV strokes and previews lay their dabs in UV, the others on the surface.
    const bool canvas = brush.projection.mode() == BrushProjectionMode::UV || portion.preview;
    if (brush.projection.mode() == BrushProjectionMode::Sticker && !canvas)
        return paintSticker(target, meshes, dabs, brush, portion, situation);

    // Kept for the end of the function. After the pushes below, the batch loop must leave through
    // break, not return, or the pops and these restores would be skipped.
    rux::Output* previous = rux::Render::getOutput();
    const rux::Rect previousScissor = rux::Render::getScissorRect();
    const rux::Rect previousView = rux::Render::getViewRect();
    // A blurred stencil's copy is made before the pass binds its target and program.
    if (portion.stencilView && !portion.preview)
        StencilWidget::preprocessStencil(brush.stencil);
    rux::Render::setOutput(&target.drawOutput());
    rux::Render::pushRasterState(&mNoCullScissor);
    rux::Render::pushBlendState(directionBlend(target, situation));
    const int width = target.width(), height = target.height();
    // A reduced pass draws the tile into the corner at the origin: its texels are the
    // full tile's divided, rounded outwards.
    const int divisor = std::max(portion.resolutionDivisor, 1);
    // A divisor larger than the tile still leaves a view of one texel.
    const int viewWidth = std::max(width / divisor, 1), viewHeight = std::max(height / divisor, 1);
    const rux::Rect view{0, 0, uint32_t(viewWidth), uint32_t(viewHeight)};
    rux::Render::setViewRect(view);
    MeshPaintBox footprint;
    // Converts a box of full tile texels to the reduced view, sets it as the scissor and adds it
    // to the footprint. With a divisor of 4, texels 5 to 9 become 1 to 3. The negative branches
    // round outwards as well, since integer division rounds towards zero: -5 goes down to -2 and
    // up to -1.
    auto scissorTo = [&footprint, divisor, viewWidth, viewHeight](const MeshPaintBox& full) {
        const auto down = [divisor](int x) { return x >= 0 ? x / divisor : -((-x + divisor - 1) / divisor); };
        const auto up = [divisor](int x) { return x >= 0 ? (x + divisor - 1) / divisor : -(-x / divisor); };
        MeshPaintBox b{std::clamp(down(full.x0), 0, viewWidth), std::clamp(down(full.y0), 0, viewHeight),
                       std::clamp(up(full.x1), 0, viewWidth), std::clamp(up(full.y1), 0, viewHeight)};
        footprint.add(b);
        const rux::Rect rows{uint32_t(b.x0), uint32_t(b.y0), uint32_t(std::max(b.x1 - b.x0, 0)),
                             uint32_t(std::max(b.y1 - b.y0, 0))};
        // The scissor's rows are converted for the view's height, while the footprint keeps the
        // rows unconverted.
        rux::Render::setScissorRect(LayerPaintSupport::textureRowsScissor(rows, uint32_t(viewHeight)));
    };

    const vec2 uiCell(float(portion.tileU), float(portion.tileV));
    // What the bound program was built for. Neighbouring batches with equal flags and size reuse
    // it and skip the lookup and the shared parameters.
    uint32_t boundFlags = 0;
    size_t boundCount = 0;
    bool boundUVs = false;
    // The dabs lay a surface's content where the target keeps the colour they lay.
    const bool placing = portion.placedContent && !portion.preview && target.enablePlacedContent();
    // Such a dab stamps the content's whole square: a brush without a tip image of its
    // own takes a white square for its tip.
    const bool ownTip = brush.texture && brush.texture->getTexture().valid(false);
    const bool squareTip = placing && !ownTip;
    SmartReference<ShaderResource> program;
    bool ok = true;
    for (const PaintBatch& batch : batches) {
        // One narrow dab is enough to move its whole batch to the thin-stroke program, since a
        // batch is a single draw.
        bool thin = portion.preview;
        for (size_t i = batch.first; i < batch.first + batch.count; ++i)
            thin = thin || dabs[i].radius < kMeshPaintThinRadius;
        // Falloff and the compensation map depend on this pass and not on the brush alone, so both
        // flags are cleared here and set again below where they apply.
        uint32_t flags = paintShaderBrushFlags(brush) & ~uint32_t(PaintUseFalloff | PaintUseCompensationMap);
        // A tip the device does not hold yet paints the round tip.
        if (!ownTip)
            flags &= ~uint32_t(PaintUseTexture);
        if (squareTip)
            flags |= PaintUseTexture;
        if (!portion.preview)
            flags |= PaintUseFalloff;
        // The map belongs to one dab: it is drawn before the dab, which then paints alone.
        const rux::Texture* compensation = nullptr;
        if (brush.requiresPrepass() && !canvas) {
            const SubMeshSceneObject* own = brush.paintSingleSubMesh() ? dabs[batch.first].subMesh : nullptr;
            compensation = BrushCompensationMap::generateCompensationMap(dabs[batch.first], brush, meshes, own);
            // Its passes bound outputs of their own.
            rux::Render::setViewRect(view);
            // Without a map the flag stays clear and the dab paints uncompensated.
            if (compensation) {
                flags |= PaintUseCompensationMap;
                // The scope's passes bound their own program.
                program = SmartReference<ShaderResource>();
            }
        }
        // The stencil needs the view it lies over and an image the device holds.
        const BrushStencilSettings& stencil = brush.stencil;
        // Both flags go together, which also guarantees that setupStencil gets a texture it can
        // dereference.
        if (!portion.stencilView || portion.preview || !stencil.texture || !stencil.texture->getTexture().valid(false))
            flags &= ~uint32_t(PaintUseStencil | PaintPerSplotStencil);
        if (thin)
            flags |= PaintThinStroke;
        if (portion.preview)
            flags |= PaintGenerateGeometry;
        // The dab count is part of the permutation, so a shorter last batch needs a program of its
        // own. Parameters that depend on the dabs or the mesh are set outside this block, for each
        // batch.
        if (!program || flags != boundFlags || batch.count != boundCount) {
            PaintShaderPermutation permutation;
            permutation.flags = flags;
            permutation.projection = brush.projection;
            permutation.splotCount = uint8_t(batch.count);
            program = PaintShaderCache::shared().getPaintShader(permutation, situation);
            // Asks the adjusted key, not the requested flags, because the situation can change
            // which outputs the program has.
            boundUVs = (adjustPaintShaderKey(permutation, situation).flags & PaintOutputUVs) != 0;
            if (!program || !program->finalize()) {
                // Logged once in the painter's lifetime; otherwise a broken program would repeat
                // the message for each portion of a stroke.
                if (!mReported)
                    Log::error("Paint: the stroke program data/shader/paint/layerpaint3D.frag is not usable");
                mReported = true;
                ok = false;
                break;
            }
            rux::Render::setShader(&program->getShader());
            applyCommonPaintUniforms(canvas, portion.noiseSeed, width, height);
            rux::Render::setParam1i(RUX_PARAM("uResolutionDivisor"), int32_t(divisor));
            if (flags & PaintUseFalloff) {
                // The limit is passed as a cosine, which can be compared with a dot product
                // directly: 60 degrees gives about 0.5.
                rux::Render::setParam1f(RUX_PARAM("uMaxAngleCos"),
                                        std::cos(brush.projection.maxAngle * 3.14159f / 180.0f));
                rux::Render::setParam1f(RUX_PARAM("uFalloffAmount"), brush.projection.falloffAmount);
            }
            // A program with this output samples the content even when nothing is placed, so the
            // parameters then get neutral values: a white texel, one frame, a scale of 1 and
            // placing switched off.
            if (boundUVs) {
                rux::Render::setParamTex(RUX_PARAM("tPlacedContent"), placing ? portion.placedContent : &white());
                rux::Render::setParam1i(RUX_PARAM("uPlacedContentGrey"), placing && portion.placedContentGrey ? 1 : 0);
                rux::Render::setParam1i(RUX_PARAM("uMaterialFrameCount"),
                                        placing ? std::max(portion.placedContentFrames, 1) : 1);
                const float scale[2] = {placing ? portion.placedContentScale.x : 1.0f,
                                        placing ? portion.placedContentScale.y : 1.0f};
                rux::Render::setParam2f(RUX_PARAM("uPlacedContentScale"), scale);
                rux::Render::setParam1i(RUX_PARAM("uPlaceContent"), placing ? 1 : 0);
            }
            boundFlags = flags;
            boundCount = batch.count;
            ++mBinds;
        }
        if (flags & PaintUseTexture) {
            bindPaintBrushTip(squareTip ? white() : brush.texture->getTexture(), brush, squareTip);
            setSplotFrames(&dabs[batch.first], batch.count);
        }
        if (compensation) {
            rux::Render::setParamTex(RUX_PARAM("uCompensationMap"), compensation);
            const int32_t side[2] = {int32_t(BrushCompensationMap::kSide), int32_t(BrushCompensationMap::kSide)};
            rux::Render::setParam2i(RUX_PARAM("uCompensationSize"), side);
            rux::Render::setParam1f(RUX_PARAM("uScopeReach"), BrushCompensationMap::kReach);
            rux::Render::setParam1f(RUX_PARAM("uOcclusion"), brush.projection.occlusion ? 1.0f : 0.0f);
            rux::Render::setParam1f(RUX_PARAM("uOcclusionTolerance"), BrushCompensationMap::kOcclusionTolerance);
            rux::Render::setParam1f(RUX_PARAM("uDistortionCompensation"),
                                    brush.projection.distortionCompensation ? 1.0f : 0.0f);
        }
        // With per-dab stencils each dab brings its own view; otherwise the batch's first view
        // serves them all.
        if (flags & PaintUseStencil)
            setupStencil(stencil, &dabs[batch.first], (flags & PaintPerSplotStencil) ? batch.count : 1,
                         portion.paintingCanvas ? &uiCell : nullptr);
        setSplotArrays(&dabs[batch.first], batch.count);
        // The stroke's first dab sizes the thin program's widening for the whole list.
        if (flags & PaintThinStroke)
            rux::Render::setParam1f(RUX_PARAM("uFirstSplotRadius"), dabs.front().radius);
        // This is the full tile's size even in a reduced pass; the program gets the divisor
        // separately.
        const int32_t tileSize[2] = {width, height};
        rux::Render::setParam1i(RUX_PARAM("uSparseRef"), int32_t(portion.sparseRef));
        rux::Render::setParam2i(RUX_PARAM("uTileSize"), tileSize);
        setSplotWarpAndDirections(&dabs[batch.first], batch.count, target.coverageSummed());

        // A preview needs no mesh: the program generates two triangles from six vertices, and the
        // whole tile is open to them.
        if (portion.preview) {
            scissorTo(MeshPaintBox{0, 0, width, height});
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
            // A mesh whose buffers cannot be bound is passed over without failing the portion.
            if ((only && mesh.subMesh != only) || !mesh.buffer || mesh.indexCount == 0 || !mesh.buffer->bindPulled())
                continue;
            const matrix normal = paintNormalMatrix(mesh.world);
            rux::Render::setParam44f(RUX_PARAM("uModelMatrix"), mesh.world.m);
            rux::Render::setParam44f(RUX_PARAM("uNormalMatrix"), normal.m);
            // The program reads the sub-mesh's indices from its first one; the draws start at 0.
            rux::Render::setParam1i(RUX_PARAM("uIndexOffset"), int32_t(mesh.firstIndex));
            std::vector<std::pair<int, int>> cells;
            // Picks the UV cells to draw. meshCells takes the one cell holding the lower corner of
            // the UV bounds, onTiles takes the portion's own tile, and otherwise paintUVCells
            // derives the cells from the bounds.
            if (portion.meshCells) {
                const vec4 bounds = brush.projection.mode() == BrushProjectionMode::UV ? vec4(0, 0, 1, 1)
                                                                                       : mesh.uvBounds;
                // A NaN or an enormous bound cannot be converted to int, so such a mesh is
                // skipped.
                if (!std::isfinite(bounds.x) || !std::isfinite(bounds.y) || std::fabs(bounds.x) > 1.0e6f ||
                    std::fabs(bounds.y) > 1.0e6f)
                    continue;
                // Floor, not truncation, keeps negative UVs in the right cell: -0.3 belongs to
                // cell -1.
                cells.emplace_back(int(std::floor(bounds.x)), int(std::floor(bounds.y)));
            } else if (portion.onTiles) {
                cells.emplace_back(portion.tileU, portion.tileV);
            } else {
                cells = paintUVCells(brush.projection.mode() == BrushProjectionMode::UV ? vec4(0, 0, 1, 1)
                                                                                         : mesh.uvBounds);
            }
            for (const auto& [u, v] : cells) {
                const MeshPaintBox reach =
                    canvas ? meshPaintCanvasReach(dabs, batch, width, height)
                           : meshPaintReach(mesh, dabs, batch, u, v, width, height);
                // Skipping here saves the parameter changes and the draw for cells the batch
                // cannot touch.
                if (reach.empty())
                    continue;
                const float offset[2] = {float(u), float(v)};
                // Shared by the coverage pass and the placed colour pass, so both cover the same
                // texels. Adding the same box to the footprint twice does not change it.
                const auto drawCell = [&]() {
                    scissorTo(reach);
                    rux::Render::setParam2f(RUX_PARAM("uTileOffset"), offset);
                    rux::Render::setVertexLayout(nullptr);
                    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
                    rux::Render::draw(mesh.indexCount);
                };
                drawCell();
                ++mDraws;
                // uPlaceContent selects what the program writes: 1 during the coverage pass, 2 for
                // the content's colour. This second draw is not counted in mDraws.
                if (placing && boundUVs) {
                    // Again into the placed colour, laid over what earlier batches laid.
                    rux::Render::setOutput(&target.placedOutput());
                    rux::Render::setViewRect(view);
                    rux::Render::pushBlendState(&mOver);
                    rux::Render::setParam1i(RUX_PARAM("uPlaceContent"), 2);
                    drawCell();
                    rux::Render::popBlendState();
                    // The next cell or batch may reuse the program without setting these again, so
                    // output, view and uPlaceContent return to the coverage pass's values here.
                    rux::Render::setOutput(&target.drawOutput());
                    rux::Render::setViewRect(view);
                    rux::Render::setParam1i(RUX_PARAM("uPlaceContent"), 1);
                }
            }
        }
    }
    rux::Render::setShader(nullptr);
    // These pops match the two pushes before the loop; mOver was already popped inside it.
    rux::Render::popBlendState();
    rux::Render::popRasterState();
    rux::Render::setScissorRect(previousScissor);
    rux::Render::setOutput(previous);
    rux::Render::setViewRect(previousView);
    // The footprint is in texels of the reduced view. When nothing was reached, mFootprint keeps
    // the empty rectangle set at the start.
    if (!footprint.empty())
        mFootprint = rux::Rect{uint32_t(footprint.x0), uint32_t(footprint.y0), uint32_t(footprint.x1 - footprint.x0),
                               uint32_t(footprint.y1 - footprint.y0)};
    return ok;
}

}  // namespace qorv
