/*
 * Rebuilds a texture in a render target with one full-target draw, feeding the shader the source,
 * the lookup's index map and skirt pixel buffer, and an average colour buffer. The four entry
 * points all end in the `apply` that takes a plain buffer, which checks its inputs before it
 * touches the program or the target. The in-place versions copy the texture first, since a pass
 * must not sample the texture it renders to. Calls share the program slot and an unguarded pass
 * counter.
 */
#include "texproject/SeamPadding.h"

#include "core/Log.h"
#include "rux/src/DeviceResident.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/Texture.h"
#include "texproject/FullTargetPass.h"
#include "texproject/LayerPaddingLUT.h"

namespace qorv::SeamPadding {

uint32_t passCount = 0;

namespace {

using namespace rux::literals;

struct SeamPaddingProgram;
SmartReference<ShaderResource>& seamPaddingProgram()
{
    // The program lives on the device: it goes when the device does.
    SmartReference<ShaderResource>& program = deviceResidentSlot<SeamPaddingProgram>();
    // Tested on each call, not once, so the program is made on first use and made again when a new
    // device starts with an empty slot.
    if (!program)
        program = ShaderResource::create("data/shader/paint/quad.vert", "data/shader/paint/layer/seampadding.frag",
                                         ShaderResourceDesc());
    return program;
}

}  // namespace

bool apply(rux::Texture& target, const rux::Texture& source, const LayerPaddingLUT& lut,
           const Averager::AverageBuffer& average, float reach)
{
    return apply(target, source, lut, average.buffer, reach);
}

// A `reach` from 0 up to 1e30 goes to the shader as it is. Negative, NaN and infinite values all
// become 1e30, so -1 means no limit, while 0 stays 0.
bool apply(rux::Texture& target, const rux::Texture& source, const LayerPaddingLUT& lut, const rux::Buffer& average,
           float reach)
{
    if (!lut.seamlessAvailable() || !lut.indexMap || &target == &source || !target.valid(false) ||
        !source.valid(false) || !average.valid(false))
        return false;
    const rux::TextureDesc& map = lut.indexMap->getTexture().getDesc();
    const rux::TextureDesc& t = target.getDesc();
    const rux::TextureDesc& s = source.getDesc();
    if (t.width != map.width || t.height != map.height || s.width != map.width || s.height != map.height)
        return false;
    SmartReference<ShaderResource>& program = seamPaddingProgram();
    if (!program || !program->finalize()) {
        Log::error("SeamPadding: data/shader/paint/layer/seampadding.frag does not build; nothing is padded");
        return false;
    }
    const bool drawn = drawFullTargetPass(target, program->getShader(), "Seam Padding", [&] {
        rux::Render::setParamTex("tPaddingSource"_sp, &source);
        rux::Render::setParamTex("tPaddingIndexMap"_sp, &lut.indexMap->getTexture());
        rux::Render::setParamBuf("bPaddingSkirtPixels"_sp, &lut.skirtPixelsBuffer);
        rux::Render::setParamBuf("bPaddingAverage"_sp, &average);
        rux::Render::setParam1i("uPaddingSkirtCount"_sp, int32_t(lut.skirtPixelCount));
        // Follows the target's format; the source's own sRGB flag is not consulted.
        rux::Render::setParam1i("uPaddingDecodeSRGB"_sp, t.sRGB ? 1 : 0);
        // A NaN reach limits nothing; the shader compares with a finite bound.
        rux::Render::setParam1f("uPaddingReach"_sp, reach >= 0.0f && reach < 1e30f ? reach : 1e30f);
    });
    if (drawn)
        ++passCount;
    return drawn;
}

bool applyInPlace(rux::Texture& texture, const LayerPaddingLUT& lut, const Averager::AverageBuffer& average,
                  float reach)
{
    return applyInPlace(texture, lut, average.buffer, reach);
}

bool applyInPlace(rux::Texture& texture, const LayerPaddingLUT& lut, const rux::Buffer& average, float reach)
{
    if (!texture.valid(false))
        return false;
    // A copy must match the mip count; only its first level is read.
    rux::TextureDesc desc = texture.getDesc();
    desc.global = false;
    rux::Texture copy;
    // Both steps come before any draw, so a failure here leaves the caller's texture as it was.
    if (!copy.create(desc) || !copy.copyFrom(texture))
        return false;
    return apply(texture, copy, lut, average, reach);
}

}  // namespace qorv::SeamPadding
