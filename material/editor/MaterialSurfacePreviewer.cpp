#include "material/editor/MaterialSurfacePreviewer.h"

#include "image/Image.h"
#include "material/MaterialLinker.h"
#include "material/MaterialSet.h"
#include "material/editor/SurfacePreviewFill.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderResource.h"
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

// The channel's colour as a fill lays it (a material channel's goal colour, inverted
// when the channel is) over size x size texels of the format: what a channel shows that
// the fill draws nothing for.
SmartReference<TextureResource> surfacePreviewColor(const MaterialSurface& surface, const ChannelFormat& format,
                                                    uint32_t channel, uint32_t size)
{
    SmartReference<TextureResource> texture = surfacePreviewTexture(format.getTextureDesc(size, size, false, true));
    if (!texture || !surfacePreviewClear(*texture, surface.getFilledColor(int32_t(channel))))
        return nullptr;
    return texture;
}

}  // namespace

MaterialSurfacePreviewer::MaterialSurfacePreviewer() : fill(std::make_unique<SurfacePreviewFill>())
{
    createMaterial();
    maskShader = ShaderResource::create("data/shader/paint/quad.vert", "data/shader/paint/ui/RG2RGBA.frag",
                                        ShaderResourceDesc());
}

MaterialSurfacePreviewer::~MaterialSurfacePreviewer()
{
    maskTexture = nullptr;
    maskShader = nullptr;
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

    // Each channel as the fill layer draws it (projector, adjustments, the reference's
    // paint); the colour where the fill draws nothing.
    SmartReference<TextureResource> slots[kChannelCount];
    for (int32_t i = 0; i < kChannelCount; ++i) {
        if (!channels.has(i))
            continue;
        const ChannelFormat format =
            project ? project->getFinalChannelFormat(i) : LayerProject::getDefaultFinalChannelFormat(i);
        slots[i] = fill->render(surface, uint32_t(i), format, size, frames);
        if (!slots[i])
            slots[i] = surfacePreviewColor(surface, format, uint32_t(i), size);
    }
    // The mask's one or two components as a grey picture the material can show.
    if (slots[kMaskChannel] && maskShader) {
        rux::TextureDesc desc = slots[kMaskChannel]->getTexture().getDesc();
        desc.format = rux::PIXEL_FORMAT_RGBA8;
        desc.sRGB = false;
        if (!maskTexture || maskTexture->getTexture().getDesc().width != desc.width ||
            maskTexture->getTexture().getDesc().height != desc.height)
            maskTexture = surfacePreviewTexture(desc);
        if (maskTexture && surfacePreviewMaskToRGBA(*maskShader, *slots[kMaskChannel], *maskTexture))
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
