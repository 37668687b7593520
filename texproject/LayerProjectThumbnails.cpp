// The thumbnails of a project: one per channel of its composited texture, and the
// layer thumbnails: when they are out of date and drawing them.
#include "texproject/LayerProject.h"

#include "image/texture/TextureResourceSet.h"
#include "rux/src/Render.h"
#include "texproject/Compositor.h"
#include "texproject/Layer.h"

#include <vector>

namespace qorv {

// Brings the slots in line with the channel list and the options: a slot whose channel the project
// lacks is emptied, one whose texture description still matches is kept, and the rest are created
// anew. Without an initialized renderer all slots end up empty. The final call then redraws the
// kept and the new ones alike.
void LayerProject::rebuildChannelThumbnails()
{
    for (int32_t c = 0; c < kChannelCount; ++c) {
        SmartReference<TextureResource>& slot = mChannelThumbnails[c];
        if (!channels.has(c) || !rux::Render::getInitialized()) {
            slot = nullptr;
            continue;
        }
        BufferDesc desc = getThumbnailBufferDesc(false);
        if (c == 1 /* Normal */ && options.thands == 1)
            desc.format.flipY = true;
        rux::TextureDesc textureDesc = desc.getTextureDesc();
        textureDesc.renderTarget = true;
        // The render target flag has to be set before this comparison, since the textures kept
        // here were created with it.
        if (slot && slot->getTexture().getDesc() == textureDesc)
            continue;
        // Transparent until drawn: a panel may show it before the first composite.
        const uint32_t rowBytes = textureDesc.width * (rux::TextureDesc::getPixelFormatBitSize(textureDesc.format) / 8);
        // With 32-bit pixels a 128 by 128 thumbnail has rows of 128 * (32 / 8) = 512 bytes and
        // 65536 bytes in all. The vector must outlive createFromData(), because `data` merely
        // points into it.
        const std::vector<uint8_t> clear(size_t(rowBytes) * textureDesc.height, 0);
        rux::TextureData data;
        data.mips[0] = clear.data();
        data.rowPitch[0] = rowBytes;
        data.slicePitch[0] = uint32_t(clear.size());
        slot = TextureResource::createFromData(textureDesc, Slice<const rux::TextureData>(&data, 1), 0, 1001);
    }
    renderChannelThumbnails(channels);
}

void LayerProject::renderChannelThumbnails(ChannelBitmask mask)
{
    // A project that is not selected draws nothing: its deadline goes to 0 and its thumbnails keep
    // what they last showed.
    if (selected != this) {
        mThumbnailDeadline = 0;
        return;
    }
    if (!mFinalCompositor)
        return;
    loadUnloadedData();
    for (int32_t c = 1; c < kChannelCount; ++c) {
        if (!mask.has(c) || !mChannelThumbnails[c] || !mChannelSets[c])
            continue;
        // One tile stands for the whole channel, however many the project has. A set without that
        // tile leaves the thumbnail untouched.
        const TextureResource* source = mChannelSets[c]->at(UDIMTile{});
        if (!source)
            continue;
        // The texture reads back the channel's values (an sRGB one decodes its bytes), so
        // every channel is shown sRGB-encoded.
        mFinalCompositor->renderPreview(&mChannelThumbnails[c]->getTexture(), &source->getTexture(), true);
    }
}

// The parameter hides the member of the same name: here it is a set of stale channels, such as
// gatherLayerThumbnails() returns, not the project's channel list. `force` draws both thumbnails
// whatever the set holds.
void LayerProject::renderLayerThumbnails(ChannelBitmask channels, bool force)
{
    if (!mFinalCompositor)
        return;
    loadUnloadedData();
    if (force || channels.has(activeChannel))
        mFinalCompositor->renderThumb(mRoot->uid, activeChannel, Compositor::Config());
    if (force || channels.has(0))
        mFinalCompositor->renderThumb(mRoot->uid, 0, Compositor::Config());
}

// Hashes the layer tree over all painting tiles and reports what differs from the previous call.
// The new hashes are stored at once, so a change is reported a single time and the caller has to
// draw what it gets back.
ChannelBitmask LayerProject::gatherLayerThumbnails()
{
    Hash content;
    Hash masks;
    // Mixed in so that switching the active channel counts as a change even if the layers hash
    // alike in both channels.
    content.mix(activeChannel);
    for (const PaintingTile& tile : paintingTiles) {
        Layer::HashOptions options;
        options.tile = tile.tile;
        options.channel = uint32_t(activeChannel);
        content.mix(mRoot->getHash(options));
        options.channel = 0;
        masks.mix(mRoot->getHierarchyMaskHash(options));
    }
    ChannelBitmask stale;
    if (content.get() != mLayerThumbnailHash)
        stale.set(activeChannel);
    if (masks.get() != mMaskThumbnailHash)
        stale.set(0);
    mLayerThumbnailHash = content.get();
    mMaskThumbnailHash = masks.get();
    return stale;
}

}  // namespace qorv
