/*
 * Sets up the hemisphere ray pass to measure thickness: the constructor picks the table entry and
 * ray behaviour, buildMainShader plugs in the subroutine, and bind adds the distance scale and
 * gamma to the family's parameters. The settings are saved under this map's own keys.
 */
#include "bake/engine/BakerPassThickness.h"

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

BakerPassThickness::BakerPassThickness() {
    BakerMapTable::configure(*this, BakerMapTable::Thickness, &BakerPassThickness::mapSettings);
    dither = 1;
    ignoreGroups = false;
    twoSided = true;
}

void BakerPassThickness::buildMainShader(ShaderResourceDesc& desc) const {
    desc.subroutines.push_back({"bakeThickness", {}});
}

void BakerPassThickness::bind(BakerState& state) {
    BakerPassHemisphere::bind(state);
    const float* b = state.desc.bounds;
    // The largest side of the bounds, so the result does not depend on the model's size. With
    // sides 4, 2 and 1 and a thicknessScale of 0.5, the scale is 1 / (4 x 0.5) = 0.5, and a mean
    // distance of 2 maps to 1.
    const float extent = std::max({b[3] - b[0], b[4] - b[1], b[5] - b[2]});
    const float scale = 1.0f / (extent * thicknessScale);
    if (!std::isfinite(scale))
        warnNonFinite(state.sampleIndex, "the scale over the bake's extent");
    rux::Render::setParam1f(RUX_PARAM("uThicknessScale"), scale);
    rux::Render::setParam1f(RUX_PARAM("uThicknessGamma"), thicknessGamma ? 2.2f : 1.0f);
}

void BakerPassThickness::write(WriteBlock& block) const {
    BakerPass::write(block);
    block.write("tkrays", (uint32_t)rayCount);
    block.write("tkdith", (bool)dither);
    block.write("tkexp", thicknessGamma);
    block.write("tkdist", thicknessScale);
    block.write("tkgrp", ignoreGroups);
}

void BakerPassThickness::read(const ReadBlock& block) {
    BakerPass::read(block);
    uint32_t rays = (uint32_t)rayCount;
    if (block.read("tkrays", &rays))
        rayCount = (int32_t)std::min<uint32_t>(rays, 0x7FFFFFFF);
    bool ditherFlag = dither != 0;
    if (block.read("tkdith", &ditherFlag))
        dither = ditherFlag ? 1 : 0;
    block.read("tkexp", &thicknessGamma);
    block.read("tkdist", &thicknessScale);
    block.read("tkgrp", &ignoreGroups);
}

}  // namespace qorv
