// The source means of channels in material mode: what their adjustments are measured
// against and the goal colour the surface editor shows while no custom goal is set.
// They come from the surface fill of the material channel over HistogramDB's target,
// made only when a mean is asked for and kept in its cache per material content, so
// surfaces that only fill, and every test that does not look at a mean, run no extra
// pass.
#include "texproject/MaterialSurface.h"

#include "image/Histogram.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/Material.h"
#include "rux/src/RenderDevice.h"
#include "texproject/LayerProject.h"

#include <algorithm>

namespace qorv {

namespace {

constexpr int32_t kMaskChannel = 0, kNormalChannel = 1;

}  // namespace

bool MaterialSurface::findMaterialSourceMean(uint32_t channel, vec4& mean) const
{
    const Material* material = mMaterial.get();
    if (!material || channel >= uint32_t(kChannelCount))
        return false;
    const SurfaceFillParams params = getSurfaceFillParams(int32_t(channel), 1, *this);
    const uint64_t seed = material->getHash();
    // A mean measured before needs no device.
    if (HistogramDB::findMaterialChannelMean(HistogramDB::materialChannelKey(channel, params.projectSwitch, seed), mean))
        return true;
    if (!RenderDevice::isBooted())
        return false;
    mean = HistogramDB::getHistogramMean(material, channel, params.projectSwitch, seed);
    return true;
}

vec4 MaterialSurface::materialSourceMean(uint32_t channel) const
{
    vec4 mean;
    // Neither measured before nor drawable now (no device): nothing is cached, so a later
    // call with a device takes the real mean.
    if (!findMaterialSourceMean(channel, mean))
        return LayerProject::getDefaultChannelColor(int32_t(channel), true);
    return mean;
}

void MaterialSurface::Channel::resolveMaterialMean() const
{
    const MaterialSurface* surface = owner.surface;
    if (!surface || chMode != 1 || owner.index < 0 || !surface->getMaterial())
        return;
    const ChannelParams& p = paramSets[1];
    // The Mask channel takes its value from another material channel, by a component rule.
    const bool mask = owner.index == kMaskChannel;
    const uint32_t source = mask ? uint32_t(std::clamp(p.srcChan, 0, kChannelCount - 1)) : uint32_t(owner.index);
    uint64_t stamp = HistogramDB::materialChannelKey(source, true, surface->getMaterial()->getHash());
    stamp = HistogramDB::materialChannelKey(mask ? p.srcCol : 0u, (adjustFlags & AdjustGray) != 0, stamp);
    if (stamp == 0)
        stamp = 1;
    if (stamp == materialMeanStamp)
        return;
    vec4 mean(0.5f, 0.5f, 1.0f, 0.0f);
    // Neither cached nor drawable (no device): the set keeps what it holds (read from a
    // file, or set by hand) and a later reader tries again.
    if (owner.index != kNormalChannel && !surface->findMaterialSourceMean(source, mean))
        return;
    materialMeanStamp = stamp;
    if (mask) {
        float v = mean.x;
        switch (p.srcCol) {
        case 0: v = mean.x; break;
        case 1: v = mean.y; break;
        case 2: v = mean.z; break;
        case kSourceRedGreen: v = std::max(mean.x, mean.y); break;
        case kSourceLuminance: v = std::max({0.2126f * mean.x, 0.7152f * mean.y, 0.0722f * mean.z}); break;
        default: break;
        }
        if (p.srcCol <= 2 || p.srcCol == kSourceRedGreen || p.srcCol == kSourceLuminance)
            mean = vec4(v, v, v, 0.0f);
    } else if (owner.index != kNormalChannel && (adjustFlags & AdjustGray)) {
        const float m = std::max({mean.x, mean.y, mean.z});
        mean = vec4(m, m, m, 0.0f);
    }
    // The mean is derived state of the set in use: a const reader may bring it up to date.
    const_cast<ChannelParams&>(p).histmn = mean;
}

void MaterialSurface::updateHistograms(uint32_t mask, bool reset) { refreshHistograms(mask, reset, true); }

void MaterialSurface::refreshHistograms(uint32_t mask, bool reset, bool draw)
{
    if (mask == 0)
        return;
    if (draw)
        load();
    for (int32_t c = 0; c < kChannelCount; ++c) {
        if (!(mask & (1u << c)))
            continue;
        Channel& ch = mChannels[size_t(c)];
        Channel::ChannelParams& p = ch.params();
        if (reset) {
            p.custGoal = false;
            if (ch.chMode == 0)
                p.color = LayerProject::getDefaultChannelColor(c, true);
        }
        if (c == kNormalChannel) {
            p.histmn = vec4(0.5f, 0.5f, 1.0f, 0.0f);
            continue;
        }
        if (TextureResourceSet* set = getEnabledTextures(c)) {
            vec4 mean = HistogramDB::getHistogramMean(set->getEntries().front().get());
            if (ch.adjustFlags & Channel::AdjustGray) {
                const float m = std::max({mean.x, mean.y, mean.z});
                mean = vec4(m, m, m, 0.0f);
            }
            ch.paramSets[0].histmn = mean;
        } else if (mMaterial.get() && ch.chMode == 1) {
            // Stale from now on; drawn now when asked for, else by whoever reads it next.
            ch.materialMeanStamp = 0;
            if (draw)
                ch.resolveMaterialMean();
        } else if (mMaterial.get()) {
            // A custom channel without textures measures against the material's own
            // channel too. Without a device (or, lazily, without a cached mean) the set
            // keeps what it holds.
            vec4 mean;
            const bool found = draw ? findMaterialSourceMean(uint32_t(c), mean)
                                    : HistogramDB::findMaterialChannelMean(
                                          HistogramDB::materialChannelKey(
                                              uint32_t(c), getSurfaceFillParams(c, 1, *this).projectSwitch,
                                              mMaterial->getHash()),
                                          mean);
            if (found) {
                if (ch.adjustFlags & Channel::AdjustGray) {
                    const float m = std::max({mean.x, mean.y, mean.z});
                    mean = vec4(m, m, m, 0.0f);
                }
                p.histmn = mean;
            }
        } else if (unloaded && !ch.descriptorText.empty()) {
            // Textures evicted, not gone: their stored mean stays until they load again.
        } else {
            ch.paramSets[0].histmn = ch.paramSets[1].histmn = vec4(1.0f, 1.0f, 1.0f, 1.0f);
        }
    }
}

bool MaterialSurface::checkUpdateHistogram(int32_t channel)
{
    if (channel < 0 || channel >= kChannelCount)
        return false;
    const vec4 before = mChannels[size_t(channel)].params().histmn;
    updateHistograms(1u << channel, false);
    const vec4 after = mChannels[size_t(channel)].params().histmn;
    return before.x != after.x || before.y != after.y || before.z != after.z || before.w != after.w;
}

uint32_t MaterialSurface::resetAdjustments(bool materialOnly)
{
    uint32_t mask = 0;
    for (int32_t c = 0; c < kChannelCount; ++c)
        if (!materialOnly || mChannels[size_t(c)].chMode == 1)
            mask |= 1u << c;
    updateHistograms(mask, true);
    for (int32_t c = 0; c < kChannelCount; ++c)
        if (mask & (1u << c))
            mChannels[size_t(c)].params().cont = 1.0f;
    return materialOnly ? mask : 0xFFFFFFFFu;
}

}  // namespace qorv
