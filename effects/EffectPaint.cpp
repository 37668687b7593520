/*
 * Keeps painted pixels as one surface per channel and UDIM tile, with a colour and an alpha ramp
 * per channel. A surface has a texture or a sparse array on the device, a CPU copy that is
 * refreshed on demand, and a counter, bufHash, that stands for its content in getHash. Code that
 * changes the pixels must reset the CPU copy's sparse map and raise the counter, as dirtyChannel
 * does. checkFormatChange converts surfaces when the project's texture description changes, and
 * the stasis methods store the surfaces and ramps under tokens, from which readFinalize restores
 * the ramps.
 */
#include "effects/EffectPaint.h"

#include "core/Hash.h"
#include "core/Log.h"
#include "effects/EffectFactory.h"
#include "image/texture/LayerPaintSupport.h"
#include "rux/src/Render.h"
#include "scene/StasisLocker.h"
#include "texproject/LayerEffect.h"
#include "texproject/LayerProject.h"
#include "texproject/PaddingLookup.h"
#include "texproject/compositor/FormattedCopy.h"

#include <map>

namespace qorv {

EffectPaint::EffectPaint() { resetGradients(); }

EffectPaint::~EffectPaint() = default;

uint32_t EffectPaint::getType() const { return kEffectTypePaint; }

void EffectPaint::resetGradients()
{
    for (uint32_t c = 0; c < kChannels; ++c) {
        GradientData& color = colorGradients.gradients[c];
        GradientData& alpha = alphaGradients.gradients[c];
        color.resetDefaultColors();
        alpha.resetDefaultColors();
        color.hsv = alpha.hsv = false;
        color.smooth = alpha.smooth = true;
        color.grayscale = false;
        alpha.grayscale = true;
        // Has to follow resetDefaultColors, which sets the stops. An alpha ramp without a first
        // stop is left as it is.
        if (GradientData::GradientColor* first = alpha.getColor(0))
            for (float& component : first->color)
                component = 1.0f;
    }
}

void EffectPaint::resetTools()
{
    resetGradients();
    mToolPalette = ToolPalette();
}

// Converts the colour ramp only; the alpha ramp stays grayscale whatever the channel's component
// count. A channel out of range is ignored.
void EffectPaint::convertChannelGradients(uint32_t channel, bool singleComponent)
{
    if (channel < kChannels)
        colorGradients.convertChannelGradients(channel, singleComponent);
}

uint64_t EffectPaint::getHash(uint32_t channel, const UDIMTile& tile) const
{
    uint64_t h = Effect::getHash(channel, tile);
    // Past kChannels there are no ramps to index, so the base hash is the whole answer.
    if (channel >= kChannels)
        return h;
    h = colorGradients.gradients[channel].getHash(h);
    h = alphaGradients.gradients[channel].getHash(h);
    // The counter stands in for the pixels, which are never read here: paint that changes without
    // raising bufHash would leave this hash the same.
    if (const PaintSurfaceData* surface = getSurfaceOrNull(channel, tile))
        h = Hash(h).mix(surface->bufHash).value;
    return h;
}

SparseData_t<16, 16> EffectPaint::getEffectiveMaskCoverage(const GraphRender* context, uint32_t channel,
                                                           const UDIMTile& tile) const
{
    // Starts from the mask's coverage and keeps only what the surface's CPU image also covers.
    // With no surface for the tile the mask's coverage is returned unnarrowed.
    SparseData_t<16, 16> coverage = Effect::getEffectiveMaskCoverage(context, tile);
    if (const PaintSurfaceData* surface = getSurfaceOrNull(channel, tile))
        coverage = coverage & surface->cpuImage.textureRowCoverage();
    return coverage;
}

void EffectPaint::dirtyChannel(uint32_t channel, const UDIMTile& tile)
{
    if (PaintSurfaceData* surface = getSurface(channel, tile)) {
        surface->cpuImage.resetSparseMap();
        surface->bufHash += 1;
    }
}

void EffectPaint::dirtyChannel(uint32_t channel)
{
    if (channel >= kChannels)
        return;
    for (auto& [tile, surface] : mSurfaces[channel])
        if (surface) {
            surface->cpuImage.resetSparseMap();
            surface->bufHash += 1;
        }
}

// Const for the effect, yet it updates the CPU copies inside the surfaces it visits.
void EffectPaint::updateLocalData() const
{
    forEachSurface([](uint32_t, const UDIMTile&, PaintSurfaceData& s) { s.updateSparseImageFromBuffer(); });
}

// The result is true even if the channel is out of range or has no surfaces, so it does not tell
// whether anything was reloaded.
bool EffectPaint::reloadChannelFromCPU(uint32_t channel)
{
    if (channel < kChannels)
        for (auto& [tile, surface] : mSurfaces[channel])
            if (surface)
                surface->reloadFromCPU();
    return true;
}

namespace {

// The surface's texture with its islands bled outward through the tile's padding look-up
// at the texture's size (made once a call per tile); null without meshes on the tile.
SmartReference<TextureResource> padBeforeUpscale(const LayerProject& project, const TextureResource& texture,
                                                 const UDIMTile& tile,
                                                 std::map<UDIMTile, SmartReference<TextureResource>>& lookups)
{
    const rux::TextureDesc& have = texture.getDesc();
    auto found = lookups.find(tile);
    // A null look-up is kept in the map too, so a tile without meshes is tried once and not again
    // for each channel.
    if (found == lookups.end()) {
        rux::Render::pushProfileGroup("Compute Temp Padding LUT");
        found = lookups
                    .emplace(tile, PaddingLookup::computePaddingLUT(have.width, have.height, 1,
                                                                    project.linkedMeshes.getTileMeshes(tile), tile,
                                                                    project.options.tmode))
                    .first;
        rux::Render::popProfileGroup();
    }
    const TextureResource* lookup = found->second.get();
    // The map is keyed by tile alone, so a look-up has the size of the surface that first asked
    // for it. A surface of another size gets null, and the caller then converts from the unpadded
    // buffer.
    if (!lookup || lookup->getDesc().width != have.width || lookup->getDesc().height != have.height)
        return SmartReference<TextureResource>();
    rux::TextureDesc scratchDesc = have;
    scratchDesc.renderTarget = true;
    SmartReference<TextureResource> scratch = TextureResource::create(scratchDesc, nullptr, 0, 1001);
    if (!scratch || !PaddingLookup::padTexture(&texture.getTexture(), &scratch->getTexture(), lookup))
        return SmartReference<TextureResource>();
    return scratch;
}

}  // namespace

// Brings each painted surface to the size, format and encoding the project now wants for its
// channel and tile. A surface that already matches, or holds no paint, is skipped, and one that
// fails to convert does not stop the others.
void EffectPaint::checkFormatChange()
{
    const LayerProject* project = getProject();
    if (!project)
        return;
    const rux::Context& device = rux::Render::getContext();
    bool desparsified = false;
    std::map<UDIMTile, SmartReference<TextureResource>> lookups;  // this call's, per tile
    forEachSurface([&](uint32_t channel, const UDIMTile& tile, PaintSurfaceData& s) {
        rux::TextureDesc want = project->getChannelTextureDesc(int32_t(channel), tile, LayerProject::kUsePaint);
        // The range test comes first because the format indexes the device's table. Dropping sRGB
        // where the device lacks it makes the comparison below use a description the device can
        // meet.
        if (want.format >= rux::Context::kFormatCount || !device.formats[want.format].srgb)
            want.sRGB = false;
        const rux::TextureDesc have = s.getTextureDesc();
        if (have.width == want.width && have.height == want.height && have.format == want.format &&
            have.sRGB == want.sRGB)
            return;
        // The CPU copy follows strokes lazily: brought up to date, it says whether the
        // surface holds paint at all.
        s.updateSparseImageFromBuffer();
        if (s.cpuImage.image.getChunkCount() == 0)
            return;
        // The conversion reads s.buffer, so sparse storage is undone first; if there is still no
        // buffer, one is loaded from the CPU copy that was just brought up to date.
        if (s.hasSparseArray()) {
            s.desparsify(channel, tile);
            desparsified = true;
        }
        if (!s.buffer)
            s.reloadFromCPU();
        // Scaling up, the filter would mix what lies beyond an island into its border:
        // the islands bleed one texel outward first.
        SmartReference<TextureResource> padded;
        // One growing side is enough: 2048 x 512 to 1024 x 1024 is padded, while 2048 x 2048 to
        // 1024 x 1024 is not.
        if (s.buffer && (have.width < want.width || have.height < want.height))
            padded = padBeforeUpscale(*project, *s.buffer, tile, lookups);
        const TextureResource* from = padded ? padded.get() : s.buffer.get();
        SmartReference<TextureResource> made = TextureResource::create(want, nullptr, 0, 1001);
        // Only the sRGB encoding changed (8-bit perceptual against 8-bit linear): drawn
        // through the decoding view into the other encoding, so the paint keeps its look.
        // The formatted copy would copy the bytes as they are on the device.
        const bool encodingOnly = from && from->getDesc().format == want.format &&
                                  from->getDesc().width == want.width && from->getDesc().height == want.height;
        if (made && encodingOnly)
            LayerPaintSupport::copyTextureToTexture(const_cast<rux::Texture*>(&from->getTexture()),
                                                    &made->getTexture());
        else if (!made || !from ||
                 !formattedCopy(&made->getTexture(), ChannelFormat(want), &from->getTexture(),
                                ChannelFormat(from->getDesc()), kFormattedCopyPlain)) {
            Log::error("Paint layer: channel %u of tile %u could not be converted to %u x %u; it keeps its texture",
                       channel, tile.toUDIMIndex(), unsigned(want.width), unsigned(want.height));
            return;
        }
        // Reached only after a successful copy, so a failure leaves the old texture and its hash
        // in place. The new pixels then need the same two steps as a paint stroke.
        s.buffer = made;
        s.cpuImage.resetSparseMap();
        s.bufHash += 1;
    });
    // The maps reset above are filled again from the new textures before anything is made sparse.
    // sparsify runs only if this call undid a sparse array.
    updateLocalData();
    if (desparsified)
        sparsify();
}

// Both ramp sets are stored for the same project, so the alpha set needs a token of its own to be
// kept apart from the colour set.
uint64_t EffectPaint::alphaStasisToken() const { return Hash(getEffectStasisToken()).mix(uint32_t(1)).value; }

void EffectPaint::stasisGather() const
{
    PaintStasisPayload payload;
    payload.fullySparsified = isFullySparsified();
    forEachSurface([&](uint32_t channel, const UDIMTile& tile, PaintSurfaceData& s) {
        // Each entry is a new surface object that refers to the same texture. Replacing s.buffer
        // later, as checkFormatChange does, therefore leaves the stored entry with the earlier
        // one.
        SmartReference<PaintSurfaceData> copy(new PaintSurfaceData());
        copy->buffer = s.buffer;
        copy->sparseArray = s.sparseArray;
        copy->bufHash = s.bufHash;
        copy->cpuImage = s.cpuImage;
        payload.surfaces[channel][tile] = copy;
    });
    StasisLocker::store(payload, getMapStasisToken());
    colorGradients.stasisGather(getProject(), getEffectStasisToken());
    alphaGradients.stasisGather(getProject(), alphaStasisToken());
}

// The tokens must pair up with those in stasisGather, or the ramps would be looked up under the
// wrong key. The stored surfaces are not fetched here.
void EffectPaint::readFinalize()
{
    colorGradients.stasisRestore(getProject(), getEffectStasisToken());
    alphaGradients.stasisRestore(getProject(), alphaStasisToken());
}

} // namespace qorv
