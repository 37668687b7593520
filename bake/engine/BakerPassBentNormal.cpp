/*
 * Configures the hemisphere tracer for mean unblocked directions and replaces its final copy step.
 * The traced directions wait in the tile scratch buffer; the low meshes are then drawn over it, so
 * that each texel can be turned into the frame of the surface drawn there, flipped and dithered.
 * The object-space variant shares all of this and switches the tangent frame off. Flips, dither
 * and some ray settings are saved with the project.
 */
#include "bake/engine/BakerPassBentNormal.h"

#include "bake/engine/BakerMapTable.h"
#include "bake/engine/BakerPassNormal.h"
#include "bake/engine/BakerState.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "rux/src/PixelFormat.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"

#include <algorithm>
#include <cstring>

namespace qorv {

BakerPassBentNormal::BakerPassBentNormal() {
    BakerMapTable::configure(*this, BakerMapTable::BentNormal, &BakerPassBentNormal::settingsGUI);
    dither = 1;
    // bind turns a distance of 0 into a practically unlimited one.
    searchDistance = 0.0f;
    // A weight of -1 becomes scale 1 and bias 0 in cosineScaleBias, which is plain cosine
    // weighting.
    cosineWeight = -1.0f;
    floorOcclusion = false;
    ignoreGroups = true;
    rayCount = 256;
    twoSided = false;
}

// The base constructor runs first, so the ray settings above apply here too; only the map entry
// and the space change.
BakerPassBentNormalObj::BakerPassBentNormalObj() {
    BakerMapTable::configure(*this, BakerMapTable::BentNormalObj, &BakerPassBentNormal::settingsGUI);
    useTangentSpace = false;
}

void BakerPassBentNormal::buildMainShader(ShaderResourceDesc& desc) const {
    desc.subroutines.push_back({"bakeBentNormals", {}});
}

SmartReference<ShaderResource> BakerPassBentNormal::createBlit() const {
    return ShaderResource::create("data/shader/bake/intersect.vert", "data/shader/bake/blitNormals.frag",
                                  ShaderResourceDesc());
}

void BakerPassBentNormal::blitScratchToMain(BakerState& state, rux::Output* target) {
    // Into the map's output with depth, as the engine bound it: where destinations
    // overlap in UV the first drawn keeps the texel, as in every map drawn from them.
    rux::Render::setOutput(target);
    // Colour is not cleared, only depth and stencil: the first-drawn rule needs fresh depth at the
    // start of this draw.
    rux::Render::clear(rux::CLEAR_DEPTH | rux::CLEAR_STENCIL, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0);
    rux::Render::setShader(&blitShader->getShader());
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    rux::Render::setParamBuf(RUX_PARAM("bScratch"), &mTileScratch);
    // The scratch is a linear buffer, so the shader needs the row width to find a texel.
    rux::Render::setParam1i(RUX_PARAM("uMapWidth"), (int32_t)state.desc.width);
    rux::Render::setParam1i(RUX_PARAM("uTangentSpace"), useTangentSpace ? 1 : 0);
    // The orientation flips y in tangent space only.
    const vec3 flip = BakerPassNormal::flipVector(flipX, flipY, flipZ,
                                                  useTangentSpace ? state.desc.tangentOrientation : 0);
    rux::Render::setParam3f(RUX_PARAM("uFlip"), &flip.x);
    rux::Render::setParam1i(RUX_PARAM("uTangentFlags"),
                            BakerPassNormal::tangentFlags(state.desc.tangentSpace, state.desc.tangentCalculation));
    // Dither applies to 8-bit output only. It happens here because dithersInTiles turns it off
    // during tracing, before the direction has its final frame.
    rux::Render::setParam1i(RUX_PARAM("uDither"), state.desc.pixelFormat == rux::PIXEL_FORMAT_BGRA8 && dither ? 1 : 0);
    // The layout of the iteration the tiles traced, sub-texel shift and all.
    const vec4 layout = state.getLayout();
    rux::Render::setParam4f(RUX_PARAM("uScaleBias"), &layout.x);
    state.drawDestinationMeshes();
}

void BakerPassBentNormal::write(WriteBlock& block) const {
    BakerPass::write(block);
    const uint8_t flips[3] = {flipX, flipY, flipZ};
    block.write(label("flp"), flips, 3);
    block.write(label("dtr"), dither != 0);
    block.write(label("ing"), ignoreGroups);
    block.write(label("rct"), (uint32_t)rayCount);
    // The distance is stored as the float's bit pattern in an integer field, not as a converted
    // number, which would cut 0.5 to 0. read must copy the bits back in the same way.
    uint32_t distanceBits = 0;
    std::memcpy(&distanceBits, &searchDistance, sizeof(distanceBits));
    block.write(label("ds"), distanceBits);
}

void BakerPassBentNormal::read(const ReadBlock& block) {
    BakerPass::read(block);
    // Starts from the current flips; they are replaced together, and only if the stored block can
    // be read.
    uint8_t flips[3] = {flipX, flipY, flipZ};
    if (block.read(label("flp"), flips, 3)) {
        flipX = flips[0] != 0;
        flipY = flips[1] != 0;
        flipZ = flips[2] != 0;
    }
    bool ditherFlag = dither != 0;
    if (block.read(label("dtr"), &ditherFlag))
        dither = ditherFlag ? 1 : 0;
    block.read(label("ing"), &ignoreGroups);
    uint32_t rays = (uint32_t)rayCount;
    // Capped so that the signed ray count cannot become negative.
    if (block.read(label("rct"), &rays))
        rayCount = (int32_t)std::min<uint32_t>(rays, 0x7FFFFFFF);
    uint32_t distanceBits = 0;
    std::memcpy(&distanceBits, &searchDistance, sizeof(distanceBits));
    if (block.read(label("ds"), &distanceBits))
        std::memcpy(&searchDistance, &distanceBits, sizeof(distanceBits));
}

}  // namespace qorv
