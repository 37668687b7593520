#include "texproject/ui/PaintExportRun.h"

#include "core/FileSystem.h"
#include "core/Log.h"
#include "image/Image.h"
#include "image/ImageEditor.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/Material.h"
#include "material/MaterialLinker.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"
#include "texproject/LayerProject.h"
#include "texproject/PainterSceneObject.h"
#include "texproject/ui/PainterExportPanels.h"
#include "texproject/ui/PainterProjectMapsPanel.h"

#include <cstring>

namespace qorv {

namespace {

constexpr uint32_t kExportChannels = 24;

bool exportFormatIsPerceptual(uint32_t finalFormat) { return finalFormat % 2 == 0 && finalFormat < 8; }

// Whether red, green and blue all come from perceptual (sRGB) channels.
bool exportOutputSRGB(const LayerProject& project, const PaintExport::Asset& asset)
{
    for (uint32_t c = 0; c < 3; ++c) {
        const uint32_t channel = asset.getChannelByRGBA(c);
        if (channel >= kExportChannels || !exportFormatIsPerceptual(project.options.finalFormats[channel]))
            return false;
    }
    return true;
}

// The channel's texture on the painting tile read back as 8 bits per component; null
// without one.
SmartReference<Image> exportChannelImage(const LayerProject& project, uint32_t channel, size_t tileIndex, bool sRGB)
{
    const TextureResourceSet* set = project.getChannelSet(int32_t(channel));
    if (!set || tileIndex >= set->getEntries().size() || !set->getEntries()[tileIndex])
        return SmartReference<Image>();
    SmartReference<Image> image = LayerPaintSupport::downloadTexture(set->getEntries()[tileIndex].get(), false);
    if (!image)
        return image;
    const uint8_t format = image->getDesc().format;
    if (format == ImageFormat::R8 || format == ImageFormat::RG8 || format == ImageFormat::BGRA8) {
        if (sRGB)
            ImageEditor::linearTosRGB(image.get());
        return image;
    }
    return ImageEditor::convertPixelFormat16to8bit(image.get(), true, sRGB);
}

// Component `component` (0 red to 3 alpha) of a source pixel; false for formats that add
// nothing.
bool exportSourceComponent(const Image& source, size_t pixel, uint32_t component, uint8_t& value)
{
    const uint8_t* p = source.getData();
    switch (source.getDesc().format) {
    case ImageFormat::R8: value = p[pixel]; return true;
    case ImageFormat::RG8: value = p[2 * pixel]; return true;
    case ImageFormat::BGRA8: value = p[4 * pixel + (component < 3 ? 2 - component : 3)]; return true;
    default: return false;
    }
}

}  // namespace

namespace PaintExportRun {

SmartReference<Image> buildAssetImage(const LayerProject& project, const PaintExport::Asset& asset, size_t tileIndex)
{
    const auto& tiles = project.getPaintingTiles();
    if (tileIndex >= tiles.size())
        return SmartReference<Image>();
    const PaintingTile& tile = tiles[tileIndex];
    const bool gray = asset.type == PaintExport::kAssetGrayscale;
    const bool sRGB = exportOutputSRGB(project, asset);
    SmartReference<Image> sources[kExportChannels];
    for (uint32_t slot = 0; slot < 4; ++slot) {
        const uint32_t channel = asset.channels[slot];
        if (channel < kExportChannels && project.channels.has(int32_t(channel)))
            sources[channel] = exportChannelImage(project, channel, tileIndex, sRGB);
    }
    SmartReference<Image> out(
        Image::create(ImageDesc(tile.width, tile.height, gray ? ImageFormat::R8 : ImageFormat::BGRA8), "export"));
    if (!out || !out->getData())
        return SmartReference<Image>();
    std::memset(out->getData(), 0xFF, size_t(out->getDataSize()));
    const size_t pixels = size_t(tile.width) * tile.height;
    for (uint32_t component = 0; component < (gray ? 1u : 4u); ++component) {
        const uint32_t channel = asset.getChannelByRGBA(component);
        if (channel >= kExportChannels || !sources[channel])
            continue;
        const Image& source = *sources[channel];
        if (source.getDesc().width != tile.width || source.getDesc().height != tile.height)
            continue;
        uint8_t* target = out->getData();
        for (size_t i = 0; i < pixels; ++i) {
            uint8_t value = 0;
            if (!exportSourceComponent(source, i, component, value))
                break;
            if (gray)
                target[i] = value;
            else
                target[4 * i + (component < 3 ? 2 - component : 3)] = value;
        }
    }
    return out;
}

// The base name and the suffixes come from the project file: a separator or a control
// character in them would name a file outside the export folder (or no file), so they
// become '_' and the name stays one entry of the folder.
static std::string exportSafeFileName(std::string name)
{
    for (char& c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '_';
    if (name.empty() || name == "." || name == "..")
        name = "_" + name;
    return name;
}

// The settings keep the folder relative to the project folder (the panel stores it so):
// resolved here, not against the process's working folder.
static std::string exportFolder(const PaintExport::Settings& settings)
{
    return PaintExport::sanitizePath(FileSystem::makeAbsolutePath(settings.expPath.c_str()));
}

std::string assetPath(const LayerProject& project, const PaintExport::Settings& settings,
                      const PaintExport::Asset& asset, const PaintingTile& tile)
{
    const uint32_t naming = uint32_t(project.options.tmode);
    return exportFolder(settings) +
           exportSafeFileName(PaintExport::buildAssetFilename(naming, settings, asset, tile));
}

std::vector<std::string> exportAllAssets(LayerProject& project, const PaintExport::Settings& settings)
{
    std::vector<std::string> written;
    const std::string folder = exportFolder(settings);
    if (!folder.empty() && !FileSystem::createFolder(folder.c_str())) {
        Log::error("Texture export of '%s': the folder %s cannot be made", project.name.c_str(), folder.c_str());
        return written;
    }
    const auto& tiles = project.getPaintingTiles();
    for (const PaintExport::Asset& asset : settings.assets)
        for (size_t i = 0; i < tiles.size(); ++i) {
            const std::string path = assetPath(project, settings, asset, tiles[i]);
            SmartReference<Image> image = buildAssetImage(project, asset, i);
            // The map's 16-bit choice holds for the writers that store 16 bits (PNG, PSD);
            // the packed values are widened as they stand.
            if (image && asset.sixteenBit && (asset.format == "png" || asset.format == "psd"))
                image = ImageEditor::convertPixelFormatTo16bit(image.get(), ImageFormat::COUNT, false);
            Log::info("writing image %s", path.c_str());
            if (image && ImageLoader::writeFile(image.get(), path.c_str()))
                written.push_back(path);
            else
                Log::error("Texture export of '%s': %s was not written", project.name.c_str(), path.c_str());
        }
    return written;
}

bool exportAllMaterials(LayerProject& project, const PaintExport::Settings& settings, bool collapse)
{
    const std::vector<std::string> written = exportAllAssets(project, settings);
    if (written.empty()) {
        Log::error("Texture export of '%s' wrote no image; no material was made", project.name.c_str());
        return false;
    }
    if (collapse && !MaterialLinker::kChangesMaterials) {
        // The project would go while its materials still lack the written textures.
        Log::error("Collapse of '%s': materials cannot take the exported textures yet; the images are in %s and "
                   "the project is kept",
                   project.name.c_str(), settings.expPath.c_str());
        return false;
    }
    // What each channel's texture is and which component of its file holds it.
    const TextureResource* textures[kExportChannels] = {};
    SmartReference<TextureResource> kept[kExportChannels];
    uint32_t selection[kExportChannels] = {};
    uint32_t mask = 0;
    const auto& tiles = project.getPaintingTiles();
    for (const PaintExport::Asset& asset : settings.assets) {
        if (tiles.empty())
            break;
        const std::string path = assetPath(project, settings, asset, tiles.front());
        SmartReference<Resource> loaded = TextureResource::create(path.c_str(), rux::TextureDesc(), 5, false);
        auto* texture = loaded && loaded->getType() == TextureResource::kType
                            ? static_cast<TextureResource*>(loaded.get())
                            : nullptr;
        for (uint32_t slot = 0; slot < 4; ++slot) {
            const uint32_t channel = asset.channels[slot];
            if (channel >= kExportChannels)
                continue;
            const bool packedColour = asset.type <= PaintExport::kAssetRGBA && slot == 0;
            selection[channel] = packedColour                                  ? 4
                                 : asset.type == PaintExport::kAssetRGBPlusA ? 3
                                 : asset.type == PaintExport::kAssetGrayscale ? 0
                                                                              : slot;
            kept[channel] = SmartReference<TextureResource>(texture);
            textures[channel] = texture;
            mask |= 1u << channel;
        }
    }
    MaterialLinker linker = project.makeMaterialLinker();
    Scene* scene = project.owner ? project.owner->scene : nullptr;
    for (const Material* linked : project.linkedMaterials) {
        if (!linked)
            continue;
        const Material* target = linked;
        if (!collapse && scene) {
            SmartReference<Material> copy =
                scene->materials.create((linked->name + "_export").c_str(), linked->toString().c_str(), true);
            target = copy.get();
        }
        linker.clearTextures(target, true);
        linker.linkCustomTextures(target, mask, textures, selection, true);
    }
    return true;
}

}  // namespace PaintExportRun

void registerTexProjectExport()
{
    PainterSceneObject::exportAllMaterials = [](LayerProject& project, bool collapse) {
        return PaintExportRun::exportAllMaterials(project, project.getExportSettings(), collapse);
    };
    PainterExportPanels::install();
    PainterProjectMapsPanel::install();
}

}  // namespace qorv
