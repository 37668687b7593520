/*
 * Sets up the tangent space and object space normal maps, which share one shader subroutine and
 * are told apart by the uObjectSpace switch. For each bake it binds the flips and the flags of the
 * tangent frame, and it saves and restores the flips and the dither setting.
 */
#include "bake/engine/BakerPassNormal.h"

#include "bake/engine/BakerMapTable.h"
#include "bake/engine/BakerState.h"
#include "geometry/TangentGenerator.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"

namespace qorv {

BakerPassNormal::BakerPassNormal() {
    BakerMapTable::configure(*this, BakerMapTable::Normal, &BakerPassNormal::settings);
    // Set after the table's row has been applied, so the row cannot replace it.
    dither = 1;
}

BakerPassNormalObj::BakerPassNormalObj() {
    objectSpace = 1;
    // The base constructor has already applied the tangent space row; this second call puts the
    // object space row in its place.
    BakerMapTable::configure(*this, BakerMapTable::NormalObj, &BakerPassNormal::settings);
    dither = 1;
}

vec3 BakerPassNormal::flipVector(uint8_t flipXIn, uint8_t flipYIn, uint8_t flipZIn, int32_t tangentOrientation) {
    // Without a flip, y is 1 unless tangentOrientation is 1, which makes it -1; setting flipY as
    // well turns it back to 1.
    return vec3(flipXIn ? -1.0f : 1.0f, (flipYIn != 0) == (tangentOrientation == 1) ? 1.0f : -1.0f,
                flipZIn ? -1.0f : 1.0f);
}

int32_t BakerPassNormal::tangentFlags(int32_t method, int32_t calculation) {
    bool orthogonalize = false, normalizeFrame = false, rebuildBitangent = false;
    TangentGenerator::getShadingFlags(method, calculation, orthogonalize, normalizeFrame, rebuildBitangent);
    // One bit per flag: orthogonalize and rebuildBitangent without normalizeFrame give 1 + 4 = 5.
    return (orthogonalize ? 1 : 0) | (normalizeFrame ? 2 : 0) | (rebuildBitangent ? 4 : 0);
}

void BakerPassNormal::buildIntersectionShader(ShaderResourceDesc& desc) const {
    desc.subroutines.push_back({"bakeNormal", {}});
}

void BakerPassNormal::bindForPass(BakerState& state) {
    rux::Render::setParam1i(RUX_PARAM("uObjectSpace"), objectSpace ? 1 : 0);
    const vec3 flip = flipVector(flipX, flipY, flipZ, state.desc.tangentOrientation);
    rux::Render::setParam3f(RUX_PARAM("uFlip"), &flip.x);
    rux::Render::setParam1i(RUX_PARAM("uTangentFlags"),
                            tangentFlags(state.desc.tangentSpace, state.desc.tangentCalculation));
}

void BakerPassNormal::write(WriteBlock& block) const {
    BakerPass::write(block);
    const uint8_t flips[3] = {flipX, flipY, flipZ};
    // The three flips share one entry in the order x, y, z, which read() relies on.
    block.write(label("fp"), flips, 3);
    block.write(label("dt"), dither);
}

void BakerPassNormal::read(const ReadBlock& block) {
    BakerPass::read(block);
    // Starts from the current values, and the fields are assigned only if the entry was read, so a
    // block without it leaves the flips alone.
    uint8_t flips[3] = {flipX, flipY, flipZ};
    if (block.read(label("fp"), flips, 3)) {
        flipX = flips[0];
        flipY = flips[1];
        flipZ = flips[2];
    }
    block.read(label("dt"), &dither);
}

}  // namespace qorv
