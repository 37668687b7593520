// The source means of channels in material mode: what their adjustments are measured
// against and the goal colour the surface editor shows while no custom goal is set.
// They come from the material's paint pass over a small tile, made only when a mean is
// asked for and kept in HistogramDB's cache per material content, so surfaces that only
// fill, and every test that does not look at a mean, run no extra pass.
#include "texproject/MaterialSurface.h"

#include "image/Histogram.h"
#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/Material.h"
#include "rux/src/RenderDevice.h"
#include "texproject/LayerProject.h"

#include <algorithm>
#include <array>

namespace qorv {

namespace {

// Side of the tile the means are taken over: a material's paint varies over texture
// space, and 64 x 64 texels see its patterns at a tiny part of a full tile's cost.
constexpr uint32_t kMeanSide = 64;
constexpr int32_t kMaskChannel = 0, kNormalChannel = 1, kAlbedoChannel = 2, kSpecularChannel = 3, kGlossChannel = 4,
                  kRoughnessChannel = 5, kOcclusionChannel = 7, kEmissiveChannel = 13;

// The mean of each component of a downloaded 8-bit four-channel target, as r, g, b, a.
vec4 meanOfTarget(TextureResource* target)
{
    SmartReference<Image> image = LayerPaintSupport::downloadTexture(target, false);
    if (!image || ImageFormat::pixelSize(image->getFormat()) != 4)
        return vec4(0.0f, 0.0f, 0.0f, 0.0f);
    const bool bgra = image->getFormat() == ImageFormat::BGRA8;
    std::array<double, 4> sums{};
    const uint64_t pixels = uint64_t(image->getWidth()) * image->getHeight();
    for (uint32_t y = 0; y < image->getHeight(); ++y) {
        const uint8_t* row = image->getData() + uint64_t(y) * image->getRowSize();
        for (uint32_t x = 0; x < image->getWidth(); ++x)
            for (int c = 0; c < 4; ++c)
                sums[size_t(c)] += row[x * 4 + uint32_t(c)];
    }
    std::array<float, 4> m{};
    for (int c = 0; c < 4; ++c)
        m[size_t(c)] = pixels ? float(sums[size_t(c)] / (255.0 * double(pixels))) : 0.0f;
    return bgra ? vec4(m[2], m[1], m[0], m[3]) : vec4(m[0], m[1], m[2], m[3]);
}

vec4 grey(float v) { return vec4(v, v, v, 1.0f); }

}  // namespace

vec4 MaterialSurface::materialSourceMean(uint32_t channel) const
{
    const Material* material = mMaterial.get();
    const vec4 fallback = LayerProject::getDefaultChannelColor(int32_t(channel), true);
    // Without a device nothing is cached: a later call with one takes the real mean.
    if (!material || channel >= uint32_t(kChannelCount) || !RenderDevice::isBooted())
        return fallback;
    const uint64_t seed = material->getHash();
    vec4 mean;
    if (HistogramDB::findMaterialChannelMean(HistogramDB::materialChannelKey(channel, true, seed), mean))
        return mean;
    std::array<vec4, kChannelCount> means;
    for (int32_t c = 0; c < kChannelCount; ++c)
        means[size_t(c)] = LayerProject::getDefaultChannelColor(c, true);
    MaterialPaint paint;
    // A pass that cannot run (logged by the pass) leaves the defaults, stored all the
    // same: the editor asks every frame and must not retry every frame.
    // Asked for while a window draws: whatever it had bound carries on afterwards.
    LayerPaintSupport::OutputKeeper keep(true);
    if (renderMaterialPaint(kMeanSide, kMeanSide, paint)) {
        const vec4 color = meanOfTarget(paint.color.get());
        const vec4 surface = meanOfTarget(paint.surface.get());
        means[kMaskChannel] = grey(color.w);
        means[kAlbedoChannel] = vec4(color.x, color.y, color.z, 1.0f);
        means[kSpecularChannel] = grey(surface.y);
        means[kGlossChannel] = grey(1.0f - surface.x);
        means[kRoughnessChannel] = grey(surface.x);
        means[kOcclusionChannel] = grey(surface.z);
        means[kEmissiveChannel] = grey(surface.w);
    }
    for (int32_t c = 0; c < kChannelCount; ++c)
        HistogramDB::storeMaterialChannelMean(HistogramDB::materialChannelKey(uint32_t(c), true, seed), means[size_t(c)]);
    return means[channel];
}

void MaterialSurface::Channel::resolveMaterialMean() const
{
    const MaterialSurface* surface = owner.surface;
    // Without a device the set keeps what it holds (read from a file, or set by hand).
    if (!surface || chMode != 1 || owner.index < 0 || !surface->getMaterial() || !RenderDevice::isBooted())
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
    materialMeanStamp = stamp;
    vec4 mean = owner.index == kNormalChannel ? vec4(0.5f, 0.5f, 1.0f, 0.0f) : surface->materialSourceMean(source);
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

void MaterialSurface::updateHistograms(uint32_t mask, bool reset)
{
    if (mask == 0)
        return;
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
            // Asked for: made now, whoever reads it next.
            ch.materialMeanStamp = 0;
            ch.resolveMaterialMean();
        } else if (!mMaterial.get()) {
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
