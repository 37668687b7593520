/*
 * Draws a map by running each destination sub-mesh through one program that looks up the texel's
 * traced hit in the state's intersections and source geometry. loadResources builds the program
 * with the subclass's subroutine; process then clears, charges the budget, binds the shared
 * parameters and lets the subclass add its own per pass and per group. A pass that reads material
 * normals has them rendered first, which can spread one iteration over several calls.
 */
#include "bake/engine/BakerPassSimpleIntersect.h"

#include "bake/engine/BakerPassNormalHelper.h"
#include "bake/engine/BakerState.h"
#include "rux/src/PixelFormat.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"

namespace qorv {

// Defined here because the header only forward-declares ShaderResource, the type that
// processShader refers to.
BakerPassSimpleIntersect::~BakerPassSimpleIntersect() = default;

void BakerPassSimpleIntersect::loadResources(BakerState&) {
    if (processShader)
        return;
    ShaderResourceDesc desc;
    buildIntersectionShader(desc);
    processShader =
        ShaderResource::create("data/shader/bake/intersect.vert", "data/shader/bake/intersectProcess.frag", desc);
}

void BakerPassSimpleIntersect::process(BakerState& state) {
    if (readsMaterialNormals() && state.normalsPass) {
        // This iteration's material normals first; their render may take the budget.
        if (!BakerPassNormalHelper::ready(state))
            return;
        // The normals are now current but used up the budget, so the positive pendingWork asks for
        // another call, which finds them ready and goes on to draw.
        if (state.budget <= 0) {
            state.pendingWork = 1;
            return;
        }
        state.pendingWork = 0;
    }
    uint64_t clearMask = rux::CLEAR_DEPTH | rux::CLEAR_STENCIL;
    // Colour is cleared at sample 0 only, since later iterations build on what the map already
    // holds.
    if (state.sampleIndex == 0)
        clearMask |= rux::CLEAR_COLOR_ALL;
    rux::Render::clear(clearMask, backgroundColor.x, backgroundColor.y, backgroundColor.z, backgroundColor.w, 1.0f, 0);
    // Charged before the checks below, so a map that cannot draw still costs its share.
    state.budget -= state.costPerMap;
    // Without hits or sources the map keeps its background.
    if (!processShader || !state.intersections.valid(false) || !state.sourceGeometry.valid(false) ||
        !processShader->finalize())
        return;
    rux::Render::setShader(&processShader->getShader());
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    rux::Render::setParamTex(RUX_PARAM("tIntersections"), &state.intersections);
    rux::Render::setParamBuf(RUX_PARAM("bBakeSources"), &state.sourceGeometry);
    const int32_t packing[4] = {(int32_t)state.renderableBits, (int32_t)state.triangleBits,
                                (int32_t)state.barycentricBits, 0};
    rux::Render::setParam4i(RUX_PARAM("uPacking"), packing);
    rux::Render::setParam1i(RUX_PARAM("uDither"), state.desc.pixelFormat == rux::PIXEL_FORMAT_BGRA8 && dither ? 1 : 0);
    const vec4 layout = state.getLayout();
    rux::Render::setParam4f(RUX_PARAM("uScaleBias"), &layout.x);
    BakerPassNormalHelper::bind(state, readsMaterialNormals());
    bindForPass(state);
    state.drawDestinationMeshes([&](uint32_t group) { bindForGroup(state, group); });
}

}  // namespace qorv
