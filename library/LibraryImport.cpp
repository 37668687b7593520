// Which files become which user assets, and the texture import.

#include "library/LibraryHelper.h"

#include "core/FileSystem.h"
#include "core/Log.h"
#include "image/Image.h"
#include "image/ImageEditor.h"
#include "image/codecs/ImageLoader.h"
#include "library/LibraryNames.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace qorv {

namespace {

// Lowers one byte at a time; the cast keeps bytes of 128 and above from reaching tolower as
// negative values, which is undefined.
std::string lowerImportText(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

struct ImportExtension {
    const char* extension;
    Library::AssetType type;
};

// Entries are in lower case with their leading dot, because the lookup lowers the file's extension
// and compares the whole text. "photo.JPG" therefore matches ".jpg", while "photo.jpeg" has no
// entry and gives Unknown.
constexpr ImportExtension kImportExtensions[] = {
    {".tga", Library::AssetType::Texture},    {".dds", Library::AssetType::Texture},
    {".psd", Library::AssetType::Texture},    {".psb", Library::AssetType::Texture},
    {".tif", Library::AssetType::Texture},    {".png", Library::AssetType::Texture},
    {".jpg", Library::AssetType::Texture},    {".pfm", Library::AssetType::Texture},
    {".hdr", Library::AssetType::Texture},    {".exr", Library::AssetType::Texture},
    {".qimg", Library::AssetType::Texture},   {".lqmat", Library::AssetType::Material},
    {".lqsky", Library::AssetType::Sky},      {".smartmat", Library::AssetType::SmartMaterial},
    {".smartmask", Library::AssetType::SmartMask}, {".lqtool", Library::AssetType::Brush},
    {".usda", Library::AssetType::Object},    {".usdc", Library::AssetType::Object},
};

// The preview of an image file: drawn by the device when the program fills the hook,
// else the picture scaled to the size, in 8-bit colour.
SmartReference<Image> importedTexturePreview(const std::string& path, int32_t width, int32_t height)
{
    // The hook's result is returned as it is, even when null; the processor path below is not
    // tried after it.
    if (LibraryHelper::drawTexturePreview)
        return LibraryHelper::drawTexturePreview(path, width, height);
    SmartReference<Image> image = ImageLoader::readFile(path.c_str());
    // Non-positive sizes have to stop here, since the casts below would turn them into huge
    // unsigned ones. They log the same message as a file that cannot be read.
    if (!image || width <= 0 || height <= 0) {
        Log::error("unable to load texture: (%s)", path.c_str());
        return SmartReference<Image>();
    }
    return ImageEditor::resize(image.get(), uint32_t(width), uint32_t(height), true, ImageFormat::BGRA8);
}

}  // namespace

LibraryHelper::ImagePreview LibraryHelper::drawTexturePreview = nullptr;
LibraryHelper::Importer LibraryHelper::importMaterial = nullptr;
LibraryHelper::Importer LibraryHelper::importSkyBox = nullptr;
LibraryHelper::Importer LibraryHelper::importSmartLayer = nullptr;
LibraryHelper::Importer LibraryHelper::importBrush = nullptr;
LibraryHelper::Importer LibraryHelper::importUsdObject = nullptr;

bool LibraryHelper::isSupportedImportType(const std::string& path)
{
    // Derived from the same table as the type, so the two answers cannot disagree.
    return getDefaultAssetType(path) != Library::AssetType::Unknown;
}

Library::AssetType LibraryHelper::getDefaultAssetType(const std::string& path)
{
    const std::string extension = lowerImportText(FileSystem::getFileExtension(path.c_str()));
    for (const ImportExtension& known : kImportExtensions)
        if (extension == known.extension)
            return known.type;
    return Library::AssetType::Unknown;
}

// The parameter is a copy, so it can be lowered in place. Whole names are compared: "Smart
// Materials" gives SmartMaterial, while the singular "material" gives Unknown.
Library::AssetType LibraryHelper::getAssetTypeFromName(std::string name)
{
    name = lowerImportText(std::move(name));
    const std::pair<const char*, Library::AssetType> names[] = {
        {"materials", Library::AssetType::Material},
        {"skies", Library::AssetType::Sky},
        {"textures", Library::AssetType::Texture},
        {"smart materials", Library::AssetType::SmartMaterial},
        {"smart masks", Library::AssetType::SmartMask},
        {"brushes", Library::AssetType::Brush},
        {"objects", Library::AssetType::Object},
    };
    for (const auto& [word, type] : names)
        if (name == word)
            return type;
    return Library::AssetType::Unknown;
}

bool LibraryHelper::getLoadPath(const Library::Node* node, std::string& out)
{
    if (!node)
        return false;
    // The name is appended directly, so this relies on the contents path ending in a separator.
    const std::string base = Library::getContentsPath(node) + node->name;
    using Type = Library::AssetType;
    switch (node->type) {
    case Type::Scene: out = base + ".lqscene"; return true;
    case Type::Material: out = base + ".lqmat"; return true;
    case Type::Sky: out = base + ".lqsky"; return true;
    case Type::Texture: out = base + (node->extension.empty() ? ".qimg" : node->extension); return true;
    case Type::SmartMaterial: out = base + ".smartmat"; return true;
    case Type::SmartMask: out = base + ".smartmask"; return true;
    // The one case that looks at the disk, so its answer can change when the brush's files do.
    case Type::Brush: out = base + (FileSystem::fileExists((base + ".lqtool").c_str()) ? ".lqtool" : ".json"); return true;
    case Type::Object: out = base + (node->extension.empty() ? ".usdc" : node->extension); return true;
    default: return false;
    }
}

void LibraryHelper::findUnknownType(Library::Node* node)
{
    if (!node)
        return;
    const std::string base = Library::getContentsPath(node) + node->name;
    if (FileSystem::fileExists((base + ".usda").c_str()) || FileSystem::fileExists((base + ".usdc").c_str())) {
        // The type is set before saving so that the description is written with the new one. When
        // neither file exists, the node and its description stay untouched.
        node->type = Library::AssetType::Object;
        Library::saveLocalChanges(node);
    }
}

// Works on the name without its extension: "Dots_8x.png" becomes "Dots_8x", and the text after the
// last underscore, "8x", is read up to the x, giving 8.
int32_t LibraryHelper::getImageFrameCount(const std::string& path)
{
    std::string stem = FileSystem::removeFileExtension(path.c_str());
    if (stem.empty())
        return -1;
    if (stem.back() == 'X')
        stem.back() = 'x';
    // The count is the file name's: an underscore in a folder name holds none.
    const size_t underscore = stem.rfind('_');
    // Both kinds of slash are accepted as folder separators. In "pack_8x/Dotsx.png" the last
    // underscore lies before the slash, so the result is -1 and not 8.
    const size_t slash = stem.find_last_of("/\\");
    if (stem.back() != 'x' || underscore == std::string::npos || (slash != std::string::npos && slash > underscore))
        return -1;
    // As C's "%i" reads it (0x hexadecimal, leading 0 octal), saturated rather than
    // undefined when it overflows.
    const char* digits = stem.c_str() + underscore + 1;
    char* end = nullptr;
    // Base 0 picks the radix from the prefix, so "Dots_010x" is octal and gives 8, and
    // "Dots_0x10x" gives 16, with the final x ending the number.
    const long long count = std::strtoll(digits, &end, 0);
    // Nothing was read, as in "Dots_x.png". This test tells a missing number from a real 0.
    if (end == digits)
        return -1;
    // strtoll stops at the limits of long long, and these tests narrow that to 32 bits:
    // "Dots_5000000000x" gives 2147483647.
    if (count > INT32_MAX)
        return INT32_MAX;
    if (count < INT32_MIN)
        return INT32_MIN;
    return int32_t(count);
}

void LibraryHelper::importTexture(ImportAssetData& data)
{
    Library* library = Library::get();
    if (!library) {
        Log::error("no content library to import %s into", data.path.c_str());
        return;
    }
    // The extension is not lowered here, and the copied file and the description get the same
    // text. getLoadPath later builds the file's name from that recorded extension.
    const std::string extension = FileSystem::getFileExtension(data.path.c_str());
    // The extension names the asset's main file: one that could leave the contents
    // folder or not read back from the description is refused.
    if (!LibraryNames::isSafeExtension(extension)) {
        Log::error("cannot import %s as a texture: its extension is not one of an image file", data.path.c_str());
        return;
    }
    data.details.extension = extension;
    // The path and extension are captured by value below, so neither function depends on data
    // staying alive or unchanged.
    const std::string source = data.path;
    library->createUserAsset(
        Library::AssetType::Texture,
        [source, extension](const std::string& contents, const std::string& name, std::vector<std::string>&) {
            const std::string target = contents + name + extension;
            // The user's path is taken as written; the target is the library's own.
            std::string expanded = target;
            // The library variable in the target is expanded before the literal scope begins,
            // since inside that scope paths are taken as written.
            FileSystem::expandPathVariables(expanded);
            // Lasts until the function returns and so covers the copy. A source file whose name
            // contains percent signs is then opened under that very name instead of being
            // expanded.
            FileSystem::LiteralPathScope literal;
            // The result of the copy is the result of the serialize step, so a failed copy is
            // reported to createUserAsset. The list of kept files is left alone.
            return FileSystem::copyFile(source.c_str(), expanded.c_str());
        },
        [source](int32_t width, int32_t height) { return importedTexturePreview(source, width, height); },
        data.details);
}

}  // namespace qorv
