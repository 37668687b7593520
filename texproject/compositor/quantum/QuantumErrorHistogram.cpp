/*
 * Compares two renders in a compute pass and reduces the result to one error record. The
 * reference's format picks the shader, the caller's buffer is created zero-filled and bound as the
 * load/store output, and the dispatch fills it with one sum and count per input level. The words
 * are then mapped back and handed to QCErrorData. The shader and output bound before the dispatch
 * are put back, so a measure can run between other passes.
 */
#include "texproject/compositor/quantum/QuantumErrorHistogram.h"

#include "core/SmartReference.h"
#include "rux/src/Buffer.h"
#include "rux/src/DeviceResident.h"
#include "rux/src/Output.h"
#include "rux/src/PixelFormat.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/Texture.h"
#include "rux/src/TextureDesc.h"

#include <cstring>

namespace qorv::QuantumTesting {

namespace {

struct QuantumErrorHistogramShaders;

// Made on first use and given back when the device goes, like the other compositor
// shaders.
rux::Shader* quantumErrorHistogramShader(bool mono)
{
    // Slot 1 holds the one-component shader, slot 0 the other. The slot is taken by reference so
    // that the assignment below fills it for later calls.
    SmartReference<ShaderResource>& shader = deviceResidentSlot<QuantumErrorHistogramShaders, 2>(mono ? 1 : 0);
    if (!shader) {
        shader = ShaderResource::create(mono ? "data/shader/paint/quantum/errorHistogramMono.comp"
                                             : "data/shader/paint/quantum/errorHistogram.comp",
                                        ShaderResourceDesc());
        // A failed creation leaves the slot null, so the next call tries again.
        if (!shader)
            return nullptr;
        shader->setDebugName(mono ? "Quantum Error Histogram Mono" : "Quantum Error Histogram");
    }
    return shader->finalize() ? &shader->getShader() : nullptr;
}

} // namespace

bool readErrorHistogram(const rux::Texture* reference, const rux::Texture* test, const rux::Texture* input,
                        rux::Buffer& buffer, uint32_t words[512])
{
    using namespace rux::literals;
    if (!reference || !test || !input || !reference->valid(false) || !test->valid(false) || !input->valid(false))
        return false;
    const rux::TextureDesc& desc = reference->getDesc();
    const bool mono = rux::TextureDesc::pixelFormatIsDualChannel(desc.format) ||
                      rux::TextureDesc::pixelFormatIsSingleChannel(desc.format);
    rux::Shader* shader = quantumErrorHistogramShader(mono);
    if (!shader)
        return false;

    // The upload of zeros makes each measure start from empty bins, even when the caller passes
    // the same buffer for many measures, as the sample search does.
    static const uint8_t zeros[kErrorHistogramBufferBytes] = {};
    rux::BufferDesc bufferDesc;
    bufferDesc.data = zeros;
    bufferDesc.size = kErrorHistogramBufferBytes;
    bufferDesc.shaderStride = 4;
    bufferDesc.type = rux::BUFFER_LOAD_STORE_RAW;
    if (!buffer.create(bufferDesc))
        return false;
    rux::OutputDesc outputDesc;
    outputDesc.loadStoreAttachments[0].buffer = &buffer;
    rux::Output output;
    if (!output.create(outputDesc))
        return false;

    rux::Shader* savedShader = rux::Render::getShader();
    rux::Output* savedOutput = rux::Render::getOutput();
    rux::Render::setOutput(&output);
    rux::Render::setShader(shader);
    rux::Render::setParamTex("tTex1"_sp, reference);
    rux::Render::setParamTex("tTex2"_sp, test);
    rux::Render::setParamTex("tLevelTex"_sp, input);
    // Only the four-component shader is given this switch; it is 1 when the input is a
    // single-channel R8 texture.
    if (!mono)
        rux::Render::setParam1f("uMonoLevel"_sp, input->getDesc().format == rux::PIXEL_FORMAT_R8 ? 1.0f : 0.0f);
    // One group per 16 texels, rounded up so that the edge is counted: 256 texels give 16 groups
    // and 257 give 17.
    rux::Render::dispatch((uint32_t(desc.width) + 15) / 16, (uint32_t(desc.height) + 15) / 16, 1);
    rux::Render::setShader(savedShader);
    rux::Render::setOutput(savedOutput);

    const void* counted = buffer.map(rux::BUFFER_MAP_READ);
    if (!counted)
        return false;
    // Copies the 2048 bytes of bins out of the larger buffer. This has to happen before unmap,
    // which ends the use of the mapped pointer.
    std::memcpy(words, counted, 512 * sizeof(uint32_t));
    buffer.unmap();
    return true;
}

QCErrorData buildErrorHistogram(const rux::Texture* reference, const rux::Texture* test,
                                const rux::Texture* input, rux::Buffer& buffer)
{
    uint32_t words[512];
    // On failure words still holds indeterminate values, so the default record is returned without
    // reading them.
    if (!readErrorHistogram(reference, test, input, buffer, words))
        return QCErrorData();
    return QCErrorData::fromHistogram(words);
}

} // namespace qorv::QuantumTesting
