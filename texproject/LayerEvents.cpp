/*
 * Carries events and collections through a layer tree by recursion. A layer serves its own effects
 * and then its children, except in convertChannelGradients, which takes the children first.
 * Content, mask base and sync point are all optional, so each is tested before it is called. The
 * order of the effects and of the two child lists differs between methods, and
 * LayerEvents.ReachTheSubtreeInOrder compares it call by call, so reordering calls here makes that
 * test fail.
 */
#include "texproject/Layer.h"

#include "geometry/ProjectVRAMDetails.h"
#include "rux/src/Render.h"

#include <vector>

namespace qorv {

void Layer::readFinalize()
{
    if (maskEffect)
        maskEffect->readFinalize();
    if (effect)
        effect->readFinalize();
    if (syncPoint) {
        // The owner is set before the call, so the sync point already knows its layer while it
        // finalizes.
        syncPoint->setOwner(this);
        syncPoint->readFinalize();
    }
    for (const auto* list : {&maskChildren, &colorChildren})
        for (const SmartReference<Layer>& child : *list)
            child->readFinalize();
}

// Mask base and content get the hint unchanged at every depth; the sync point is not told.
void Layer::sceneReadFinalize(uint16_t hint)
{
    if (maskEffect)
        maskEffect->sceneReadFinalize(hint);
    if (effect)
        effect->sceneReadFinalize(hint);
    for (const auto* list : {&maskChildren, &colorChildren})
        for (const SmartReference<Layer>& child : *list)
            child->sceneReadFinalize(hint);
}

void Layer::hierarchyFinalize()
{
    if (effect)
        effect->hierarchyFinalize();
    if (maskEffect)
        maskEffect->hierarchyFinalize();
    // Copied before the descent, so one pass from the root carries a tag all the way down: a root
    // with 6 gives its child 6, and the grandchild then reads 6 from that child. The root has no
    // parent and keeps its own tag.
    if (parent)
        colorTag = parent->colorTag;
    for (const auto* list : {&maskChildren, &colorChildren})
        for (const SmartReference<Layer>& child : *list)
            child->hierarchyFinalize();
}

// Follows the colour content alone: mask bases and mask children are not visited. Deeper layers
// are converted before the layer that holds them.
void Layer::convertChannelGradients(uint32_t channel, bool singleComponent)
{
    for (const SmartReference<Layer>& child : colorChildren)
        child->convertChannelGradients(channel, singleComponent);
    if (effect)
        effect->convertChannelGradients(channel, singleComponent);
}

void Layer::scaleSceneUnits(float factor)
{
    if (effect)
        effect->scaleSceneUnits(factor);
    if (maskEffect)
        maskEffect->scaleSceneUnits(factor);
    for (const auto* list : {&colorChildren, &maskChildren})
        for (const SmartReference<Layer>& child : *list)
            child->scaleSceneUnits(factor);
}

// Only the effects contribute. The layer's own thumbnails are not added to the list.
void Layer::collectTextureRefs(std::vector<SmartReference<TextureResource>>& textures) const
{
    if (maskEffect)
        maskEffect->collectTextureRefs(textures);
    if (effect)
        effect->collectTextureRefs(textures);
    for (const auto* list : {&maskChildren, &colorChildren})
        for (const SmartReference<Layer>& child : *list)
            child->collectTextureRefs(textures);
}

void Layer::collectMaterialRefs(std::vector<SmartReference<Material>>& materials, bool flag) const
{
    if (maskEffect)
        maskEffect->collectMaterialRefs(materials, flag);
    // With the flag set a paint surface is passed over, but the walk still goes on into the
    // layer's children.
    if (effect && !(flag && effect->isRasterized()))
        effect->collectMaterialRefs(materials, flag);
    for (const auto* list : {&maskChildren, &colorChildren})
        for (const SmartReference<Layer>& child : *list)
            child->collectMaterialRefs(materials, flag);
}

ChannelBitmask Layer::materialChanged(Material* material, bool flag)
{
    // Without a material there is nothing to compare, so an empty set comes back and no effect is
    // called.
    if (!material)
        return ChannelBitmask();
    uint32_t changed = 0xFFFFFFu;
    if (effect)
        changed |= effect->materialChanged(material, flag);
    if (maskEffect)
        maskEffect->materialChanged(material, flag);
    for (const SmartReference<Layer>& child : colorChildren)
        changed |= child->materialChanged(material, flag).word();
    // A mask child's channels are not this layer's channels: its stack ends up in the one mask.
    // Any non-zero result is therefore reduced to bit 0, so 0x4 from a child would add 0x1.
    for (const SmartReference<Layer>& child : maskChildren)
        if (child->materialChanged(material, flag).word() != 0)
            changed |= 1u;
    return ChannelBitmask(changed);
}

void Layer::collectVRAMDetails(ProjectVRAMDetails* details) const
{
    if (maskEffect)
        maskEffect->collectVRAMDetails(details);
    if (effect)
        effect->collectVRAMDetails(details);
    // The test for null covers just the thumbnails counted here; effects and children are handed
    // the pointer as it is, null included.
    if (details)
        for (const TextureResource* texture : {maskThumbnail.get(), thumbnail.get()})
            if (texture)
                details->countTexture(&texture->getTexture(), kVRAMCategoryThumbnails, false);
    for (const auto* list : {&maskChildren, &colorChildren})
        for (const SmartReference<Layer>& child : *list)
            child->collectVRAMDetails(details);
}

void Layer::allocThumbnails(const BufferDesc& desc)
{
    // Without a device nothing is made and a later call tries again.
    if (rux::Render::getInitialized() && (!thumbnail || !maskThumbnail)) {
        rux::TextureDesc textureDesc = desc.getTextureDesc();
        textureDesc.renderTarget = true;
        // Transparent until the first thumbnail pass: rows shown before it must not
        // show whatever the memory held.
        const uint32_t rowBytes = textureDesc.width * (rux::TextureDesc::getPixelFormatBitSize(textureDesc.format) / 8);
        // A 64 x 64 texture at 32 bits per pixel has rows of 256 bytes and needs 16384 zero bytes.
        // The cast makes the product a size_t before multiplying. The texture data below points
        // into this vector, so it has to live until both textures are created.
        const std::vector<uint8_t> clear(size_t(rowBytes) * textureDesc.height, 0);
        rux::TextureData data;
        data.mips[0] = clear.data();
        data.rowPitch[0] = rowBytes;
        data.slicePitch[0] = uint32_t(clear.size());
        // Only an empty slot is filled. An existing thumbnail stays, even if the description
        // passed now differs from the one it was made with.
        for (SmartReference<TextureResource>* slot : {&thumbnail, &maskThumbnail})
            if (!*slot)
                *slot = TextureResource::createFromData(textureDesc, Slice<const rux::TextureData>(&data, 1), 0, 1001);
    }
    // Outside the condition on purpose of reach: a layer that already has both thumbnails may have
    // children added later that lack them.
    for (const auto* list : {&colorChildren, &maskChildren})
        for (const SmartReference<Layer>& child : *list)
            child->allocThumbnails(desc);
}

bool Layer::dependsOnMesh() const
{
    // A hidden layer answers for its whole subtree, so visible children below it are not asked.
    if (!visible)
        return false;
    if (effect && effect->dependsOnMesh())
        return true;
    for (const auto* list : {&maskChildren, &colorChildren})
        for (const SmartReference<Layer>& child : *list)
            if (child->dependsOnMesh())
                return true;
    return false;
}

}  // namespace qorv
