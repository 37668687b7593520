#include "texproject/ui/PaintExportRun.h"

#include "app/Progress.h"
#include "core/AtomicFile.h"
#include "core/Resource.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "image/Image.h"
#include "image/ImageEditor.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "image/texture/TextureTileUtils.h"
#include "material/Material.h"
#include "material/MaterialLinker.h"
#include "scene/Editor.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"
#include "texproject/InputMap.h"
#include "texproject/LayerProject.h"
#include "texproject/PainterSceneObject.h"
#include "texproject/ui/PainterExportPanels.h"
#include "texproject/ui/PainterLinkedMaterialsPanel.h"
#include "texproject/ui/PainterProjectMapsPanel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <set>

namespace qorv {

namespace {

constexpr uint32_t kExportChannels = PaintExportRun::kAssetSourceChannels;
// The largest side an export writes (the device's largest texture).
constexpr uint32_t kExportMaxSide = 16384;

bool exportFormatIsPerceptual(uint32_t finalFormat) { return finalFormat % 2 == 0 && finalFormat < 8; }

// Whether red, green and blue all come from perceptual (sRGB) channels.
bool assetOutputSRGB(const LayerProject& project, const PaintExport::Asset& asset)
{
    for (uint32_t c = 0; c < 3; ++c) {
        const uint32_t channel = asset.getChannelByRGBA(c);
        if (channel >= kExportChannels || !exportFormatIsPerceptual(project.options.finalFormats[channel]))
            return false;
    }
    return true;
}

// Whether the map is written with 16 bits per component: only PNG and PSD store them.
bool assetOutput16Bit(const PaintExport::Asset& asset)
{
    return asset.sixteenBit && (asset.format == "png" || asset.format == "psd");
}

// The channel's texture on the painting tile read back at the output's depth (16 bits
// widened without decoding, or 8 bits dithered), encoded to sRGB when `sRGB`; null
// without one.
SmartReference<Image> buildChannelImage(const LayerProject& project, uint32_t channel, size_t tileIndex, bool sRGB,
                                         bool sixteen)
{
    const TextureResourceSet* set = project.getChannelSet(int32_t(channel));
    if (!set || tileIndex >= set->getEntries().size() || !set->getEntries()[tileIndex])
        return SmartReference<Image>();
    TextureResource* texture = set->getEntries()[tileIndex].get();
    SmartReference<Image> image = LayerPaintSupport::downloadTexture(texture, false);
    if (!image)
        return image;
    const uint8_t format = image->getDesc().format;
    const bool eightBit = format == ImageFormat::R8 || format == ImageFormat::RG8 || format == ImageFormat::BGRA8;
    // The bytes of an 8-bit sRGB texture are already encoded (the device encoded the
    // values on store); every other texture holds the values themselves.
    const bool encoded = eightBit && texture->getDesc().sRGB;
    const auto toOutputEncoding = [&](Image* im) {
        if (sRGB && !encoded)
            ImageEditor::linearTosRGB(im);
        else if (!sRGB && encoded)
            ImageEditor::sRGBToLinear(im);
    };
    if (sixteen) {
        if (eightBit)
            image = ImageEditor::convertPixelFormatTo16bit(image.get(), ImageFormat::COUNT, false);
        if (image)
            toOutputEncoding(image.get());
        return image;
    }
    if (eightBit) {
        toOutputEncoding(image.get());
        return image;
    }
    return ImageEditor::convertPixelFormat16to8bit(image.get(), true, sRGB);
}

// Where component `component` (0 red to 3 alpha) of a source pixel sits, in elements of
// the source's depth: every `stride`-th from `offset`. False for a source of the other
// depth or a format that adds nothing. One- and two-component sources give their value
// (the first component) to every component.
bool exportSourceLayout(uint8_t format, bool sixteen, uint32_t component, size_t& stride, size_t& offset)
{
    offset = 0;
    switch (format) {
    case ImageFormat::R8: stride = 1; return !sixteen;
    case ImageFormat::RG8: stride = 2; return !sixteen;
    case ImageFormat::BGRA8: stride = 4, offset = component < 3 ? 2 - component : 3; return !sixteen;
    case ImageFormat::R16: stride = 1; return sixteen;
    case ImageFormat::RG16: stride = 2; return sixteen;
    case ImageFormat::RGBA16: stride = 4, offset = component; return sixteen;
    default: return false;
    }
}

// Copies one component of every pixel from a source into the packed image: a grey
// image takes it as its only component; BGRA8 holds component c at byte 2 - c (alpha
// at 3), RGBA16 at word c. The layouts are looked up once: the loop is a strided copy.
template <typename T>
void exportPackComponent(const Image& source, Image& out, uint32_t component, bool gray, size_t pixels)
{
    constexpr bool sixteen = sizeof(T) == 2;
    size_t stride = 0, offset = 0;
    if (!exportSourceLayout(source.getDesc().format, sixteen, component, stride, offset))
        return;
    const T* from = reinterpret_cast<const T*>(source.getData()) + offset;
    const size_t outStride = gray ? 1 : 4;
    T* target = reinterpret_cast<T*>(out.getData()) + (gray ? 0 : (!sixteen && component < 3 ? 2 - component : component));
    for (size_t i = 0; i < pixels; ++i)
        target[i * outStride] = from[i * stride];
}

}  // namespace

namespace PaintExportRun {

AssetSources readAssetSources(const LayerProject& project, const PaintExport::Asset& asset, size_t tileIndex)
{
    AssetSources sources;
    if (tileIndex >= project.getPaintingTiles().size())
        return sources;
    const bool sRGB = assetOutputSRGB(project, asset);
    const bool sixteen = assetOutput16Bit(asset);
    for (uint32_t slot = 0; slot < 4; ++slot) {
        const uint32_t channel = asset.channels[slot];
        if (channel < kExportChannels && project.channels.has(int32_t(channel)) && !sources[channel])
            sources[channel] = buildChannelImage(project, channel, tileIndex, sRGB, sixteen);
    }
    return sources;
}

SmartReference<Image> packAssetImage(const LayerProject& project, const PaintExport::Asset& asset, size_t tileIndex,
                                     const AssetSources& sources)
{
    const auto& tiles = project.getPaintingTiles();
    if (tileIndex >= tiles.size())
        return SmartReference<Image>();
    const PaintingTile& tile = tiles[tileIndex];
    const bool gray = asset.type == PaintExport::kAssetGrayscale;
    const bool sixteen = assetOutput16Bit(asset);
    const uint8_t format = sixteen ? (gray ? ImageFormat::R16 : ImageFormat::RGBA16)
                                   : (gray ? ImageFormat::R8 : ImageFormat::BGRA8);
    SmartReference<Image> out(Image::create(ImageDesc(tile.width, tile.height, format), "export"));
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
        if (sixteen)
            exportPackComponent<uint16_t>(source, *out, component, gray, pixels);
        else
            exportPackComponent<uint8_t>(source, *out, component, gray, pixels);
    }
    return out;
}

SmartReference<Image> buildAssetImage(const LayerProject& project, const PaintExport::Asset& asset, size_t tileIndex)
{
    if (tileIndex >= project.getPaintingTiles().size())
        return SmartReference<Image>();
    return packAssetImage(project, asset, tileIndex, readAssetSources(project, asset, tileIndex));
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
std::string exportFolder(const PaintExport::Settings& settings)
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

// EXR files hold floats: the packed map becomes linear half floats (perceptual
// channels decoded), as the EXR writer takes no 8-bit images.
static SmartReference<Image> exportLinearHalfFloat(SmartReference<Image> image, bool sRGBEncoded)
{
    if (!image)
        return image;
    if (image->getDesc().format == ImageFormat::R8) {
        // One component: spread to grey, opaque.
        SmartReference<Image> wide(Image::create(
            ImageDesc(image->getDesc().width, image->getDesc().height, ImageFormat::BGRA8), "export"));
        if (!wide || !wide->getData())
            return SmartReference<Image>();
        const size_t pixels = size_t(image->getDesc().width) * image->getDesc().height;
        for (size_t i = 0; i < pixels; ++i) {
            uint8_t* p = wide->getData() + 4 * i;
            p[0] = p[1] = p[2] = image->getData()[i];
            p[3] = 255;
        }
        image = wide;
    }
    if (sRGBEncoded)
        ImageEditor::sRGBToLinear(image.get());
    return ImageEditor::convertPixelFormat(image.get(), ImageFormat::RGBA_FLOAT16);
}

// Through a temporary file renamed over the target, so an older export stays whole
// until the new one is. EXR keeps the alpha of the maps that pack one.
static bool writeAssetImage(Image& image, const PaintExport::Asset& asset, const std::string& path)
{
    // The general writer logs the file it writes; the stream below is ours to name.
    if (asset.format != "exr")
        return ImageLoader::writeFile(&image, path.c_str());
    Log::info("writing image %s", path.c_str());
    AtomicFileStream stream(path.c_str());
    if (!stream.valid())
        return false;
    const bool alpha = asset.getChannelByRGBA(3) != PaintExport::kNoChannel && asset.type != PaintExport::kAssetGrayscale;
    if (!ImageLoader::writeStreamEXR(&image, stream, alpha)) {
        stream.discard();
        return false;
    }
    return stream.commit();
}

// Steps of the run's progress besides two per file: making the project ready for the
// export size, compositing at it, and putting the project back.
constexpr uint64_t kExportPrepareSteps = 3, kExportRenderSteps = 4, kExportCleanUpSteps = 5;

// The run's progress: a level of a panel already open (a material export's), else a
// panel of its own. Its Cancel button is not heeded: a run always finishes what it
// started, so no project is left half exported.
class ExportProgress {
public:
    ExportProgress(const LayerProject& project, uint64_t total) : mNested(Progress::isOpen()), mTotal(total)
    {
        if (mNested)
            Progress::push("Texure Project Export");
        else
            Progress::open("Texure Project Export", true);
        Progress::setNameFormat("Exporting from %s", project.name.c_str());
        Progress::setProgress(uint64_t(0), mTotal);
    }
    ~ExportProgress()
    {
        if (mNested)
            Progress::pop();
        else
            Progress::close();
    }
    ExportProgress(const ExportProgress&) = delete;
    ExportProgress& operator=(const ExportProgress&) = delete;
    void step(uint64_t steps = 1)
    {
        mDone += steps;
        Progress::setProgress(mDone, mTotal);
    }

private:
    const bool mNested;
    const uint64_t mTotal;
    uint64_t mDone = 0;
};

// The project's options as the export renders them: sizes times the multiplier
// (truncated), no undersampling, the padding and the bump weight scaled with the sides.
static LayerProject::ProjectOptions prepareProjectOptions(const LayerProject::ProjectOptions& own, double m)
{
    LayerProject::ProjectOptions scaled = own;
    scaled.width = uint32_t(double(own.width) * m);
    scaled.height = uint32_t(double(own.height) * m);
    scaled.usampL = scaled.usampP = 1;
    scaled.b2nwt = float(double(own.b2nwt) * m);
    scaled.uvpad = uint32_t(std::lround(double(own.uvpad) * m));
    for (PaintingTileDesc& tile : scaled.tiles) {
        tile.width = uint32_t(double(tile.width) * m);
        tile.height = uint32_t(double(tile.height) * m);
    }
    return scaled;
}

// Every side the export renders, within 1..16384: the project's size, and the tiles'
// own sizes where the tile mode gives each tile one.
static bool exportSizesAcceptable(const LayerProject::ProjectOptions& own, double m)
{
    if (!std::isfinite(m) || m <= 0.0)
        return false;
    std::vector<uint32_t> sides = {own.width, own.height};
    if (own.tmode == LayerProject::kTileModeUDIM || own.tmode == LayerProject::kTileModeMultipleSets)
        for (const PaintingTileDesc& tile : own.tiles)
            sides.insert(sides.end(), {tile.width, tile.height});
    for (const uint32_t side : sides) {
        const double size = std::floor(double(side) * m);
        if (size < 1.0 || size > double(kExportMaxSide))
            return false;
    }
    return true;
}

// For the length of a run the project composites at the export size; its own options,
// tiles and textures come back when the scope ends, whatever path the run took. A
// project whose composite already is at the export size is left alone.
class ExportSizeScope {
public:
    ExportSizeScope(LayerProject& project, double m) : mProject(project), mOwn(project.options)
    {
        const LayerProject::ProjectOptions scaled = prepareProjectOptions(mOwn, m);
        // The live undersample leaves the final composite, the one the run reads, whole.
        if (scaled.width == mOwn.width && scaled.height == mOwn.height && mOwn.getViewportLOD() == 0 &&
            sameTileSizes(scaled)) {
            // A change still waiting for the next tick (a script's edits have none
            // between them) is composited first, or the files would miss it; so is a
            // project just read from a file, which has no channel textures yet.
            if (LayerProject::findRequest(&project) || project.channelSetsMissing()) {
                project.gatherLinkedMeshes(LayerProject::kUseFinal, false);
                project.recompositeImmediate(true, false, true, true, false);
            }
            return;
        }
        mActive = true;
        install(scaled);
    }
    ~ExportSizeScope()
    {
        if (mActive)
            install(mOwn);
    }
    ExportSizeScope(const ExportSizeScope&) = delete;
    ExportSizeScope& operator=(const ExportSizeScope&) = delete;

private:
    bool sameTileSizes(const LayerProject::ProjectOptions& scaled) const
    {
        for (size_t i = 0; i < scaled.tiles.size(); ++i)
            if (scaled.tiles[i].width != mOwn.tiles[i].width || scaled.tiles[i].height != mOwn.tiles[i].height)
                return false;
        return true;
    }
    // setProjectOptions rebuilds the tiles and the channel textures at the new size;
    // the padding it scales by the area is set back to the exact value, and the
    // composite is made now, as the run reads it back at once.
    void install(const LayerProject::ProjectOptions& options)
    {
        // The paint layers keep their surfaces: the composite samples them at any size,
        // and a resample there and back would cost the user's paint its detail.
        const bool kept = mProject.keepRasterizedSurfaces;
        mProject.keepRasterizedSurfaces = true;
        mProject.setProjectOptions(options);
        mProject.keepRasterizedSurfaces = kept;
        mProject.options.uvpad = options.uvpad;
        mProject.options.b2nwt = options.b2nwt;
        mProject.gatherLinkedMeshes(LayerProject::kUseFinal, true);
        // The input maps upload their kept images again for the new size.
        for (uint32_t id = 0; id < LayerProject::kInputMapCount; ++id)
            if (InputMap* map = mProject.getInputMap(id, true))
                map->onResolutionChanged();
        if (Compositor* compositor = mProject.getFinalCompositor())
            compositor->renderMissingInputMaps();
        mProject.recompositeImmediate(true, false, true, true, false);
    }

    LayerProject& mProject;
    const LayerProject::ProjectOptions mOwn;
    bool mActive = false;
};

SmartReference<Image> exportAssetImage(LayerProject& project, const PaintExport::Settings& settings, size_t index)
{
    if (index >= settings.assets.size())
        return SmartReference<Image>();
    if (!exportSizesAcceptable(project.options, double(settings.expMult))) {
        Log::error("Texture export of '%s': the size multiplier %g gives sizes outside 1 to %u", project.name.c_str(),
                   double(settings.expMult), kExportMaxSide);
        return SmartReference<Image>();
    }
    // The map is copied: the run may not keep a reference into settings a caller owns.
    const PaintExport::Asset asset = settings.assets[index];
    const ExportSizeScope exportSize(project, double(settings.expMult));
    return buildAssetImage(project, asset, 0);
}

// A missing export folder is made only when the user agrees (a headless run does).
static bool exportFolderAccepted(const std::string& folder)
{
    if (folder.empty() || FileSystem::folderExists(folder.c_str()) || !PainterSceneObject::askOkCancel)
        return true;
    std::string question = "Unable to find the texture project export folder \n \"" + folder +
                           "\"\n\nCreate folder and continue?";
    if (question.size() > 511)
        question.resize(511);
    return PainterSceneObject::askOkCancel("Texture Project Export failed!", question);
}

// Whatever already shows a written file (a material made by an earlier export, a
// texture the user loaded from the export folder) shows the new one; the editor's other
// external files are looked at too, as after any outside change.
static void exportReloadWritten(const std::vector<std::string>& written)
{
    if (Editor::Main)
        Editor::Main->reloadUserExternals();
    std::set<std::string> setKeys;
    for (const std::string& path : written) {
        Resource* known = Resource::get(path.c_str());
        if (known && known->getType() == TextureResource::kType && !static_cast<TextureResource*>(known)->reload())
            Log::warn("Texture export: %s was written but could not be read again", path.c_str());
        const std::string name = FileSystem::removeDirectory(path.c_str());
        int position = -1;
        if (name.size() < path.size() &&
            TextureTileUtils::findTileIdPosition(name.c_str(), position) == TextureTileUtils::TILE_ID_FOUND)
            setKeys.insert(TextureTileUtils::buildSetKey(path.substr(0, path.size() - name.size() - 1).c_str(),
                                                         name.c_str(), position));
    }
    // A UDIM set shown from the export folder takes tiles the run added.
    for (const std::string& key : setKeys) {
        Resource* known = Resource::get(key.c_str());
        if (known && known->getType() == TextureResourceSet::kType)
            static_cast<TextureResourceSet*>(known)->reloadIfModified();
    }
}

std::vector<std::string> exportAllAssets(LayerProject& project, const PaintExport::Settings& settings,
                                         bool* allWritten, const std::vector<UDIMTile>* onlyTiles)
{
    std::vector<std::string> written;
    if (allWritten)
        *allWritten = false;
    if (!exportSizesAcceptable(project.options, double(settings.expMult))) {
        Log::error("Texture export of '%s': the size multiplier %g gives sizes outside 1 to %u; nothing was written",
                   project.name.c_str(), double(settings.expMult), kExportMaxSide);
        return written;
    }
    const std::string folder = exportFolder(settings);
    if (!exportFolderAccepted(folder)) {
        Log::info("Texture export of '%s': the folder %s was not made; nothing was written", project.name.c_str(),
                  folder.c_str());
        return written;
    }
    if (!folder.empty() && !FileSystem::createFolder(folder.c_str())) {
        Log::error("Texture export of '%s': the folder %s cannot be made", project.name.c_str(), folder.c_str());
        return written;
    }
    const auto& tiles = project.getPaintingTiles();
    ExportProgress progress(project, tiles.size() * settings.assets.size() * 2 + 12);
    const bool recordLast = &settings == &project.getExportSettings() && !onlyTiles;
    bool failed = false;
    {
        const ExportSizeScope exportSize(project, double(settings.expMult));
        progress.step(kExportPrepareSteps + kExportRenderSteps);
        for (size_t i = 0; i < tiles.size(); ++i) {
            if (onlyTiles && std::find(onlyTiles->begin(), onlyTiles->end(), tiles[i].tile) == onlyTiles->end())
                continue;
            for (size_t m = 0; m < settings.assets.size(); ++m) {
                const PaintExport::Asset& asset = settings.assets[m];
                const std::string path = assetPath(project, settings, asset, tiles[i]);
                Progress::setNameFormat("Exporting %s", FileSystem::removeDirectory(path.c_str()).c_str());
                SmartReference<Image> image = buildAssetImage(project, asset, i);
                if (image && asset.format == "exr")
                    image = exportLinearHalfFloat(image, assetOutputSRGB(project, asset));
                progress.step();
                if (image && writeAssetImage(*image, asset, path)) {
                    written.push_back(path);
                    // The whole project's run (on its own settings, not a caller's copy)
                    // records where each map went.
                    if (recordLast) {
                        PaintExport::Asset& record = project.getExportSettings().assets[m];
                        record.lastFolder = folder;
                        record.lastFile = FileSystem::removeDirectory(path.c_str());
                    }
                } else {
                    // An older file of that name stays whole: the writer replaces it
                    // only once the new one is complete.
                    Log::error("Texture export of '%s': %s was not written", project.name.c_str(), path.c_str());
                    failed = true;
                }
                progress.step();
            }
        }
    }
    exportReloadWritten(written);
    progress.step(kExportCleanUpSteps);
    if (allWritten)
        *allWritten = !failed;
    return written;
}

// The written file as the materials read it: perceptual maps as sRGB (by the device's
// sRGB form at 8 bits, decoded on loading at 16), data maps linear.
static TextureResource* exportLoadWritten(const std::string& path, bool sRGB, bool sixteen)
{
    rux::TextureDesc desc;
    desc.sRGB = sRGB && !sixteen;
    const uint32_t flags = TextureFlags::MipFull | TextureFlags::TrackModification |
                           (sRGB && sixteen ? TextureFlags::SRGB : 0u);
    const bool known = Resource::get(path.c_str()) != nullptr;
    SmartReference<Resource> loaded = TextureResource::create(path.c_str(), desc, flags, false);
    auto* texture = loaded && loaded->getType() == TextureResource::kType ? static_cast<TextureResource*>(loaded.get())
                                                                          : nullptr;
    // The run read every known file again; one loaded as something else is made anew.
    if (texture && known) {
        const bool sameChoice = texture->issRGB() == TextureResource::issRGB(desc, flags) &&
                                texture->hasMips() == TextureResource::hasMips(desc, flags);
        if (!sameChoice)
            texture->reloadOrUpdateSampler(desc, flags);
    }
    return texture;
}

// A channel's files over the project's tiles as one UDIM set (tile numbers from the
// file names, siblings on disk found too); none when no tile has a file for it.
static SmartReference<TextureResourceSet> exportTileSet(
    const std::vector<std::array<SmartReference<TextureResource>, kExportChannels>>& textures, uint32_t channel)
{
    TextureResourceSet::TextureList list;
    for (const auto& tile : textures)
        if (tile[channel])
            list.push_back(tile[channel]);
    if (list.empty())
        return SmartReference<TextureResourceSet>();
    return TextureResourceSet::createAndScan(list);
}

// The material export's bar: the images run a level below it; then one step to start,
// four per output map (its files loaded, one per channel slot) and one per material.
class MaterialExportProgress {
public:
    MaterialExportProgress()
    {
        Progress::open("Texure Project Export", true);
        Progress::setName("Exporting Materials");
        Progress::setProgress(0.0f);
    }
    ~MaterialExportProgress()
    {
        Progress::setProgress(1.0f);
        Progress::close();
    }
    MaterialExportProgress(const MaterialExportProgress&) = delete;
    MaterialExportProgress& operator=(const MaterialExportProgress&) = delete;
    void start(uint64_t total)
    {
        mTotal = total;
        step();
    }
    void step(uint64_t steps = 1)
    {
        mDone += steps;
        Progress::setProgress(mDone, mTotal);
    }

private:
    uint64_t mTotal = 0, mDone = 0;
};

bool exportAllMaterials(LayerProject& project, const PaintExport::Settings& settings, bool collapse)
{
    MaterialExportProgress progress;
    bool allWritten = false;
    Progress::push("Images");
    const std::vector<std::string> written = exportAllAssets(project, settings, &allWritten);
    Progress::pop();
    progress.start(project.linkedMaterials.size() + 4 * settings.assets.size() + 1);
    if (written.empty()) {
        Log::error("Texture export of '%s' wrote no image; no material was made", project.name.c_str());
        return false;
    }
    // Per painting tile, what each channel's texture is; per channel, which component of
    // its file holds it. A later map replaces an earlier one's entry for a channel.
    const auto& tiles = project.getPaintingTiles();
    const bool perTileSets = project.options.tmode == LayerProject::kTileModeMultipleSets;
    const bool udim = project.options.tmode == LayerProject::kTileModeUDIM;
    const size_t loadedTiles = perTileSets || udim ? tiles.size() : std::min<size_t>(tiles.size(), 1);
    std::vector<std::array<SmartReference<TextureResource>, kExportChannels>> textures(loadedTiles);
    uint32_t selection[kExportChannels] = {};
    uint32_t mask = 0;
    for (const PaintExport::Asset& asset : settings.assets) {
        for (size_t t = 0; t < loadedTiles; ++t) {
            const std::string path = assetPath(project, settings, asset, tiles[t]);
            TextureResource* texture =
                exportLoadWritten(path, assetOutputSRGB(project, asset), assetOutput16Bit(asset));
            // The tile is known here; read from the file name it would be lost to a base
            // name holding a number of four digits ("crate2048_rough_1002.png").
            if (texture && udim)
                texture->setTile(tiles[t].tile.toUDIMIndex());
            for (uint32_t slot = 0; slot < 4; ++slot) {
                const uint32_t channel = asset.channels[slot];
                if (channel >= kExportChannels)
                    continue;
                const bool packedColour = asset.type <= PaintExport::kAssetRGBA && slot == 0;
                selection[channel] = packedColour                                  ? 4
                                     : asset.type == PaintExport::kAssetRGBPlusA ? 3
                                     : asset.type == PaintExport::kAssetGrayscale ? 0
                                                                                  : slot;
                textures[t][channel] = SmartReference<TextureResource>(texture);
                mask |= 1u << channel;
            }
        }
        progress.step(4);
    }
    // A UDIM project's materials read every tile's file of a channel, by tile number.
    SmartReference<TextureResourceSet> sets[kExportChannels];
    if (udim)
        for (uint32_t c = 0; c < kExportChannels; ++c)
            sets[c] = exportTileSet(textures, c);
    MaterialLinker linker = project.makeMaterialLinker();
    Scene* scene = project.owner ? project.owner->scene : nullptr;
    // Copies live in the scene's material set: without one they would be the linked
    // materials themselves, changed when the user asked for copies.
    if (!collapse && !scene) {
        Log::error("Texture export of '%s': the project is in no scene to hold material copies; none were made",
                   project.name.c_str());
        return false;
    }
    for (const Material* linked : project.linkedMaterials) {
        progress.step();
        if (!linked)
            continue;
        const Material* target = linked;
        if (!collapse) {
            SmartReference<Material> copy =
                scene->materials.create((linked->name + "_export").c_str(), linked->toString().c_str(), true);
            target = copy.get();
        }
        linker.clearTextures(target, true);
        if (udim) {
            linker.linkCustomTextureSets(target, mask, sets, selection, true);
            continue;
        }
        // With a texture set per material, each material takes its own tile's files (none
        // when it has no tile); otherwise every material takes the first tile's.
        size_t tileIndex = perTileSets ? loadedTiles : 0;
        if (perTileSets) {
            const UDIMTile tile = project.getTileForMaterial(linked);
            for (size_t t = 0; t < loadedTiles; ++t)
                if (tiles[t].tile == tile)
                    tileIndex = t;
        }
        const TextureResource* linkedTextures[kExportChannels] = {};
        if (tileIndex < loadedTiles)
            for (uint32_t c = 0; c < kExportChannels; ++c)
                if (TextureResource* texture = textures[tileIndex][c].get()) {
                    // A material's own set is not a UDIM tile of it.
                    if (perTileSets)
                        texture->setTile(0);
                    linkedTextures[c] = texture;
                }
        linker.linkCustomTextures(target, mask, linkedTextures, selection, true);
    }
    // The sub-meshes keep the materials they have: a collapse links the files into those
    // very materials, and handing one material every mesh of the project would take the
    // others' meshes from them.
    // The materials take what was written; a map that was not makes the run fail.
    return allWritten;
}

}  // namespace PaintExportRun

void registerTexProjectExport()
{
    PainterSceneObject::exportAllMaterials = [](LayerProject& project, bool collapse) {
        return PaintExportRun::exportAllMaterials(project, project.getExportSettings(), collapse);
    };
    PainterExportPanels::install();
    PainterProjectMapsPanel::install();
    PainterLinkedMaterialsPanel::install();
}

}  // namespace qorv
