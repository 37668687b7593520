/*
 * Implements the hit-based maps as small plug-ins to BakerPassSimpleIntersect: each constructor
 * takes its map's entry from BakerMapTable, each buildIntersectionShader names the subroutine, and
 * the bind functions turn saved settings into shader parameters just before drawing. Settings
 * travel through write and read under short keys that must stay the same on both sides. Convexity
 * and concavity are the curvature pass with another output scale and bias, and the three ID maps
 * differ by their kind alone.
 */
#include "bake/engine/BakerPassSurface.h"

#include "bake/engine/BakerMapTable.h"
#include "bake/engine/BakerState.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"

#include <algorithm>
#include <cmath>

namespace qorv {

BakerPassHeight::BakerPassHeight() {
    BakerMapTable::configure(*this, BakerMapTable::Height, &BakerPassHeight::heightSettings);
    // Set after configure, so this value stands whatever the table entry fills in.
    dither = 1;
}

void BakerPassHeight::buildIntersectionShader(ShaderResourceDesc& desc) const {
    desc.subroutines.push_back({"bakeHeight", {}});
}

// Maps innerDistance to 0 and outerDistance to 1 linearly. With the defaults -0.5 and 0.5 the span
// is 1, giving scale 1 and bias 0.5, so a hit at distance 0 stores 0.5. An inner distance above
// the outer one reverses the ramp: inner 1 and outer -1 give scale -0.5 and bias 0.5, so distance
// 1 still maps to 0.
void BakerPassHeight::bindForPass(BakerState& state) {
    const float span = outerDistance - innerDistance;
    const float scaleBias[2] = {1.0f / span, -innerDistance / span};
    if (!std::isfinite(scaleBias[0]) || !std::isfinite(scaleBias[1]))
        warnNonFinite(state.sampleIndex, "the inner and outer distance");
    rux::Render::setParam2f(RUX_PARAM("uHeightScaleBias"), scaleBias);
}

void BakerPassHeight::write(WriteBlock& block) const {
    BakerPass::write(block);
    block.write("ohdith", dither);
    block.write("ohmax", outerDistance);
    block.write("ohmin", innerDistance);
}

void BakerPassHeight::read(const ReadBlock& block) {
    BakerPass::read(block);
    block.read("ohdith", &dither);
    block.read("ohmax", &outerDistance);
    block.read("ohmin", &innerDistance);
}

BakerPassPosition::BakerPassPosition() {
    BakerMapTable::configure(*this, BakerMapTable::Position, &BakerPassPosition::positionSettings);
    dither = 1;
}

void BakerPassPosition::buildIntersectionShader(ShaderResourceDesc& desc) const {
    desc.subroutines.push_back({"bakePosition", {}});
}

void BakerPassPosition::bindForPass(BakerState& state) {
    // The bounds hold the minimum corner in elements 0 to 2 and the maximum in 3 to 5. The box
    // mode divides per axis, so one flat axis is enough to warn, while the sphere mode fails only
    // when all three are flat. A 4 x 4 x 0 plane therefore warns for the box but not for the
    // sphere, and Disabled does not warn.
    const float* b = state.desc.bounds;
    const bool flat = normalization == BoundingBox ? (b[3] - b[0] == 0.0f || b[4] - b[1] == 0.0f || b[5] - b[2] == 0.0f)
                                                   : normalization == BoundingSphere && b[3] == b[0] && b[4] == b[1] &&
                                                         b[5] == b[2];
    if (flat)
        warnNonFinite(state.sampleIndex, "normalising to flat bounds");
    rux::Render::setParam1i(RUX_PARAM("uNormalizationMode"), (int32_t)normalization);
    rux::Render::setParam3f(RUX_PARAM("uPositionMin"), state.desc.bounds);
    rux::Render::setParam3f(RUX_PARAM("uPositionMax"), state.desc.bounds + 3);
}

void BakerPassPosition::write(WriteBlock& block) const {
    BakerPass::write(block);
    block.write("posnrm", normalization);
}

void BakerPassPosition::read(const ReadBlock& block) {
    BakerPass::read(block);
    block.read("posnrm", &normalization);
}

BakerPassVertexColor::BakerPassVertexColor() {
    BakerMapTable::configure(*this, BakerMapTable::VertexColor, &BakerPassVertexColor::settings);
    dither = 1;
    keepAlpha = 1;
}

void BakerPassVertexColor::buildIntersectionShader(ShaderResourceDesc& desc) const {
    desc.defines.emplace_back("MESH_VERTEX_COLOR");
    desc.subroutines.push_back({"bakeVertexColor", {}});
}

void BakerPassVertexColor::bindForPass(BakerState&) {
    // An exponent of 1 leaves the colours as they are.
    rux::Render::setParam1f(RUX_PARAM("uCurve"), gammaCurve ? 2.2f : 1.0f);
}

void BakerPassVertexColor::write(WriteBlock& block) const {
    BakerPass::write(block);
    block.write("vclrg", gammaCurve);
    // keepAlpha is a number but is saved as a flag: only the value 1 is stored as true, and read
    // turns the flag back into 1 or 0.
    block.write("vclra", keepAlpha == 1);
}

void BakerPassVertexColor::read(const ReadBlock& block) {
    BakerPass::read(block);
    block.read("vclrg", &gammaCurve);
    bool useAlpha = true;
    block.read("vclra", &useAlpha);
    keepAlpha = useAlpha ? 1 : 0;
}

BakerPassCurvature::BakerPassCurvature() {
    BakerMapTable::configure(*this, BakerMapTable::Curvature, &BakerPassCurvature::settings);
    dither = 1;
}

// The curvature constructor has already run and configured the pass as Curvature; this second
// configure selects the map's own entry. With scale 1 and bias 0 a flat surface, c = 0, stores 0.
BakerPassConvexity::BakerPassConvexity() {
    BakerMapTable::configure(*this, BakerMapTable::Convexity, &BakerPassCurvature::settings);
    outputScale = 1.0f;
    outputBias = 0.0f;
}

BakerPassConcavity::BakerPassConcavity() {
    BakerMapTable::configure(*this, BakerMapTable::Cavity, &BakerPassCurvature::settings);
    outputScale = 1.0f;
    // The bias of 1 makes flat areas white, and negative curvature darkens from there: c = -0.25
    // stores 0.75.
    outputBias = 1.0f;
}

void BakerPassCurvature::buildIntersectionShader(ShaderResourceDesc& desc) const {
    desc.subroutines.push_back({"bakeCurvature", {}});
}

void BakerPassCurvature::bindForPass(BakerState& state) {
    const float scaleBias[2] = {outputScale, outputBias};
    rux::Render::setParam2f(RUX_PARAM("uCurvatureScaleBias"), scaleBias);
    rux::Render::setParam1f(RUX_PARAM("uStrength"), strength * 8.0f);
    // The kernel follows the longer side, so a 2048 x 1024 map uses 0.5 texels and an 8192 map
    // uses 2, which covers the same share of the surface.
    rux::Render::setParam1f(RUX_PARAM("uKernelTexels"),
                            (float)std::max(state.desc.width, state.desc.height) / 4096.0f);
}

void BakerPassCurvature::write(WriteBlock& block) const {
    BakerPass::write(block);
    block.write(label("dt"), (bool)dither);
    block.write(label("ST"), strength);
}

void BakerPassCurvature::read(const ReadBlock& block) {
    BakerPass::read(block);
    // Goes through a bool because write stores one; dither changes only when the read succeeds.
    bool ditherFlag = dither != 0;
    if (block.read(label("dt"), &ditherFlag))
        dither = ditherFlag ? 1 : 0;
    block.read(label("ST"), &strength);
}

BakerPassID::BakerPassID(Kind kindIn) : kind(kindIn) {
    // Indexed by Kind, as is kDefines below, so both arrays must keep the enum's order: Material,
    // Object, Group.
    static const BakerMapTable::Map kMaps[3] = {BakerMapTable::MaterialID, BakerMapTable::ObjectID,
                                                BakerMapTable::GroupID};
    BakerMapTable::configure(*this, kMaps[kind], nullptr);
    // IDs must stay exact colours, and dither would scatter neighbouring values within one ID.
    dither = 0;
}

void BakerPassID::buildIntersectionShader(ShaderResourceDesc& desc) const {
    static const char* const kDefines[3] = {"ID_BAKE_MATERIAL", "ID_BAKE_OBJECT", "ID_BAKE_GROUP"};
    desc.defines.emplace_back(kDefines[kind]);
    desc.subroutines.push_back({"bakeIDs", {}});
}

// Runs before each group's destinations are drawn, so every texel of a group gets the same index.
void BakerPassID::bindForGroup(BakerState&, uint32_t group) {
    rux::Render::setParam1i(RUX_PARAM("uGroupID"), (int32_t)group);
}

}  // namespace qorv
