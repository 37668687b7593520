#include "effects/GradientLookUpTexture.h"

#include "gui/GradientData.h"
#include "image/BufferDesc.h"
#include "image/texture/TextureResource.h"
#include "rux/src/DeviceResident.h"

#include <memory>

namespace qorv {

namespace {

SmartReference<TextureResource> uploadLookUpTexels(const GradientData& ramp, bool srgb)
{
    const std::vector<uint16_t> texels = ramp.lookUpTexels(srgb);
    const uint32_t n = uint32_t(GradientData::kTableSize);
    const bool vertical = ramp.vertical;
    rux::TextureDesc desc = ChannelFormat(4, 16, false).getTextureDesc(vertical ? 1 : n, vertical ? n : 1, false, false);
    desc.renderTarget = desc.loadStore = false;
    rux::TextureData data;
    data.mips[0] = texels.data();
    data.rowPitch[0] = (vertical ? 1u : n) * 8u;
    data.slicePitch[0] = n * 8u;
    const rux::TextureData levels[1] = {data};
    return TextureResource::createFromData(desc, Slice<const rux::TextureData>(levels, 1), 0, 1001);
}

// Made on first use, let go with the device (a texture kept past it would be destroyed
// on a device that is gone).
struct DefaultLookUpTextures {
    SmartReference<TextureResource> color[2];
    SmartReference<TextureResource> alpha[2];
};

} // namespace

SmartReference<TextureResource> gradientLookUpTexture(const GradientData& ramp, bool srgb)
{
    // A vertical ramp has another layout, and one pulling its selected handle off shows
    // the ramp without it: neither is the default's texture.
    const bool shareable = !ramp.vertical && !ramp.hideSelected;
    const bool color = shareable && ramp.isDefaultColorGradient();
    const bool alpha = shareable && !color && ramp.isDefaultAlphaGradient();
    if (!color && !alpha)
        return uploadLookUpTexels(ramp, srgb);
    DefaultLookUpTextures& shared = DeviceResident<DefaultLookUpTextures>::instance();
    SmartReference<TextureResource>& slot = (color ? shared.color : shared.alpha)[srgb ? 1 : 0];
    if (!slot)
        slot = uploadLookUpTexels(ramp, srgb);
    return slot;
}

} // namespace qorv
