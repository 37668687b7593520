/*
 * Owns the textures, buffers and outputs that the path tracer's passes write for one frame size.
 * optionsFor turns scene settings into an option set, and resize checks it, lets the base class
 * make the main colour and depth, and calls rebuild if anything differs. rebuild creates the
 * targets first and then the outputs that point at them; if a step fails, resize releases the
 * whole set. Radiance lives in either a texture or a buffer, as the device context decides, and
 * prepareShader, attachRadianceBuffer and the bind methods all follow that choice.
 */
#include "render/pt/FrameBackingRT.h"

#include "core/Log.h"
#include "render/RenderState.h"
#include "render/pt/RenderStateRT.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"

namespace qorv {

using namespace rux::literals;

namespace {

// A frame target of the path tracer: render target, shader-written, global where the
// device has it.
rux::TextureDesc ptTargetDesc(uint32_t w, uint32_t h, uint8_t format, bool userFlag)
{
    rux::TextureDesc d = FrameBacking::targetDesc(w, h, format, true);
    d.loadStore = true;
    d.userFlag = userFlag;
    return d;
}

bool ptCreateTexture(rux::Texture& t, const rux::TextureDesc& d, const char* name)
{
    if (!t.create(d)) {
        Log::error("path-traced frame backing: cannot make \"%s\" (%u x %u)", name, d.width, d.height);
        return false;
    }
    t.setDebugName(name);
    return true;
}

// A queue buffer; refused above what one binding reaches, which the device would clip.
bool ptCreateBuffer(rux::Buffer& b, uint64_t bytes, uint8_t type, uint16_t stride, uint8_t format, const char* name)
{
    const uint64_t range = rux::Render::getContext().maxStorageBufferRange;
    // Every pixel-sized buffer passes this test, so large frames can fail here before the device
    // is asked. At 3840 x 2160 a buffer of 32 bytes a pixel needs 265420800 bytes, which a binding
    // range of 134217728 would refuse.
    if (bytes > range) {
        Log::error("path-traced frame backing: \"%s\" needs %llu bytes, more than the %llu one binding reaches", name,
                   (unsigned long long)bytes, (unsigned long long)range);
        return false;
    }
    rux::BufferDesc d;
    d.size = bytes;
    d.type = type;
    d.shaderStride = stride;
    d.format = format;
    if (!b.create(d)) {
        Log::error("path-traced frame backing: cannot make \"%s\" (%llu bytes)", name, (unsigned long long)bytes);
        return false;
    }
    b.setDebugName(name);
    return true;
}

bool ptCreateOutput(rux::Output& o, const rux::OutputDesc& d, const char* what)
{
    if (!o.create(d)) {
        Log::error("path-traced frame backing: cannot make the %s output", what);
        return false;
    }
    return true;
}

}  // namespace

// The limits sit one below the full range: 255 objects take 8 bits, 256 take 16, 65535 still take
// 16 and 65536 take 32. If indices count from 0, the highest value of each width is left unused.
uint32_t FrameBackingRT::objectIndexBitsFor(uint64_t traceableCount)
{
    return traceableCount < 256 ? 8u : traceableCount <= 65535 ? 16u : 32u;
}

FrameBackingRT::Options FrameBackingRT::optionsFor(const SceneRenderOptions& o, uint64_t traceableCount,
                                                   bool backendPacked, bool backendFlag)
{
    Options b;
    // The packed format R11G11B10 has no alpha channel, so asking for output alpha forces the
    // 16-bit RGBA format.
    b.packedRadiance = !o.outputAlpha && backendPacked;
    b.prepass = true;
    b.prepassDepth = true;
    // Depth of field mode 2 goes without the object index, and rebuild then drops the geometry
    // target along with it.
    b.prepassObjectIndex = o.dofMode != 2;
    // Stored denoise mode 2 reads as 1, so any denoise mode with the temporal option
    // asks for the temporal filter's motion vectors.
    b.motionVectors = o.denoise.rayTraceDenoiseMode >= 1 && o.denoise.rayTraceDenoiseTemporal;
    // Needs both a denoise mode and a quality above 0; otherwise the feature texture shrinks to 1
    // x 1.
    b.features = o.denoise.rayTraceDenoiseMode >= 1 && o.denoise.rayTraceDenoiseQuality > 0;
    b.backendFlag = backendFlag;
    b.radianceChannels = RenderStateRT::radianceChannelsFor(o.componentViewMode);
    b.objectIndexBits = objectIndexBitsFor(traceableCount);
    return b;
}

void FrameBackingRT::prepareShader(ShaderResourceDesc& desc)
{
    // Reads the same context flag as rebuild, so the shader's view of radiance matches the
    // resource that was made.
    if (rux::Render::getContext().radianceTextures)
        desc.defines.emplace_back("RT_RADIANCE_TEXTURE");
}

// True means the targets were remade, so anything that holds on to them has to be set up again.
// False covers two cases: nothing changed, or the frame could not be made, and then everything has
// been released.
bool FrameBackingRT::resize(uint32_t width, uint32_t height, const Options& o)
{
    const rux::Context& context = rux::Render::getContext();
    const bool badBits = o.objectIndexBits != 8 && o.objectIndexBits != 16 && o.objectIndexBits != 32;
    if (width == 0 || height == 0 || width > context.maxTextureDimension || height > context.maxTextureDimension ||
        o.radianceChannels == 0 || o.radianceChannels > 2 || badBits) {
        // Refused before anything is created. Releasing here keeps targets of the previous size
        // from being used for a frame that was turned down.
        Log::error("path-traced frame backing: cannot make a %u x %u frame with %u radiance channels and %u-bit "
                   "object indices",
                   width, height, o.radianceChannels, o.objectIndexBits);
        release();
        return false;
    }
    rux::TextureDesc main = FrameBacking::targetDesc(
        width, height, o.packedRadiance ? rux::PIXEL_FORMAT_R11G11B10_FLOAT : rux::PIXEL_FORMAT_RGBA_FLOAT16, false);
    main.loadStore = true;
    main.userFlag = o.backendFlag;
    // The result is used as a sign of change, not of success, so success is read from mainOutput
    // below.
    const bool baseChanged = FrameBacking::resize(width, height, main, o.prepass);
    if (!mainOutput.valid(false)) {
        Log::error("path-traced frame backing: cannot make the %u x %u main colour", width, height);
        release();
        return false;
    }
    // Has to agree with the size rebuild gives the feature texture, or every call would find a
    // mismatch and rebuild.
    const uint32_t featureWidth = o.features ? width : 1;
    const uint32_t featureHeight = o.features ? height : 1;
    const bool featuresMatch = featureTexture.valid(false) && featureTexture.getDesc().width == featureWidth &&
                               featureTexture.getDesc().height == featureHeight;
    // Each optional target is compared by whether it exists, which is how its option was stored.
    // Geometry needs no test of its own because it comes and goes with the object index. Channel
    // count and index width cannot be seen from that, hence lastOptions.
    const bool unchanged = mReady && !baseChanged && prepassOutput.valid(false) == o.prepass &&
                           prepassDepth.valid(false) == (o.prepass && o.prepassDepth) &&
                           prepassObjectIndex.valid(false) == (o.prepass && o.prepassObjectIndex) &&
                           prepassMotionVectors.valid(false) == (o.prepass && o.motionVectors) &&
                           featuresMatch &&
                           lastOptions[0] == o.radianceChannels && lastOptions[1] == o.objectIndexBits;
    if (unchanged)
        return false;
    mReady = rebuild(width, height, o);
    // A failed rebuild can leave some targets made and others not, so all of them go, and the next
    // call starts from nothing.
    if (!mReady)
        release();
    return mReady;
}

// Returns false at the first failure and leaves the cleanup to resize. The order matters:
// radiance, features and queues have to exist before the outputs that attach them.
bool FrameBackingRT::rebuild(uint32_t w, uint32_t h, const Options& o)
{
    lastOptions[0] = o.radianceChannels;
    lastOptions[1] = o.objectIndexBits;
    // Widened before multiplying, so the byte sizes computed from it do not wrap at 32 bits.
    const uint64_t n = uint64_t(w) * h;

    // Outputs go before the targets they hold change.
    prepassOutput.destroy();
    overlayFeaturesOutput.destroy();
    featuresOutput.destroy();
    cameraOutput.destroy();
    volumetricCameraOutput.destroy();
    directOutput.destroy();
    indirectOutput.destroy();
    primaryShadingOutput.destroy();
    secondaryShadingOutputs[0].destroy();
    secondaryShadingOutputs[1].destroy();
    // It may still point at overlayFeaturesOutput, destroyed just above, so it goes back to the
    // main output until that one is made again.
    overlayOutput = &mainOutput;

    const bool withDepth = o.prepass && o.prepassDepth;
    const bool withIndex = o.prepass && o.prepassObjectIndex;
    const bool withMotion = o.prepass && o.motionVectors;
    if (withDepth) {
        if (!ptCreateTexture(prepassDepth, ptTargetDesc(w, h, rux::PIXEL_FORMAT_R_FLOAT32, o.backendFlag),
                             "Frame backing prepass depth"))
            return false;
    } else {
        prepassDepth.destroy();
    }
    // The index format is the narrowest that optionsFor found sufficient, and it is chosen again
    // for the queue buffers below, so both hold the same width.
    if (withIndex) {
        const uint8_t indexFormat = o.objectIndexBits == 8    ? rux::PIXEL_FORMAT_R8_UINT
                                    : o.objectIndexBits == 16 ? rux::PIXEL_FORMAT_R16_UINT
                                                              : rux::PIXEL_FORMAT_R32_UINT;
        if (!ptCreateTexture(prepassObjectIndex, ptTargetDesc(w, h, indexFormat, o.backendFlag),
                             "Frame backing prepass object ID") ||
            !ptCreateTexture(prepassGeometry, ptTargetDesc(w, h, rux::PIXEL_FORMAT_RG_FLOAT32, o.backendFlag),
                             "Frame backing prepass geometry"))
            return false;
    } else {
        prepassObjectIndex.destroy();
        prepassGeometry.destroy();
    }
    if (withMotion) {
        if (!ptCreateTexture(prepassMotionVectors, ptTargetDesc(w, h, rux::PIXEL_FORMAT_RG_FLOAT16, o.backendFlag),
                             "Frame backing prepass motion vectors"))
            return false;
    } else {
        prepassMotionVectors.destroy();
    }
    if (o.prepass) {
        // The device takes colour targets only in an unbroken run from 0, so absent
        // targets close up: depth, object index, geometry, motion vectors.
        rux::OutputDesc d;
        // With no object index, for example, depth takes slot 0 and motion vectors take slot 1. A
        // prepass shader has to number its outputs the same way.
        int slot = rux::RENDER_OUTPUT_COLOR0;
        for (rux::Texture* t : {&prepassDepth, &prepassObjectIndex, &prepassGeometry, &prepassMotionVectors})
            if (t->valid(false))
                d.attachments[slot++].texture = t;
        d.attachments[rux::RENDER_OUTPUT_DEPTH].renderBuffer = &mainDepth;
        if (!ptCreateOutput(prepassOutput, d, "prepass"))
            return false;
    }

    // Both are destroyed first, so at most one of them is valid afterwards. The attach and bind
    // methods rely on this to tell which one is in use.
    radianceTexture.destroy();
    radianceBuffer.destroy();
    if (rux::Render::getContext().radianceTextures) {
        rux::TextureDesc d = ptTargetDesc(w, h, rux::PIXEL_FORMAT_RGBA_FLOAT16, o.backendFlag);
        d.type = rux::TEXTURE_2D_ARRAY;
        // One array layer per radiance channel; the buffer variant places the channels one after
        // another instead, at 8 bytes a pixel.
        d.depth = uint16_t(o.radianceChannels);
        if (!ptCreateTexture(radianceTexture, d, "Frame backing radiance"))
            return false;
    } else if (!ptCreateBuffer(radianceBuffer, n * o.radianceChannels * 8, rux::BUFFER_SHADER | rux::BUFFER_LOAD_STORE,
                               8, rux::BUFFER_FORMAT_AUTOMATIC, "Frame backing radiance")) {
        return false;
    }

    // With features off the texture stays, at 1 x 1, so the outputs that list it hold.
    rux::TextureDesc fd = ptTargetDesc(o.features ? w : 1, o.features ? h : 1, rux::PIXEL_FORMAT_BGRA8, o.backendFlag);
    fd.type = rux::TEXTURE_2D_ARRAY;
    fd.depth = 2;
    if (!ptCreateTexture(featureTexture, fd, "Frame backing features"))
        return false;
    {
        rux::OutputDesc d;
        d.loadStoreAttachments[0].texture = &featureTexture;
        if (!ptCreateOutput(featuresOutput, d, "features"))
            return false;
    }
    // Both conditions count: with features off the texture is 1 x 1 and does not match the main
    // colour's size, and without a prepass the overlay keeps drawing to the main output.
    if (o.features && o.prepass) {
        rux::OutputDesc d;
        d.attachments[rux::RENDER_OUTPUT_COLOR0].texture = &mainColor;
        d.attachments[rux::RENDER_OUTPUT_COLOR0 + 1].texture = &featureTexture;
        d.attachments[rux::RENDER_OUTPUT_DEPTH].renderBuffer = &mainDepth;
        if (!ptCreateOutput(overlayFeaturesOutput, d, "overlay features"))
            return false;
        overlayOutput = &overlayFeaturesOutput;
    }

    // The counters outlive every later resize: passes may have counts in flight.
    if (!dispatchOutput.valid(false)) {
        // dispatchOutput is created last, so when it is valid both buffers behind it are too, and
        // one test covers all three. release destroys them, after which they are made again here.
        const uint8_t rawType = rux::BUFFER_SHADER_RAW | rux::BUFFER_LOAD_STORE_RAW;
        if (!ptCreateBuffer(counters, 64, rawType, 4, rux::BUFFER_FORMAT_AUTOMATIC, "Frame backing raytrace counters") ||
            !ptCreateBuffer(dispatchArguments, 64, rawType, 4, rux::BUFFER_FORMAT_AUTOMATIC,
                            "Frame backing raytrace arguments"))
            return false;
        rux::OutputDesc d;
        d.loadStoreAttachments[0].buffer = &counters;
        d.loadStoreAttachments[1].buffer = &dispatchArguments;
        if (!ptCreateOutput(dispatchOutput, d, "counters"))
            return false;
    }

    const uint8_t structured = rux::BUFFER_SHADER | rux::BUFFER_LOAD_STORE;
    // Typed at every width: the hit sort reads and writes its keys through typed views.
    const uint8_t indexFormat = o.objectIndexBits == 8    ? rux::BUFFER_FORMAT_R8_UINT
                                : o.objectIndexBits == 16 ? rux::BUFFER_FORMAT_R16_UINT
                                                          : rux::BUFFER_FORMAT_R32_UINT;
    static const char* const kObjectNames[2] = {"Frame backing raytrace objectID 0", "Frame backing raytrace objectID 1"};
    static const char* const kHitNames[2] = {"Frame backing raytrace hitID 0", "Frame backing raytrace hitID 1"};
    static const char* const kStateNames[2] = {"Frame backing raytrace path state 0",
                                               "Frame backing raytrace path state 1"};
    // Object index, hit index and path state come in pairs, so a pass can read one of a pair while
    // writing the other.
    for (uint32_t i = 0; i < 2; ++i) {
        // The size follows the index width: a 1920 x 1080 frame takes 2073600 bytes at 8 bits and
        // four times that at 32.
        if (!ptCreateBuffer(objectIndices[i], n * (o.objectIndexBits / 8), structured, 4, indexFormat, kObjectNames[i]) ||
            !ptCreateBuffer(hitIndices[i], n * 4, structured, 4, rux::BUFFER_FORMAT_AUTOMATIC, kHitNames[i]) ||
            !ptCreateBuffer(pathStates[i], n * 32, structured, 16, rux::BUFFER_FORMAT_AUTOMATIC, kStateNames[i]))
            return false;
    }
    // Each pixel has 32 bytes in each of these, which at a stride of 16 is two elements per pixel.
    // The queues thus have room for one entry per pixel.
    if (!ptCreateBuffer(lightRays, n * 32, structured, 16, rux::BUFFER_FORMAT_AUTOMATIC,
                        "Frame backing raytrace light rays") ||
        !ptCreateBuffer(scatteringRays, n * 32, structured, 16, rux::BUFFER_FORMAT_AUTOMATIC,
                        "Frame backing raytrace scattering rays") ||
        !ptCreateBuffer(indirectRays, n * 32, structured, 16, rux::BUFFER_FORMAT_AUTOMATIC,
                        "Frame backing raytrace indirect rays") ||
        !ptCreateBuffer(indirectHits, n * 32, structured, 16, rux::BUFFER_FORMAT_AUTOMATIC,
                        "Frame backing raytrace indirect hits"))
        return false;

    {
        rux::OutputDesc d;
        attachRadianceBuffer(d, 0);
        if (!ptCreateOutput(directOutput, d, "radiance"))
            return false;
    }
    // Hits: the camera pass (with features), the indirect trace, and the volumetric
    // camera pass, which also queues indirect rays.
    {
        // One description is reused for three outputs, each changing what the last one left. The
        // slot numbers have to match the shaders' bindings, so moving a block or a slot shifts
        // what the later outputs attach.
        rux::OutputDesc d;
        d.loadStoreAttachments[0].buffer = &counters;
        d.loadStoreAttachments[1].buffer = &objectIndices[0];
        d.loadStoreAttachments[2].buffer = &hitIndices[0];
        d.loadStoreAttachments[3].buffer = &indirectHits;
        attachRadianceBuffer(d, 4);
        if (!ptCreateOutput(indirectOutput, d, "hit"))
            return false;
        // The indirect output was made without this slot; from here on the feature texture is part
        // of the description.
        d.loadStoreAttachments[5].texture = &featureTexture;
        if (!ptCreateOutput(cameraOutput, d, "hit and features"))
            return false;
        // Indirect rays take over slot 4, which held radiance. It is cleared first so that no
        // radiance texture stays attached beside the buffer.
        d.loadStoreAttachments[4].clear();
        d.loadStoreAttachments[4].buffer = &indirectRays;
        // This replaces the feature texture in slot 5, since attachRadianceBuffer clears the slot
        // it is given. The texture then moves on to slot 6.
        attachRadianceBuffer(d, 5);
        d.loadStoreAttachments[6].clear();
        d.loadStoreAttachments[6].texture = &featureTexture;
        if (!ptCreateOutput(volumetricCameraOutput, d, "indirect"))
            return false;
    }
    rux::Output* const shading[3] = {&primaryShadingOutput, &secondaryShadingOutputs[0], &secondaryShadingOutputs[1]};
    for (uint32_t i = 0; i < 3; ++i) {
        rux::OutputDesc d;
        d.loadStoreAttachments[0].buffer = &counters;
        d.loadStoreAttachments[1].buffer = &lightRays;
        d.loadStoreAttachments[2].buffer = &scatteringRays;
        d.loadStoreAttachments[3].buffer = &indirectRays;
        // The primary output and the first secondary one both write path state 0, and the second
        // secondary one writes path state 1. Secondary passes can therefore alternate between the
        // two.
        d.loadStoreAttachments[4].buffer = &pathStates[i == 2 ? 1 : 0];
        attachRadianceBuffer(d, 5);
        d.loadStoreAttachments[6].texture = &featureTexture;
        if (!ptCreateOutput(*shading[i], d, "shading"))
            return false;
    }
    return true;
}

// Leaves the object as if nothing had been made. resize calls it on every failure, so it has to
// cope with a half-built set.
void FrameBackingRT::release()
{
    mReady = false;
    // Set before the outputs are destroyed, so it does not keep pointing at the overlay features
    // output.
    overlayOutput = &mainOutput;
    rux::Output* const outputs[] = {&prepassOutput,  &overlayFeaturesOutput,      &featuresOutput,
                                    &cameraOutput,   &volumetricCameraOutput,     &directOutput,
                                    &indirectOutput, &primaryShadingOutput,       &secondaryShadingOutputs[0],
                                    &secondaryShadingOutputs[1], &dispatchOutput};
    // Outputs go before the textures and buffers they hold, the same order as in rebuild.
    for (rux::Output* output : outputs)
        output->destroy();
    rux::Texture* const textures[] = {&prepassDepth,     &prepassObjectIndex, &prepassGeometry,
                                      &prepassMotionVectors, &radianceTexture, &featureTexture};
    for (rux::Texture* texture : textures)
        texture->destroy();
    rux::Buffer* const buffers[] = {&radianceBuffer, &counters,      &dispatchArguments, &objectIndices[0],
                                    &objectIndices[1], &hitIndices[0], &hitIndices[1],   &pathStates[0],
                                    &pathStates[1],  &lightRays,     &scatteringRays,    &indirectRays,
                                    &indirectHits};
    for (rux::Buffer* buffer : buffers)
        buffer->destroy();
    // The base targets go too, so the next resize starts over rather than reporting
    // "nothing changed" over a half-made frame.
    mainOutput.destroy();
    depthOutput.destroy();
    mainColor.destroy();
    mainDepth.destroy();
    // resize rejects 0 channels and 0 bits, so these values cannot match a later request.
    lastOptions[0] = 0;
    lastOptions[1] = 0;
}

void FrameBackingRT::bindRadianceOutput() const
{
    // A radiance texture is addressed by pixel and layer and needs no strides, so nothing is set
    // for it.
    if (!radianceBuffer.valid(false))
        return;
    const uint32_t w = getWidth();
    // The first stride steps over a whole channel and the second over a row, counted in elements:
    // 1920 x 1080 gives 2073600 and 1920.
    const int32_t stride[2] = {int32_t(w * getHeight()), int32_t(w)};
    rux::Render::setParam2i("uRadianceStride"_sp, stride);
}

void FrameBackingRT::bindRadianceBuffer() const
{
    // Reading the buffer needs the same strides as writing it, so they are set here too.
    bindRadianceOutput();
    if (radianceTexture.valid(false))
        rux::Render::setParamTex("tRadiance"_sp, &radianceTexture);
    else if (radianceBuffer.valid(false))
        rux::Render::setParamBuf("bRadiance"_sp, &radianceBuffer);
}

// Puts whichever radiance resource exists into the given slot, so it has to run after rebuild has
// made one. A slot past the end leaves the description untouched.
bool FrameBackingRT::attachRadianceBuffer(rux::OutputDesc& desc, uint32_t slot) const
{
    if (slot >= uint32_t(rux::OutputDesc::kLoadStoreAttachments))
        return false;
    rux::LoadStoreOutputAttachment& attachment = desc.loadStoreAttachments[slot];
    // Descriptions are reused between outputs, so whatever an earlier output put in this slot has
    // to go first.
    attachment.clear();
    if (radianceTexture.valid(false)) {
        attachment.texture = &radianceTexture;
        return true;
    }
    if (radianceBuffer.valid(false))
        attachment.buffer = &radianceBuffer;
    return false;
}

}  // namespace qorv
