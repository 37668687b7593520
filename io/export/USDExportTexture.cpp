/*
 * Finds the path by which an exported scene refers to a texture, and puts a picture into the
 * resources folder on the way. getTexturePath first settles a base name from the texture's path,
 * the object or the sky, then takes one of two routes. An image that was handed in, rendered or
 * decoded is written out; a texture with an ordinary file has that file copied. The first route
 * answers with the written file, the second mostly with the original source. An empty string means
 * there is nothing to reference.
 */
#include "io/export/USDExportScene.h"

#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/SafeFileName.h"
#include "core/StringFormat.h"
#include "image/Image.h"
#include "image/ImageEditor.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureResource.h"
#include "scene/SceneObject.h"
#include "render/SkyBoxResource.h"
#include "scene/sky/SkyBoxSceneObject.h"

#include <cstring>

namespace qorv {

namespace {

// The folder goes first and the extension second, so "maps/Wood.png" gives "Wood". getTexturePath
// takes an empty stem to mean that the texture has no name of its own.
std::string usdTextureStem(const std::string& path)
{
    return FileSystem::removeFileExtension(FileSystem::removeDirectory(path.c_str()).c_str());
}

// A free name "<stem> 1", "<stem> 2" ... for folder/<stem><extension>.
std::string usdTextureUniqueStem(const std::string& folder, const std::string& stem, const std::string& extension)
{
    char buffer[1024];
    StringFormat::makeDuplicateName(
        stem.c_str(), buffer, sizeof buffer,
        [&](const char* candidate) {
            // A candidate is tested with its extension on, so "Wood 1.jpg" does not block "Wood
            // 1.png".
            return !FileSystem::fileExists((folder + "/" + candidate + extension).c_str());
        },
        false);
    return buffer;
}

bool usdTextureMakeFolder(const std::string& folder)
{
    if (FileSystem::folderExists(folder.c_str()))
        return true;
    if (FileSystem::createFolder(folder.c_str()))
        return true;
    Log::warning("USD export - unable to create the resources folder \"%s\"", folder.c_str());
    return false;
}

}  // namespace

std::string getTexturePath(const SmartReference<TextureResource>& texture, const std::string& resourcesFolder,
                           const SceneObject* object, const SmartReference<Image>& image,
                           USDExport::Options::TextureCopyBehavior behavior, const char* extension)
{
    if (!texture)
        return std::string();
    std::string source = texture->getName();
    // Variables are expanded before the stem and extension are taken and before the file is read
    // or copied, because those steps need a real path.
    FileSystem::expandPathVariables(source);
    std::string base = usdTextureStem(source);
    if (base.empty()) {
        if (!object)
            return std::string();
        base = object->name;
        if (object->getType() == SkyBoxSceneObject::kType) {
            const SkyBoxResource* sky = static_cast<const SkyBoxSceneObject*>(object)->getSkyBox();
            // For a sky the resource key replaces the object's name; without a usable key the file
            // is called "defaultsky".
            base = sky && sky->getKey() ? usdTextureStem(sky->getKey()) : std::string();
            if (base.empty())
                base = "defaultsky";
        }
        if (base.empty())
            return std::string();
    }
    // Names become file names only in a form that stays inside the folder.
    base = safeFileName(base, "Sky");
    // This extension carries its own dot, as the comparison with ".qimg" shows, and is appended as
    // it is. The extension parameter comes without a dot and gets one below.
    const std::string sourceExtension = FileSystem::getFileExtension(source.c_str());
    // An image handed in is what the caller wants referenced (a normal map rebuilt from
    // two channels, a sky's panorama), whatever file the texture came from.
    const bool needsImage = source.empty() || strcasecmp(sourceExtension.c_str(), ".qimg") == 0 || image;
    if (needsImage) {
        SmartReference<Image> picture = image;
        // Rendering is for textures without a path. One with a path is decoded from its file
        // instead.
        if (!picture && source.empty())
            picture = renderTextureForUSD(*texture);
        if (!picture && !source.empty()) {
            // The program's own picture format: decoded here and written as 8-bit BGRA,
            // the form the device would have drawn it into.
            picture = ImageLoader::readFile(source.c_str());
            if (picture && picture->getFormat() != ImageFormat::BGRA8)
                picture = ImageEditor::convertPixelFormat(picture.get(), ImageFormat::BGRA8);
        }
        if (!picture) {
            Log::warning("USD export - %s has no file USD can use and no image could be made", base.c_str());
            return std::string();
        }
        if (!object || object->name.empty())
            return std::string();
        if (!usdTextureMakeFolder(resourcesFolder))
            return std::string();
        const std::string dot = std::string(".") + extension;
        std::string destination = resourcesFolder + "/" + base + dot;
        const bool exists = FileSystem::fileExists(destination.c_str());
        // Skip hands back the older file, so the reference still has a target. Overwrite falls
        // through and writes to that same path.
        if (behavior == USDExport::Options::Skip && exists)
            return destination;
        if (behavior == USDExport::Options::CreateUnique && exists)
            destination = resourcesFolder + "/" + usdTextureUniqueStem(resourcesFolder, base, dot) + dot;
        // A failed write is logged but does not empty the result.
        if (!ImageLoader::writeFile(picture.get(), destination.c_str()))
            Log::warning("USD export - unable to write \"%s\"", destination.c_str());
        return destination;
    }

    const std::string fileName = base + sourceExtension;
    // A copy the reference can point at needs the folder.
    if (!usdTextureMakeFolder(resourcesFolder))
        return source;
    const std::string destination = resourcesFolder + "/" + fileName;
    const bool exists = FileSystem::fileExists(destination.c_str());
    // This is the one case on the copy route that returns the copy's path: with "Wood.png" taken,
    // the result is "Wood 1.png" in the resources folder.
    if (behavior == USDExport::Options::CreateUnique && exists) {
        const std::string unique =
            resourcesFolder + "/" + usdTextureUniqueStem(resourcesFolder, base, sourceExtension) + sourceExtension;
        if (!FileSystem::copyFile(source.c_str(), unique.c_str()))
            Log::warning("USD export - unable to copy \"%s\" to \"%s\"", source.c_str(), unique.c_str());
        return unique;
    }
    // Overwrite and Skip alike: a copy never replaces a file that is there.
    if (!exists && !FileSystem::copyFile(source.c_str(), destination.c_str()))
        Log::warning("USD export - unable to copy \"%s\" to \"%s\"", source.c_str(), destination.c_str());
    return source;
}

}  // namespace qorv
