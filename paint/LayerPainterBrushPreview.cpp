#include "paint/LayerPainter.h"

#include "image/texture/TextureResource.h"
#include "paint/BrushPreviewStroke.h"
#include "rux/src/RenderDevice.h"
#include "texproject/LayerProject.h"

namespace qorv {

void LayerPainter::updateBrushPreview(Brush brush, BrushPreviewType type, SmartReference<TextureResource>& image,
                                      uint64_t& hash) const
{
    if (!mTargetOwner || !mTargetOwner->getProject() || !RenderDevice::isBooted())
        return;
    const bool hasImage = image.get() != nullptr;
    const int width = hasImage ? int(image->getDesc().width) : BrushPreviewStroke::kDefaultWidth;
    const int height = hasImage ? int(image->getDesc().height) : BrushPreviewStroke::kDefaultHeight;
    // Keyed by the size of the picture the call ends with, made here when missing: a key
    // of a missing picture would differ from the next call's and paint it twice.
    const uint64_t key = BrushPreviewStroke::previewHash(brush, uint32_t(type), true, width, height);
    if (key == hash)
        return;
    SmartReference<Image> picture = BrushPreviewStroke::render(brush, width, height);
    SmartReference<TextureResource> made = BrushPreviewStroke::texture(picture);
    if (!made.get())
        return;
    image = made;
    hash = key;
}

}  // namespace qorv
