// The project's input maps in the layer stack: a channel's base map is what the channel
// starts from instead of the root's base, and a detail map is blended over the
// finished stack (normals, occlusion, cavity, height, bump, direction).
#include "texproject/compositor/GraphCompositor.h"

#include "image/texture/TextureResource.h"
#include "texproject/InputMap.h"
#include "texproject/LayerProject.h"
#include "texproject/compositor/LayerBlendStage.h"
#include "texproject/compositor/LayerRenderConfig.h"

namespace qorv {

namespace {

constexpr uint32_t kNoInputMap = INPUT_MAP_MAX_ENUM;

// The input map a channel starts from; kNoInputMap for channels without one (Scatter
// only with the "thicc" option).
uint32_t baseInputMapOf(uint32_t channel, bool scatterFromThickness)
{
    switch (channel) {
    case 2: return 6;    // Albedo
    case 3: return 10;   // Specular
    case 4: return 7;    // Gloss
    case 5: return 8;    // Roughness
    case 6: return 9;    // Metalness
    case 9: return 11;   // Transparency
    case 13: return 12;  // Emissive
    case 14: return scatterFromThickness ? 4u : kNoInputMap;  // Scatter from Thickness
    case 15: return 22;  // Transmission Mask
    case 16: return 25;  // Anisotropic Dir.
    case 17: return 21;  // Fuzz
    case 18: return 23;  // Sheen
    case 19: return 24;  // Sheen Roughness
    case 20: return 26;  // Custom
    case 21: return 27;  // Refraction Depth
    case 22: return 28;  // Glint
    case 23: return 29;  // Glint Roughness
    default: return kNoInputMap;
    }
}

struct DetailMap {
    uint32_t map = kNoInputMap;
    uint32_t mode = kBlendStandard;
};

DetailMap detailInputMapOf(uint32_t channel)
{
    switch (channel) {
    case 1: return {INPUT_NORMAL, kBlendNormalDetail};
    case 7: return {INPUT_AO, kBlendMultiply};
    case 8: return {14, kBlendMultiply};  // Cavity
    case 10: return {INPUT_HEIGHT, kBlendOverlay};  // Displacement
    case 12: return {INPUT_BUMP, kBlendOverlay};
    case 16: return {25, kBlendDirectionDetail};  // Anisotropic Dir.
    default: return {};
    }
}

}  // namespace

const rux::Texture* GraphCompositor::enabledInputMapTexture(uint32_t id, const UDIMTile& tile,
                                                            uint64_t* fileHash) const
{
    LayerProject* project = getProject();
    InputMap* map = project && id != kNoInputMap ? project->getInputMap(id, true) : nullptr;
    if (!map || !map->enabled)
        return nullptr;
    map->loadJustInTime();
    const TextureResource* texture = map->getValidTexture(tile);
    if (!texture || !texture->getTexture().valid(false))
        return nullptr;
    // Only a map read from a file says by its hash (name and modification time) when
    // its texels change; one made in memory may be replaced by another of equal hash.
    if (fileHash)
        *fileHash = map->resourceKey.path.empty() ? 0 : map->getTileHash(tile);
    return &texture->getTexture();
}

GraphRender::Handle GraphCompositor::setupInput(GraphRender& context, const PaintingTile& tile,
                                                const GraphRender::Handle& current, uint32_t channel) const
{
    const LayerProject* project = getProject();
    const uint32_t id = baseInputMapOf(channel, project && project->options.thicc);
    uint64_t mapHash = 0;
    const rux::Texture* texture = enabledInputMapTexture(id, tile.tile, &mapHash);
    if (!texture)
        return current;
    const ChannelFormat format = context.requestFormat(channel);
    GraphRender::Handle copy =
        context.setupCopyTexture(tile, texture, ChannelFormat(texture->getDesc()), format, 0.0f, 0.0f);
    // The layers above may be kept across frames only as long as the map stays: the
    // copy's version is the map's file on the tile. Above a map made in memory nothing
    // is kept (a layer over a copy without a version has none either).
    if (copy && mUseResultCache && mapHash) {
        uint64_t h = kRenderGraphNoKey;
        for (uint64_t v : {mapHash, uint64_t(id), uint64_t(channel), uint64_t(tile.width), uint64_t(tile.height),
                           format.getHash(kRenderGraphNoKey), uint64_t(0x494E4D50)})  // 'INMP'
            h = (h * 0x100000001b3ull) ^ v;
        mResultVersions[copy.get()] = h ? h : 1;
    }
    return copy ? copy : current;
}

bool GraphCompositor::detailsOverLayers(uint32_t channel, const UDIMTile& tile) const
{
    return enabledInputMapTexture(detailInputMapOf(channel).map, tile, nullptr) != nullptr;
}

GraphRender::Handle GraphCompositor::setupInputPost(GraphRender& context, const PaintingTile& tile,
                                                    const GraphRender::Handle& finished, uint32_t channel) const
{
    const DetailMap detail = detailInputMapOf(channel);
    const rux::Texture* texture = enabledInputMapTexture(detail.map, tile.tile, nullptr);
    if (!texture)
        return finished;
    // The map in the channel's format first, so the blend reads it as it reads a layer.
    const ChannelFormat format = context.requestFormat(channel);
    GraphRender::Handle content =
        context.setupCopyTexture(tile, texture, ChannelFormat(texture->getDesc()), format, 0.0f, 0.0f);
    if (!content)
        return finished;
    LayerRenderConfig composite(channel, format, tile, 0);
    composite.blendStage.setBacking(finished, detail.mode);
    GraphRender::Handle output = context.requestAttachment(tile, format);
    context.setupCompositeAttachmentPass(output, content, composite, nullptr);
    return output;
}

}  // namespace qorv
