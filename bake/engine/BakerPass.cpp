#include "bake/engine/BakerPass.h"

#include "bake/engine/BakerPostTask.h"
#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <cmath>

namespace qorv {

// The suffix is a file-name part typed by users or read from scene files: anything
// longer than this is not a suffix and is not read.
static constexpr uint32_t kBakerPassMaxSuffixLength = 4096;
// The soften slider's reach is far below this; beyond it a blur covers the whole map.
static constexpr float kBakerPassMaxSoften = 1024.0f;

BakerPass::~BakerPass() = default;

void BakerPass::loadResources(BakerState&) {}

uint32_t BakerPass::minSamples() const { return 1; }

void BakerPass::onBegin(BakerState&) {}

SmartReference<BakerPostTask> BakerPass::onFinish(BakerState&) { return {}; }

void BakerPass::configureMap(const char* name, const char* category, const char* tooltipId, const char* suffix,
                             const char* key, void (*settingsUI)(BakerPass*, AutoWindow*), bool sRGB) {
    map.name = name ? name : "";
    map.category = category ? category : "";
    map.tooltipId = tooltipId ? tooltipId : "";
    map.suffix = suffix ? suffix : "";
    map.defaultSuffix = map.suffix;
    map.key = key ? key : "";
    map.settingsUI = settingsUI;
    map.sRGB = sRGB ? 1 : 0;
    map.enabled = 0;
    map.shown = 1;
}

uint64_t BakerPass::label(const char* ending) const {
    return Serializer::FieldLabel((map.key + ending).c_str());
}

void BakerPass::write(WriteBlock& block) const {
    block.write(label("sk"), map.suffix);
    block.write(label("of"), overrideSoften);
    block.write(label("sf"), softenStrength);
}

void BakerPass::read(const ReadBlock& block) {
    std::string suffix;
    if (block.read(label("sk"), &suffix)) {
        if (suffix.size() <= kBakerPassMaxSuffixLength)
            map.suffix = suffix;
        else
            Log::warn("bake map \"%s\": stored suffix of %zu characters ignored", map.name.c_str(), suffix.size());
    }
    block.read(label("of"), &overrideSoften);
    // The strength is a Gaussian's sigma in pixels: a scene file's NaN, infinity or
    // negative value would make the soften meaningless or unbounded.
    float strength = softenStrength;
    if (block.read(label("sf"), &strength)) {
        if (std::isfinite(strength) && strength >= 0.0f && strength <= kBakerPassMaxSoften)
            softenStrength = strength;
        else
            Log::warn("bake map \"%s\": stored soften strength %g ignored", map.name.c_str(), (double)strength);
    }
}

void BakerPass::warnNonFinite(uint32_t sampleIndex, const char* what) const {
    if (sampleIndex == 0)
        Log::warn("bake map \"%s\": %s gives no finite value; its texels are left as background", map.name.c_str(),
                  what);
}

}  // namespace qorv
