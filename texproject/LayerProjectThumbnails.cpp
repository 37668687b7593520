// The layer thumbnails of a project: when they are out of date and drawing them.
#include "texproject/LayerProject.h"

#include "texproject/Compositor.h"
#include "texproject/Layer.h"

namespace qorv {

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

ChannelBitmask LayerProject::gatherLayerThumbnails()
{
    Hash content;
    Hash masks;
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
