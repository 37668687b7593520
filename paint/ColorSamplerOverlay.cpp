/*
 * Turns colour samples into band layouts for the ring and decides when the ring, the input frame
 * and the cursor change. refreshCurrentState fills mColors in the form layoutRing expects, where w
 * says whether a channel gets a band, and labelGlyphTransform places glyphs from the band starts
 * found there. trackAlt sets mForceHidden, enableOverlay folds it into mEnabled, and
 * canDrawOverlay combines that with mValidCount, so samples must be refreshed before asking it.
 * The layout, placement and cursor functions are static and keep no state.
 */
#include "paint/ColorSamplerOverlay.h"

#include "image/ColorSpace.h"
#include "texproject/Channels.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace qorv {

uint32_t ColorSamplerOverlay::labelForm(size_t bands)
{
    if (bands <= 4)
        return 0;
    return bands <= 8 ? 2 : 3;
}

std::vector<ColorSamplerOverlay::Segment> ColorSamplerOverlay::layoutRing(
    const vec4 (&displayColors)[ColorSampler::kChannels], bool pickerActive, int32_t targetChannel,
    int32_t sourceChannel, const char* description)
{
    // Bands follow their channels' names, not their numbers.
    std::map<std::string, uint32_t> byName;
    bool grey = false;
    int32_t labelChannelOverride = -1;
    if (pickerActive) {
        if (sourceChannel >= 0 && sourceChannel < int32_t(ColorSampler::kChannels) &&
            displayColors[sourceChannel].w != 0.0f)
            byName[getChannelName(sourceChannel)] = uint32_t(sourceChannel);
        // A target outside the channel range, such as -1, leaves the band in colour and labelled
        // with the source's own name.
        if (targetChannel >= 0 && targetChannel < int32_t(ColorSampler::kChannels)) {
            if (targetChannel != sourceChannel)
                labelChannelOverride = targetChannel;
            grey = !channelSupportsColor(targetChannel);
        }
    } else {
        description = nullptr;
        // Channels with equal names would share one entry, the highest number winning.
        for (uint32_t j = 0; j < ColorSampler::kChannels; ++j)
            if (displayColors[j].w != 0.0f)
                byName[getChannelName(int32_t(j))] = j;
    }

    std::vector<Segment> segments;
    const size_t n = byName.size();
    // Returning here also keeps n out of the divisions below while it is zero.
    if (n == 0)
        return segments;
    const float nf = float(n);
    const uint32_t form = labelForm(n);
    const int32_t quads = n <= size_t(kBandQuadBudget) ? kBandQuadBudget / int32_t(n) : 0;
    // Eight texels of arc at the band's inner edge, as a fraction of the turn (about 0.0045). A
    // single band closes on itself and needs no gap.
    const float gap = n > 1 ? 8.0f / (kTwoPi * kBandInner) : 0.0f;
    size_t k = 0;
    for (const auto& [name, channel] : byName) {
        Segment segment;
        segment.channel = channel;
        float rgb[3] = {displayColors[channel].x, displayColors[channel].y, displayColors[channel].z};
        // These channels hold plain numbers, so they are decoded here and the encoding for the
        // contrast below gives the same number back.
        if (!channelIsPerceptualColor(int32_t(channel)))
            ColorSpace::sRGBToLinear(rgb, rgb);
        // The first band is centred on three quarters of a turn and the rest follow, wrapped into
        // 0..1: four bands start at 0.625, 0.875, 0.125 and 0.375.
        segment.start = std::fmod(float(k) / nf + 0.75f - 0.5f / nf, 1.0f);
        float contrast;
        if (grey) {
            const float mean = (rgb[0] + rgb[1] + rgb[2]) / 3.0f;
            segment.color = {mean, mean, mean, 1.0f};
            // The label colour follows the brightest component, not the mean that is drawn.
            contrast = std::pow(std::max({rgb[0], rgb[1], rgb[2]}), 0.45454544f);
        } else {
            segment.color = {rgb[0], rgb[1], rgb[2], 1.0f};
            float encoded[3] = {rgb[0], rgb[1], rgb[2]};
            ColorSpace::linearTosRGB(encoded, encoded);
            contrast = 0.2126f * encoded[0] + 0.7152f * encoded[1] + 0.0722f * encoded[2];
        }
        segment.blackLabel = contrast > 0.6f;
        if (description)
            segment.label = description;
        else
            segment.label = getLimitedChannelName(labelChannelOverride >= 0 ? labelChannelOverride : int32_t(channel), form);
        if (quads > 0) {
            segment.boundaries.push_back(segment.start);
            // Boundaries are not wrapped, so a band starting at 0.875 runs past 1.
            for (int32_t q = 1; q <= quads; ++q)
                segment.boundaries.push_back(segment.start + float(q) / (nf * float(quads)) - gap);
        }
        segments.push_back(std::move(segment));
        ++k;
    }
    return segments;
}

matrix ColorSamplerOverlay::labelGlyphTransform(float t, size_t n, float a, float d, float e, float g)
{
    const float inverseN = n > 0 ? 1.0f / float(n) : 1.0f;
    // Labels on the lower half of the ring are flipped so they never read upside down.
    float flip = 1.0f;
    if (n >= 2 && 0.5f * inverseN + t < 0.5f)
        flip = -1.0f;
    // Needed before the angle, which turns an arc length into a fraction of this radius's circle.
    // A glyph 8 high sits at 314, or at 318 when flipped.
    const float radius = kBandMid + d - 0.25f * flip * g;
    const float phi = 6.2831855f * ((a - 0.5f * e) / (kTwoPi * radius) * flip + 0.5f * inverseN + t);
    // The glyph is turned 94 degrees from its radius, the other way when flipped, so the text runs
    // roughly along the ring.
    const float rho = (94.0f * flip + phi * 57.2957763f) * 0.0174532924f;
    matrix m;
    m[0] = std::cos(rho), m[1] = std::sin(rho), m[2] = 0.0f, m[3] = 0.0f;
    m[4] = -std::sin(rho), m[5] = std::cos(rho), m[6] = 0.0f, m[7] = 0.0f;
    m[8] = 0.0f, m[9] = 0.0f, m[10] = 1.0f, m[11] = 0.0f;
    m[12] = radius * std::cos(phi), m[13] = radius * std::sin(phi), m[14] = 0.0f, m[15] = 1.0f;
    return m;
}

void ColorSamplerOverlay::inputFramePlacement(int32_t mouseX, int32_t mouseY, const float (&monitor)[4], bool enabled,
                                              int32_t& x, int32_t& y)
{
    // Frames are placed y up inside the monitor; the mouse comes y down.
    const float flippedY = (monitor[3] - monitor[2]) - float(mouseY);
    const float half = float(kInputFrameSize) / 2.0f;
    x = int32_t(std::ceil(float(mouseX) - half));
    y = int32_t(std::ceil(flippedY - half));
    if (!enabled) {
        x += kInputFrameAway;
        y += kInputFrameAway;
    }
}

void ColorSamplerOverlay::refreshCurrentState(const ColorSampler::ColorSamples& samples)
{
    mValidCount = 0;
    for (uint32_t j = 0; j < ColorSampler::kChannels; ++j) {
        if (samples[j].valid) {
            // The sample's own alpha is dropped: a valid but transparent sample must still get a
            // band.
            mColors[j] = {samples[j].color.x, samples[j].color.y, samples[j].color.z, 1.0f};
            ++mValidCount;
        } else {
            mColors[j] = {1.0f, 1.0f, 1.0f, 0.0f};
        }
    }
}

bool ColorSamplerOverlay::canDrawOverlay(uint32_t sourceType) const
{
    return mValidCount != 0 && mEnabled && (sourceType == 0 || sourceType == 1);
}

// True reports a change, not that the overlay is on: asking to enable it while it is showing and
// force-hidden turns it off and returns true.
bool ColorSamplerOverlay::enableOverlay(bool enable)
{
    const bool effective = enable && !mForceHidden;
    if (effective == mEnabled)
        return false;
    mEnabled = effective;
    return true;
}

ColorSamplerOverlay::AltChange ColorSamplerOverlay::trackAlt(bool held, bool inputFrameEnabled)
{
    const bool was = mAltHeld;
    mAltHeld = held;
    // Only the press itself counts, so holding Alt hands over once.
    if (held && !was && inputFrameEnabled) {
        mForceHidden = true;
        enableOverlay(false);
        return AltChange::HandedOver;
    }
    // Lifts the block only; the ring stays off until the next enableOverlay(true).
    if (!held && was && mForceHidden) {
        mForceHidden = false;
        return AltChange::Back;
    }
    return AltChange::Unchanged;
}

int32_t ColorSamplerOverlay::samplingCursor(bool show, uint32_t sourceType, int32_t current)
{
    constexpr int32_t kArrow = 0, kCrosshair = 2, kHand = 3;
    if (show) {
        const int32_t wanted = sourceType == 2 ? kHand : kCrosshair;
        return wanted == current ? -1 : wanted;
    }
    // Only the two sampling cursors are replaced, so a cursor set by something else stays.
    return current == kCrosshair || current == kHand ? kArrow : -1;
}

}  // namespace qorv
