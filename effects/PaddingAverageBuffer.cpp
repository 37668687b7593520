/*
 * Keeps the colour's words on the CPU, from which get() fills the device buffer whenever it finds
 * none valid.
 */
#include "effects/PaddingAverageBuffer.h"

namespace qorv {

PaddingAverageBuffer::PaddingAverageBuffer(uint32_t r, uint32_t g, uint32_t b) : mWords{r, g, b, 1u} {}

const rux::Buffer* PaddingAverageBuffer::get() const
{
    if (!mBuffer.valid(false)) {
        rux::BufferDesc desc;
        desc.data = mWords;
        desc.size = sizeof(mWords);
        desc.shaderStride = 4;
        desc.type = rux::BUFFER_SHADER_RAW | rux::BUFFER_LOAD_STORE_RAW;
        if (!mBuffer.create(desc))
            return nullptr;
    }
    // Points at a member, so callers must not use it after this object is gone.
    return &mBuffer;
}

}  // namespace qorv
