// The curve data of Piecewise key sets: per colour component one 8-bit image holding the
// component's four middle levels, made from the stack at the six levels by one pass.
#include "texproject/compositor/quantum/QuantumCompositor.h"

#include "texproject/compositor/quantum/QuantumDraw.h"

#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/ShaderResource.h"

#include <cstring>

namespace qorv {

namespace {

// The generator for three colour components (0) and for one (1).
SmartReference<ShaderResource>& quantumCurveShaderSlot(uint32_t single)
{
    static SmartReference<ShaderResource> shaders[2];
    return shaders[single];
}

// The texture standing for the curves a one-component channel does not use.
SmartReference<TextureResource>& quantumCurveWhiteSlot()
{
    static SmartReference<TextureResource> white;
    return white;
}

void releaseQuantumCurveData()
{
    quantumCurveShaderSlot(0) = nullptr;
    quantumCurveShaderSlot(1) = nullptr;
    quantumCurveWhiteSlot() = nullptr;
}

ShaderResource* quantumCurveShader(bool single)
{
    SmartReference<ShaderResource>& slot = quantumCurveShaderSlot(single ? 1 : 0);
    if (!slot) {
        ShaderResourceDesc desc;
        if (single)
            desc.defines.emplace_back("SINGLE_CHANNEL");
        slot = ShaderResource::create("data/shader/paint/layer/layerrendercopy.vert",
                                      "data/shader/paint/quantum/quantummultipliergenerator.frag", desc);
        if (!slot)
            return nullptr;
        slot->setDebugName(single ? "Quantum Curve Data (one component)" : "Quantum Curve Data");
        RenderDevice::addReleaseHook(&releaseQuantumCurveData);
    }
    return slot->finalize() ? slot.get() : nullptr;
}

TextureResource* quantumCurveWhite()
{
    SmartReference<TextureResource>& white = quantumCurveWhiteSlot();
    if (!white && rux::Render::getInitialized()) {
        SmartReference<Image> image(Image::create(ImageDesc(1, 1, ImageFormat::BGRA8)));
        if (!image || !image->getData())
            return nullptr;
        std::memset(image->getData(), 0xFF, 4);
        rux::TextureDesc desc;
        desc.width = desc.height = 1;
        desc.format = rux::PIXEL_FORMAT_BGRA8;
        white = TextureResource::create(desc, image, 0, 1001);
        RenderDevice::addReleaseHook(&releaseQuantumCurveData);
    }
    return white.get();
}

} // namespace

bool QuantumCompositor::generateCurveData(TextureResource* const levels[6], SmartReference<TextureResource> curves[3],
                                          bool single)
{
    for (uint32_t i = 1; i < 5; ++i)
        if (!levels[i])
            return false;
    ShaderResource* shader = quantumCurveShader(single);
    TextureResource* white = single ? quantumCurveWhite() : nullptr;
    if (!shader || (single && !white))
        return false;
    const rux::TextureDesc& levelDesc = levels[1]->getDesc();
    const uint32_t count = single ? 1 : 3;
    SmartReference<TextureResource> made[3];
    for (uint32_t i = 0; i < count; ++i) {
        const SmartReference<TextureResource>& slot = curves[i];
        if (slot && slot != white && slot->getDesc().format == rux::PIXEL_FORMAT_BGRA8 &&
            slot->getDesc().width == levelDesc.width && slot->getDesc().height == levelDesc.height &&
            slot->getDesc().renderTarget) {
            made[i] = slot;
            continue;
        }
        SmartReference<BufferPool::Buffer> buffer = mPool.requestBuffer(
            BufferDesc(levelDesc.width, levelDesc.height, ChannelFormat(rux::PIXEL_FORMAT_BGRA8, false, false)));
        made[i] = buffer ? buffer->texture : SmartReference<TextureResource>();
        if (!made[i])
            return false;
    }
    std::vector<TextureResource*> targets;
    for (uint32_t i = 0; i < count; ++i)
        targets.push_back(made[i].get());
    if (!quantumDrawFullTarget(shader, targets,
                               {{RUX_PARAM("tTex1"), levels[1]}, {RUX_PARAM("tTex2"), levels[2]},
                                {RUX_PARAM("tTex3"), levels[3]}, {RUX_PARAM("tTex4"), levels[4]}}))
        return false;
    for (uint32_t i = 0; i < 3; ++i) {
        if (i < count) {
            if (curves[i] != made[i])
                recycle(curves[i]);
            curves[i] = made[i];
        } else {
            if (curves[i] != white)
                recycle(curves[i]);
            curves[i] = SmartReference<TextureResource>(white);
        }
    }
    return true;
}

} // namespace qorv
