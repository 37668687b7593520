/*
 * Averages the colour of a texture, optionally just where a coverage texture is nonzero, into a
 * small device buffer of four 32-bit words, with an 8-bit copy kept beside it. The usual path is a
 * compute pass that leaves its result on the device and marks it pending; readAverageColor fetches
 * it into the copy when asked. Without a booted device, a valid texture or a working program, the
 * pixels are read back and averaged on the CPU, and setAverageColor then fills both places. The
 * two shader programs and the buffer of running sums are shared by successive passes and made
 * again after the device goes.
 */
#include "texproject/Averager.h"

#include "image/Image.h"
#include "image/ImageEditor.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "core/Log.h"
#include "rux/src/DeviceResident.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/Texture.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qorv {

namespace {

uint8_t averagerByte(float value)
{
    // Written as a negated test so that NaN, which fails every comparison, also gives 0.
    if (!(value > 0.0f))
        return 0;
    // Rounds to nearest: 0.5 gives 127.5, which becomes 128.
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
    // The result is checked again because the loop that sums the bytes knows just these three
    // layouts, of 1, 2 and 4 bytes a texel.
    SmartReference<Image> narrow = ImageEditor::convertPixelFormat16to8bit(image.get(), false, false);
    if (narrow && (narrow->getDesc().format == ImageFormat::R8 || narrow->getDesc().format == ImageFormat::RG8 ||
                   narrow->getDesc().format == ImageFormat::BGRA8))
        return narrow;
    return SmartReference<Image>();
}

// The pass's running sums live from first use until the device goes.
struct AveragerPrograms {
    rux::Buffer sums;  // per component a 64-bit sum (low word, high word), the count, the groups done
};

AveragerPrograms& averagerPrograms() { return DeviceResident<AveragerPrograms>::instance(); }

// Three 64-bit sums take six words; the count and the groups done take one each.
constexpr uint32_t kAveragerSumWords = 8;

bool averagerMakeBuffer(rux::Buffer& buffer, const void* data, uint64_t size)
{
    rux::BufferDesc desc;
    desc.data = data;
    desc.size = size;
    desc.shaderStride = 4;
    desc.type = rux::BUFFER_SHADER_RAW | rux::BUFFER_LOAD_STORE_RAW;
    return buffer.create(desc);
}

// Puts four words into the target's buffer, reusing it when it already has the right size. Without
// a device it does nothing, so the colour then exists only in the target's rgba bytes.
void averagerStore(Averager::AverageBuffer& target, const uint32_t words[4])
{
    if (!RenderDevice::isBooted())
        return;
    if (!target.buffer.valid(false) || target.buffer.getDesc().size != Averager::kBufferBytes)
        Averager::createBuffer(target.buffer, words[0], words[1], words[2], words[3]);
    else
        target.buffer.bufferData(words, Averager::kBufferBytes);
}

// The read-back path, for when there is no device program to do it.
bool averagerComputeOnCpu(Averager::AverageBuffer& target, TextureResource* texture, TextureResource* coverage);

}  // namespace

// Shared by every average; empty until loadResources fills them, and emptied again by its release
// hook.
SmartReference<ShaderResource> Averager::sShader;
SmartReference<ShaderResource> Averager::sShaderMasked;

bool Averager::createBuffer(rux::Buffer& buffer, const float* rgb)
{
    // Colours outside 0..1 (and NaN) are clamped: a word past 255 would read as a
    // brighter than white average.
    auto word = [](float v) { return uint32_t(std::floor(std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f) * 255.0f + 0.5f)); };
    // A component of 0.5 becomes floor(127.5 + 0.5) = 128. The fourth word is 1, the same value
    // setAverageColor stores.
    return createBuffer(buffer, word(rgb[0]), word(rgb[1]), word(rgb[2]), 1);
}

bool Averager::createBuffer(rux::Buffer& buffer, uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    const uint32_t words[4] = {r, g, b, a};
    return averagerMakeBuffer(buffer, words, kBufferBytes);
}

// The source gives up its buffer, so its state and pending flag are cleared too; otherwise it
// would still claim a result it no longer holds.
Averager::AverageBuffer::AverageBuffer(AverageBuffer&& other) noexcept
    : buffer(std::move(other.buffer)), state(other.state), pending(other.pending)
{
    std::copy(other.rgba, other.rgba + 4, rgba);
    other.state = 0;
    other.pending = false;
}

Averager::AverageBuffer& Averager::AverageBuffer::operator=(AverageBuffer&& other) noexcept
{
    // Without this test a self-move would reach the resets below and clear the object's own state.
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

// Sets the byte copy and the device words together. Clearing pending makes readAverageColor return
// these bytes without mapping the buffer, even if an earlier pass was still waiting to be read.
void Averager::setAverageColor(AverageBuffer& target, uint8_t r, uint8_t g, uint8_t b, uint32_t count)
{
    (void)count;
    target.rgba[0] = r, target.rgba[1] = g, target.rgba[2] = b, target.rgba[3] = 255;
    target.state = 1;
    target.pending = false;
    const uint32_t words[4] = {r, g, b, 1};
    averagerStore(target, words);
}

void Averager::setAverageColor(AverageBuffer& target, const vec4& color)
{
    setAverageColor(target, averagerByte(color.x), averagerByte(color.y), averagerByte(color.z), 1);
}

namespace {

// Returns false and leaves the target as it was when the texture cannot be read as 8-bit data or
// when no texel is covered.
bool averagerComputeOnCpu(Averager::AverageBuffer& target, TextureResource* texture, TextureResource* coverage)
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
    // A coverage that is absent, unreadable or of another size gives maskComponents 0, and then
    // every texel counts.
    const bool sameSize = mask && mask->getDesc().width == d.width && mask->getDesc().height == d.height;
    const uint32_t maskComponents = !sameSize                                        ? 0
                                    : mask->getDesc().format == ImageFormat::R8  ? 1
                                    : mask->getDesc().format == ImageFormat::RG8 ? 2
                                                                                 : 4;
    // A 32-bit sum would overflow after 16,843,009 texels of value 255, just above a 4096 x 4096
    // image.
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
            // One- and two-component images count as grey: the first component goes into all three
            // sums and the second is ignored.
            sum[0] += t[0], sum[1] += t[0], sum[2] += t[0];
        }
        ++count;
    }
    // Also keeps the division below from dividing by zero.
    if (count == 0)
        return false;
    // Adding half the count rounds to nearest: a sum of 10 over 4 texels gives (10 + 2) / 4 = 3,
    // where plain division gives 2.
    const auto mean = [count](uint64_t s) { return uint8_t((s + count / 2) / count); };
    Averager::setAverageColor(target, mean(sum[0]), mean(sum[1]), mean(sum[2]), uint32_t(std::min<uint64_t>(count, ~0u)));
    return true;
}

}  // namespace

// Creates whichever program is absent, so it is cheap to call before each pass and loads again
// after a device release. The static initialiser adds the hook just once, on the first call.
bool Averager::loadResources()
{
    // The class's two programs go with the device, as the running sums do.
    static const bool hooked = (RenderDevice::addReleaseHook(+[] {
                                    Averager::sShader = SmartReference<ShaderResource>();
                                    Averager::sShaderMasked = SmartReference<ShaderResource>();
                                }),
                                true);
    (void)hooked;
    if (!sShader)
        sShader = ShaderResource::create("data/shader/paint/averager.comp", ShaderResourceDesc());
    if (!sShaderMasked) {
        ShaderResourceDesc desc;
        // Both programs come from the same source; this define selects the variant that takes a
        // mask.
        desc.defines.emplace_back("USE_PIXEL_MASK");
        sShaderMasked = ShaderResource::create("data/shader/paint/averager.comp", desc);
    }
    return sShader && sShaderMasked;
}

// True means that the target has a colour or that a pass was dispatched to make one. After a pass
// the rgba bytes are still the old ones until readAverageColor is called.
bool Averager::computeAverageColor(AverageBuffer& target, TextureResource* texture, TextureResource* coverage)
{
    if (!texture)
        return false;
    const rux::Texture& source = texture->getTexture();
    if (!RenderDevice::isBooted() || !source.valid(false))
        return averagerComputeOnCpu(target, texture, coverage);
    const rux::TextureDesc& d = source.getDesc();
    // A coverage of another size says nothing about these texels: it is left out.
    const rux::Texture* mask = coverage ? &coverage->getTexture() : nullptr;
    if (mask && (!mask->valid(false) || mask->getDesc().width != d.width || mask->getDesc().height != d.height))
        mask = nullptr;
    AveragerPrograms& programs = averagerPrograms();
    if (!loadResources()) {
        Log::error("Averager: data/shader/paint/averager.comp is missing; averages are read back instead");
        return averagerComputeOnCpu(target, texture, coverage);
    }
    SmartReference<ShaderResource>& program = mask ? sShaderMasked : sShader;
    if (!program->finalize()) {
        Log::error("Averager: the averaging program does not build; averages are read back instead");
        return averagerComputeOnCpu(target, texture, coverage);
    }
    // The sums buffer is reused by successive passes, so it must be zeroed before each one or the
    // previous texture's totals would be added in.
    const uint32_t zeros[kAveragerSumWords] = {};
    if (!programs.sums.valid(false)) {
        if (!averagerMakeBuffer(programs.sums, zeros, sizeof(zeros)))
            return averagerComputeOnCpu(target, texture, coverage);
    } else {
        programs.sums.bufferData(zeros, sizeof(zeros));
    }
    if (!target.buffer.valid(false) || target.buffer.getDesc().size != kBufferBytes) {
        // The pass keeps what the buffer held when nothing is covered: start from black.
        if (!createBuffer(target.buffer, 0, 0, 0, 1))
            return false;
    }

    rux::Render::pushProfileGroup("Averager");
    rux::OutputDesc outputDesc;
    outputDesc.loadStoreAttachments[0].buffer = &target.buffer;
    outputDesc.loadStoreAttachments[1].buffer = &programs.sums;
    rux::Output output;
    bool ran = false;
    if (output.create(outputDesc)) {
        // Each thread takes a 4 x 4 block, the last in a row or column also the texels
        // the blocks leave over; 8 x 8 threads a group.
        const uint32_t qx = std::max<uint32_t>(d.width / 4u, 1u), qy = std::max<uint32_t>(d.height / 4u, 1u);
        // Rounds up to whole groups. For 100 x 50 texels there are 25 x 12 blocks and (25 + 7) / 8
        // = 4 by (12 + 7) / 8 = 2 groups; the last block row covers 6 texel rows, since 50 is not
        // a multiple of 4.
        const uint32_t gx = (qx + 7u) / 8u, gy = (qy + 7u) / 8u;
        const int32_t size[2] = {int32_t(d.width), int32_t(d.height)};
        const int32_t blocks[2] = {int32_t(qx), int32_t(qy)};
        const uint8_t channels = uint8_t(rux::TextureDesc::getPixelFormatChannelCount(d.format));
        // Restored after the dispatch, because the output set here is local and is destroyed
        // below.
        rux::Output* previous = rux::Render::getOutput();
        rux::Render::setOutput(&output);
        rux::Render::setShader(&program->getShader());
        rux::Render::setParamTex(RUX_PARAM("tAverageSource"), &source);
        if (mask)
            rux::Render::setParamTex(RUX_PARAM("tAverageMask"), mask);
        rux::Render::setParam2i(RUX_PARAM("uAverageSize"), size);
        rux::Render::setParam2i(RUX_PARAM("uAverageBlocks"), blocks);
        rux::Render::setParam1i(RUX_PARAM("uAverageGroups"), int32_t(gx * gy));
        // Matches the CPU path, which also treats fewer than three components as grey.
        rux::Render::setParam1i(RUX_PARAM("uAverageGrey"), channels < 3 ? 1 : 0);
        rux::Render::setParam1i(RUX_PARAM("uAverageEncodeSRGB"), d.sRGB ? 1 : 0);
        rux::Render::dispatch(gx, gy, 1);
        rux::Render::setOutput(previous);
        ran = true;
    }
    output.destroy();
    rux::Render::popProfileGroup();
    if (!ran)
        return false;
    target.state = 1;
    target.pending = true;
    return true;
}

// Returns a pointer into the target, so it is valid only while the target lives, and its bytes
// change with later averages. Pending is cleared only after a successful map: if mapping fails,
// the old bytes are returned and the next call tries again.
const uint8_t* Averager::readAverageColor(AverageBuffer& target)
{
    if (target.pending && target.buffer.valid(false)) {
        if (const uint32_t* words = static_cast<const uint32_t*>(target.buffer.map(rux::BUFFER_MAP_READ))) {
            // Limited before narrowing, since a word of 256 would otherwise wrap to 0.
            for (int i = 0; i < 3; ++i)
                target.rgba[i] = uint8_t(std::min<uint32_t>(words[i], 255u));
            target.rgba[3] = 255;
            target.buffer.unmap();
            target.pending = false;
        }
    }
    return target.rgba;
}

}  // namespace qorv
