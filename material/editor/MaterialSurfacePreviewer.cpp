#include "material/editor/MaterialSurfacePreviewer.h"

#include "image/Image.h"
#include "material/MaterialLinker.h"
#include "material/MaterialSet.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/Texture.h"
#include "texproject/LayerProject.h"
#include "texproject/MaterialSurface.h"

#include <algorithm>

namespace qorv {

namespace {

constexpr uint32_t kSurfacePreviewSide = 512;
constexpr uint64_t kFnvPrime = 1099511628211ull;
constexpr uint32_t kMaskChannel = 0;

// A render-target texture of the description carrying tile 1001.
SmartReference<TextureResource> surfacePreviewTexture(rux::TextureDesc desc)
{
    desc.renderTarget = true;
    desc.mipLevels = 1;
    return TextureResource::create(desc, SmartReference<Image>(), 0, 1001);
}

// Clears the texture to the colour through an output of its own, the output bound
// before put back.
bool surfacePreviewClear(TextureResource& texture, const vec4& color)
{
    rux::Output output;
    if (!output.create(&texture.getTexture(), nullptr))
        return false;
    rux::Output* previous = rux::Render::getOutput();
    rux::Render::setOutput(&output);
    rux::Render::clear(rux::CLEAR_COLOR0, color.x, color.y, color.z, color.w);
    rux::Render::setOutput(previous);
    return true;
}

// The surface's channel as it stands: the texture of tile 1001 for a texture channel,
// else its colour (a material channel's goal colour) over size x size texels of the
// channel's format.
SmartReference<TextureResource> surfacePreviewChannel(const MaterialSurface& surface, const LayerProject* project,
                                                      uint32_t channel, uint32_t size)
{
    if (const TextureResourceSet* set = surface.getEnabledTextures(int32_t(channel)))
        if (TextureResource* source = set->firstValidOrDefault(nullptr)) {
            SmartReference<TextureResource> copy = surfacePreviewTexture(source->getTexture().getDesc());
            if (copy && copy->getTexture().copyFrom(source->getTexture()))
                return copy;
        }
    const ChannelFormat format = project ? project->getFinalChannelFormat(int32_t(channel))
                                         : LayerProject::getDefaultFinalChannelFormat(int32_t(channel));
    SmartReference<TextureResource> texture = surfacePreviewTexture(format.getTextureDesc(size, size, false, true));
    if (!texture || !surfacePreviewClear(*texture, surface.getColor(int32_t(channel))))
        return nullptr;
    return texture;
}

}  // namespace

MaterialSurfacePreviewer::MaterialSurfacePreviewer() { createMaterial(); }

MaterialSurfacePreviewer::~MaterialSurfacePreviewer()
{
    maskTexture = nullptr;
    material = nullptr;
}

void MaterialSurfacePreviewer::createMaterial()
{
    SmartReference<Material> made(new Material());
    if (!made->fromString(MaterialSet::getDefaultMaterial()))
        return;
    made->name = "Surface Previewer";
    material = made;
}

bool MaterialSurfacePreviewer::updateSurfacePreview(const MaterialSurface& surface, const LayerProject* project,
                                                    ChannelBitmask channels, SmartReference<TextureResource>& target,
                                                    bool force, int32_t frames)
{
    if (!material)
        createMaterial();
    if (!material || !rux::Render::getInitialized())
        return false;
    bool marked = false;
    uint32_t size = kSurfacePreviewSide;
    if (target && target->getTexture().valid(false)) {
        uint32_t width = target->getTexture().getDesc().width;
        if (target->getFlags() & 0x100u)
            width /= 2;
        size = std::max(1u, 2u * width);
    } else {
        rux::TextureDesc desc;
        desc.width = desc.height = kSurfacePreviewSide;
        desc.format = rux::PIXEL_FORMAT_RGBA8;
        target = surfacePreviewTexture(desc);
        if (!target)
            return false;
        marked = true;
    }

    // Changes are told by hash: the frame count's four bytes go after the channel's.
    const uint32_t f = uint32_t(frames);
    for (int32_t i = 0; i < kChannelCount; ++i) {
        const bool now = channels.has(i), before = lastChannels.has(i);
        if (!now && !before)
            continue;
        uint64_t h = surface.getHash(uint32_t(i));
        for (int b = 0; b < 4; ++b)
            h = (h * kFnvPrime) ^ ((f >> (8 * b)) & 0xFFu);
        if (h != channelHashes[i] || now != before)
            channelHashes[i] = h;
        marked = true;
    }
    if (!marked && !force) {
        lastChannels = channels;
        return false;
    }

    SmartReference<TextureResource> slots[kChannelCount];
    for (int32_t i = 0; i < kChannelCount; ++i)
        if (channels.has(i))
            slots[i] = surfacePreviewChannel(surface, project, uint32_t(i), size);
    // A mask of one value shows as a grey picture: the value in every colour component.
    if (slots[kMaskChannel] && !surface.getEnabledTextures(int32_t(kMaskChannel))) {
        rux::TextureDesc desc = slots[kMaskChannel]->getTexture().getDesc();
        desc.format = rux::PIXEL_FORMAT_RGBA8;
        if (!maskTexture || maskTexture->getTexture().getDesc().width != desc.width ||
            maskTexture->getTexture().getDesc().height != desc.height)
            maskTexture = surfacePreviewTexture(desc);
        const float v = surface.getColor(int32_t(kMaskChannel)).x;
        if (maskTexture && surfacePreviewClear(*maskTexture, vec4(v, v, v, 1.0f)))
            slots[kMaskChannel] = maskTexture;
    }

    if (const LayerProject* selected = LayerProject::selected) {
        MaterialLinker linker = selected->makeMaterialLinker();
        if (channels.word() == (1u << kMaskChannel))
            linker.linkMaskPreview(material.get(), slots[kMaskChannel].get());
        else
            linker.linkPreview(material.get(), channels.word(), slots);
    }
    rux::Output output;
    if (output.create(&target->getTexture(), nullptr))
        drawPreview(material, &output, false);
    lastChannels = channels;
    return marked;
}

}  // namespace qorv
