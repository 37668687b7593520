// Key images of three- and four-component linear channels are kept split and put back
// together for each live pass: for 16-bit finals the first two components in RG16 and
// the blue plane in R16 (a quarter less memory at no loss), for 8-bit finals as BC5
// and BC4 blocks (a quarter of the memory of the 8-bit key).
#include "texproject/compositor/quantum/QuantumCompositor.h"
#include "rux/src/DeviceResident.h"
#include "texproject/compositor/quantum/QuantumDraw.h"

#include "core/Log.h"
#include "image/compression/TextureCompressor.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/Texture.h"
#include "texproject/compositor/LayerShaderParams.h"

namespace qorv {

namespace {

// The values index the file and name tables below, so all three must keep the same order; the last
// one sizes the tables and the shader slots.
enum QuantumKeyShader : uint32_t { kKeySplit, kKeyMerge, kKeyCollapse, kKeyExpand, kKeyShaderCount };

struct QuantumKeyShaders;

// Returns null when a shader cannot be made or finalized. Callers pass the result straight to
// quantumDrawFullTarget, which turns null into false, so no separate check is needed.
ShaderResource* quantumSplitShader(uint32_t which)
{
    static const char* const files[kKeyShaderCount] = {
        "data/shader/paint/quantum/quantumsplit.frag", "data/shader/paint/quantum/quantummerge.frag",
        "data/shader/paint/quantum/quantumcollapse.frag", "data/shader/paint/quantum/quantumexpand.frag"};
    static const char* const names[kKeyShaderCount] = {"Quantum Key Split", "Quantum Key Merge",
                                                       "Quantum Key Collapse", "Quantum Key Expand"};
    SmartReference<ShaderResource>& slot = deviceResidentSlot<QuantumKeyShaders, kKeyShaderCount>(which);
    if (!slot) {
        slot = ShaderResource::create("data/shader/paint/layer/layerrendercopy.vert", files[which],
                                      ShaderResourceDesc());
        if (!slot)
            return nullptr;
        slot->setDebugName(names[which]);
    }
    return slot->finalize() ? slot.get() : nullptr;
}

// Takes the size and tile of the source key but a single level, since the pass writes only the
// first one.
SmartReference<TextureResource> quantumSplitTarget(const TextureResource& like, uint8_t format)
{
    rux::TextureDesc desc = like.getDesc();
    desc.format = format;
    desc.renderTarget = true;
    desc.mipLevels = 1;
    return TextureResource::create(desc, nullptr, 0, like.getTile());
}

// A texture the compressor writes blocks of like's first level into.
SmartReference<TextureResource> quantumBlockTarget(const TextureResource& like, uint8_t blockFormat)
{
    rux::TextureDesc desc = like.getDesc();
    desc.format = blockFormat;
    // Block-compressed formats cannot be rendered to or written as load/store textures, and mips
    // cannot be generated by drawing into them. These flags may be set on the source and would
    // otherwise be carried over by the copied description.
    desc.renderTarget = false;
    desc.loadStore = false;
    desc.mipLevels = 1;
    desc.allowMipGeneration = false;
    return TextureResource::create(desc, nullptr, 0, like.getTile());
}

}  // namespace

// Swaps a key for a one-component copy. At 2048 x 2048 an RG16 key of 16 MB becomes 8 MB as R16 or
// 2 MB as BC4. On false, key still refers to the whole texture, so the caller can go on using it.
// A key already collapsed to R16 or BC4 is refused by the format checks.
bool QuantumCompositor::collapseKey(SmartReference<TextureResource>& key, bool sixteenBit)
{
    if (!key)
        return false;
    const rux::TextureDesc& source = key->getDesc();
    const uint8_t format = source.format;
    const bool wide = format == rux::PIXEL_FORMAT_RG16 || format == rux::PIXEL_FORMAT_RGBA16;
    if (sixteenBit) {
        // A 16-bit final takes only a 16-bit source; widening an 8-bit key would cost memory and
        // add no precision.
        if (!wide)
            return false;
        SmartReference<TextureResource> value = quantumSplitTarget(*key, rux::PIXEL_FORMAT_R16);
        if (!value ||
            !quantumDrawFullTarget(quantumSplitShader(kKeyCollapse), {value.get()}, {{RUX_PARAM("tInput"), key.get()}}))
            return false;
        // The source is given up only once the copy has been drawn, since the draw reads it and a
        // failure must leave it in place.
        recycle(key);
        key = value;
        return true;
    }
    // An 8-bit final keeps no more than 8 bits of the value: BC4 blocks of it.
    if (!wide && format != rux::PIXEL_FORMAT_RG8 && format != rux::PIXEL_FORMAT_BGRA8)
        return false;
    // Blocks cover 4 x 4 texels: a width of 1024 passes, while 1022 leaves a remainder of 2 and
    // the key stays whole.
    if (source.width % 4 != 0 || source.height % 4 != 0)
        return false;
    SmartReference<TextureResource> value = quantumBlockTarget(*key, rux::PIXEL_FORMAT_BC4);
    if (!value)
        return false;
    TextureCompressor compressor(false, false);
    TextureCompressor::Location from;
    from.texture = &key->getTexture();
    TextureCompressor::Location to;
    to.texture = &value->getTexture();
    if (!compressor.compressBC4(to, from, -1, -1))
        return false;
    recycle(key);
    key = value;
    return true;
}

// Undoes collapseKey for one pass, drawing the value into a pool texture of the requested format.
// The caller has to recycle the result, as renderKeyChannel does after its pass. A null result
// makes that render fall back to the graph compositor.
SmartReference<TextureResource> QuantumCompositor::expandKey(const TextureResource* key, uint8_t format)
{
    if (!key)
        return SmartReference<TextureResource>();
    const rux::TextureDesc& desc = key->getDesc();
    SmartReference<BufferPool::Buffer> buffer =
        mPool.requestBuffer(BufferDesc(desc.width, desc.height, ChannelFormat(format, false, false)));
    SmartReference<TextureResource> out = buffer ? buffer->texture : SmartReference<TextureResource>();
    // Pool textures can hold an earlier pass's texels; the full-target draw overwrites them all,
    // so no clear is needed.
    if (!out || !quantumDrawFullTarget(quantumSplitShader(kKeyExpand), {out.get()}, {{RUX_PARAM("tInput"), key}}))
        return SmartReference<TextureResource>();
    return out;
}

// Replaces key with its red-green half and sets blue, or returns false with both references
// unchanged. The two are assigned together at the end, so a caller can take a non-null blue as the
// sign of a finished split, provided it passed null in.
bool QuantumCompositor::splitKey(SmartReference<TextureResource>& key, SmartReference<TextureResource>& blue,
                                 bool sixteenBit)
{
    if (!key)
        return false;
    const rux::TextureDesc& source = key->getDesc();
    const uint8_t format = source.format;
    const bool wide = format == rux::PIXEL_FORMAT_RGBA16 || format == rux::PIXEL_FORMAT_RG16;
    if (sixteenBit) {
        if (!wide)
            return false;
        // Both halves are drawn in one pass, red-green as attachment 0 and blue as attachment 1.
        // At 1024 x 1024 an RGBA16 key of 8 MB becomes 4 MB plus 2 MB.
        SmartReference<TextureResource> rg = quantumSplitTarget(*key, rux::PIXEL_FORMAT_RG16);
        SmartReference<TextureResource> plane = quantumSplitTarget(*key, rux::PIXEL_FORMAT_R16);
        if (!rg || !plane ||
            !quantumDrawFullTarget(quantumSplitShader(kKeySplit), {rg.get(), plane.get()}, {{RUX_PARAM("tInput"), key.get()}}))
            return false;
        recycle(key);
        key = rg;
        blue = plane;
        return true;
    }
    // An 8-bit final keeps no more than 8 bits of a key: red and green as BC5, blue as
    // BC4, compressed on the device. The compressor writes whole blocks only.
    if (!wide && format != rux::PIXEL_FORMAT_BGRA8 && format != rux::PIXEL_FORMAT_RG8)
        return false;
    if (source.width % 4 != 0 || source.height % 4 != 0)
        return false;
    SmartReference<TextureResource> rg = quantumBlockTarget(*key, rux::PIXEL_FORMAT_BC5);
    SmartReference<TextureResource> plane = quantumBlockTarget(*key, rux::PIXEL_FORMAT_BC4);
    if (!rg || !plane)
        return false;
    TextureCompressor compressor(false, false);
    TextureCompressor::Location from;
    from.texture = &key->getTexture();
    TextureCompressor::Location toRG;
    toRG.texture = &rg->getTexture();
    TextureCompressor::Location toBlue;
    toBlue.texture = &plane->getTexture();
    // BC5 stores two components and BC4 one, so the key takes two compressions. Both read the same
    // source location, which is why this one runs before the component is changed for blue.
    if (!compressor.compressBC5(toRG, from, -1, -1))
        return false;
    // Component 2 is blue, counting from red as 0.
    from.component = 2;
    if (!compressor.compressBC4(toBlue, from, -1, -1))
        return false;
    // Released only now because both compressions read it; a failure of either returns earlier
    // with the key intact.
    recycle(key);
    key = rg;
    blue = plane;
    return true;
}

// Puts a split key back together in a pool texture, which the caller recycles after its pass. The
// red-green half alone decides the size and the merged format: BC5 or RG8 gives BGRA8, and RG16
// gives RGBA16.
SmartReference<TextureResource> QuantumCompositor::deTrelk(const TextureResource* rg, const TextureResource* blue)
{
    if (!rg || !blue)
        return SmartReference<TextureResource>();
    const uint8_t format = rg->getDesc().format;
    uint8_t merged = rux::PIXEL_FORMAT_INVALID;
    if (format == rux::PIXEL_FORMAT_RG8 || format == rux::PIXEL_FORMAT_BC5)
        merged = rux::PIXEL_FORMAT_BGRA8;
    else if (format == rux::PIXEL_FORMAT_RG16)
        merged = rux::PIXEL_FORMAT_RGBA16;
    // Only an unexpected format is logged. A missing half, a failed pool request or a failed draw
    // returns null without a message.
    if (merged == rux::PIXEL_FORMAT_INVALID) {
        Log::error("Invalid pixel format for QC texture split.");
        return SmartReference<TextureResource>();
    }
    const rux::TextureDesc& desc = rg->getDesc();
    SmartReference<BufferPool::Buffer> buffer =
        mPool.requestBuffer(BufferDesc(desc.width, desc.height, ChannelFormat(merged, false, false)));
    SmartReference<TextureResource> out = buffer ? buffer->texture : SmartReference<TextureResource>();
    if (!out || !quantumDrawFullTarget(quantumSplitShader(kKeyMerge), {out.get()},
                                  {{RUX_PARAM("tRG"), rg}, {RUX_PARAM("tBlue"), blue}}))
        return SmartReference<TextureResource>();
    return out;
}

}  // namespace qorv
