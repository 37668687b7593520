/*
 * Draws the filled area of a spline's shapes on a plane with six vertices and a pixel program
 * generated from the shape hierarchy. Each draw hashes the hierarchy and requests a new program
 * only when the hash changes or none is held, while the curve data is packed and uploaded every
 * time. Moving a point therefore costs a buffer upload, and changing the structure costs a
 * compile. The program, the render states and the last hash that failed persist between draws.
 */
#include "spline/tools/SplineFill.h"

#include "core/Log.h"
#include "core/Resource.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "spline/SplineBase.h"

#include <cstring>

namespace qorv {

namespace {

// The standard start value and multiplier of the 64-bit FNV hash.
constexpr uint64_t kSplineFillFnvBasis = 0xcbf29ce484222325ull;
constexpr uint64_t kSplineFillFnvPrime = 0x100000001b3ull;

// Multiplies before the xor, which is the FNV-1 order. The hash is passed by reference so that
// successive calls continue one running value, and the order of the calls matters.
void splineFillHashBytes(uint64_t& hash, const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        hash *= kSplineFillFnvPrime;
        hash ^= bytes[i];
    }
}

// Splits the value by shifts, lowest byte first, so the result does not depend on the byte order
// of the machine.
void splineFillHashInt(uint64_t& hash, int32_t value)
{
    const uint8_t le[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    splineFillHashBytes(hash, le, 4);
}

} // namespace

// An equal hash is taken to mean that the current program still fits, so whatever changes the
// generated expression has to be fed in here. Point positions are left out; of the points, only
// whether a shape has any is added explicitly.
uint64_t SplineFill::hierarchyHash(const SplineBase& spline)
{
    uint64_t hash = kSplineFillFnvBasis;
    splineFillHashInt(hash, spline.getShapeCount());
    for (int32_t shape : spline.getShapeIndicesInDrawTraversalOrder()) {
        splineFillHashInt(hash, shape);
        splineFillHashInt(hash, int32_t(spline.getShapeMode(shape)));
        const uint8_t visible = spline.shapeIsVisible(shape, false) ? 1 : 0;
        splineFillHashBytes(hash, &visible, 1);
    }
    // The rest of what the generated expression depends on, so that two hierarchies
    // that differ only in nesting, in hidden shapes or in groups never share a program.
    for (int32_t shape = 0; shape < spline.getShapeCount(); ++shape) {
        splineFillHashInt(hash, spline.getShapeParent(shape));
        splineFillHashInt(hash, spline.getShapeOriginal(shape));
        splineFillHashInt(hash, int32_t(spline.getShapeMode(shape)));
        // Packs two facts into one byte: a visible shape with points gives 3, a hidden one with
        // points 2, and a visible group without points 1.
        const uint8_t flags = uint8_t((spline.shapeIsVisible(shape, false) ? 1 : 0) |
                                      (spline.getPointsInShape(shape) > 0 ? 2 : 0));
        splineFillHashBytes(hash, &flags, 1);
    }
    // Uids are turned into indices first, so the hash reflects the order of the children and not
    // the ids they happen to carry.
    for (uint64_t uid : spline.rootKids)
        splineFillHashInt(hash, spline.findShapeFromUID(uid));
    for (const SplineShape& s : spline.shapes)
        for (uint64_t uid : s.kidsByID)
            splineFillHashInt(hash, spline.findShapeFromUID(uid));
    return hash;
}

// Flattens the shapes into two arrays. Every shape adds a pair to ranges, its first segment and
// its segment count, even when it has no lines, so the pair of shape i is always at 2i. A segment
// is eight floats: x and y of the four control points of a cubic curve.
SplineFill::Lines SplineFill::packLines(const SplineBase& spline)
{
    Lines out;
    for (int32_t shape = 0; shape < spline.getShapeCount(); ++shape) {
        const SplineShape drawn = spline.getShapeAsRendered(shape, true);
        const int32_t n = drawn.size();
        const int32_t lines = n < 2 ? 0 : spline.getLinesInShape(drawn);
        // Has to be read before this shape's segments are appended. If the first shape has four
        // lines it stores (0, 4) and adds 32 floats, so the next one starts at 32 / 8 = 4.
        out.ranges.push_back(uint32_t(out.segments.size() / 8));
        out.ranges.push_back(uint32_t(lines));
        for (int32_t k = 0; k < lines; ++k) {
            const SplinePoint& a = drawn.points[size_t(k)];
            const SplinePoint& b = drawn.points[size_t((k + 1) % n)];
            // Handles are offsets from their point, so adding the position gives the control point
            // itself.
            const vec4 c0 = a.position + a.outHandle;
            const vec4 c1 = b.position + b.inHandle;
            for (const vec4* p : {&a.position, &c0, &c1, &b.position}) {
                out.segments.push_back(p->x);
                out.segments.push_back(p->y);
            }
        }
    }
    return out;
}

ShaderResourceDesc SplineFill::makeDesc(const SplineBase& spline)
{
    ShaderResourceDesc desc;
    desc.defines.emplace_back("OUTPUT_3D");
    desc.defines.emplace_back("USE_PLANE");
    std::string code = spline.getHierarchyAsShaderCode();
    // The expression stands inside a call; the empty hierarchy's form ends in ';'.
    while (!code.empty() && (code.back() == ';' || code.back() == ' '))
        code.pop_back();
    desc.defines.emplace_back("ALL_SHAPES_EQUATION", code.c_str());
    // At least 1, even for a spline without shapes.
    desc.defines.emplace_back("SHAPE_COUNT", std::to_string(std::max(spline.getShapeCount(), 1)).c_str());
    return desc;
}

// Creates the three states once. The flag is set only when all of them succeed, so a failure is
// tried again on the next draw.
bool SplineFill::makeStates()
{
    if (mStatesMade)
        return true;
    rux::DepthStencilStateDesc depth;
    depth.depthWrite = 1;
    depth.depthTest = 1;
    depth.depthTestFunc = rux::COMPARE_LESS;
    depth.stencilEnable = 0;
    depth.stencilFunc[0] = depth.stencilFunc[1] = rux::COMPARE_ALWAYS;
    rux::RasterStateDesc raster;
    raster.fillMode = 1;
    raster.cullMode = 0;
    raster.polyWinding = 1;
    raster.scissorEnable = 0;
    raster.depthClip = 1;
    // Drawn over the surface it lies on.
    raster.depthOffset = -10.5f;
    raster.depthSlopeOffset = 0.0f;
    // Colour is mixed by the fill's alpha, while the target's alpha is replaced: at alpha 0.25 the
    // colour is a quarter fill and three quarters background, and the stored alpha becomes 0.25.
    rux::BlendStateDesc blend;
    blend.blendEnable = 1;
    blend.srcColor = rux::BLEND_SRC_ALPHA;
    blend.dstColor = rux::BLEND_ONE_MINUS_SRC_ALPHA;
    blend.srcAlpha = rux::BLEND_ONE;
    blend.dstAlpha = rux::BLEND_ZERO;
    blend.writeMask = 15;
    mStatesMade = mDepth.create(depth) && mRaster.create(raster) && mBlend.create(blend);
    return mStatesMade;
}

// Returns true only when the fill was drawn. Every early exit comes before the first push, so a
// failure leaves the render state stacks as they were.
bool SplineFill::draw(const SplineBase& spline, const matrix& viewMatrix, const matrix& viewProjection,
                      const vec4& planeRect, const matrix& planeToWorld)
{
    if (spline.getShapeCount() == 0 || !rux::Render::getInitialized())
        return false;
    const uint64_t hash = hierarchyHash(spline);
    bool fresh = false;
    if (hash != fillShaderHash || !fillShader) {
        // Stored before the program is known to work, so a program object that fails to finalize
        // is kept and not created anew while the hierarchy stays the same.
        fillShaderHash = hash;
        fillShader = ShaderResource::create("data/shader/paint/layer/splines/uvtri.vert", pixelStagePath.c_str(),
                                            makeDesc(spline));
        fresh = true;
    }
    const bool usable = fillShader && fillShader->finalize();
    if (usable && fresh) {
        fillShader->setDebugName("UI Projected Spline Fill");
        // Private to this fill: the registry would keep every hierarchy's program alive.
        Resource::remove(fillShader.get());
    }
    if (!usable) {
        // Draws repeat, so the error is logged once per failed hierarchy and not again until a
        // different one fails.
        if (mFailedHash != hash) {
            mFailedHash = hash;
            Log::error("Spline fill: the fill program for %d shapes did not compile; the shapes are drawn unfilled",
                       spline.getShapeCount());
        }
        return false;
    }
    const Lines lines = packLines(spline);
    if (lines.segments.empty())
        return false;
    // The descriptions point into the vectors of lines, which must stay alive and unchanged until
    // both buffers are created.
    rux::BufferDesc segments;
    segments.data = lines.segments.data();
    segments.size = lines.segments.size() * sizeof(float);
    segments.type = rux::BUFFER_SHADER_RAW;
    rux::BufferDesc ranges;
    ranges.data = lines.ranges.data();
    ranges.size = lines.ranges.size() * sizeof(uint32_t);
    ranges.type = rux::BUFFER_SHADER_RAW;
    if (!makeStates() || !mSegments.create(segments) || !mRanges.create(ranges))
        return false;

    rux::Render::pushDepthStencilState(&mDepth);
    rux::Render::pushRasterState(&mRaster);
    rux::Render::pushBlendState(&mBlend);
    // Remembered so that the caller's shader can be put back after the draw.
    rux::Shader* previous = rux::Render::getShader();
    rux::Render::setShader(&fillShader->getShader());
    rux::Render::setParamBuf(RUX_PARAM("bSplineLines"), &mSegments);
    rux::Render::setParamBuf(RUX_PARAM("bSplineShapeLines"), &mRanges);
    rux::Render::setParam44f(RUX_PARAM("uSplineViewMatrix"), viewMatrix.m);
    rux::Render::setParam44f(RUX_PARAM("uSplineViewProjection"), viewProjection.m);
    const float rect[4] = {planeRect.x, planeRect.y, planeRect.z, planeRect.w};
    rux::Render::setParam4f(RUX_PARAM("uSplinePlaneRect"), rect);
    rux::Render::setParam44f(RUX_PARAM("uSplinePlaneToWorld"), planeToWorld.m);
    // No vertex data is bound; the six vertices form two triangles.
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    rux::Render::draw(6);
    rux::Render::setShader(previous);
    // Popped in the reverse order of the pushes.
    rux::Render::popBlendState();
    rux::Render::popRasterState();
    rux::Render::popDepthStencilState();
    return true;
}

} // namespace qorv
