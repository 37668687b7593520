// What a fill of a surface channel decides before any device work: its switches, the
// adjustment word and the adjustment uniforms. Kept apart from the drawing so that the
// rules are checked without a device.
#include "texproject/MaterialSurface.h"

#include "image/ColorSpace.h"
#include "image/texture/TextureResource.h"
#include "texproject/LayerProject.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

constexpr int32_t kFillMaskChannel = 0, kFillNormalChannel = 1, kFillAnisoDirChannel = 16;
// A contrast this close to 1 reproduces the source.
constexpr float kFillUnitEpsilon = 1.1920929e-7f;

// Takes the input first and the output second, the reverse of ColorSpace::RGBToHSV. Hue comes out
// in degrees.
void hsvOf(const float rgb[3], float out[3]) { ColorSpace::RGBToHSV(out, rgb); }

}  // namespace

TextureResource* MaterialSurface::Channel::getTexture(const UDIMTile& tile) const
{
    const TextureResourceSet* set = textures.get();
    if (!set || set->getEntries().empty())
        return nullptr;
    // A UDIM channel looks up the requested tile. Any other channel shows its first entry on every
    // tile, whatever tile is asked for.
    if (UDIMTex)
        return set->at(tile);
    return set->getEntries().front().get();
}

SurfaceFillParams getSurfaceFillParams(int32_t channel, uint32_t fillMethod, const MaterialSurface& surface)
{
    SurfaceFillParams params;
    // Method 0 is the one that adjusts. With any other method adjustWord() returns 0 before it
    // looks at the channel.
    params.adjust = fillMethod == 0;
    // The projects have no fill switch setting of their own yet: every fill takes it on.
    params.projectSwitch = true;
    // In material mode the Mask can be filled from another channel of the material. The settings
    // come from paramSets[1], the material set, and the stored channel is clamped, so an index
    // past the end reads the last channel. Bit 256 of srcCol asks for the combining variant: 256
    // and 257 add the define, while 0, 1 and 2 do not.
    if (channel == kFillMaskChannel && surface.getMaterial().get() && surface.channel(kFillMaskChannel).chMode == 1) {
        const MaterialSurface::Channel::ChannelParams& p = surface.channel(kFillMaskChannel).paramSets[1];
        params.sourceChannel = uint32_t(std::clamp(p.srcChan, 0, kChannelCount - 1));
        params.sourceColor = p.srcCol;
        if (p.srcCol & 256u)
            params.defines.emplace_back("LAYER_OUTPUT_MASK_COMBINE");
    }
    return params;
}

uint32_t MaterialSurface::adjustWord(int32_t channel, const SurfaceFillParams& params, bool paintComposite,
                                     const UDIMTile& tile) const
{
    if (!params.adjust || channel < 0 || channel >= kChannelCount)
        return 0;
    const Channel& ch = mChannels[size_t(channel)];
    // A stale material mean (the material changed) is drawn before it is measured.
    ch.resolveMaterialMean();
    // Taken after the mean is resolved, because resolving writes histmn, which is tested below.
    const Channel::ChannelParams& p = ch.params();
    const uint32_t method = whatMethod(channel);
    uint32_t adj = 0;
    if (LayerProject::channelIsGrayscale(LayerProject::selected, channel))
        adj |= kAdjustGrayProject;
    // A mean whose colour components sum to zero counts as no mean at all; the fourth component is
    // not looked at. It also forces kAdjustNeeded below.
    if (p.histmn.x + p.histmn.y + p.histmn.z <= 0.0f)
        adj |= kAdjustNoMean;
    // Material mode counts as a source by itself. In custom mode the channel needs textures that
    // are also enabled, so a plain colour fill has no source to reproduce.
    const bool hasSource = ch.chMode == 1 || (ch.hasTextures() && ch.texable);
    const bool reproduces = hasSource && !p.custGoal && !p.invert && std::fabs(p.cont - 1.0f) < kFillUnitEpsilon;
    if (channel == kFillNormalChannel || channel == kFillAnisoDirChannel || method == Channel::SolidMaterial ||
        (adj & kAdjustNoMean) || !reproduces)
        adj |= kAdjustNeeded;
    // This depends on the tile: a UDIM channel can have a map on one tile and none on the next, so
    // a word worked out for one tile must not be reused for another.
    if (channel == kFillAnisoDirChannel && paintComposite && !ch.getTexture(tile))
        adj |= kAdjustAnisoPaint;
    return adj;
}

SurfaceFillAdjustment MaterialSurface::fillAdjustment(int32_t channel, uint32_t adj) const
{
    SurfaceFillAdjustment out;
    if (channel < 0 || channel >= kChannelCount)
        return out;
    const Channel& ch = mChannels[size_t(channel)];
    ch.resolveMaterialMean();
    const Channel::ChannelParams& p = ch.params();
    const uint32_t method = whatMethod(channel);
    // A flat source has no variation to keep, so it is measured as white and its contrast is
    // forced to 0 below.
    const bool flat = method == Channel::Color || method == Channel::SolidMaterial;

    // The source's HSV.
    float s[3];
    if (channel == kFillNormalChannel) {
        const float rgb[3] = {0.5f, 0.5f, 1.0f};
        hsvOf(rgb, s);
    } else if (flat) {
        s[0] = 0.0f, s[1] = 0.0f, s[2] = 1.0f;
    } else {
        const float rgb[3] = {p.histmn.x, p.histmn.y, p.histmn.z};
        hsvOf(rgb, s);
    }

    // What the source is measured by (saturation, value) and the colour it aims at.
    const vec4 g = ch.getGoalColor();
    // These defaults stand for a source with no saturation and full value. They stay in force for
    // a channel with neither the colour nor the grey flag. In the chain below the first matching
    // flag wins, so AdjustColor takes precedence over the other two.
    float dSat = 0.0f, dVal = 1.0f;
    float target[3] = {g.x, g.y, g.z};
    bool goalFlag = false;
    if (ch.adjustFlags & Channel::AdjustColor) {
        dSat = s[1], dVal = s[2];
        goalFlag = p.custGoal || method == Channel::SolidMaterial;
    } else if (ch.adjustFlags & Channel::AdjustNormal) {
        if (flat) {
            goalFlag = true;
        } else {
            target[0] = 0.5f, target[1] = 0.5f, target[2] = 1.0f;
        }
    } else if (ch.adjustFlags & Channel::AdjustGray) {
        dSat = s[1], dVal = s[2];
        // A grey channel aims at the red component of its goal, copied to all three.
        target[1] = target[2] = g.x;
        goalFlag = p.custGoal;
    }

    float k = 1.0f;
    if (ch.adjustFlags & Channel::AdjustContrast)
        k = flat ? 0.0f : p.cont;

    float t[3];
    hsvOf(target, t);
    // Hue goes from degrees to half turns, so 90 becomes 0.5 and the range is 0 up to 2.
    t[0] /= 180.0f;

    // The levels are chosen so that the source's mean lands on the goal. With a source of
    // saturation 0.4 and value 0.5, a goal of 0.6 and 0.9 and k = 0.5, y is 0.4, z is 0.45 and w
    // is 0.9: 0.4 + 0.5 * 0.4 = 0.6 and 0.45 + 0.9 * 0.5 = 0.9. In a grey project y works on value
    // instead, 0.9 - 0.25 = 0.65, and z and w keep 0 and 1.
    out.levels = vec4(k - 1.0f, 0.0f, 0.0f, 1.0f);
    if (adj & kAdjustGrayProject) {
        out.levels.y = t[2] - k * dVal;
    } else {
        out.levels.y = t[1] - k * dSat;
        out.levels.z = (1.0f - k) * t[2];
        // The lower bound keeps a black source, whose value is 0, from dividing by zero.
        out.levels.w = t[2] * k / std::max(dVal, kFillUnitEpsilon);
    }
    out.contrast = k;
    out.goalFlag = goalFlag ? 1 : 0;
    for (int i = 0; i < 3; ++i) {
        out.goal[i] = target[i];
        out.goalHSV[i] = t[i];
    }
    out.leftHanded = p.lefty ? 1.0f : 0.0f;
    return out;
}

}  // namespace qorv
