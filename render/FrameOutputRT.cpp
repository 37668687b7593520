/*
 * Owns the per-frame storage of the ray tracer: radiance, held in either a texture array or a raw
 * buffer, and a two-layer feature texture with one output per layer. The device context decides
 * the radiance form; resize and prepareShader read the same flag, so the shader define agrees with
 * the resource. The bind and attach methods then go by whichever resource exists. A failed resize
 * leaves the object empty with a size of zero.
 */
#include "render/FrameOutputRT.h"

#include "core/Log.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"

namespace qorv {

using namespace rux::literals;

void FrameOutputRT::prepareShader(ShaderResourceDesc& desc)
{
    if (rux::Render::getContext().radianceTextures)
        desc.defines.emplace_back("RT_RADIANCE_TEXTURE");
}

// Rebuilds everything on each call, even at an unchanged size, so earlier contents are lost and
// descriptions or bindings made from the old resources must be renewed.
bool FrameOutputRT::resize(uint32_t width, uint32_t height, const Desc& desc)
{
    destroy();
    const rux::Context& context = rux::Render::getContext();
    // Must precede the casts to 16 bits below, which would otherwise wrap a large size.
    if (width == 0 || height == 0 || width > context.maxTextureDimension || height > context.maxTextureDimension) {
        Log::error("ray-traced frame output: a %u x %u frame cannot be made (1 to %u a side)", width, height,
                   context.maxTextureDimension);
        return false;
    }
    // With zero channels no radiance storage is made and the resize can still succeed;
    // attachRadianceBuffer then returns false.
    if (desc.radianceChannels > 0) {
        if (context.radianceTextures) {
            rux::TextureDesc td;
            td.width = uint16_t(width);
            td.height = uint16_t(height);
            td.depth = uint16_t(desc.radianceChannels);
            td.type = rux::TEXTURE_2D_ARRAY;
            td.format = rux::PIXEL_FORMAT_RGBA_FLOAT16;
            td.loadStore = true;
            td.global = false;
            if (!mRadianceTexture.create(td)) {
                Log::error("ray-traced frame output: cannot make the radiance texture");
                destroy();
                return false;
            }
            mRadianceTexture.setDebugName("Frame output radiance");
        } else {
            // Eight bytes per pixel and channel, the size of an RGBA16F texel. Widening the first
            // factor keeps the whole product in 64 bits: 1920 x 1080 with 4 channels is 66,355,200
            // bytes.
            const uint64_t bytes = uint64_t(width) * height * desc.radianceChannels * 8;
            // A binding past the device's range would be clipped: the last rows lost.
            if (bytes > context.maxStorageBufferRange) {
                Log::error("ray-traced frame output: %llu bytes of radiance exceed the %llu one binding reaches",
                           (unsigned long long)bytes, (unsigned long long)context.maxStorageBufferRange);
                destroy();
                return false;
            }
            rux::BufferDesc bd;
            bd.type = rux::BUFFER_SHADER_RAW | rux::BUFFER_LOAD_STORE_RAW;
            bd.size = bytes;
            if (!mRadianceBuffer.create(bd)) {
                Log::error("ray-traced frame output: cannot make the radiance buffer");
                destroy();
                return false;
            }
            mRadianceBuffer.setDebugName("Frame output radiance");
        }
    }
    rux::TextureDesc fd;
    // Without features a 1 x 1 texture is still made, so the outputs and the bind and attach
    // methods have a valid one to refer to.
    fd.width = uint16_t(desc.features ? width : 1);
    fd.height = uint16_t(desc.features ? height : 1);
    fd.depth = 2;
    fd.type = rux::TEXTURE_2D_ARRAY;
    fd.format = rux::PIXEL_FORMAT_BGRA8;
    fd.renderTarget = true;
    fd.global = false;
    fd.userFlag = desc.featureFlags & 1;
    if (!mFeatureTexture.create(fd)) {
        Log::error("ray-traced frame output: cannot make the feature texture");
        destroy();
        return false;
    }
    mFeatureTexture.setDebugName("Frame output features");
    for (uint32_t i = 0; i < 2; ++i) {
        rux::OutputDesc od;
        od.attachments[rux::RENDER_OUTPUT_COLOR0].texture = &mFeatureTexture;
        // Output i draws into layer 1 - i and leaves layer i untouched: output 0 writes layer 1,
        // output 1 writes layer 0.
        od.attachments[rux::RENDER_OUTPUT_COLOR0].slice = uint16_t(1 - i);
        if (!mFeatureOutputs[i].create(od)) {
            Log::error("ray-traced frame output: cannot make the feature outputs");
            destroy();
            return false;
        }
    }
    // Set only once every resource exists, so a non-zero size means the last resize succeeded.
    mWidth = width;
    mHeight = height;
    return true;
}

// Outputs go before the feature texture they attach. Resize calls this at any stage, so it has to
// cope with members that were never created.
void FrameOutputRT::destroy()
{
    mFeatureOutputs[0].destroy();
    mFeatureOutputs[1].destroy();
    mRadianceBuffer.destroy();
    mRadianceTexture.destroy();
    mFeatureTexture.destroy();
    mWidth = 0;
    mHeight = 0;
}

void FrameOutputRT::bind() const
{
    // Only the raw buffer needs strides; a texture array is addressed by pixel and layer.
    if (!mRadianceBuffer.valid(false))
        return;
    // Counted in pixels, not bytes: one whole channel, then one row. A 640 x 480 frame gives
    // 307200 and 640.
    const int32_t stride[2] = {int32_t(mWidth * mHeight), int32_t(mWidth)};
    rux::Render::setParam2i("uRadianceStride"_sp, stride);
}

void FrameOutputRT::bindRadianceBuffer() const
{
    bind();
    if (mRadianceTexture.valid(false))
        rux::Render::setParamTex("tRadiance"_sp, &mRadianceTexture);
    else
        rux::Render::setParamBuf("bRadiance"_sp, &mRadianceBuffer);
}

void FrameOutputRT::bindFeaturesBuffer() const { rux::Render::setParamTex("tFeatures"_sp, &mFeatureTexture); }

bool FrameOutputRT::attachRadianceBuffer(rux::OutputDesc& desc, uint32_t slot) const
{
    if (slot >= uint32_t(rux::OutputDesc::kLoadStoreAttachments))
        return false;
    rux::LoadStoreOutputAttachment& attachment = desc.loadStoreAttachments[slot];
    // Clearing first keeps a texture and a buffer from both being set. It also means that a false
    // return for lack of radiance storage leaves the slot empty, while an out-of-range slot leaves
    // the description unchanged.
    attachment.clear();
    if (mRadianceTexture.valid(false))
        attachment.texture = &mRadianceTexture;
    else if (mRadianceBuffer.valid(false))
        attachment.buffer = &mRadianceBuffer;
    else
        return false;
    return true;
}

void FrameOutputRT::attachFeaturesBuffer(rux::OutputDesc& desc, uint32_t slot) const
{
    if (slot >= uint32_t(rux::OutputDesc::kLoadStoreAttachments))
        return;
    desc.loadStoreAttachments[slot].clear();
    // The description holds a pointer to this object's member, so the object must outlive its use.
    // An out-of-range slot is skipped without any report to the caller.
    desc.loadStoreAttachments[slot].texture = &mFeatureTexture;
}

}  // namespace qorv
