/*
 * Sets up the two occlusion passes on top of the hemisphere tracer: their shader subroutine, one
 * more buffer of bevel data, and saved settings. Both passes share this code and differ in their
 * map table entry, whose key gives each its own stored labels.
 */
#include "bake/engine/BakerPassAO.h"

#include "bake/engine/BakerMapTable.h"
#include "bake/engine/BakerState.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"

#include <algorithm>

namespace qorv {

BakerPassAO::BakerPassAO() {
    BakerMapTable::configure(*this, BakerMapTable::AO, &BakerPassAO::bakerPassSettings);
    dither = 1;
}

// The base constructor has already configured the pass as the first map; this second call replaces
// that description.
BakerPassAO2::BakerPassAO2() {
    BakerMapTable::configure(*this, BakerMapTable::AO2, &BakerPassAO::bakerPassSettings);
    dither = 1;
}

void BakerPassAO::buildMainShader(ShaderResourceDesc& desc) const {
    desc.subroutines.push_back({"bakeAO", {}});
}

void BakerPassAO::bind(BakerState& state) {
    BakerPassHemisphere::bind(state);
    rux::Render::setParamBuf(RUX_PARAM("bSrcMatInfo"), &state.bevelBuffer);
    rux::Render::setParam1f(RUX_PARAM("uBevelOffsetScale"), 0.3f);
}

void BakerPassAO::write(WriteBlock& block) const {
    BakerPass::write(block);
    block.write(label("rays"), (uint32_t)rayCount);
    block.write(label("cos"), cosineWeight);
    block.write(label("dist"), searchDistance);
    // A label holds at most 8 characters, so this five-letter ending leaves room for a key of 3.
    block.write(label("floor"), floorOcclusion);
    block.write(label("flstr"), floorStrength);
    block.write(label("grp"), ignoreGroups);
    block.write(label("side"), twoSided);
    block.write(label("dit"), (bool)dither);
}

void BakerPassAO::read(const ReadBlock& block) {
    BakerPass::read(block);
    uint32_t rays = (uint32_t)rayCount;
    // The cap keeps the cast from turning negative: a stored 0x80000000 becomes 0x7FFFFFFF. Values
    // outside 1 to 4096 are kept here and limited when rays are dealt out.
    if (block.read(label("rays"), &rays))
        rayCount = (int32_t)std::min<uint32_t>(rays, 0x7FFFFFFF);
    block.read(label("cos"), &cosineWeight);
    block.read(label("dist"), &searchDistance);
    block.read(label("floor"), &floorOcclusion);
    block.read(label("flstr"), &floorStrength);
    block.read(label("grp"), &ignoreGroups);
    block.read(label("side"), &twoSided);
    // The dither flag is not read back: it keeps its constructed value.
}

}  // namespace qorv
