// "Estimate Offset...": a destination's offset masks estimated from its own meshes, so
// the cage stays clear of the surface's other parts without painting.

#include "bake/BakerSceneObjects.h"

#include "app/WindowSystem.h"
#include "core/AxisBounds.h"
#include "core/Log.h"
#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "rux/src/TextureDesc.h"
#include "scene/Scene.h"

#include <limits>

namespace qorv {

// Replaces one mask's offset with an estimate computed by the baker. Both the image and the
// texture are swapped in only after the last step that can fail, so on false the mask keeps what
// was painted.
bool BakerSceneObject::bakeCageMask(BakerMask& entry, BakerDestinationSceneObject* destination) {
    if (!destination || !scene)
        return false;
    // Rays are traced against the scene as it is now, as a bake's are.
    scene->update();
    if (!scene->updateRayTracing(false, false)) {
        Log::error("Estimate Offset: the scene cannot be traced");
        return false;
    }
    // The entry narrows the group only in tile mode 1; in the other modes the group is made from
    // the whole destination.
    const BakerGroup group = destinationGroup(*destination, tileMode == 1 ? &entry : nullptr);
    AxisBounds box;
    destination->getBoundsDeep(box, true, true);
    // Starts as an inverted box, with minimum at plus infinity and maximum at minus infinity,
    // which stays empty when the destination has no valid bounds.
    float bounds[6] = {std::numeric_limits<float>::infinity(),  std::numeric_limits<float>::infinity(),
                       std::numeric_limits<float>::infinity(),  -std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    if (box.isValid()) {
        const float values[6] = {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
        std::copy(values, values + 6, bounds);
    }

    // The estimate draws into the mask: it needs a render target of the mask's form,
    // starting from what was painted.
    SmartReference<Image> start = entry.offset.image && entry.offset.image->image
                                      ? entry.offset.image->image
                                      : BakerDestinationSceneObject::makeMaskImage(128);
    if (!start)
        return false;
    rux::TextureDesc desc;
    desc.width = (uint16_t)start->getWidth();
    desc.height = (uint16_t)start->getHeight();
    desc.format = start->getFormat();
    desc.mipLevels = 1;
    desc.renderTarget = true;
    SmartReference<TextureResource> target = TextureResource::create(desc, start, 0, entry.tile.toUDIMIndex());
    if (!target)
        return false;
    if (!baker.estimateCageMask(target.get(), entry.direction.getMask().get(), group, scene->getTraceableScene(),
                                bounds, smoothCage, entry.tile))
        return false;
    // The result exists only in the render target, so it is read back to give the mask an image
    // that matches its texture.
    SmartReference<Image> estimated = LayerPaintSupport::downloadTexture(target.get(), false);
    if (!estimated)
        return false;
    entry.offset.image = SmartReference<BakerPaintImageRef>(new BakerPaintImageRef(entry.tile, estimated));
    entry.offset.texture = target;
    // In tile mode 2 the estimated image is also handed over under its tile number, beside the
    // entry's own copy.
    if (tileMode == 2)
        setUDIMOffsetImage(entry.tile, estimated);
    return true;
}

BakerSceneObject* BakerDestinationSceneObject::getBakeProject() const {
    // Walks up the parents, so the destination may sit at any depth below its project; nullptr
    // means that it is in none.
    for (SceneObject* up = parent; up; up = up->parent)
        if (up->getType() == BakerSceneObject::kType)
            return static_cast<BakerSceneObject*>(up);
    return nullptr;
}

// Switches the view to the offset and brings the mask list up to date before estimating each
// entry. The first failure ends the loop, and masks estimated before it keep their new offsets.
bool BakerDestinationSceneObject::onBakeCageMask() {
    showOffset = true;
    showSkew = false;
    checkBakerMasksChanged();
    BakerSceneObject* project = getBakeProject();
    if (!project)
        return false;
    WindowSystem::pushMouseCursor(9);
    for (BakerMask& entry : masks) {
        if (!project->bakeCageMask(entry, this)) {
            // Both ways out after the push must pop the cursor, or it would stay changed.
            WindowSystem::popMouseCursor();
            Log::error("Estimate Offset: the offset of \"%s\" (%s) could not be estimated", name.c_str(),
                       entry.name.empty() ? "all materials" : entry.name.c_str());
            return false;
        }
    }
    WindowSystem::popMouseCursor();
    // A destination without masks gives false, since nothing was estimated.
    return !masks.empty();
}

}  // namespace qorv
