// A destination's masks: the entries that follow the bake project's outputs, their
// textures, the slots they fill in a bake group, and their stored images.

#include "bake/BakerSceneObjects.h"

#include "core/Log.h"
#include "core/MemoryStream.h"
#include "image/ImageEditor.h"
#include "image/codecs/ImageLoader.h"
#include "material/Material.h"
#include "rux/src/TextureDesc.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"

#include <algorithm>
#include <cstring>

namespace qorv {

namespace {

// The sub-meshes below the destination in pre-order, custom cages left out, hidden
// ones included: masks follow every mesh the destination may bake.
void bakerMaskSubMeshes(const SceneObject& start, std::vector<SubMeshSceneObject*>& out) {
    for (const SmartReference<SceneObject>& child : start.children) {
        // Skipping a cage skips its whole branch, because the recursion below is not reached for
        // it. Sub-meshes under a cage therefore add no mask entries.
        if (!child || child->getType() == BakerDestinationCageSceneObject::kType)
            continue;
        if (child->getType() == SubMeshSceneObject::kType)
            out.push_back(static_cast<SubMeshSceneObject*>(child.get()));
        // Descending right after the node itself is added gives the pre-order, which decides the
        // order of the entries made per material.
        bakerMaskSubMeshes(*child, out);
    }
}

// The climb goes on past the first match, so with nested projects the outermost one is returned.
// Null means the object lies under no project.
const BakerSceneObject* bakerMaskProject(const SceneObject& object) {
    const BakerSceneObject* project = nullptr;
    for (const SceneObject* up = object.parent; up; up = up->parent)
        if (up->getType() == BakerSceneObject::kType)
            project = static_cast<const BakerSceneObject*>(up);
    return project;
}

// Building the value from single bytes makes it independent of host byte order and alignment: 00
// 02 00 00 gives 512.
uint32_t bakerMaskLittle32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

// The texture is made on first use and then returned without looking at the image again, so code
// that replaces the image must reset the texture too. With no image the result is null, and a
// later call tries again.
SmartReference<TextureResource> BakerMask::Mask::getMask() {
    if (texture || !image || !image->image)
        return texture;
    // The mask painter draws into it.
    rux::TextureDesc desc;
    desc.mipLevels = 1;
    desc.renderTarget = true;
    texture = TextureResource::create(desc, image->image, TextureFlags::MipOneLevel, image->tile.toUDIMIndex());
    return texture;
}

ImageDesc BakerDestinationSceneObject::maskImageDesc() {
    return ImageDesc(kMaskSize, kMaskSize, ImageFormat::R16);
}

// The fill is per byte while a texel has two, so a fill of 0x80 gives texels of 0x8080. Null comes
// back if the image cannot be created.
SmartReference<Image> BakerDestinationSceneObject::makeMaskImage(uint8_t fill) {
    SmartReference<Image> image(Image::create(maskImageDesc(), "bake mask"));
    if (image)
        std::memset(image->getData(), fill, image->getDataSize());
    return image;
}

SmartReference<Image> BakerDestinationSceneObject::readMaskImage(const std::vector<uint8_t>& bytes, const char* what) {
    // The header is checked before the reader allocates anything: magic, header size and
    // a size no mask needs.
    constexpr size_t kHeader = 4 + 124;
    // The length test must come first: it keeps the magic comparison and the header reads up to
    // byte 19 inside the buffer.
    if (bytes.size() < kHeader || std::memcmp(bytes.data(), "DDS ", 4) != 0 || bakerMaskLittle32(&bytes[4]) != 124) {
        Log::error("Bake mask %s: not a DDS image; the mask is left unpainted", what);
        return nullptr;
    }
    // A DDS header stores height before width. Width bytes 00 00 01 00 read as 65536 and are
    // refused by the limit below.
    const uint32_t height = bakerMaskLittle32(&bytes[12]), width = bakerMaskLittle32(&bytes[16]);
    if (width == 0 || height == 0 || width > kMaxStoredMaskSide || height > kMaxStoredMaskSide) {
        Log::error("Bake mask %s: a %u x %u image is no mask (at most %u a side); the mask is left unpainted", what,
                   width, height, kMaxStoredMaskSide);
        return nullptr;
    }
    MemoryReadStream stream(bytes.data(), (int64_t)bytes.size());
    SmartReference<Image> image = ImageLoader::readStreamDDS(stream);
    if (!image || !image->getData()) {
        Log::error("Bake mask %s: the DDS image cannot be read; the mask is left unpainted", what);
        return nullptr;
    }
    const ImageDesc& desc = image->getDesc();
    // An exact match is returned untouched, so a stored mask comes back byte for byte. Another
    // size or format, or extra depth, faces or mips, goes through the conversion below.
    if (desc.width == kMaskSize && desc.height == kMaskSize && desc.format == ImageFormat::R16 && desc.depth == 1 &&
        desc.faceCount == 1 && desc.mipCount == 1)
        return image;
    SmartReference<Image> converted = ImageEditor::resize(image.get(), kMaskSize, kMaskSize, false, ImageFormat::R16);
    if (!converted)
        Log::error("Bake mask %s: a %s image cannot become a mask; the mask is left unpainted", what,
                   ImageFormat::name(desc.format));
    return converted;
}

// A lone entry serves every material, whatever its own material is; -1 means no entry applies.
int BakerDestinationSceneObject::maskIndexFor(const Material* material) const {
    if (masks.size() < 2)
        return masks.empty() ? -1 : 0;
    // Searching from the end lets the last of several matches win. The test decrements after
    // comparing, so the unsigned index stops cleanly after entry 0.
    for (size_t i = masks.size(); i-- > 0;)
        if (masks[i].material.get() == material)
            return (int)i;
    return -1;
}

bool BakerDestinationSceneObject::checkBakerMasksChanged() {
    const BakerSceneObject* project = bakerMaskProject(*this);
    if (!project)
        return false;
    std::vector<SubMeshSceneObject*> subMeshes;
    bakerMaskSubMeshes(*this, subMeshes);
    if (project->tileMode == 0) {
        // Entry 0 keeps its images and the rest are dropped; an empty list gains one blank entry.
        masks.resize(1);
        return true;
    }
    if (project->tileMode == 1) {
        std::vector<Material*> materials;
        // Each material counts once, at the place where it is first met, and sub-meshes without a
        // material add nothing.
        for (SubMeshSceneObject* sub : subMeshes)
            if (Material* material = sub->getMaterial())
                if (std::find(materials.begin(), materials.end(), material) == materials.end())
                    materials.push_back(material);
        bool same = materials.size() == masks.size();
        // Entries are compared by position, so a mere change of order also rebuilds the list.
        // Testing "same" in the loop condition keeps masks[i] in range when the sizes differ.
        for (size_t i = 0; same && i < materials.size(); ++i)
            same = masks[i].material.get() == materials[i] && masks[i].name == materials[i]->name;
        if (same)
            return false;
        std::vector<BakerMask> old = std::move(masks);
        masks.clear();
        for (Material* material : materials) {
            // Matching by material keeps the images through a rename; matching by name keeps them
            // when another material takes over the name.
            auto kept = std::find_if(old.begin(), old.end(), [&](const BakerMask& entry) {
                return entry.material.get() == material || entry.name == material->name;
            });
            // The old entry is copied, not moved, because it can match twice: one material by
            // pointer and another by name.
            BakerMask entry = kept != old.end() ? *kept : BakerMask();
            entry.name = material->name;
            entry.material = SmartReference<Material>(material);
            masks.push_back(std::move(entry));
        }
        return true;
    }
    if (project->tileMode != 2)
        return false;
    const std::set<UDIMTile> tiles = BakerSceneObject::findUDIMTiles(subMeshes);
    bool same = tiles.size() == masks.size();
    // Tiles in a set are distinct, so equal counts plus a match for each tile prove that the lists
    // agree, in whatever order the entries stand.
    for (const UDIMTile& tile : tiles)
        same = same && std::any_of(masks.begin(), masks.end(), [&](const BakerMask& entry) {
                   return entry.tile == tile && entry.name == tile.toString();
               });
    if (same)
        return false;
    std::vector<BakerMask> old = std::move(masks);
    masks.clear();
    for (const UDIMTile& tile : tiles) {  // ascending UDIM number
        const std::string name = tile.toString();
        // With an entry for 1002 and UVs now touching 1012 too, 1002 finds its old entry and keeps
        // its images, while 1012 starts blank unless an old entry matches it.
        auto kept = std::find_if(old.begin(), old.end(),
                                 [&](const BakerMask& entry) { return entry.tile == tile || entry.name == name; });
        BakerMask entry = kept != old.end() ? *kept : BakerMask();
        entry.tile = tile;
        entry.name = name;
        masks.push_back(std::move(entry));
    }
    return true;
}

SmartReference<TextureResource> BakerDestinationSceneObject::getBakeMask(uint32_t type, size_t index) {
    if (index >= masks.size())
        return nullptr;
    BakerMask& entry = masks[index];
    // Every type other than Offset selects the direction mask.
    return (type == BakerMask::Offset ? entry.offset : entry.direction).getMask();
}

// The group must already hold this destination's sub-meshes from firstDestination on; a
// firstDestination beyond the list would wrap the unsigned count.
void BakerDestinationSceneObject::addMasksTo(BakerGroup& group, size_t firstDestination, uint32_t tileMode) {
    const size_t count = group.destinations.size() - firstDestination;
    if (tileMode == 2) {
        // Slots here go by entry, not by sub-mesh: three entries give three slots even for two
        // sub-meshes.
        for (size_t i = 0; i < masks.size(); ++i) {
            group.offsetMasks.push_back(getBakeOffsetMask(i));
            group.directionMasks.push_back(getBakeDirectionMask(i));
        }
        return;
    }
    for (size_t k = 0; k < count; ++k) {
        SmartReference<TextureResource> offsetMask, directionMask;
        if (tileMode == 0) {
            offsetMask = getBakeOffsetMask(0);
            directionMask = getBakeDirectionMask(0);
        } else if (tileMode == 1) {
            const Material* material = group.destinations[firstDestination + k]->getMaterial();
            for (size_t i = 0; i < masks.size(); ++i)
                if (masks[i].material.get() == material) {
                    offsetMask = getBakeOffsetMask(i);
                    directionMask = getBakeDirectionMask(i);
                    break;
                }
        }
        // Null masks are pushed as well, so that each sub-mesh takes exactly one slot in both
        // lists and later slots stay aligned.
        group.offsetMasks.push_back(offsetMask);
        group.directionMasks.push_back(directionMask);
    }
}

}  // namespace qorv
