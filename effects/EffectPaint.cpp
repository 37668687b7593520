#include "effects/EffectPaint.h"

#include "core/Hash.h"
#include "effects/EffectFactory.h"
#include "scene/StasisLocker.h"
#include "texproject/LayerEffect.h"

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
        if (GradientData::GradientColor* first = alpha.getColor(0))
            for (float& component : first->color)
                component = 1.0f;
    }
}

void EffectPaint::resetTools() { resetGradients(); }

void EffectPaint::convertChannelGradients(uint32_t channel, bool singleComponent)
{
    if (channel < kChannels)
        colorGradients.convertChannelGradients(channel, singleComponent);
}

uint64_t EffectPaint::getHash(uint32_t channel, const UDIMTile& tile) const
{
    uint64_t h = Effect::getHash(channel, tile);
    if (channel >= kChannels)
        return h;
    h = colorGradients.gradients[channel].getHash(h);
    h = alphaGradients.gradients[channel].getHash(h);
    if (const PaintSurfaceData* surface = getSurfaceOrNull(channel, tile))
        h = Hash(h).mix(surface->bufHash).value;
    return h;
}

SparseData_t<16, 16> EffectPaint::getEffectiveMaskCoverage(const GraphRender* context, uint32_t channel,
                                                           const UDIMTile& tile) const
{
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

void EffectPaint::updateLocalData() const
{
    forEachSurface([](uint32_t, const UDIMTile&, PaintSurfaceData& s) { s.updateSparseImageFromBuffer(); });
}

bool EffectPaint::reloadChannelFromCPU(uint32_t channel)
{
    if (channel < kChannels)
        for (auto& [tile, surface] : mSurfaces[channel])
            if (surface)
                surface->reloadFromCPU();
    return true;
}

uint64_t EffectPaint::alphaStasisToken() const { return Hash(getEffectStasisToken()).mix(uint32_t(1)).value; }

void EffectPaint::stasisGather() const
{
    PaintStasisPayload payload;
    payload.fullySparsified = isFullySparsified();
    forEachSurface([&](uint32_t channel, const UDIMTile& tile, PaintSurfaceData& s) {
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

void EffectPaint::readFinalize()
{
    colorGradients.stasisRestore(getProject(), getEffectStasisToken());
    alphaGradients.stasisRestore(getProject(), alphaStasisToken());
}

} // namespace qorv
