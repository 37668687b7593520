/*
 * Lays paint over the channel textures of one paint target, or over a single texture handed in
 * with the settings. For a target it keeps three maps keyed by channel: the target's own textures,
 * render outputs onto them, and copies of their contents. A layer composite samples the copy and
 * draws into the target's texture, so a pass does not read the texture it is writing.
 * verifyOutputs() builds and prunes the maps, animate() decides when to do so or to drop them, and
 * sparseUpdateOutputs() carries finished paint from the targets back into the copies. The drawing
 * helpers work on whichever output is bound, so their callers bind one first and restore the
 * previous one afterwards.
 */
#include "texproject/compositor/PaintCompositor.h"

#include "core/Log.h"
#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/SparseQuadsProgram.h"
#include "image/texture/SparseTextureArray.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace qorv {

namespace {

constexpr uint32_t kPaintCompositorMaskChannel = 0;
// One bit for each channel 0 to 23; the loops over channels below stop at 24 to match.
constexpr uint32_t kPaintCompositorAllChannels = 0xFFFFFF;
constexpr uint32_t kCompositorDirectionChannel = 16;  // Anisotropic Dir.

// One or two channels: masks and grey levels, which have no alpha to lay paint over.
bool paintCompositorNarrowFormat(uint8_t format)
{
    // The formats are tested as inclusive ranges, so the answer depends on the numeric order of
    // rux's format constants. A format inserted inside one of these ranges would count as narrow
    // as well.
    return format <= rux::PIXEL_FORMAT_RG8_SINT ||
           (format >= rux::PIXEL_FORMAT_R16 && format <= rux::PIXEL_FORMAT_RG_FLOAT16) ||
           (format >= rux::PIXEL_FORMAT_R32_UINT && format <= rux::PIXEL_FORMAT_RG_FLOAT32) ||
           format == rux::PIXEL_FORMAT_BC4 || format == rux::PIXEL_FORMAT_BC5;
}

// Makes a square RGBA8 texture whose bytes all hold the one value, alpha included: 255 gives
// opaque white, 0 gives transparent black. Returns an empty reference when the image cannot be
// made.
SmartReference<TextureResource> paintCompositorConstantTexture(uint32_t size, uint8_t value)
{
    rux::TextureDesc desc;
    desc.width = desc.height = uint16_t(size);
    desc.format = rux::PIXEL_FORMAT_RGBA8;
    SmartReference<Image> image(Image::create(ImageDesc(size, size, rux::PIXEL_FORMAT_RGBA8), "Paint compositor"));
    if (!image)
        return SmartReference<TextureResource>();
    std::fill(image->getData(), image->getData() + image->getDataSize(), value);
    return TextureResource::create(desc, image, 0, 1001);
}

// Decides whether an existing copy can still stand in for a channel's texture. The renderTarget
// flag is left out on purpose of the comparison: verifyOutputs() forces it on in the copy, so
// comparing it would make a copy of a texture without the flag look outdated on each call.
bool paintCompositorSameDesc(const rux::TextureDesc& a, const rux::TextureDesc& b)
{
    return a.width == b.width && a.height == b.height && a.format == b.format && a.sRGB == b.sRGB &&
           a.mipLevels == b.mipLevels;
}

}  // namespace

PaintCompositor::PaintCompositor() = default;

PaintCompositor::~PaintCompositor()
{
    // Outputs refer to the targets' textures: they go first.
    outputs.clear();
}

// Runs its body once, however often it is called. A program that fails to load is left null and
// the drawing helpers test for that, so a failure turns the affected pass into a no-op instead of
// stopping the caller.
void PaintCompositor::init()
{
    if (mInitialised)
        return;
    // Set before the work, so a failed set-up is neither retried nor logged again by later calls.
    mInitialised = true;
    whiteTexture = paintCompositorConstantTexture(1, 255);
    blankTexture = paintCompositorConstantTexture(16, 0);
    if (blankTexture)
        blankTexture->getTexture().setDebugName("Compositor Blank Texture");
    rux::BlendStateDesc blendDesc;
    blend.create(blendDesc);
    rux::RasterStateDesc rasterDesc;
    rasterDesc.fillMode = 1;
    rasterDesc.cullMode = 0;
    rasterDesc.polyWinding = 1;
    raster.create(rasterDesc);
    // The same description is reused, so the two raster states differ in the scissor test alone;
    // compositeColour() picks between them.
    rasterDesc.scissorEnable = 1;
    rasterScissor.create(rasterDesc);
    compositeShader = ShaderResource::create("data/shader/paint/layerpaintcomposite.vert",
                                              "data/shader/paint/layerpaintcomposite.frag", ShaderResourceDesc());
    if (!compositeShader || !compositeShader->finalize()) {
        Log::error("Paint compositor: the program data/shader/paint/layerpaintcomposite.frag is not usable; "
                   "nothing will be composited");
        compositeShader = SmartReference<ShaderResource>();
    }
    sparseTexShader = ShaderResource::create("data/shader/paint/layerpaintcomposite.vert",
                                              "data/shader/paint/sparsetexcomposite.frag", ShaderResourceDesc());
    if (!sparseTexShader || !sparseTexShader->finalize()) {
        Log::error("Paint compositor: the program data/shader/paint/sparsetexcomposite.frag is not usable; "
                   "sparse arrays will not be written");
        sparseTexShader = SmartReference<ShaderResource>();
    }
    if (!whiteTexture || !blankTexture)
        Log::error("Paint compositor: the device refused its constant textures; nothing will be composited");
}

// Switches the target: the old one's surfaces are unloaded, unless the caller keeps them, before
// the new one's are loaded. A null effect releases the maps at once. For a real one the copies are
// not remade here; targetChanged makes the next armed animate() do that with a refresh.
void PaintCompositor::setTargetEffect(PaintCompositorTarget* effect, const UDIMTile& effectTile, bool keepOldSurfaces)
{
    init();
    tile = effectTile;
    if (effect == target)
        return;
    if (target && !keepOldSurfaces)
        target->unloadSurfaces();
    target = effect;
    targetChanged = true;
    if (target)
        target->loadSurfaces();
    else
        clear();
}

bool PaintCompositor::hasValidTarget() const
{
    return target && target->valid();
}

// Gives a bit mask of channels. Without a valid target all 24 bits are set; inside a mask the
// result is 1, the mask channel alone; otherwise it is the target's own paint mask cut to 24 bits.
uint32_t PaintCompositor::getActiveChannels() const
{
    if (!hasValidTarget())
        return kPaintCompositorAllChannels;
    if (target->insideMask())
        return 1u << kPaintCompositorMaskChannel;
    return target->paintChannelMask() & kPaintCompositorAllChannels;
}

// Empties the maps but leaves the target set. With mOutputsValid false, an armed animate() builds
// them again. The outputs go before the textures they point at.
void PaintCompositor::clear()
{
    outputs.clear();
    targets.clear();
    targetCopies.clear();
    mOutputsValid = false;
}

// Brings the three maps in line with the target's active channels. With refresh false, a copy that
// still matches its texture's description keeps its contents; with refresh true, each copy is
// filled again from the target. Without a valid target everything is released.
void PaintCompositor::verifyOutputs(bool refresh)
{
    if (!hasValidTarget()) {
        clear();
        return;
    }
    const uint32_t active = getActiveChannels();
    // Erasing from a map invalidates the erased iterator, so the loop continues from the one
    // erase() returns.
    auto dropInactive = [active](auto& map) {
        for (auto it = map.begin(); it != map.end();)
            it = (active >> it->first) & 1u ? std::next(it) : map.erase(it);
    };
    dropInactive(outputs);
    dropInactive(targetCopies);
    dropInactive(targets);

    const bool isMask = target->isMaskEffect();
    rux::Output* previous = rux::Render::getOutput();
    for (uint32_t channel = 0; channel < 24; ++channel) {
        // The second test ties channel 0 to mask effects and the other channels to the rest. For a
        // mask effect, channel 0 gives true != true and is handled, while channel 5 gives false !=
        // true and is skipped; for any other effect it is the reverse.
        if (!((active >> channel) & 1u) || (channel == kPaintCompositorMaskChannel) != isMask)
            continue;
        SmartReference<TextureResource> buffer = target->channelBuffer(channel, tile);
        if (!buffer) {
            targets.erase(channel);
            continue;
        }
        targets[channel] = buffer;
        const rux::TextureDesc& desc = buffer->getDesc();

        SmartReference<TextureResource>& copy = targetCopies[channel];
        // A missing copy counts as fresh, so a channel whose copy was erased after a failure is
        // tried again on the next call.
        const bool fresh = !copy || !paintCompositorSameDesc(copy->getDesc(), desc);
        if (!fresh && !refresh)
            continue;
        if (fresh) {
            rux::TextureDesc copyDesc = desc;
            // sparseUpdateOutputs() renders into the copy, so it must be a render target even
            // where the channel's own texture is not described as one.
            copyDesc.renderTarget = true;
            copy = TextureResource::create(copyDesc, SmartReference<Image>(), 0, buffer->getTile());
            if (!copy) {
                Log::error("Paint compositor: the device refused the copy of channel %u (%u x %u)", channel,
                           unsigned(desc.width), unsigned(desc.height));
                targetCopies.erase(channel);
                continue;
            }
        }
        std::unique_ptr<ChannelOutput>& out = outputs[channel];
        // An output is bound to one texture, so it is rebuilt when the target hands over a
        // different one.
        if (!out || out->texture != &buffer->getTexture()) {
            out = std::make_unique<ChannelOutput>();
            out->texture = &buffer->getTexture();
            if (!out->output.create(&buffer->getTexture(), nullptr)) {
                Log::error("Paint compositor: channel %u's texture cannot be rendered into", channel);
                outputs.erase(channel);
                // Dropping the copy along with the output makes the channel fresh next time; the
                // missing output makes compositeLayer() pass over it.
                targetCopies.erase(channel);
                continue;
            }
        }
        // The copy is read from the bound output, so the channel's output has to be bound first.
        // The caller's output is put back straight after.
        rux::Render::setOutput(&out->output);
        rux::Render::copyOutputToTexture(&copy->getTexture(), rux::Rect{0, 0, desc.width, desc.height}, 0, 0, 0);
        rux::Render::setOutput(previous);
    }
    mOutputsValid = true;
}

// Settings with a layer must name the current target and go to compositeLayer(). Settings without
// one draw once into settings.output, sampling settings.source as what lies beneath; with neither,
// nothing happens.
void PaintCompositor::composite(const CompositeSettings& settings)
{
    init();
    if (settings.layer) {
        if (settings.layer != target) {
            Log::error("Paint compositor: asked to composite into a layer it does not paint");
            return;
        }
        compositeLayer(settings);
        return;
    }
    if (!settings.output)
        return;
    rux::Output output;
    if (!output.create(settings.output, nullptr)) {
        Log::error("Paint compositor: the composite's texture cannot be rendered into");
        return;
    }
    rux::Output* previous = rux::Render::getOutput();
    rux::Render::setOutput(&output);
    switch (settings.mode) {
    case kModeSparseArray:
        compositeSparseTexture(settings.sparseArray, settings.source);
        break;
    // The lowest set bit names the channel: a mask of 0x14 has bits 2 and 4, so channel 2 is used.
    // An empty mask draws nothing, which also keeps countr_zero from returning 32 as a channel.
    case kModeMaterial:
        // One texture: the material is stamped for the lowest channel asked for.
        if (const uint32_t channels = settings.channelMask & kPaintCompositorAllChannels)
            compositeMatSurf(settings, uint32_t(std::countr_zero(channels)), settings.source);
        break;
    // Every remaining mode is a flat colour through the mask, and differs only in whether it
    // erases.
    default:
        compositeColour(settings.mask, settings.source, settings.colour, settings.mode == kModeErase,
                        settings.region);
        break;
    }
    rux::Render::setOutput(previous);
}

// Draws the same settings into each channel that is active, asked for and has an output. The
// channel's copy is passed as the source and is not changed here, so repeated composites start
// from the same base rather than piling up on the previous result.
void PaintCompositor::compositeLayer(const CompositeSettings& settings)
{
    if (!hasValidTarget())
        return;
    rux::Render::pushProfileGroup("LayerPaint Composite");
    // No refresh: refilling the copies here would take in paint from the last composite and lay
    // the new paint on top of it.
    verifyOutputs(false);
    const uint32_t channels = getActiveChannels() & settings.channelMask;
    rux::Output* previous = rux::Render::getOutput();
    for (uint32_t channel = 0; channel < 24; ++channel) {
        auto out = outputs.find(channel);
        if (!((channels >> channel) & 1u) || out == outputs.end())
            continue;
        auto copy = targetCopies.find(channel);
        // Without a copy the source stays null, and the helpers bind the blank texture in its
        // place.
        rux::Texture* source = copy != targetCopies.end() ? &copy->second->getTexture() : nullptr;
        rux::Render::setOutput(&out->second->output);
        switch (settings.mode) {
        case kModeMaterial:
            compositeMatSurf(settings, channel, source);
            break;
        case kModeErase:
            compositeColour(settings.mask, source, settings.colour, true, settings.region);
            break;
        case kModeColourMask:
            compositeColour(settings.mask, source, settings.colour, false, settings.region);
            break;
        case kModeSparseArray:
            compositeSparseTexture(settings.sparseArray, source);
            break;
        default:
            break;
        }
        rux::Render::setOutput(previous);
        // Reported per channel, so channels skipped above are not marked as changed.
        target->dirtyChannel(channel, tile);
    }
    rux::Render::popProfileGroup();
}

// Turns material settings into a compositeColour() call. A projection texture takes precedence
// over the material and is passed as premultiplied. Without useColour the tint becomes white but
// keeps its alpha: (0.2, 0.4, 0.6, 0.5) is sent as (1, 1, 1, 0.5). The direction texture is passed
// for channel 16 only.
void PaintCompositor::compositeMatSurf(const CompositeSettings& settings, uint32_t channel, rux::Texture* source)
{
    const bool perDab = settings.projectionTexture != nullptr;
    compositeColour(settings.mask, source, settings.useColour ? settings.colour : vec4(1, 1, 1, settings.colour.w),
                    false, settings.region, perDab ? settings.projectionTexture : settings.material, perDab,
                    channel == kCompositorDirectionChannel ? settings.anisotropyTexture : nullptr);
}

// Draws one pass into the bound output, and returns without drawing if there is none or if init()
// could not make what it needs. An empty region means the whole target; otherwise drawing is cut
// to the region by the scissor. View, scissor, raster and blend state are put back, and the shader
// is unbound.
void PaintCompositor::compositeColour(rux::Texture* mask, rux::Texture* source, const vec4& colour, bool erase,
                                      const rux::Rect& region, const rux::Texture* material,
                                      bool materialPremultiplied, const rux::Texture* directions)
{
    rux::Output* output = rux::Render::getOutput();
    const rux::Texture* targetTexture = output ? output->getDesc().attachments[0].texture : nullptr;
    if (!targetTexture || !compositeShader || !whiteTexture || !blankTexture)
        return;
    const rux::TextureDesc& desc = targetTexture->getDesc();
    const rux::Rect view = rux::Render::getViewRect();
    const rux::Rect scissor = rux::Render::getScissorRect();
    // Both sides must be positive: a region of 64 x 0 is treated as no region and covers the whole
    // target.
    const bool partial = region.width > 0 && region.height > 0;
    rux::Render::setShader(&compositeShader->getShader());
    rux::Render::pushBlendState(&blend);
    rux::Render::pushRasterState(partial ? &rasterScissor : &raster);
    // The view always spans the whole target, even for a partial region, so the mapping from mask
    // to target does not shift; the scissor alone limits what is written.
    rux::Render::setViewRect(rux::Rect{0, 0, desc.width, desc.height});
    if (partial)
        rux::Render::setScissorRect(LayerPaintSupport::textureRowsScissor(region, desc.height));
    const float c[4] = {colour.x, colour.y, colour.z, colour.w};
    rux::Render::setParam4f(RUX_PARAM("uColor"), c);
    rux::Render::setParam1i(RUX_PARAM("uEraseMode"), erase ? 1 : 0);
    // 2: a grey level with its alpha (value, alpha), whose alpha goes toward cover.
    const int narrow = !paintCompositorNarrowFormat(desc.format)                     ? 0
                       : rux::TextureDesc::pixelFormatIsDualChannel(desc.format) ? 2
                                                                                  : 1;
    rux::Render::setParam1i(RUX_PARAM("uNarrowTarget"), narrow);
    // Each sampler gets a texture even when the caller has none. White as the mask lets the paint
    // through everywhere, and blank as the source means nothing lies beneath.
    rux::Render::setParamTex(RUX_PARAM("tMask"), mask ? mask : &whiteTexture->getTexture());
    rux::Render::setParamTex(RUX_PARAM("tSource"), source ? source : &blankTexture->getTexture());
    // 0 is no material, 1 a plain one, 2 a premultiplied one. Erasing forces 0, so a material
    // passed along with it has no effect.
    rux::Render::setParam1i(RUX_PARAM("uUseMaterial"), material && !erase ? (materialPremultiplied ? 2 : 1) : 0);
    rux::Render::setParamTex(RUX_PARAM("tMaterial"), material ? material : &whiteTexture->getTexture());
    rux::Render::setParam1i(RUX_PARAM("uUseDirection"), directions && !erase ? 1 : 0);
    rux::Render::setParamTex(RUX_PARAM("tDirection"), directions ? directions : &blankTexture->getTexture());
    rux::Render::draw(6);
    rux::Render::setViewRect(view);
    // Guarded by the same condition as the set above, since a full pass leaves the scissor alone.
    if (partial)
        rux::Render::setScissorRect(scissor);
    rux::Render::popRasterState();
    rux::Render::popBlendState();
    rux::Render::setShader(nullptr);
}

// Resolves a sparse array into the bound output in one pass over the full target: the shader gets
// the array's texture, the atlas as its block table and the source beneath. There is no region
// here, so the raster state without scissor is used. An array lacking its texture or atlas draws
// nothing.
void PaintCompositor::compositeSparseTexture(const SparseTextureArray* array, const rux::Texture* source)
{
    rux::Output* output = rux::Render::getOutput();
    const rux::Texture* targetTexture = output ? output->getDesc().attachments[0].texture : nullptr;
    if (!array || !array->getArrayTexture() || !array->getAtlas() || !targetTexture || !sparseTexShader ||
        !blankTexture)
        return;
    const rux::TextureDesc& desc = targetTexture->getDesc();
    const rux::Rect view = rux::Render::getViewRect();
    rux::Render::setShader(&sparseTexShader->getShader());
    rux::Render::pushBlendState(&blend);
    rux::Render::pushRasterState(&raster);
    rux::Render::setViewRect(rux::Rect{0, 0, desc.width, desc.height});
    rux::Render::setParamTex(RUX_PARAM("tTexture"), &array->getArrayTexture()->getTexture());
    rux::Render::setParamTex(RUX_PARAM("tBlockTable"), &array->getAtlas()->getTexture());
    rux::Render::setParamTex(RUX_PARAM("tSource"), source ? source : &blankTexture->getTexture());
    rux::Render::draw(6);
    rux::Render::setViewRect(view);
    rux::Render::popRasterState();
    rux::Render::popBlendState();
    rux::Render::setShader(nullptr);
}

// Copies the target's textures into the copies, the opposite direction to a composite, but just in
// the blocks the sparseness texture marks for sparseRef. Later composites then build on the paint
// already there. Returns false if the program is unusable or a copy could not be rendered into, so
// the caller knows the copies are not all up to date.
bool PaintCompositor::sparseUpdateOutputs(const rux::Texture& sparseness, int32_t sparseRef)
{
    init();
    // Made on first use rather than in init(). While the program is null each call tries again,
    // but the flag below keeps the error to a single log line.
    if (!sparseCopyShader)
        sparseCopyShader =
            makeSparseQuadsProgram("data/shader/paint/invertedquad.frag", "PaintCompositor Sparse Copy");
    if (!sparseCopyShader || !sparseCopyShader->finalize()) {
        if (!sparseCopyReported)
            Log::error("Paint compositor: the program data/shader/paint/invertedquad.frag is not usable; dabs are "
                       "committed whole");
        sparseCopyReported = true;
        return false;
    }
    bool copied = true;
    // Output and view are saved once for the whole loop, because each channel binds its own and
    // they are restored after the last.
    rux::Output* previous = rux::Render::getOutput();
    const rux::Rect view = rux::Render::getViewRect();
    rux::Render::pushBlendState(&blend);
    rux::Render::pushRasterState(&raster);
    for (const auto& [channel, copy] : targetCopies) {
        rux::Texture* targetTexture = getChannelTargetTexture(channel);
        // A channel without a target texture has nothing to copy and does not count as a failure.
        if (!targetTexture || !copy)
            continue;
        rux::Output into;
        if (!into.create(&copy->getTexture(), nullptr)) {
            Log::error("Paint compositor: channel %u's copy cannot be rendered into", channel);
            // One bad channel does not stop the others, but the result still reports it.
            copied = false;
            continue;
        }
        const rux::TextureDesc& desc = copy->getDesc();
        const int32_t size[2] = {int32_t(desc.width), int32_t(desc.height)};
        rux::Render::setOutput(&into);
        rux::Render::setViewRect(rux::Rect{0, 0, desc.width, desc.height});
        rux::Render::setShader(&sparseCopyShader->getShader());
        rux::Render::setParamTex(RUX_PARAM("tCopySource"), targetTexture);
        // Only the marked blocks' quads rasterise.
        rux::Render::setParam1i(RUX_PARAM("uSparseMode"), 0);
        rux::Render::setParam1i(RUX_PARAM("uSparseRef"), sparseRef);
        rux::Render::setParamTex(RUX_PARAM("uSparseness"), &sparseness);
        rux::Render::setParam2i(RUX_PARAM("uSparseTileSize"), size);
        rux::Render::setVertexLayout(nullptr);
        // Six vertices for each block of a square grid: a grid of n by n blocks takes 6 * n * n,
        // so 4 a side would be 96. The layout is cleared above because no vertex buffer feeds the
        // draw.
        rux::Render::draw(6u * uint32_t(kSparseQuadsBlocks * kSparseQuadsBlocks));
        rux::Render::setShader(nullptr);
    }
    rux::Render::popRasterState();
    rux::Render::popBlendState();
    rux::Render::setViewRect(view);
    rux::Render::setOutput(previous);
    return copied;
}

// Keeps the maps in step with the armed state. While armed, a new target gets a full refresh, and
// maps that were cleared are rebuilt. While not armed, the maps are released, so the copies do not
// hold memory between uses.
void PaintCompositor::animate()
{
    if (mArmed) {
        if (targetChanged && target) {
            // The refresh matters here: a copy left from the former target may match the new
            // texture's size and format, and would otherwise keep the old target's contents.
            verifyOutputs(true);
            targetChanged = false;
            return;
        }
        if (!mOutputsValid && target)
            verifyOutputs(false);
        return;
    }
    if (mOutputsValid)
        clear();
}

rux::Texture* PaintCompositor::getChannelTargetTexture(uint32_t channel) const
{
    auto it = targets.find(channel);
    return it == targets.end() || !it->second ? nullptr : &it->second->getTexture();
}

// Null when the channel has no copy, which is the case until verifyOutputs() has prepared it.
rux::Texture* PaintCompositor::getChannelTargetCopy(uint32_t channel) const
{
    auto it = targetCopies.find(channel);
    return it == targetCopies.end() || !it->second ? nullptr : &it->second->getTexture();
}

rux::Output* PaintCompositor::getChannelOutput(uint32_t channel) const
{
    auto it = outputs.find(channel);
    return it == outputs.end() ? nullptr : &it->second->output;
}

// Estimates the copies' size in units of 1024 * 1024 bytes; the target's own textures are not
// counted. A 2048 x 2048 copy at 32 bits a texel comes to 16, or about 21.3 with mips.
float PaintCompositor::getVRAMUsage() const
{
    double bytes = 0.0;
    for (const auto& [channel, copy] : targetCopies) {
        if (!copy || !copy->getTexture().valid())
            continue;
        const rux::TextureDesc& d = copy->getDesc();
        // Formats from 46 up read entry 45, which keeps the index within the entries used here.
        // The table holds bits, hence the division by 8 below.
        const uint8_t bits = rux::PixelFormatSizes[d.format < 46 ? d.format : 45];
        double size = double(d.width) * double(d.height) * double(bits) / 8.0;
        if (d.mipLevels >= 2)
            size *= 4.0 / 3.0;
        bytes += size;
    }
    return float(bytes / (1024.0 * 1024.0));
}

}  // namespace qorv
