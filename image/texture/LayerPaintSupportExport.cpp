// A texture written to an image file, as the paint engine's debugging and the exports
// of single textures take it.
#include "image/texture/LayerPaintSupport.h"

#include "core/FileSystem.h"
#include "core/FileType.h"
#include "image/Image.h"
#include "image/ImageEditor.h"
#include "image/codecs/ImageLoader.h"

namespace qorv {

bool LayerPaintSupport::exportTexture(const std::string& path, rux::Texture* texture, bool keepFormat)
{
    if (!texture)
        return false;
    // Texel row 0 (v = 0) is the picture's bottom row, as images hold it; the writers
    // put the top row first in the file.
    SmartReference<Image> image = downloadTexture(*texture, false);
    if (!image)
        return false;
    OutputKeeper keeper(false);
    const uint8_t downloaded = image->getDesc().format;
    if (downloaded != ImageFormat::BGRA8 && !keepFormat) {
        // A grey with its alpha keeps its grey.
        if (downloaded == ImageFormat::RG8)
            image = ImageEditor::convertPixelFormat(image.get(), ImageFormat::R8);
        if (image)
            image = ImageEditor::convertPixelFormat(image.get(), ImageFormat::BGRA8);
    }
    if (!image)
        return false;
    const std::string absolute = FileSystem::makeAbsolutePath(path.c_str());
    FileType::TypeList psd;
    psd.add("psd");
    // A Photoshop document takes no one-channel image: it is widened to four channels at
    // the depth the texture had (a 16-bit grey reduced to 8 bits above comes back to 16).
    if (FileType::fileIsOfType(absolute.c_str(), psd)) {
        if (downloaded == ImageFormat::R8 && image->getDesc().format != ImageFormat::BGRA8)
            image = ImageEditor::convertPixelFormat(image.get(), ImageFormat::BGRA8);
        else if (downloaded == ImageFormat::R16)
            image = ImageEditor::convertPixelFormat(image.get(), ImageFormat::RGBA16);
        if (!image)
            return false;
    }
    return ImageLoader::writeFile(image.get(), absolute.c_str());
}

}  // namespace qorv
