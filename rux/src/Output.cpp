#include "rux/src/Output.h"

#include <utility>

#include "rux/src/BackendImpl.h"
#include "rux/src/Buffer.h"
#include "rux/src/Callback.h"
#include "rux/src/Render.h"
#include "rux/src/Texture.h"
#include "rux/src/vulkan/VulkanBuffer.h"
#include "rux/src/vulkan/VulkanOutput.h"
#include "rux/src/vulkan/VulkanTexture.h"

namespace rux {

template class Backend<VulkanRenderBuffer>;
template class Backend<VulkanOutput>;

namespace {

constexpr uint32_t kMaxRenderBufferSize = 16384;

uint32_t levelOf(uint32_t size, uint32_t level)
{
    const uint32_t s = size >> level;
    return s ? s : 1;
}

} // namespace

// ---- RenderBuffer ----

bool RenderBufferDesc::valid(bool report) const
{
    auto fail = [&](const char* message) {
        if (report)
            RUX_ERROR(message);
        return false;
    };
    if (width == 0 || height == 0)
        return fail("zero-sized dimensions");
    if (width > kMaxRenderBufferSize || height > kMaxRenderBufferSize) {
        if (report)
            RUX_ERRORF("dimensions %ix%i exceed %i", (int)width, (int)height, (int)kMaxRenderBufferSize);
        return false;
    }
    if (samples < 1 || samples > 16) {
        if (report)
            RUX_ERRORF("sample count of %i is invalid, must be > 1 and < %i", (int)samples, 16);
        return false;
    }
    // Counts the device does not offer (3, or 8 on some drivers) make invalid images.
    if ((samples & (samples - 1)) != 0 || !(Render::getContext().sampleCounts & samples)) {
        if (report)
            RUX_ERRORF("sample count of %i is not offered by the device", (int)samples);
        return false;
    }
    if (format >= PIXEL_FORMAT_INVALID)
        return fail("invalid pixel format");
    if (!Render::getContext().formats[format].renderTarget)
        return fail("invalid pixel format for render buffer");
    if (shaderLoad && !pixelFormatIsDepth(format))
        return fail("shader accessible render buffers must be in a depthstencil format");
    return true;
}

RenderBuffer::RenderBuffer(RenderBuffer&& other) noexcept
    : mDesc(other.mDesc), mDelegate(std::move(other.mDelegate)), mValid(other.mValid)
{
    other.mDesc = RenderBufferDesc();
    other.mValid = false;
}

RenderBuffer& RenderBuffer::operator=(RenderBuffer&& other) noexcept
{
    if (this != &other) {
        destroy();
        mDesc = other.mDesc;
        mDelegate = std::move(other.mDelegate);
        mValid = other.mValid;
        other.mDesc = RenderBufferDesc();
        other.mValid = false;
    }
    return *this;
}

bool RenderBuffer::create(const RenderBufferDesc& desc)
{
    if (!desc.valid(true)) {
        RUX_ERROR("invalid RenderBufferDesc");
        return false;
    }
    mDelegate->onDestroy();
    mDesc = desc;
    mValid = Render::getInitialized() && mDelegate->onCreate(desc);
    return mValid;
}

bool RenderBuffer::createFromDisplay(const DisplayDesc& display)
{
    mDelegate->onDestroy();
    mValid = mDelegate->onCreateFromDisplay(display, mDesc);
    return mValid;
}

bool RenderBuffer::valid(bool report) const
{
    if (!mValid && report)
        RUX_ERROR("render buffer has not been successfully created");
    return mValid;
}

bool RenderBuffer::copyFrom(const RenderBuffer& other)
{
    if (!mValid || !other.mValid) {
        RUX_ERROR("render buffer cannot copy, source or destination is not created");
        return false;
    }
    if (mDesc.width != other.mDesc.width || mDesc.height != other.mDesc.height) {
        RUX_ERROR("render buffer cannot copy - sizes do not match");
        return false;
    }
    if (mDesc.format != other.mDesc.format || mDesc.samples != other.mDesc.samples || mDesc.sRGB != other.mDesc.sRGB) {
        RUX_ERROR("render buffer cannot copy - formats do not match");
        return false;
    }
    return mDelegate->onCopy(*other.mDelegate, mDesc.width, mDesc.height);
}

void RenderBuffer::destroy()
{
    // Outputs refer to render buffers through their own copies of the views; the caller
    // destroys outputs first, as attachments must outlive them.
    mDelegate->onDestroy();
    mValid = false;
}

void* RenderBuffer::getHandle() const
{
    valid(true);
    return nullptr;
}

// ---- Attachments ----

bool RenderOutputAttachment::valid(bool report) const
{
    auto fail = [&](const char* message) {
        if (report)
            RUX_ERROR(message);
        return false;
    };
    if (texture) {
        if (!texture->valid(false))
            return fail("invalid texture");
        const TextureDesc& d = texture->getDesc();
        if (!d.renderTarget)
            return fail("texture must be created as a render target");
        if (mipLevel >= d.mipLevels) {
            if (report)
                RUX_ERRORF("mipLevel of %i exceeds texture's mipmap count of %i", (int)mipLevel, (int)d.mipLevels);
            return false;
        }
        if ((d.type == TEXTURE_2D_ARRAY || d.type == TEXTURE_3D) && slice >= d.depth) {
            if (report)
                RUX_ERRORF("3D/array slice of %i is invalid, texture depth is %i", (int)slice, (int)d.depth);
            return false;
        }
        if (d.type == TEXTURE_CUBE && slice >= 6) {
            if (report)
                RUX_ERRORF("cube map slice index of %i is invalid, must be from 0 to 5", (int)slice);
            return false;
        }
        if (pixelFormatIsBlockCompressed(d.format))
            return fail("compressed formats cannot be attached to outputs");
        return true;
    }
    if (renderBuffer) {
        if (!renderBuffer->valid(false))
            return fail("invalid render buffer");
        if (pixelFormatIsBlockCompressed(renderBuffer->getDesc().format))
            return fail("compressed formats cannot be attached to outputs");
    }
    return true;
}

bool RenderOutputAttachment::getDimensions(uint32_t& width, uint32_t& height) const
{
    if (texture) {
        width = levelOf(texture->getDesc().width, mipLevel);
        height = levelOf(texture->getDesc().height, mipLevel);
        return true;
    }
    if (renderBuffer) {
        width = renderBuffer->getDesc().width;
        height = renderBuffer->getDesc().height;
        return true;
    }
    return false;
}

bool RenderOutputAttachment::getSamples(uint32_t& samples) const
{
    if (texture) {
        samples = 1;
        return true;
    }
    if (renderBuffer) {
        samples = renderBuffer->getDesc().samples;
        return true;
    }
    return false;
}

bool LoadStoreOutputAttachment::valid(bool report) const
{
    auto fail = [&](const char* message) {
        if (report)
            RUX_ERROR(message);
        return false;
    };
    if (texture) {
        if (!texture->valid(false))
            return fail("invalid texture");
        const TextureDesc& d = texture->getDesc();
        if (!d.loadStore)
            return fail("texture was not created for load/store shader output");
        const FormatSupport& caps = Render::getContext().formats[d.format < 45 ? d.format : 0];
        if (d.sRGB ? !caps.srgbLoadStore : !caps.loadStore)
            return fail("unsupported format for an UAV");
        if (mipLevel >= d.mipLevels)
            return fail("load/store mip level exceeds the texture's mipmap count");
        return true;
    }
    if (buffer) {
        if (!buffer->valid(false))
            return fail("invalid buffer");
        if (!(buffer->getDesc().type & (BUFFER_LOAD_STORE | BUFFER_LOAD_STORE_RAW)))
            return fail("buffer was not created with BUFFER_LOAD_STORE or BUFFER_LOAD_STORE_RAW");
    }
    return true;
}

bool LoadStoreOutputAttachment::getDimensions(uint32_t& width, uint32_t& height) const
{
    if (!texture)
        return false;
    width = levelOf(texture->getDesc().width, mipLevel);
    height = levelOf(texture->getDesc().height, mipLevel);
    return true;
}

// ---- OutputDesc ----

void OutputDesc::clear()
{
    for (RenderOutputAttachment& a : attachments)
        a.clear();
    for (LoadStoreOutputAttachment& a : loadStoreAttachments)
        a.clear();
}

bool OutputDesc::getDimensions(uint32_t& width, uint32_t& height) const
{
    bool found = false;
    for (const RenderOutputAttachment& a : attachments) {
        uint32_t w, h;
        if (!a.getDimensions(w, h))
            continue;
        if (!found) {
            width = w;
            height = h;
            found = true;
        } else if (w != width || h != height) {
            return false;
        }
    }
    if (found)
        return true;
    for (const LoadStoreOutputAttachment& a : loadStoreAttachments)
        if (a.getDimensions(width, height))
            return true;
    width = height = 0;
    return true;
}

bool OutputDesc::getSamples(uint32_t& samples) const
{
    bool found = false;
    for (const RenderOutputAttachment& a : attachments) {
        uint32_t s;
        if (!a.getSamples(s))
            continue;
        if (!found) {
            samples = s;
            found = true;
        } else if (s != samples) {
            return false;
        }
    }
    if (!found)
        samples = 0;
    return true;
}

bool OutputDesc::valid(bool report) const
{
    const Context& context = Render::getContext();
    uint32_t colorCount = 0, loadStoreCount = 0;
    bool depth = false;
    for (int i = 0; i < kAttachments; ++i) {
        if (!attachments[i].valid(report)) {
            if (report)
                RUX_ERROR("invalid render attachment");
            return false;
        }
        if (!attachments[i].empty()) {
            if (i < 8)
                ++colorCount;
            else
                depth = true;
        }
    }
    for (const LoadStoreOutputAttachment& a : loadStoreAttachments) {
        if (!a.valid(report)) {
            if (report)
                RUX_ERROR("invalid load/store attachment");
            return false;
        }
        if (!a.empty())
            ++loadStoreCount;
    }
    if (loadStoreCount > context.maxCombinedAttachments) {
        if (report)
            RUX_ERRORF("load/store attachment count exceeds device limit of %i", (int)context.maxCombinedAttachments);
        return false;
    }
    if (loadStoreCount + colorCount > context.maxCombinedAttachments + 8u) {
        if (report)
            RUX_ERRORF("render and load/store attachment count exceeds combined limit of %i",
                       (int)context.maxCombinedAttachments + 8);
        return false;
    }
    if (!colorCount && !depth && !loadStoreCount) {
        if (report)
            RUX_ERROR("empty attachments; output must have at least one attachment to be valid");
        return false;
    }
    uint32_t w, h, s;
    if (!getDimensions(w, h)) {
        if (report)
            RUX_ERROR("attachment dimensions do not match, all attachments must be of equal width and height");
        return false;
    }
    if (!getSamples(s)) {
        if (report)
            RUX_ERROR("attachment multisample counts do not match, all attachments must have the same multisample count");
        return false;
    }
    if (colorCount > context.maxRenderTargets) {
        if (report)
            RUX_ERRORF("too many color attachments, %i found, %i supported on this device", (int)colorCount,
                       (int)context.maxRenderTargets);
        return false;
    }
    for (int i = 0; i < 7; ++i) {
        if (attachments[i].empty() && !attachments[i + 1].empty()) {
            if (report)
                RUX_ERRORF("RENDER_OUTPUT_COLOR%i is empty but RENDER_OUTPUT_COLOR%i is in use. color attachments "
                           "must be used sequentially",
                           i, i + 1);
            return false;
        }
    }
    return true;
}

// ---- Output ----

Output::Output(Output&& other) noexcept
    : mDelegate(std::move(other.mDelegate)), mWidth(other.mWidth), mHeight(other.mHeight),
      mSamples(other.mSamples), mSRGBCount(other.mSRGBCount), mDesc(other.mDesc)
{
    // The front end binds objects by address: the moved-from one is let go.
    Render::detach(&other);
    other.mWidth = other.mHeight = other.mSamples = 0;
    other.mSRGBCount = 0;
    other.mDesc.clear();
}

Output& Output::operator=(Output&& other) noexcept
{
    if (this != &other) {
        destroy();
        Render::detach(&other);
        mDelegate = std::move(other.mDelegate);
        mWidth = other.mWidth;
        mHeight = other.mHeight;
        mSamples = other.mSamples;
        mSRGBCount = other.mSRGBCount;
        mDesc = other.mDesc;
        other.mWidth = other.mHeight = other.mSamples = 0;
        other.mSRGBCount = 0;
        other.mDesc.clear();
    }
    return *this;
}

bool Output::create(const OutputDesc& desc)
{
    destroy();
    if (!desc.valid(true)) {
        RUX_ERROR("invalid descriptor");
        return false;
    }
    if (!Render::getInitialized() || !mDelegate->onCreate()) {
        RUX_ERROR("Output delegate creation failed");
        return false;
    }
    uint32_t width = 0, height = 0, samples = 0;
    desc.getDimensions(width, height);
    desc.getSamples(samples);
    int16_t srgb = 0;
    for (uint32_t slot = 0; slot < 9; ++slot) {
        const RenderOutputAttachment& a = desc.attachments[slot];
        if (a.texture) {
            const TextureDesc& d = a.texture->getDesc();
            if (!mDelegate->onAttachTexture(slot, a.texture->getDelegate(), d.format, a.mipLevel, a.slice)) {
                RUX_ERRORF("delegate failed to attach texture at slot %i", (int)slot);
                destroy();
                return false;
            }
            srgb += d.sRGB ? 1 : 0;
        } else if (a.renderBuffer) {
            const RenderBufferDesc& d = a.renderBuffer->getDesc();
            if (!mDelegate->onAttachBuffer(slot, a.renderBuffer->getDelegate(), d.format, d.width, d.height, d.samples)) {
                RUX_ERRORF("delegate failed to attach render buffer at slot %i", (int)slot);
                destroy();
                return false;
            }
            srgb += d.sRGB ? 1 : 0;
        }
    }
    for (uint32_t slot = 0; slot < OutputDesc::kLoadStoreAttachments; ++slot) {
        const LoadStoreOutputAttachment& a = desc.loadStoreAttachments[slot];
        if (a.texture) {
            if (!mDelegate->onAttachLoadStoreImage(slot, a.texture->getDelegate(), a.mipLevel)) {
                RUX_ERRORF("delegate failed to attach load/store image at slot %i", (int)slot);
                destroy();
                return false;
            }
        } else if (a.buffer) {
            if (!mDelegate->onAttachLoadStoreBuffer(slot, a.buffer->getDelegate())) {
                RUX_ERRORF("delegate failed to attach load/store buffer at slot %i", (int)slot);
                destroy();
                return false;
            }
        }
    }
    mDelegate->onFinishAttachments(width, height, samples ? samples : 1);
    mWidth = (uint16_t)width;
    mHeight = (uint16_t)height;
    mSamples = (uint16_t)samples;
    mSRGBCount = srgb;
    mDesc = desc;
    return true;
}

bool Output::create(Texture* color, RenderBuffer* depth)
{
    OutputDesc desc;
    desc.attachments[RENDER_OUTPUT_COLOR0].texture = color;
    desc.attachments[RENDER_OUTPUT_DEPTH].renderBuffer = depth;
    return create(desc);
}

bool Output::create(RenderBuffer* color, RenderBuffer* depth)
{
    OutputDesc desc;
    desc.attachments[RENDER_OUTPUT_COLOR0].renderBuffer = color;
    desc.attachments[RENDER_OUTPUT_DEPTH].renderBuffer = depth;
    return create(desc);
}

bool Output::valid(bool report) const
{
    if (!mDelegate->onValidate()) {
        if (report)
            RUX_ERROR_IN("onValidate", "not initialized");
        return false;
    }
    return true;
}

void Output::destroy()
{
    Render::detach(this);
    mDelegate->onDestroy();
    mWidth = mHeight = mSamples = 0;
    mSRGBCount = 0;
    mDesc.clear();
}

} // namespace rux
