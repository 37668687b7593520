// One layer rendered alone into a CPU picture: what other programs get from the
// clipboard when layers are copied.
#include "texproject/LayerUtil.h"

#include "image/Image.h"
#include "image/ImageEditor.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "texproject/Compositor.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/PaintingTile.h"

#include <algorithm>

namespace qorv {

// Each step that fails returns an empty reference, so callers have one thing to test for.
SmartReference<Image> LayerUtil::layerToImage(Layer* layer, uint32_t channel, const UDIMTile& tile, uint32_t maxSize)
{
    LayerProject* project = layer ? layer->getProject() : nullptr;
    if (!project)
        return {};
    PaintingTileDesc desc;
    // A tile the project's options don't list is rendered at 4096 by 4096.
    desc.width = desc.height = 4096;
    if (std::optional<PaintingTileDesc> listed = project->options.getTileDescOptional(tile))
        desc = *listed;
    // 0xFFFFFFFF means no limit. Otherwise the longer side is brought down to maxSize and the
    // ratio kept: 4096 by 2048 with a limit of 1024 scales by 0.25 to 1024 by 512. The floor of 1
    // keeps a very thin side from rounding down to nothing.
    if (maxSize != 0xFFFFFFFFu && (desc.width > maxSize || desc.height > maxSize)) {
        const float scale = float(maxSize) / float(std::max(desc.width, desc.height));
        desc.width = std::max(1u, uint32_t(float(desc.width) * scale));
        desc.height = std::max(1u, uint32_t(float(desc.height) * scale));
    }
    Compositor* compositor = project->getLiveCompositor();
    if (!compositor)
        return {};
    // The list holds a single tile, which is why the first entry of the result is the whole
    // picture.
    const std::vector<PaintingTile> tiles{
        PaintingTile(desc, project->options.tmode == LayerProject::kTileModeUDIM, project)};
    SmartReference<TextureResourceSet> result;
    if (!compositor->renderLayer(tiles, nullptr, result, *layer, channel, Compositor::Config()) || !result ||
        result->getEntries().empty() || !result->getEntries().front())
        return {};
    SmartReference<Image> image = LayerPaintSupport::downloadTexture(result->getEntries().front().get(), false);
    if (!image)
        return {};
    // Two components are a mask and its coverage: other programs get the mask as grey.
    if (image->getFormat() == ImageFormat::RG8 || image->getFormat() == ImageFormat::RG16)
        image = ImageEditor::convertPixelFormat(image.get(), ImageFormat::R8);
    // A failed grey conversion leaves image null, and that null is passed on instead of being
    // converted again.
    return image ? ImageEditor::convertPixelFormat(image.get(), ImageFormat::BGRA8) : image;
}

}  // namespace qorv
