/*
 * Marks the uncovered texels around a level's covered ones by running a compute program over the
 * flags texture. run checks that the counter has a word for each texel, fetches the program, binds
 * flags and counter as load/store attachments and dispatches twice. The program is shared between
 * calls and lives with the device. A failed check returns before the dispatches, so the flags keep
 * their contents.
 */
#include "texproject/GBufferPad.h"

#include "core/Log.h"
#include "image/texture/LayerPaintSupport.h"
#include "rux/src/Buffer.h"
#include "rux/src/DeviceResident.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/Texture.h"

#include <memory>

namespace qorv::GBufferPad {

uint32_t runCount = 0;

namespace {

using namespace rux::literals;

struct GBufferPadProgram {
    SmartReference<ShaderResource> padShader;
};

std::unique_ptr<GBufferPadProgram> makeGBufferPadProgram()
{
    auto made = std::make_unique<GBufferPadProgram>();
    made->padShader = ShaderResource::create("data/shader/paint/gbufferpad.comp", ShaderResourceDesc());
    if (!made->padShader)
        return nullptr;
    made->padShader->setDebugName("GBuffer Pad");
    return made;
}

// Made on first use and kept until the device goes; null (logged once) when it does not
// build.
ShaderResource* padProgram()
{
    GBufferPadProgram* program = DeviceResident<GBufferPadProgram>::get(makeGBufferPadProgram);
    // finalize answers true on failure, so a true here means there is no usable program; the
    // pointer test has to come first.
    if (!program || !program->padShader->finalize()) {
        static bool told = false;
        if (!told)
            Log::error("Generate GBuffer: the pad program does not build; the levels' flags get no ring marks");
        told = true;
        return nullptr;
    }
    return program->padShader.get();
}

}  // namespace

bool run(rux::Texture& flags, rux::Buffer& counter)
{
    if (!flags.valid(false) || !counter.valid(false))
        return false;
    const uint32_t width = flags.getDesc().width, height = flags.getDesc().height;
    // The product is taken in 64 bits so that a large level cannot wrap to a small size.
    if (counter.getDesc().size < uint64_t(width) * height * sizeof(uint32_t))
        return false;
    ShaderResource* program = padProgram();
    if (!program)
        return false;
    rux::OutputDesc desc;
    desc.loadStoreAttachments[0].texture = &flags;
    desc.loadStoreAttachments[1].buffer = &counter;
    rux::Output output;
    if (!output.create(desc))
        return false;
    {
        LayerPaintSupport::OutputKeeper keep(true);
        rux::Render::setOutput(&output);
        rux::Render::setShader(&program->getShader());
        const int32_t size[2] = {int32_t(width), int32_t(height)};
        rux::Render::setParam2i("uLevelSize"_sp, size);
        for (int32_t pass = 0; pass < 2; ++pass) {
            rux::Render::setParam1i("uPass"_sp, pass);
            // Groups step by 8 texels, rounded up so the right and bottom edges are reached: a 12
            // x 10 level takes 2 x 2 groups.
            rux::Render::dispatch((width + 7) / 8, (height + 7) / 8, 1);
        }
        rux::Render::setShader(nullptr);
        rux::Render::setOutput(nullptr);
    }
    output.destroy();
    ++runCount;
    return true;
}

}  // namespace qorv::GBufferPad
