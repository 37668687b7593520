/*
 * Replaces a result's texture with a denoised copy in three steps that pass one image along:
 * prepare fills it, execute swaps it for what denoiseMap returns, and finish copies it into the
 * texture. A null image means there is nothing to do, so a map that could not be read or denoised
 * falls through the later steps. The filter works on RGBA float pixels, so other formats are
 * converted there and back.
 */
#include "bake/engine/BakerLightDenoiseTask.h"

#include "bake/engine/BakerFileWriteJob.h"
#include "bake/engine/BakerState.h"
#include "core/Log.h"
#include "image/ImageEditor.h"
#include "image/texture/TextureResource.h"
#include "render/CPUDenoiseJob.h"
#include "rux/src/Texture.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace qorv {

BakerLightDenoiseTask::BakerLightDenoiseTask(uint32_t index, float amount, std::shared_ptr<DenoiseDevice> denoiseDevice)
    : passIndex(index), strength(amount), device(std::move(denoiseDevice)) {}

SmartReference<Image> BakerLightDenoiseTask::denoiseMap(const SmartReference<Image>& map, float amount,
                                                        const std::shared_ptr<DenoiseDevice>& denoiseDevice) {
    if (!map)
        return {};
    const uint8_t format = map->getFormat();
    // A float map is used without a copy, so this can be the caller's own image; the mixing loop
    // only reads it.
    SmartReference<Image> baked = format == ImageFormat::RGBA_FLOAT32
                                      ? map
                                      : ImageEditor::convertPixelFormat(map.get(), ImageFormat::RGBA_FLOAT32);
    if (!baked) {
        Log::error("CPU denoise failed: %s", "the map's pixel format cannot be converted");
        return {};
    }
    SmartReference<CPUDenoiseJob> job(new CPUDenoiseJob(denoiseDevice));
    if (!job->setBuffers(baked, true) || !job->denoise(0, true, false))
        return {};
    SmartReference<Image> denoised = job->getResult();
    // A strength of 2 acts as 1. At 0.25, a baked 0.8 and a denoised 0.4 give 0.8 + (0.4 - 0.8) *
    // 0.25 = 0.7.
    const float w = std::min(amount, 1.0f);
    const size_t pixels = (size_t)baked->getWidth() * baked->getDesc().height;
    const float* in = reinterpret_cast<const float*>(baked->getData());
    float* out = reinterpret_cast<float*>(denoised->getData());
    // Both pointers step four floats per pixel, which relies on the denoised image having the
    // baked one's size and layout.
    for (size_t i = 0; i < pixels; ++i, in += 4, out += 4) {
        for (int c = 0; c < 3; ++c)
            out[c] = in[c] + (out[c] - in[c]) * w;
        out[3] = in[3];
    }
    // The format that came in goes out again, because finish copies raw bytes into the texture.
    if (format == ImageFormat::RGBA_FLOAT32)
        return denoised;
    SmartReference<Image> result = ImageEditor::convertPixelFormat(denoised.get(), format);
    if (!result)
        Log::error("CPU denoise failed: %s", "the denoised map cannot be converted back");
    return result;
}

void BakerLightDenoiseTask::prepare(BakerState& state) {
    if (passIndex >= state.results.size() || !state.results[passIndex].texture)
        return;
    image = bakerReadBackTexture(*state.results[passIndex].texture, &state.results[passIndex].mapOutput);
}

void BakerLightDenoiseTask::execute() {
    // Works on the task's own members alone; the bake state is touched only in prepare and finish.
    image = denoiseMap(image, strength, device);
}

void BakerLightDenoiseTask::finish(BakerState& state) {
    if (!image || passIndex >= state.results.size() || !state.results[passIndex].texture)
        return;
    rux::Texture& texture = state.results[passIndex].texture->getTexture();
    // The smaller of both sizes bounds the copy, so neither the texture nor the image is overrun.
    const uint32_t width = std::min<uint32_t>(texture.getDesc().width, image->getWidth());
    const uint32_t height = std::min<uint32_t>(texture.getDesc().height, image->getDesc().height);
    const size_t rowBytes = (size_t)width * image->getPixelSize();
    const rux::MappedTexture mapped = texture.map(1);
    if (!mapped.data) {
        Log::error("cannot write the denoised map %s", state.results[passIndex].texture->getName());
        return;
    }
    // The read-back gives the bottom row first while a mapped texture starts at its top
    // row: reversing the rows puts each back where it was read from.
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(static_cast<uint8_t*>(mapped.data) + (size_t)(height - 1 - y) * mapped.rowPitch,
                    image->getData() + (size_t)y * image->getWidth() * image->getPixelSize(), rowBytes);
    texture.unmap();
    // The smaller levels are derived from the first one, so they are rebuilt after its new pixels
    // are in place.
    if (texture.getDesc().mipLevels > 1)
        texture.generateMipmaps();
    image = nullptr;
}

}  // namespace qorv
