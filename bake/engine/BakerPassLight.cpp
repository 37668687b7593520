#include "bake/engine/BakerPassLight.h"

#include "bake/engine/BakerDesc.h"
#include "bake/engine/BakerLightDenoiseTask.h"
#include "bake/engine/BakerMapTable.h"
#include "bake/engine/BakerState.h"
#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <algorithm>

namespace qorv {

BakerPassLight::BakerPassLight(uint32_t mode, uint32_t mapRow) : lightMode(mode) {
    BakerMapTable::configure(*this, (BakerMapTable::Map)mapRow, nullptr);
    map.sRGB = 1;
    dither = 0;
}

BakerPassLightFull::BakerPassLightFull() : BakerPassLight(0, BakerMapTable::LightFull) {}
BakerPassLightDiffuse::BakerPassLightDiffuse() : BakerPassLight(1, BakerMapTable::LightDiffuse) {}
BakerPassLightSpecular::BakerPassLightSpecular() : BakerPassLight(2, BakerMapTable::LightSpecular) {}
BakerPassLightIndirect::BakerPassLightIndirect() : BakerPassLight(3, BakerMapTable::LightIndirect) {}

uint32_t BakerPassLight::tilesPerAxis(uint32_t width, uint32_t height) {
    return std::max({1u, (width + 1023) / 1024, (height + 1023) / 1024});
}

int64_t BakerPassLight::tileCost(uint32_t costPerMap, uint32_t samples, int32_t bounceCount, uint32_t stateSamples,
                                 uint32_t n) {
    const int64_t work = (int64_t)costPerMap * samples * bounceCount / (2 * (int64_t)std::max(stateSamples, 16u));
    return std::max<int64_t>(1, work / ((int64_t)n * n));
}

uint32_t BakerPassLight::renderIterations(uint32_t samples, uint32_t stateSamples, uint32_t least) {
    const uint32_t k = samples / std::max({stateSamples, least, 1u});
    return k < 5 ? std::max(k, 4u) : k;
}

std::vector<std::pair<uint32_t, uint32_t>> BakerPassLight::groupRuns(const std::vector<BakerGroup>& groups,
                                                                     bool ignore) {
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    const uint32_t count = (uint32_t)groups.size();
    for (uint32_t k = 0; k < count;) {
        if (groups[k].destinations.empty()) {
            ++k;
            continue;
        }
        uint32_t i = k + 1;
        if (ignore && !groups[k].excludeWhenIgnoringGroups)
            while (i < count && !groups[i].excludeWhenIgnoringGroups)
                ++i;
        runs.emplace_back(k, i);
        k = i;
    }
    return runs;
}

int32_t BakerPassLight::clampSpinnerBounces(int32_t value) {
    return std::clamp(value, 0, 8);
}

uint32_t BakerPassLight::stepSamples(uint32_t samples, bool up) {
    return up ? std::min(2048u, samples * 2) : std::max(1u, samples / 2);
}

void BakerPassLight::onBegin(BakerState&) {
    mReported = false;
}

SmartReference<BakerPostTask> BakerPassLight::onFinish(BakerState& state) {
    SmartReference<BakerPostTask> task;
    if (denoiseStrength > 0.0f && denoiser)
        task = SmartReference<BakerPostTask>(new BakerLightDenoiseTask(state.passIndex, denoiseStrength, denoiser));
    denoiser.reset();
    return task;
}

void BakerPassLight::process(BakerState& state) {
    if (!mReported)
        Log::error("bake map \"%s\": lighting maps need the path tracer's bake input, which this build lacks; "
                   "the map is not baked",
                   map.name.c_str());
    mReported = true;
    state.pendingWork = 0;
    state.budget -= std::max<int64_t>(1, state.costPerMap);
}

void BakerPassLight::write(WriteBlock& block) const {
    BakerPass::write(block);
    block.write(label("smp"), lightSamples);
    block.write(label("igG"), ignoreGroups);
    block.write(label("exp"), exposure);
    block.write(label("bct"), (uint32_t)bounces);
    block.write(label("deW"), denoiseStrength);
    block.write(label("inM"), indirectMode);
}

void BakerPassLight::read(const ReadBlock& block) {
    BakerPass::read(block);
    block.read(label("smp"), &lightSamples);
    block.read(label("igG"), &ignoreGroups);
    block.read(label("exp"), &exposure);
    uint32_t count = (uint32_t)bounces;
    if (block.read(label("bct"), &count))
        bounces = (int32_t)count;
    block.read(label("deW"), &denoiseStrength);
    block.read(label("inM"), &indirectMode);
}

}  // namespace qorv
