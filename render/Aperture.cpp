/*
 * Loads aperture shape textures and keeps one shared default circle in a slot tied to the device.
 * loadFromFile stores a custom texture in shape, or null for the default, and getTexture turns
 * that null back into the circle on demand. Both get the circle from getDefaultTexture, which
 * fills the slot when it is empty, so a release costs only a reload at the next use.
 */
#include "render/Aperture.h"

#include "core/FileSystem.h"
#include "rux/src/DeviceResident.h"
#include "rux/src/TextureDesc.h"

namespace qorv {

namespace {

// Its device texture goes with the device; a later device loads it again.
struct ApertureDefaultTexture;
SmartReference<TextureResource>& defaultSlot()
{
    return deviceResidentSlot<ApertureDefaultTexture, 1, SmartReference<TextureResource>>();
}

// The type is checked before the downcast; a failed load and a resource of another type both give
// null.
SmartReference<TextureResource> loadShape(const std::string& path)
{
    SmartReference<Resource> r = TextureResource::create(path.c_str(), Aperture::shapeTextureDesc(), 1, true);
    if (!r || r->getType() != TextureResource::kType)
        return nullptr;
    return SmartReference<TextureResource>(static_cast<TextureResource*>(r.get()));
}

}  // namespace

rux::TextureDesc Aperture::shapeTextureDesc()
{
    rux::TextureDesc d;
    d.format = rux::PIXEL_FORMAT_BGRA8;
    d.global = true;
    d.sampler.minifyFilter = d.sampler.magnifyFilter = 1;
    d.sampler.mipFilter = 0;
    d.sampler.wrap[0] = d.sampler.wrap[1] = d.sampler.wrap[2] = 1;
    d.sampler.maxAnisotropy = 1;
    d.sampler.lodMin = -3.4028235e38f;
    d.sampler.lodMax = 4.0f;
    return d;
}

TextureResource* Aperture::getDefaultTexture()
{
    SmartReference<TextureResource>& slot = defaultSlot();
    if (!slot)
        slot = loadShape(DefaultPath);
    return slot.get();
}

void Aperture::releaseDefaultTexture()
{
    // Drops only the slot's reference: a raw pointer from an earlier getDefaultTexture call must
    // not be used afterwards unless something else holds the texture.
    defaultSlot() = nullptr;
}

const TextureResource* Aperture::getTexture() const
{
    return shape ? shape.get() : getDefaultTexture();
}

std::string Aperture::loadFromFile(const std::string& from, bool fixLegacy)
{
    std::string path = from.empty() ? std::string(DefaultPath) : from;
    if (fixLegacy) {
        if (FileSystem::getDirectoryOf(path.c_str()) == "data/texture/aperture/" && FileSystem::getFileExtension(path.c_str()) == ".dds")
            path = FileSystem::removeFileExtension(path.c_str()) + ".qimg";
        if (!FileSystem::fileExists(path.c_str()))
            path = DefaultPath;
    }
    // The second round is for the default path: a failed custom shape switches to it, while a
    // failed default ends the loop.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SmartReference<TextureResource> t =
            path == DefaultPath ? SmartReference<TextureResource>(getDefaultTexture()) : loadShape(path);
        if (t) {
            // The default circle stays a null shape so default apertures compare equal.
            shape = path == DefaultPath ? nullptr : t;
            return path;
        }
        if (path == DefaultPath)
            break;
        path = DefaultPath;
    }
    shape = nullptr;
    return std::string();
}

}  // namespace qorv
