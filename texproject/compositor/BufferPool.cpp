/*
 * Lends out textured buffers and takes them back, so that passes can reuse textures. requestBuffer
 * and returnBuffer find the idle list through the same key, computed from the buffer description,
 * and a buffer leaves its list while it is lent. Buffers also switch between a texture and a plain
 * colour. The static counters follow buffers as they are built, changed and destroyed, whether
 * they are idle or in use.
 */
#include "texproject/compositor/BufferPool.h"

#include <algorithm>

#include "app/Profiler.h"
#include "core/Hash.h"
#include "core/Log.h"
#include "image/Image.h"
#include "geometry/ProjectVRAMDetails.h"
#include "rux/src/Render.h"
#include "texproject/LayerProject.h"

namespace qorv {

int64_t BufferPool::Buffer::sBufferCount = 0;
uint64_t BufferPool::Buffer::sAllocVRAM = 0;

namespace {

// Texture flags of pooled buffers: made for a texture project.
constexpr uint32_t kPoolBufferTextureFlags = 32;

// The first factor is widened, so the whole product is computed in 64 bits. Four components of 8
// bits at 1024 x 1024 give 4194304 bytes.
uint64_t poolBufferBytes(const ChannelFormat& format, uint32_t width, uint32_t height)
{
    return uint64_t(format.bits) * uint64_t(format.components) * width * height / 8;
}

} // namespace

// Takes back this buffer's earlier share before adding the new one, so repeated calls do not count
// it twice.
void BufferPool::Buffer::setVRAMBytes(uint64_t bytes)
{
    sAllocVRAM -= vramBytes;
    vramBytes = bytes;
    sAllocVRAM += vramBytes;
}

// May leave texture null; callers test it before making outputs.
void BufferPool::Buffer::createTexture()
{
    texture = TextureResource::create(desc.getTextureDesc(), nullptr, kPoolBufferTextureFlags, 1001);
    if (texture)
        texture->getTexture().setDebugName("LayerRender Buffer");
}

BufferPool::Buffer::Buffer(const BufferDesc& description) : desc(description), color(1.0f, 1.0f, 1.0f, 1.0f)
{
    // A composite that keeps making buffers shows it in the project's profile.
    const ScopedProfile created = LayerProject::sProfiler.pushScopedGroup("Create Buffer");
    ++sBufferCount;
    createTexture();
    if (texture) {
        const rux::TextureDesc& made = texture->getTexture().getDesc();
        if (made.renderTarget)
            output.create(&texture->getTexture(), nullptr);
        // Decided by the description of the texture actually made, not the one asked for. If
        // either condition fails, computeOutput is left uncreated.
        if (!desc.format.DOESNOTCOMPUTE() && made.loadStore) {
            rux::OutputDesc compute;
            compute.loadStoreAttachments[0].texture = &texture->getTexture();
            computeOutput.create(compute);
        }
    }
    poolable = true;
    setVRAMBytes(poolBufferBytes(desc.format, desc.width, desc.height));
}

BufferPool::Buffer::Buffer(float r, float g, float b, float a, const ChannelFormat& format)
    : desc(0, 0, format), color(r, g, b, a)
{
    ++sBufferCount;
}

BufferPool::Buffer::~Buffer()
{
    --sBufferCount;
    sAllocVRAM -= vramBytes;
    computeOutput.destroy();
    output.destroy();
    texture = nullptr;
}

SmartReference<BufferPool::Buffer> BufferPool::Buffer::makeBufferFromTextureAgainstMedicalAdvice(
    const SmartReference<TextureResource>& adopted, bool poolable)
{
    if (!adopted)
        return nullptr;
    const rux::TextureDesc& td = adopted->getTexture().getDesc();
    // Starts as a colour buffer, which counts it and leaves poolable false, and then takes over
    // the texture's size and format.
    SmartReference<Buffer> buffer(new Buffer(0.0f, 0.0f, 0.0f, 0.0f, ChannelFormat(td)));
    buffer->texture = adopted;
    if (td.renderTarget)
        buffer->output.create(&adopted->getTexture(), nullptr);
    buffer->desc.width = td.width;
    buffer->desc.height = td.height;
    buffer->desc.format.setPixelFormat(td.format);
    buffer->desc.format.perceptual = false;
    buffer->desc.format.srgb = td.sRGB;
    buffer->setVRAMBytes(poolBufferBytes(buffer->desc.format, td.width, td.height));
    // With a refCount of 3 there is one holder too many: the buffer stays unpoolable and the log
    // reports 1. The wrapper is returned all the same and can be used.
    if (poolable) {
        // The caller's handle and the buffer's own.
        buffer->poolable = adopted->refCount == 2;
        if (!buffer->poolable)
            Log::error("Pool::Buffer: a %u x %u texture held %d times elsewhere cannot be pooled", unsigned(td.width),
                       unsigned(td.height), int(adopted->refCount) - 2);
    }
    return buffer;
}

// Once the texture is gone returnBuffer refuses the buffer, whatever its poolable flag says.
void BufferPool::Buffer::makeColorBuffer(const vec4& newColor)
{
    texture = nullptr;
    output.destroy();
    computeOutput.destroy();
    setVRAMBytes(0);
    color = newColor;
}

void BufferPool::Buffer::makeTextureBuffer(int width, int height)
{
    if (texture)
        return;
    desc.width = uint32_t(std::max(width, 0));
    desc.height = uint32_t(std::max(height, 0));
    createTexture();
    // On failure the buffer goes on standing for its colour, though desc already holds the new
    // size.
    if (!texture)
        return;
    output.create(&texture->getTexture(), nullptr);
    if (!desc.format.DOESNOTCOMPUTE() && texture->getTexture().getDesc().loadStore) {
        rux::OutputDesc compute;
        compute.loadStoreAttachments[0].texture = &texture->getTexture();
        computeOutput.create(compute);
    }
    // The current output is put back after the clear, so a call in the middle of a pass does not
    // redirect the caller's drawing.
    rux::Output* previous = rux::Render::getOutput();
    rux::Render::setOutput(&output);
    rux::Render::clear(rux::CLEAR_COLOR0, color.x, color.y, color.z, color.w, 1.0f, 0);
    rux::Render::setOutput(previous);
    const rux::TextureDesc& td = texture->getTexture().getDesc();
    setVRAMBytes(uint64_t(rux::TextureDesc::getPixelFormatBitSize(td.format)) * desc.width * desc.height / 8);
}

// Descriptions that differ only in a field not mixed here share one list, so a buffer from it may
// differ in that field.
uint64_t BufferPool::key(const rux::TextureDesc& desc)
{
    Hash hash;
    hash.mix(uint32_t(desc.sRGB ? 1 : 0)).mix(uint32_t(desc.format));
    hash.mix(desc.width).mix(desc.height);
    hash.mix(uint32_t(desc.mipLevels));
    return hash.get();
}

BufferPool::FormatPool* BufferPool::getPool(uint64_t poolKey)
{
    // The lookup inserts a null entry for a new key, which is filled at once; other code can
    // therefore use the lists without a null test.
    SmartReference<FormatPool>& pool = mPools[poolKey];
    if (!pool)
        pool = new FormatPool;
    return pool.get();
}

SmartReference<BufferPool::Buffer> BufferPool::requestBuffer(const BufferDesc& desc)
{
    FormatPool* pool = getPool(key(desc.getTextureDesc()));
    if (pool->buffers.empty())
        return SmartReference<Buffer>(new Buffer(desc));
    // Moving the reference out and removing the slot means that two requests cannot receive the
    // same buffer.
    SmartReference<Buffer> buffer = std::move(pool->buffers.back());
    pool->buffers.pop_back();
    // Different channel formats can lead to the same key, so the reused buffer takes on the
    // requested one.
    buffer->desc.format = desc.format;
    return buffer;
}

bool BufferPool::returnBuffer(const SmartReference<Buffer>& buffer)
{
    if (!buffer || !buffer->texture || !buffer->poolable)
        return false;
    FormatPool* pool = getPool(key(buffer->desc.getTextureDesc()));
    // A second entry for the same buffer would let two later requests share one texture. Returning
    // it again still reports true.
    for (const SmartReference<Buffer>& held : pool->buffers)
        if (held.get() == buffer.get())
            return true;
    pool->buffers.push_back(buffer);
    return true;
}

// Drops only the pool's own references; a buffer also held elsewhere lives on.
void BufferPool::clear() { mPools.clear(); }

void BufferPool::collectVRAMDetails(ProjectVRAMDetails* details) const
{
    if (!details)
        return;
    for (const auto& [poolKey, pool] : mPools)
        for (const SmartReference<Buffer>& buffer : pool->buffers)
            if (buffer->texture)
                details->countTexture(&buffer->texture->getTexture(), kVRAMCategoryCompositeBuffers, false);
}

} // namespace qorv
