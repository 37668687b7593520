/*
 * Runs the GPU passes that pad a level's texels outside its islands. A compute pass adds fringe
 * marks to the coverage flags, a full-target draw turns those flags and the padding lookup into a
 * mask, and another draw copies a texture through that mask. The order matters: a mask made before
 * the fringe is marked does not know of it. The programs are built as one set held per device, and
 * a pass whose inputs or program do not fit returns false before it draws.
 */
#include "texproject/PaddingLimiter.h"

#include "core/Log.h"
#include "image/BufferDesc.h"
#include "rux/src/DeviceResident.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/Texture.h"
#include "texproject/FullTargetPass.h"
#include "texproject/LayerPaddingLUT.h"

#include <memory>

namespace qorv::PaddingLimiter {

// Raised only after a pass has run, so a refused call leaves them unchanged. They are plain
// globals without a lock, which relies on the main thread rule.
uint32_t fringeCount = 0, maskCount = 0, padCount = 0;

namespace {

using namespace rux::literals;

struct PaddingLimiterPrograms {
    SmartReference<ShaderResource> fillFringe;
    SmartReference<ShaderResource> limiterMaskGen;
    // Indexed by bit 0 PAD_OUTPUT_DITHER, bit 1 PAD_OUTPUT_SRGB: the G-buffer's padding
    // through its limiter mask, and the look-up padding of single textures.
    SmartReference<ShaderResource> shaderPadLimiter[4];
    SmartReference<ShaderResource> mUVSampShader[4];
};

// The stage files of each padding program.
constexpr const char* kPaddingLimiterStages[2][2] = {
    {"data/shader/paint/layer/padlimiter.vert", "data/shader/paint/layer/padlimiter.frag"},
    {"data/shader/paint/layer/uvpadsimple.vert", "data/shader/paint/layer/uvpadsimple.frag"},
};

// Creates all ten programs or returns null, so one that cannot be created disables every pass
// here. Finalizing is left to paddingLimiterProgram, which does it for the program asked for.
std::unique_ptr<PaddingLimiterPrograms> makePaddingLimiterPrograms()
{
    auto made = std::make_unique<PaddingLimiterPrograms>();
    made->fillFringe = ShaderResource::create("data/shader/paint/gbufferfillfringe.comp", ShaderResourceDesc());
    made->limiterMaskGen = ShaderResource::create("data/shader/paint/generatelimitermask.vert",
                                               "data/shader/paint/generatelimitermask.frag", ShaderResourceDesc());
    for (uint32_t kind = 0; kind < 2; ++kind)
        for (uint32_t i = 0; i < 4; ++i) {
            // The index is the permutation itself: i = 3 gets both defines, i = 0 neither. apply()
            // builds the same bits, so the two places must change together.
            ShaderResourceDesc desc;
            if (i & 1u)
                desc.defines.emplace_back("PAD_OUTPUT_DITHER");
            if (i & 2u)
                desc.defines.emplace_back("PAD_OUTPUT_SRGB");
            SmartReference<ShaderResource>& pile = kind == 0 ? made->shaderPadLimiter[i] : made->mUVSampShader[i];
            pile = ShaderResource::create(kPaddingLimiterStages[kind][0], kPaddingLimiterStages[kind][1], desc);
            if (!pile)
                return nullptr;
        }
    if (!made->fillFringe || !made->limiterMaskGen)
        return nullptr;
    made->fillFringe->setDebugName("GBuffer Fill Fringe");
    made->limiterMaskGen->setDebugName("Gen Padding Mask");
    return made;
}

// The program, built; null (logged once a device) when it does not build.
ShaderResource* paddingLimiterProgram(SmartReference<ShaderResource> PaddingLimiterPrograms::*which, uint32_t pad = 0,
                                      PadProgram kind = PadProgram::kLimiter)
{
    // A non-null `which` names one of the single programs, and `pad` and `kind` are then ignored.
    // With a null `which`, `kind` picks the table and the low two bits of `pad` the entry, so the
    // index stays within its four slots.
    PaddingLimiterPrograms* programs = DeviceResident<PaddingLimiterPrograms>::get(makePaddingLimiterPrograms);
    ShaderResource* program =
        !programs ? nullptr
        : which   ? (programs->*which).get()
        : kind == PadProgram::kLimiter ? programs->shaderPadLimiter[pad & 3u].get()
                                       : programs->mUVSampShader[pad & 3u].get();
    if (!program || !program->finalize()) {
        static bool told = false;
        if (!told)
            Log::error("PaddingLimiter: the padding programs do not build; levels are padded through their seam data");
        told = true;
        return nullptr;
    }
    return program;
}

bool sameSize(const rux::Texture& a, const rux::Texture& b)
{
    return a.getDesc().width == b.getDesc().width && a.getDesc().height == b.getDesc().height;
}

// Whether the device encodes the texture's values through sRGB on store: only 8-bit
// formats have sRGB views.
bool encodesSRGB(const rux::TextureDesc& desc)
{
    // A format reporting no channels stops at the middle test, before the division. As an example,
    // 32 bits over 4 channels give 8 and pass, while 64 bits over 4 give 16 and do not.
    const uint32_t channels = rux::TextureDesc::getPixelFormatChannelCount(desc.format);
    return desc.sRGB && channels && rux::TextureDesc::getPixelFormatBitSize(desc.format) / channels == 8;
}

}  // namespace

rux::TextureDesc limiterMaskDesc(uint32_t width, uint32_t height)
{
    rux::TextureDesc desc;
    // The sides are narrowed to 16 bits, so they must not exceed 65535. The two 16-bit channels
    // hold the column and the row of the texel to copy.
    desc.width = uint16_t(width);
    desc.height = uint16_t(height);
    desc.format = rux::PIXEL_FORMAT_RG16;
    desc.renderTarget = true;
    desc.sampler.minifyFilter = 0;
    desc.sampler.magnifyFilter = 0;
    return desc;
}

// Everything is checked before the output is created, so a false return leaves the flags
// untouched. A negative or NaN distance fails the range test below and counts as unlimited, like
// one of 1e30 or more.
bool fillFringes(rux::Texture& flags, LayerPaddingLUT& lut, float padDistance)
{
    if (!lut.seamlessAvailable() || !lut.indexMap || !flags.valid(false) ||
        !sameSize(flags, lut.indexMap->getTexture()))
        return false;
    rux::Buffer* sdf = lut.getSkirtSDFBuffer();
    if (!sdf)
        return false;
    ShaderResource* program = paddingLimiterProgram(&PaddingLimiterPrograms::fillFringe);
    if (!program)
        return false;
    rux::OutputDesc desc;
    // Attached for load and store because the marks are added to the coverage already in the
    // texture, which a cleared or replaced target would lose.
    desc.loadStoreAttachments[0].texture = &flags;
    rux::Output output;
    if (!output.create(desc))
        return false;
    const int32_t size[2] = {int32_t(flags.getDesc().width), int32_t(flags.getDesc().height)};
    {
        // The block ends this keeper's life before output.destroy(), so whatever it puts back is
        // in place while the local output still exists.
        LayerPaintSupport::OutputKeeper keep(true);
        rux::Render::pushProfileGroup("Fill Fringes");
        rux::Render::setOutput(&output);
        rux::Render::setShader(&program->getShader());
        rux::Render::setParamTex("tPaddingIndexMap"_sp, &lut.indexMap->getTexture());
        rux::Render::setParamBuf("bSkirtSDF"_sp, sdf);
        rux::Render::setParam2i("uLevelSize"_sp, size);
        rux::Render::setParam1i("uSkirtCount"_sp, int32_t(lut.skirtPixelCount));
        // A reach beyond every skirt (an unlimited padding) stays finite for the shader.
        rux::Render::setParam1f("uPadDistance"_sp, padDistance >= 0.0f && padDistance < 1e30f ? padDistance : 1e30f);
        // Groups of 8 by 8 texels, rounded up so that the last partial group runs: a side of 1024
        // gives 128 groups, a side of 1025 gives 1032 / 8 = 129.
        rux::Render::dispatch((uint32_t(size[0]) + 7) / 8, (uint32_t(size[1]) + 7) / 8, 1);
        rux::Render::setShader(nullptr);
        rux::Render::popProfileGroup();
    }
    output.destroy();
    ++fringeCount;
    return true;
}

// The flags must already carry their fringe marks from fillFringes. Comparing mask with flags and
// flags with index map makes all three the same size.
bool generateLimiterMask(rux::Texture& mask, const rux::Texture& flags, const LayerPaddingLUT& lut)
{
    if (!lut.seamlessAvailable() || !lut.indexMap || !mask.valid(false) || !flags.valid(false) ||
        !sameSize(mask, flags) || !sameSize(flags, lut.indexMap->getTexture()))
        return false;
    ShaderResource* program = paddingLimiterProgram(&PaddingLimiterPrograms::limiterMaskGen);
    if (!program)
        return false;
    const bool drawn = drawFullTargetPass(mask, program->getShader(), "Gen. Limiter Mask", [&] {
        rux::Render::setParamTex("tGBuffer"_sp, &flags);
        lut.bindSkirtPadding();
        rux::Render::setParam1i("uSkirtCount"_sp, int32_t(lut.skirtPixelCount));
    });
    maskCount += drawn ? 1 : 0;
    return drawn;
}

// Source and target must differ because the pass samples one while rendering into the other. The
// average must have a valid buffer even if the mask names a source for every texel, since it is
// bound regardless.
bool apply(rux::Texture& target, const rux::Texture& source, const rux::Texture& mask, const rux::Buffer& average,
           PadProgram kind)
{
    if (&target == &source || !target.valid(false) || !source.valid(false) || !mask.valid(false) ||
        !average.valid(false) || !sameSize(target, mask) || !sameSize(source, mask))
        return false;
    const rux::TextureDesc& to = target.getDesc();
    uint32_t permutation = 0;
    // A low-precision sRGB target takes 1 | 2 = 3 from a higher-precision source, and only 2 from
    // a source that is low-precision itself, where dithering would add noise without hiding any
    // rounding.
    if (!ChannelFormat::isLowPrecision(source.getDesc().format) && ChannelFormat::isLowPrecision(to.format))
        permutation |= 1u;
    if (encodesSRGB(to))
        permutation |= 2u;
    ShaderResource* program = paddingLimiterProgram(nullptr, permutation, kind);
    if (!program)
        return false;
    const bool drawn = drawFullTargetPass(target, program->getShader(), "Apply Padding", [&] {
        rux::Render::setParamTex("tTexture"_sp, &source);
        rux::Render::setParamTex("tLimiterMask"_sp, &mask);
        rux::Render::setParamBuf("bPadding"_sp, &average);
        // One dither pattern for every padding, so a recomposite dithers alike.
        const float seed[2] = {0.0f, 0.0f};
        rux::Render::setParam2f("uLayerDitherSeed"_sp, seed);
    });
    padCount += drawn ? 1 : 0;
    return drawn;
}

}  // namespace qorv::PaddingLimiter
