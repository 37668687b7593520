#include "material/editor/MaterialSurfacePreviewer.h"

#include "image/Image.h"
#include "material/MaterialLinker.h"
#include "material/MaterialSet.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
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
constexpr int32_t kAlbedoChannel = 2;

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

// Draws the source over the whole target: values pass as they are and the target's own
// format encodes them (the albedo's slot is sRGB, the material paint linear bytes).
bool surfacePreviewRedraw(TextureResource& source, TextureResource& target)
{
    SmartReference<ShaderResource> shader =
        ShaderResource::create("data/shader/paint/memmov.vert", "data/shader/paint/memmov.frag", ShaderResourceDesc());
    rux::Output output;
    if (!shader || !shader->finalize() || !output.create(&target.getTexture(), nullptr))
        return false;
    rux::Output* previous = rux::Render::getOutput();
    const rux::Rect previousView = rux::Render::getViewRect(), previousScissor = rux::Render::getScissorRect();
    const rux::TextureDesc& desc = target.getTexture().getDesc();
    const rux::Rect full{0, 0, desc.width, desc.height};
    rux::Render::setOutput(&output);
    // Drawn from inside the GUI's pass too, whose view and scissor are the window's.
    rux::Render::setViewRect(full);
    rux::Render::setScissorRect(full);
    const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f}, from[4] = {0.0f, 1.0f, 1.0f, -1.0f};
    rux::Render::setShader(&shader->getShader());
    rux::Render::setParam4f(RUX_PARAM("uDestRect"), whole);
    rux::Render::setParam4f(RUX_PARAM("uSourceRect"), from);
    rux::Render::setParamTex(RUX_PARAM("tSource"), &source.getTexture());
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    rux::Render::draw(6);
    rux::Render::setOutput(previous);
    rux::Render::setViewRect(previousView);
    rux::Render::setScissorRect(previousScissor);
    return true;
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
    // An Albedo that takes the reference material's shows the material's own albedo,
    // painted in texture space (its goal colour alone is no picture of the material).
    if (channels.has(kAlbedoChannel) && slots[kAlbedoChannel] && surface.getMaterial() &&
        surface.channel(kAlbedoChannel).chMode == 1 && !surface.getEnabledTextures(kAlbedoChannel)) {
        MaterialSurface::MaterialPaint paint;
        if (surface.renderMaterialPaint(size, size, paint) && paint.color)
            surfacePreviewRedraw(*paint.color, *slots[kAlbedoChannel]);
    }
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
