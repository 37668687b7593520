#pragma once

// Denoises a finished lighting map on the CPU with the light-map filter. prepare reads
// the map back, execute (a worker) denoises it and mixes the result with the baked map
// by the strength, finish writes it back over the map in the rows' own order. A failed
// denoise leaves the baked map as it is.

#include "bake/engine/BakerPostTask.h"
#include "core/SmartReference.h"
#include "image/Image.h"

#include <cstdint>
#include <memory>

namespace qorv {

class DenoiseDevice;

class BakerLightDenoiseTask : public BakerPostTask {
public:
    BakerLightDenoiseTask(uint32_t passIndex, float strength, std::shared_ptr<DenoiseDevice> device);

    void prepare(BakerState& state) override;
    void execute() override;
    void finish(BakerState& state) override;

    // The map denoised and mixed: strength below 1 mixes denoised and baked colour by
    // it, 1 and above takes the denoised colour; alpha (coverage) stays. In the map's
    // own format; null when it cannot be denoised (the reason logged).
    static SmartReference<Image> denoiseMap(const SmartReference<Image>& map, float strength,
                                            const std::shared_ptr<DenoiseDevice>& device);

    uint32_t passIndex = 0;
    float strength = 1.0f;
    std::shared_ptr<DenoiseDevice> device;
    SmartReference<Image> image;  // the map read back; after execute the denoised map, or null
};

}  // namespace qorv
