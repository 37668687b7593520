/*
 * Gives the backdrop object the function that adds an "Image" box to its panel. install() must run
 * before a panel is built, or that panel has no box.
 */
#include "shell/BackdropImageBox.h"

#include "gui/AutoWindow.h"
#include "image/ui/TextureBox.h"
#include "scene/BackdropSceneObject.h"

namespace qorv::BackdropImageBox {

namespace {

// The load flags the image is read with.
constexpr uint32_t kImageLoadFlags = 4;

// The box tracks the backdrops' own references, so a chosen texture replaces the image in each of
// them.
void placeBackdropBox(AutoWindow* drawer, const std::vector<SmartReference<TextureResource>*>& images,
           const rux::TextureDesc& desc)
{
    auto* box = drawer->emplaceElement<TextureBox>("Image", false, TextureBox::ButtonsAll);
    std::vector<TextureBox::TrackedRef> tracked;
    tracked.reserve(images.size());
    for (SmartReference<TextureResource>* image : images)
        tracked.emplace_back(image);
    box->trackValues(tracked, desc, kImageLoadFlags);
    box->setTooltip("scene_backdrop_image", false);
}

}  // namespace

void install() { BackdropSceneObject::placeImageBox = &placeBackdropBox; }

}  // namespace qorv::BackdropImageBox
