/*
 * Blurs a texture for an InputMapProcessor with two compute dispatches, along x into an
 * intermediate texture and then along y into the result. runInputMapBlur issues the dispatches at
 * once, while recordInputMapPrepass wraps that call in a render graph pass that runs when the
 * graph executes. declareMaskBlur only reserves the two textures on a pass its caller already
 * owns. The three share the program cached on the processor, and registerInputMapPrepass has to
 * set the hooks before declareMaskBlur can succeed.
 */
#include "effects/InputMapPrepass.h"

#include "image/texture/TextureResource.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "texproject/InputMap.h"
#include "texproject/InputMapProcessor.h"
#include "texproject/LayerProject.h"
#include "texproject/compositor/GraphRender.h"
#include "texproject/compositor/GraphRenderPasses.h"
#include "texproject/compositor/InputMapStage.h"

#include <cmath>

namespace qorv {

namespace {

struct InputMapPrepassPayload : RenderPassPayload {
    // A copy: the effect may change its settings before the graph runs.
    InputMapProcessor processor;
    // Holding a reference keeps the map's texture alive from recording until the callback has run.
    SmartReference<TextureResource> map;
    GraphRender::Handle across;  // the blur along x
    GraphRender::Handle result;  // then along y
};

// The processor's program, requested once per processor so that composites reuse it.
bool inputMapPrepassProgram(const InputMapProcessor& processor)
{
    // The processor arrives as const, yet its cached program is filled here on first use. A failed
    // creation leaves it null, so the next call tries again.
    if (!processor.prepassProgram) {
        ShaderResourceDesc desc;
        desc.defines = {{"BLUR_MODE", ""}};
        processor.prepassProgram = ShaderResource::create("data/shader/paint/layer/layerblurprepass.comp", desc);
    }
    return processor.prepassProgram && processor.prepassProgram->finalize();
}

// Runs at graph execution, long after the recording checks, so the handles are tested again. The
// blur's return value is dropped: a failure here cannot reach the code that recorded the pass.
void renderInputMapPrepass(const GraphRender* context, const InputMapPrepassPayload* payload)
{
    if (!context || !payload || !payload->map || !payload->across || !payload->result)
        return;
    runInputMapBlur(payload->processor, payload->map->getTexture(),
                    const_cast<rux::Texture*>(payload->across->getTexture()),
                    const_cast<rux::Texture*>(payload->result->getTexture()));
}

}  // namespace

// The across texture is scratch space: the first dispatch writes it and the second reads it, so it
// must not be the target. Missing input returns false before any render state changes, but a
// failed output can leave across already overwritten.
bool runInputMapBlur(const InputMapProcessor& processor, const rux::Texture& source, rux::Texture* across,
                     rux::Texture* target)
{
    using namespace rux::literals;
    rux::Texture* targets[2] = {across, target};
    if (!source.valid(false) || !targets[0] || !targets[1] || !inputMapPrepassProgram(processor))
        return false;
    const rux::TextureDesc& sourceDesc = source.getDesc();
    uint32_t count = 0;
    vec2 offsets[InputMapProcessor::kMaxTaps];
    float weights[InputMapProcessor::kMaxTaps];
    processor.fillBlurKernel(sourceDesc, count, offsets, weights);
    vec4 taps[InputMapProcessor::kMaxTaps] = {};
    // Only the x offset is passed on, because one set of taps serves both directions and the axis
    // index in uResolution tells the dispatches apart. Entries past the count stay zero.
    for (uint32_t i = 0; i < count && i < InputMapProcessor::kMaxTaps; ++i)
        taps[i] = vec4(offsets[i].x, weights[i], 0.0f, 0.0f);
    rux::Shader* savedShader = rux::Render::getShader();
    rux::Output* savedOutput = rux::Render::getOutput();
    rux::Render::pushProfileGroup("Input Processor Prepass");
    bool drawn = true;
    for (int32_t axis = 0; axis < 2; ++axis) {
        rux::OutputDesc od;
        od.loadStoreAttachments[0].texture = targets[axis];
        rux::Output output;
        if (!output.create(od)) {
            // Leaves the loop instead of returning, so the profile group is still popped and the
            // caller's shader and output are restored.
            drawn = false;
            break;
        }
        rux::Render::setOutput(&output);
        rux::Render::setShader(&processor.prepassProgram->getShader());
        rux::Render::setParamTex("tSource"_sp, axis == 0 ? &source : targets[0]);
        const int32_t resolution[4] = {int32_t(sourceDesc.width), int32_t(sourceDesc.height), int32_t(count), axis};
        rux::Render::setParam4i("uResolution"_sp, resolution);
        rux::Render::setParam4f("uBlurTaps"_sp, &taps[0].x, InputMapProcessor::kMaxTaps);
        // Rounds up so that a partial block at the edge gets its own group: 64 texels give 8
        // groups, 65 give 9. The size comes from the source, so both targets should match it.
        rux::Render::dispatch((sourceDesc.width + 7u) / 8u, (sourceDesc.height + 7u) / 8u, 1);
        // The y dispatch reads what the x dispatch has just written, so the writes must be
        // finished first.
        rux::Render::barrier();
    }
    rux::Render::popProfileGroup();
    rux::Render::setShader(savedShader);
    rux::Render::setOutput(savedOutput);
    return drawn;
}

// Accepts only a finite negative sharpen; the negated comparison also turns away NaN. Nothing is
// drawn here, and across and target are assigned only on success.
bool declareMaskBlur(const InputMapProcessor& processor, GraphRender& context, RenderPass& pass, uint32_t width,
                     uint32_t height, SmartReference<GraphAttachment>& across, SmartReference<GraphAttachment>& target)
{
    if (!(processor.sharpen < 0.0f) || !std::isfinite(processor.sharpen) || !InputMapProcessor::prepassRunner ||
        width == 0 || height == 0 || !inputMapPrepassProgram(processor))
        return false;
    // 32-bit floats: a blurred mask feeds 16-bit channels, finer than half floats near 1.
    GraphAttachment::CreateInfo info;
    info.desc.width = uint16_t(width);
    info.desc.height = uint16_t(height);
    info.desc.format = rux::PIXEL_FORMAT_R_FLOAT32;
    info.desc.loadStore = true;
    SmartReference<GraphAttachment> a = context.requestAttachment(info);
    SmartReference<GraphAttachment> b = context.requestAttachment(info);
    // Both requests are checked before either joins the pass, so a failure leaves the pass
    // unchanged.
    if (!a || !b)
        return false;
    pass.addTemporary(a);
    pass.addTemporary(b);
    across = a;
    target = b;
    return true;
}

// Every early return leaves blurred as the caller passed it, which is how the caller can tell that
// no pass was recorded.
void recordInputMapPrepass(const InputMapProcessor& processor, GraphRender& context, const PaintingTile& tile,
                           uint32_t /*channel*/, uint32_t id, SmartReference<GraphAttachment>& blurred)
{
    LayerProject* project = context.mProject;
    if (!project || !context.mRenderGraph || id >= InputMapStage::kMaps)
        return;
    InputMapStage stage;
    if (!stage.add(id, project->getInputMap(id, true), tile.tile))
        return;
    SmartReference<TextureResource> map(stage.getTexture(id));
    if (!map || !map->getTexture().valid(false))
        return;
    // The blur keeps the map's own size (a 512 map under a 64 tile blurs by its own
    // texels) in half floats: the channels' sRGB formats have no storage on every device.
    const rux::TextureDesc& mapDesc = map->getTexture().getDesc();
    GraphAttachment::CreateInfo info;
    info.desc.width = mapDesc.width;
    info.desc.height = mapDesc.height;
    info.desc.format = rux::PIXEL_FORMAT_R_FLOAT16;
    info.desc.loadStore = true;
    // Without the program the layer shader reads the map as it is.
    if (!inputMapPrepassProgram(processor))
        return;
    SmartReference<InputMapPrepassPayload> payload(new InputMapPrepassPayload);
    payload->processor = processor;
    payload->map = map;
    payload->across = context.requestAttachment(info);
    payload->result = context.requestAttachment(info);
    if (!payload->across || !payload->result)
        return;
    // Declared only after every check has passed, so no early return can leave a pass without a
    // callback in the graph.
    SmartReference<RenderPass> pass = context.mRenderGraph->declareRenderPass();
    stage.registerPassDependencies(*pass);
    pass->addTemporary(payload->across);
    // The result is an output because it is handed back through blurred for later use, whereas
    // across matters only inside this pass.
    pass->addOutput(payload->result);
    pass->setExecuteCallback(SmartReference<RenderMethod>(
                                 new RenderStaticFunction<InputMapPrepassPayload, GraphRender>(&renderInputMapPrepass)),
                             payload);
    blurred = payload->result;
}

void registerInputMapPrepass()
{
    InputMapProcessor::prepassRecorder = &recordInputMapPrepass;
    InputMapProcessor::prepassRunner = &runInputMapBlur;
}

}  // namespace qorv
