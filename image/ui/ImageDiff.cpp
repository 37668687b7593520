/*
 * Runs a compute shader over two textures and reduces the sums it leaves in a buffer to two
 * numbers. compute picks the shader, dispatches it with the buffer bound as output, reads the
 * words back and hands them to fromSlots, which is plain arithmetic and needs no device. The
 * caller's shader and output are put back afterwards.
 */
#include "image/ui/ImageDiff.h"

#include "image/Image.h"
#include "rux/src/Buffer.h"
#include "rux/src/DeviceResident.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorv {
namespace {

// The cached shaders go before the device does.
struct ImageDiffShaders;

rux::Shader* imageDiffShader(bool mono)
{
    SmartReference<ShaderResource>& shader = deviceResidentSlot<ImageDiffShaders, 2>(mono ? 1 : 0);
    // A failed load leaves the slot empty, so the next call tries again.
    if (!shader) {
        shader = ShaderResource::create(mono ? "data/shader/ui/imageDiffMono.comp" : "data/shader/ui/imageDiff.comp",
                                        ShaderResourceDesc());
        if (!shader)
            return nullptr;
    }
    return shader->finalize() ? &shader->getShader() : nullptr;
}

}  // namespace

ImageDiffResult ImageDiff::fromSlots(const uint32_t* words)
{
    ImageDiffResult result;
    double sum = 0.0, count = 0.0, largest = 0.0;
    for (uint32_t slot = 0; slot < kSlots; ++slot) {
        const uint32_t* s = words + slot * 4;
        // The high word weighs 2^32. A double holds whole numbers exactly up to 2^53, so joining
        // the words loses nothing below that.
        const double slotSum = double(s[0]) + double(s[1]) * 4294967296.0;
        sum += slotSum;
        count += double(s[2]);
        // Empty slots are skipped to avoid dividing by zero. A sum of 100 over 4 values gives
        // sqrt(25) = 5, or 5/255 on the result's scale.
        if (s[2] > 0)
            largest = std::max(largest, std::sqrt(slotSum / double(s[2])));
    }
    if (count > 0.0)
        result.rms = float(std::sqrt(sum / count) / 255.0);
    result.max = float(largest / 255.0);
    return result;
}

ImageDiffResult ImageDiff::compute(const rux::Texture* reference, const rux::Texture* other)
{
    using namespace rux::literals;
    if (!reference || !other || !reference->valid(false) || !other->valid(false))
        return {};
    // The reference alone decides the shader and, below, the size that is covered.
    rux::Shader* shader = imageDiffShader(ImageFormat::channelCount(reference->getDesc().format) <= 2);
    if (!shader)
        return {};
    // The zeros are the buffer's initial contents, from which the shader adds up; the array later
    // receives the result.
    uint32_t words[kBufferBytes / 4] = {};
    rux::BufferDesc desc;
    desc.data = words;
    desc.size = kBufferBytes;
    desc.shaderStride = 4;
    desc.type = rux::BUFFER_LOAD_STORE_RAW;
    rux::Buffer buffer;
    if (!buffer.create(desc))
        return {};
    rux::OutputDesc outputDesc;
    outputDesc.loadStoreAttachments[0].buffer = &buffer;
    rux::Output output;
    if (!output.create(outputDesc))
        return {};
    const uint32_t width = reference->getDesc().width, height = reference->getDesc().height;
    rux::Shader* savedShader = rux::Render::getShader();
    rux::Output* savedOutput = rux::Render::getOutput();
    rux::Render::setOutput(&output);
    rux::Render::setShader(shader);
    rux::Render::setParamTex("tA"_sp, reference);
    rux::Render::setParamTex("tB"_sp, other);
    // Rounded up to whole 16 x 16 groups, so a partial edge is covered: width 100 gives 7 groups.
    rux::Render::dispatch((width + 15) / 16, (height + 15) / 16, 1);
    // Restored before the read-back, so a failed map also leaves the caller's state in place.
    rux::Render::setShader(savedShader);
    rux::Render::setOutput(savedOutput);
    const void* mapped = buffer.map(rux::BUFFER_MAP_READ);
    if (!mapped)
        return {};
    std::memcpy(words, mapped, kBufferBytes);
    buffer.unmap();
    return fromSlots(words);
}

}  // namespace qorv
