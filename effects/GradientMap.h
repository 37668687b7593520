#pragma once
// The "Material Properties" block of generator effects: one gradient ramp per channel
// through which the effect's grey result becomes the channel's values, and a per-channel
// invert switch. Stored as block "GradMap" ("chanmax", "invgrads", "selchan") followed by
// the "Gradient" blocks of the channels written.

#include "core/SmartReference.h"
#include "gui/Control.h"
#include "gui/GradientData.h"
#include "texproject/Channels.h"

#include <array>
#include <cstdint>

namespace qorv {

class AutoWindow;
struct ControlCallback;

class LayerProject;
class Serializer;
class TextureResource;

// What the stasis store keeps of a map's look-up textures across an undo step.
struct GradientStasisPayload {
    struct Entry {
        bool grayscale = false; // the channel's output was single-component when gathered
        uint64_t hash = 0;      // the ramp's table key (GradientData::textureHash)
        SmartReference<TextureResource> texture;
        SmartReference<TextureResource> textureSRGB;
    };
    uint32_t reserved = 0;
    std::array<Entry, 24> entries;
};

class GradientMap {
public:
    static constexpr uint32_t kChannels = 24;

    // Every channel in the mask gets the default black-to-white pair appended (existing
    // stops are kept); every ramp interpolates without HSV and smoothly; inverts off.
    bool init(ChannelBitmask mask);
    // (ramp hash from the seed * FNV prime) XOR the channel's invert switch; the seed
    // for channels of 24 and above.
    uint64_t getHash(uint32_t channel, uint64_t seed) const;
    // A channel between colour and grey: grey takes the luminance, colour copies red
    // into green and blue. Channels of 24 and above are ignored.
    void convertChannelGradients(uint32_t channel, bool toGrayscale);
    // Inverts off; in the mask, ramps back to exactly two stops, black then white (an
    // existing pair keeps its positions and weight). A drawer on show follows: its
    // previews show the new ramps and its invert buttons are off.
    void resetDefaults(ChannelBitmask mask);
    // The shown previews of the mask's channels follow their ramps (textures validated).
    void updateActiveTextures();
    // The invert button of a channel's drawer pressed: flips the channel's invert and
    // the button's icon; the channel, or -1 for a control that is no invert button.
    int toggleGradient(Control* button);
    // The invert switches and the ramps' stops of the other map.
    void cloneFrom(const GradientMap& other);

    // The channel's two look-up textures (512 x 1, RGBA16: blended over linear and over
    // sRGB values), rebuilt only when the ramp's table key (textureHash) changed.
    void validateTextures(uint32_t channel) const;
    const SmartReference<TextureResource>& getTexture(uint32_t channel, bool srgb) const
    {
        return srgb ? mTexturesSRGB[channel] : mTextures[channel];
    }
    // "uGradientMap" (the sRGB-blended table for perceptual colour channels, else the
    // linear one) and "uGradientInvert" for the channel's pass.
    void bindShaderParams(uint32_t channel) const;
    // The key the textures are kept under for an owner's stasis token.
    static uint64_t stasisKey(uint64_t token);
    // Keeps the textures of every ramp that has them in the stasis store.
    void stasisGather(const LayerProject* project, uint64_t token) const;
    // Takes them back for ramps whose table key still matches; a channel whose grey state
    // changed since keeps its own textures (logged).
    void stasisRestore(const LayerProject* project, uint64_t token);

    // The "Material Properties" drawer (with a row break) for the channels of the mask
    // but Normal: one drawer per channel by placeSurfaceGradientDrawer. Sets the map's
    // channel mask. Returns the drawer's contents.
    AutoWindow* placeSurfaceDrawer(AutoWindow* window, ChannelBitmask mask, const ControlCallback& changed);
    // One channel's drawer: the shadow well on stop 0, a preview of the ramp, the
    // highlight well on stop 1 and the invert button. A ramp without stops first gets
    // blue to red; the ramp follows the selected project's grey state of the channel.
    // Every edit runs `changed`. Returns the drawer's contents.
    AutoWindow* placeSurfaceGradientDrawer(AutoWindow* window, uint32_t channel, const ControlCallback& changed);

    void write(Serializer& serializer, ChannelBitmask mask) const;
    // Without "GradMap" nothing changes. The invert bytes are taken only when the field
    // holds "chanmax" of them, and at most 24; ramps are read for the channels below
    // min("chanmax", 24) set in "selchan".
    void read(Serializer& serializer);

    std::array<GradientData, kChannels> gradients;
    std::array<bool, kChannels> invert{};
    ChannelBitmask channelMask{0xFFFFFFu};

    // The previews (image boxes) and invert buttons of the channels' drawers placed
    // last; held so a reset reaches them while they are shown (empty after init).
    std::array<SmartReference<Control>, kChannels> previews;
    std::array<SmartReference<Control>, kChannels> invertButtons;

private:
    void showInvert(uint32_t channel) const;
    mutable std::array<SmartReference<TextureResource>, kChannels> mTextures;
    mutable std::array<SmartReference<TextureResource>, kChannels> mTexturesSRGB;
    mutable std::array<uint64_t, kChannels> mTextureHashes{};
};

} // namespace qorv
