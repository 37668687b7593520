// The curve data of Piecewise key sets, made from the stack at the six levels by one pass:
// per colour component one image, holding the component's four middle levels (8 bits
// each, four-channel curves) or one 16-bit tent off the straight line
// between the end levels (one-channel curves).
#include "texproject/compositor/quantum/QuantumCompositor.h"

#include "rux/src/DeviceResident.h"
#include "texproject/compositor/quantum/QuantumDraw.h"

#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderResource.h"

#include <cstring>

namespace qorv {

namespace {

// The generator for three colour components or one (bit 0), four-channel or one-channel
// curves (bit 1).
struct QuantumCurveShaders;
// The texture standing for the curves a one-component channel does not use.
struct QuantumCurveWhite;

// Picks one of four shader variants and builds it on first request, keeping it in a
// device-resident slot for later calls. Returns null when creation or finalizing fails, which
// callers have to check.
ShaderResource* quantumCurveShader(bool single, bool fourChannel)
{
    // Slot index from the two bits: one component with one-channel curves gives 1 | 2 = 3, three
    // components with four-channel curves gives 0.
    SmartReference<ShaderResource>& slot =
        deviceResidentSlot<QuantumCurveShaders, 4>((single ? 1u : 0u) | (fourChannel ? 0u : 2u));
    if (!slot) {
        ShaderResourceDesc desc;
        if (single)
            desc.defines.emplace_back("SINGLE_CHANNEL");
        if (!fourChannel)
            desc.defines.emplace_back("ONE_CURVE");
        slot = ShaderResource::create("data/shader/paint/layer/layerrendercopy.vert",
                                      "data/shader/paint/quantum/quantummultipliergenerator.frag", desc);
        // A failed creation leaves the slot empty, so the next request tries again.
        if (!slot)
            return nullptr;
        slot->setDebugName(fourChannel ? (single ? "Quantum Curve Data (one component)" : "Quantum Curve Data")
                                       : (single ? "Quantum One-Curve Data (one component)" : "Quantum One-Curve Data"));
    }
    return slot->finalize() ? slot.get() : nullptr;
}

// Made once as a single pixel with all four bytes at 255. Before the renderer is initialized
// nothing is created and null comes back, so a later call can still make it.
TextureResource* quantumCurveWhite()
{
    SmartReference<TextureResource>& white = deviceResidentSlot<QuantumCurveWhite, 1, SmartReference<TextureResource>>();
    if (!white && rux::Render::getInitialized()) {
        SmartReference<Image> image(Image::create(ImageDesc(1, 1, ImageFormat::BGRA8)));
        if (!image || !image->getData())
            return nullptr;
        std::memset(image->getData(), 0xFF, 4);
        rux::TextureDesc desc;
        desc.width = desc.height = 1;
        desc.format = rux::PIXEL_FORMAT_BGRA8;
        white = TextureResource::create(desc, image, 0, 1001);
    }
    return white.get();
}

} // namespace

// Finds or requests every target first, draws them all in one pass, and only then replaces entries
// of curves. A false return therefore leaves the three references as they were, though a reused
// texture is itself a draw target. All six levels must be present, even for four-channel curves,
// which bind only levels 1 to 4.
bool QuantumCompositor::generateCurveData(TextureResource* const levels[6], SmartReference<TextureResource> curves[3],
                                          bool single, bool fourChannel, const uint8_t samples[6])
{
    for (uint32_t i = 0; i < 6; ++i)
        if (!levels[i])
            return false;
    ShaderResource* shader = quantumCurveShader(single, fourChannel);
    TextureResource* white = single ? quantumCurveWhite() : nullptr;
    if (!shader || (single && !white))
        return false;
    const rux::TextureDesc& levelDesc = levels[1]->getDesc();
    const uint32_t count = single ? 1 : 3;
    const uint8_t format = fourChannel ? rux::PIXEL_FORMAT_BGRA8 : rux::PIXEL_FORMAT_R16;
    SmartReference<TextureResource> made[3];
    for (uint32_t i = 0; i < count; ++i) {
        const SmartReference<TextureResource>& slot = curves[i];
        // A texture from an earlier run is drawn into again only if format, size and render target
        // use all still match. Switching between four-channel and one-channel curves changes the
        // format, so it takes new buffers.
        if (slot && slot != white && slot->getDesc().format == format &&
            slot->getDesc().width == levelDesc.width && slot->getDesc().height == levelDesc.height &&
            slot->getDesc().renderTarget) {
            made[i] = slot;
            continue;
        }
        SmartReference<BufferPool::Buffer> buffer = mPool.requestBuffer(
            BufferDesc(levelDesc.width, levelDesc.height, ChannelFormat(format, false, false)));
        made[i] = buffer ? buffer->texture : SmartReference<TextureResource>();
        if (!made[i])
            return false;
    }
    std::vector<TextureResource*> targets;
    for (uint32_t i = 0; i < count; ++i)
        targets.push_back(made[i].get());
    // Sample values go from 0..255 to 0..1, so 51 becomes 0.2. Six values need two four-float
    // parameters; the last two floats of the second are padding.
    const float low[4] = {float(samples[0]) / 255.0f, float(samples[1]) / 255.0f, float(samples[2]) / 255.0f,
                          float(samples[3]) / 255.0f};
    const float high[4] = {float(samples[4]) / 255.0f, float(samples[5]) / 255.0f, 0.0f, 0.0f};
    std::vector<std::pair<rux::ShaderParamName, const TextureResource*>> inputs = {
        {RUX_PARAM("tTex1"), levels[1]}, {RUX_PARAM("tTex2"), levels[2]},
        {RUX_PARAM("tTex3"), levels[3]}, {RUX_PARAM("tTex4"), levels[4]}};
    // The tent is measured off the line between the end levels, so this variant also needs levels
    // 0 and 5 and the sample positions. Four-channel curves store the middle levels directly and
    // need neither.
    if (!fourChannel) {
        inputs.emplace_back(RUX_PARAM("tTex0"), levels[0]);
        inputs.emplace_back(RUX_PARAM("tTex5"), levels[5]);
    }
    if (!quantumDrawFullTarget(shader, targets, inputs, [&] {
            if (!fourChannel) {
                rux::Render::setParam4f(RUX_PARAM("uSamplesLow"), low, 1);
                rux::Render::setParam4f(RUX_PARAM("uSamplesHigh"), high, 1);
            }
        }))
        return false;
    for (uint32_t i = 0; i < 3; ++i) {
        if (i < count) {
            // A reused texture is the same object as the new entry and must not be recycled while
            // it stays in use.
            if (curves[i] != made[i])
                recycle(curves[i]);
            curves[i] = made[i];
        } else {
            // With one component, entries 1 and 2 become the white texture; component images left
            // there by a three-component run are recycled first.
            if (curves[i] != white)
                recycle(curves[i]);
            curves[i] = SmartReference<TextureResource>(white);
        }
    }
    return true;
}

} // namespace qorv
