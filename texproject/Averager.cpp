#include "texproject/Averager.h"

#include "image/Image.h"
#include "image/ImageEditor.h"
#include "image/texture/LayerPaintSupport.h"
#include "rux/src/RenderDevice.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qorv {

namespace {

uint8_t averagerByte(float value)
{
    if (!(value > 0.0f))
        return 0;
    return uint8_t(std::lround(std::min(value, 1.0f) * 255.0f));
}

// 8-bit components of every texel, BGRA8 order turned to RGBA; null when the image has
// another layout and cannot be narrowed.
SmartReference<Image> averagerEightBit(const SmartReference<Image>& image)
{
    if (!image)
        return image;
    const uint8_t format = image->getDesc().format;
    if (format == ImageFormat::R8 || format == ImageFormat::RG8 || format == ImageFormat::BGRA8)
        return image;
    SmartReference<Image> narrow = ImageEditor::convertPixelFormat16to8bit(image.get(), false, false);
    if (narrow && (narrow->getDesc().format == ImageFormat::R8 || narrow->getDesc().format == ImageFormat::RG8 ||
                   narrow->getDesc().format == ImageFormat::BGRA8))
        return narrow;
    return SmartReference<Image>();
}

}  // namespace

Averager::AverageBuffer::AverageBuffer(AverageBuffer&& other) noexcept
    : buffer(std::move(other.buffer)), state(other.state), pending(other.pending)
{
    std::copy(other.rgba, other.rgba + 4, rgba);
    other.state = 0;
    other.pending = false;
}

Averager::AverageBuffer& Averager::AverageBuffer::operator=(AverageBuffer&& other) noexcept
{
    if (this != &other) {
        buffer = std::move(other.buffer);
        state = other.state;
        pending = other.pending;
        std::copy(other.rgba, other.rgba + 4, rgba);
        other.state = 0;
        other.pending = false;
    }
    return *this;
}

void Averager::setAverageColor(AverageBuffer& target, uint8_t r, uint8_t g, uint8_t b, uint32_t count)
{
    (void)count;
    target.rgba[0] = r, target.rgba[1] = g, target.rgba[2] = b, target.rgba[3] = 255;
    target.state = 1;
    if (!RenderDevice::isBooted())
        return;
    const uint32_t word = uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | 0xFFu << 24;
    if (!target.buffer.valid(false)) {
        rux::BufferDesc desc;
        desc.data = &word;
        desc.size = sizeof(word);
        desc.type = rux::BUFFER_SHADER_RAW;
        target.buffer.create(desc);
    } else {
        target.buffer.bufferData(&word, sizeof(word));
    }
}

void Averager::setAverageColor(AverageBuffer& target, const vec4& color)
{
    setAverageColor(target, averagerByte(color.x), averagerByte(color.y), averagerByte(color.z), 1);
}

bool Averager::computeAverageColor(AverageBuffer& target, TextureResource* texture, TextureResource* coverage)
{
    if (!texture)
        return false;
    const SmartReference<Image> image = averagerEightBit(LayerPaintSupport::downloadTexture(texture, false));
    if (!image)
        return false;
    SmartReference<Image> mask = coverage ? averagerEightBit(LayerPaintSupport::downloadTexture(coverage, false))
                                          : SmartReference<Image>();
    const ImageDesc& d = image->getDesc();
    const uint32_t components = d.format == ImageFormat::R8 ? 1 : d.format == ImageFormat::RG8 ? 2 : 4;
    const bool sameSize = mask && mask->getDesc().width == d.width && mask->getDesc().height == d.height;
    const uint32_t maskComponents = !sameSize                                        ? 0
                                    : mask->getDesc().format == ImageFormat::R8  ? 1
                                    : mask->getDesc().format == ImageFormat::RG8 ? 2
                                                                                 : 4;
    uint64_t sum[3] = {0, 0, 0};
    uint64_t count = 0;
    const uint8_t* p = image->getData();
    const size_t texels = size_t(d.width) * d.height;
    for (size_t i = 0; i < texels; ++i) {
        // The coverage reads its first stored component (red of BGRA8 is byte 2).
        if (maskComponents) {
            const uint8_t* m = mask->getData() + i * maskComponents;
            if ((maskComponents == 4 ? m[2] : m[0]) == 0)
                continue;
        }
        const uint8_t* t = p + i * components;
        if (components == 4) {
            sum[0] += t[2], sum[1] += t[1], sum[2] += t[0];
        } else {
            sum[0] += t[0], sum[1] += t[0], sum[2] += t[0];
        }
        ++count;
    }
    if (count == 0)
        return false;
    const auto mean = [count](uint64_t s) { return uint8_t((s + count / 2) / count); };
    setAverageColor(target, mean(sum[0]), mean(sum[1]), mean(sum[2]), uint32_t(std::min<uint64_t>(count, ~0u)));
    return true;
}

}  // namespace qorv
