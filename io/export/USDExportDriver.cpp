/*
 * Writes a scene to one USD file. The extension of the output path picks the encoding, a context
 * is set up with units, up axis and default prim, and a scene map then adds the objects to the
 * context's layer one after another. Saving comes last, as text, as binary crate or as a package
 * that holds the referenced files too. The layer is the shared state: the node writers fill it,
 * and packaging rewrites asset paths in it before it is turned into bytes.
 */
#include "io/export/USDExportScene.h"

#include "app/Progress.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/Units.h"
#include "io/usd/UsdAuthoring.h"
#include "io/usd/UsdaWriter.h"
#include "io/usd/UsdcWriter.h"
#include "io/usd/UsdzWriter.h"
#include "scene/DocumentSceneObject.h"
#include "scene/Scene.h"

#include <set>

namespace qorv {

namespace {

enum class UsdDriverFormat { Text, Crate, Package, Refused };

UsdDriverFormat usdDriverFormatOf(const std::string& path)
{
    const std::string extension = FileSystem::getFileExtension(path.c_str());
    if (extension == ".usdz")
        return UsdDriverFormat::Package;
    if (extension == ".usda" || extension == ".USDA")
        return UsdDriverFormat::Text;
    // The USD format lets a .usd file hold text or binary data; here it gets the binary crate
    // encoding.
    if (extension == ".usdc" || extension == ".usd" || extension == ".USDC" || extension == ".USD")
        return UsdDriverFormat::Crate;
    return UsdDriverFormat::Refused;
}

// Every asset-valued attribute whose file exists becomes a member of the package
// ("Resources/<file name>", numbered when two files share a name) and refers to it.
void usdDriverCollectPackageAssets(usd::PrimSpec& prim, const USDExportContext& context,
                                   std::vector<usd::UsdzMember>& members, std::map<std::string, std::string>& byFile,
                                   std::set<std::string>& names)
{
    for (usd::PropertySpec& p : prim.properties) {
        if (!p.defaultValue || p.defaultValue->type != "asset")
            continue;
        // Taken by reference, so that assigning to asset below changes the path stored in the
        // layer itself.
        for (std::string& asset : p.defaultValue->texts) {
            if (asset.empty())
                continue;
            // Relative paths count from the export folder: with the folder out, ./Resources/a.png
            // is looked up below out/Resources.
            const std::string file = FileSystem::makeAbsolutePath(asset.c_str(), (context.exportFolder + "/").c_str());
            // A file that is already packed is not read again; later references get the member
            // name chosen the first time.
            auto known = byFile.find(file);
            if (known != byFile.end()) {
                asset = known->second;
                continue;
            }
            std::string data;
            // On failure the attribute keeps its old path and the export goes on.
            if (FileSystem::readUserFile(file.c_str(), data, int64_t(1) << 31) != FileSystem::ReadStatus::Read) {
                Log::warning("USDExport::write - %s cannot be packaged: %s is not readable", p.name.c_str(),
                             file.c_str());
                continue;
            }
            const std::string fileName = FileSystem::removeDirectory(file.c_str());
            const std::string stem = FileSystem::removeFileExtension(fileName.c_str());
            const std::string extension = FileSystem::getFileExtension(fileName.c_str());
            std::string member = "Resources/" + fileName;
            // With wood.png in two folders, the first becomes Resources/wood.png and the second
            // Resources/wood_1.png.
            for (uint32_t n = 1; names.count(member); ++n)
                member = "Resources/" + stem + "_" + std::to_string(n) + extension;
            names.insert(member);
            members.push_back({member, std::move(data)});
            byFile[file] = member;
            asset = member;
        }
    }
    // The children share the same three containers, so member names stay unique over the whole
    // layer.
    for (auto& child : prim.children)
        usdDriverCollectPackageAssets(*child, context, members, byFile, names);
}

// Packaging alters the context: afterwards the asset paths of packed files name package members
// instead of files on disk.
bool usdDriverSave(USDExportContext& context, const std::string& path, UsdDriverFormat format)
{
    if (format == UsdDriverFormat::Text)
        return usd::writeUsdaFile(context.layer, path);
    if (format == UsdDriverFormat::Crate)
        return usd::writeUsdcFile(context.layer, path);
    // The crate layer goes first, as the package rules ask; its name follows the package's.
    const std::string layerName = FileSystem::removeFileExtension(FileSystem::removeDirectory(path.c_str()).c_str());
    std::vector<usd::UsdzMember> members(1);
    std::map<std::string, std::string> byFile;
    std::set<std::string> names;
    members[0].name = usd::makeValidIdentifier(layerName) + ".usdc";
    names.insert(members[0].name);
    usdDriverCollectPackageAssets(context.layer.root, context, members, byFile, names);
    // Has to follow the collection; bytes made earlier would still hold the paths from before
    // packaging.
    members[0].data = usd::writeUsdcBytes(context.layer);
    return usd::writeUsdzFile(members, path);
}

}  // namespace

// Returns whether the file was saved. Objects that fail are logged and the rest still go out, and
// a scene that is null or can't be mapped yields a file with little more than /World.
bool writeUSDScene(const USDExport::Options& options)
{
    const std::string& path = options.exporter.outputPath;
    const UsdDriverFormat format = usdDriverFormatOf(path);
    // Both lists are reached through USDExport and not through the context, so they are emptied
    // here to start each export without earlier entries.
    USDExport::getRenamedMaterials().clear();
    USDExport::getLibraryRefs().clear();
    const std::string folder = FileSystem::getDirectoryOf(path.c_str());
    if (format == UsdDriverFormat::Refused || path.empty() || !FileSystem::folderExists(folder.empty() ? "." : folder.c_str())) {
        Log::error("Invalid path for USD export: \"%s\" (.usda, .usdc, .usd or .usdz in an existing folder)",
                   path.c_str());
        return false;
    }

    USDExportContext context;
    context.options = options;
    context.exportFolder = folder.empty() ? std::string(".") : folder.substr(0, folder.size() - 1);
    context.resourcesFolder = options.exporter.resourcePath;
    // Trailing slashes go, but a lone / stays: out/tex// becomes out/tex.
    while (context.resourcesFolder.size() > 1 && context.resourcesFolder.back() == '/')
        context.resourcesFolder.pop_back();
    if (context.resourcesFolder.empty())
        context.resourcesFolder = context.exportFolder + "/Resources";
    // Written back so that code reading the options sees the same folder as code reading the
    // context.
    context.options.exporter.resourcePath = context.resourcesFolder;

    float scale = 1.0f;
    if (options.scene && options.scene->document) {
        context.sceneUnits = options.scene->document->sceneUnits;
        scale = options.scene->document->globalScale;
    }
    usd::Layer& layer = context.layer;
    layer.documentation = "Exported from Quorvane Lantrix 5.02.";
    layer.upAxis = "Y";
    layer.metersPerUnit = (double)(Units::getConversionFactor(context.sceneUnits, 2) * scale);
    layer.defaultPrim = "World";
    // Has to exist before the export loop, since createNode takes node 0 as done without making
    // its prim.
    usd::definePrim(layer, "/World", "Xform");

    SceneExportMapUSD map(context);
    // The options are set before map.init, which already reads selectedOnly.
    map.options.models = options.option(ExporterOptions::Models);
    map.options.lights = options.option(ExporterOptions::Lights);
    map.options.cameras = options.option(ExporterOptions::Cameras);
    map.options.skies = options.option(ExporterOptions::Skies);
    map.options.triangulate = options.option(ExporterOptions::Triangulate);
    map.options.selectedOnly = options.option(ExporterOptions::Unstored);
    map.options.subdivision = options.option(ExporterOptions::ApplySubdivisions);
    map.options.displacement = options.option(ExporterOptions::ApplyDisplacement);

    Progress::open("Exporting USD file...", true);
    if (!options.scene || !map.init(options.scene->root)) {
        Log::warning("USDExport::write - !sceneExportMapUSD.init");
    } else {
        const uint32_t count = map.exportCount();
        uint32_t failed = 0;
        for (uint32_t j = 0; j < count; ++j) {
            if (!map.configureExportNodeUSD(j)) {
                Log::warning("USDExport::write - !configureExportNodeUSD for %u of %u", j, count);
                ++failed;
            }
            Progress::setProgress((float)j / (float)count);
        }
        if (failed == 0)
            Log::info("Generated %u usd objects", count);
    }
    const bool saved = usdDriverSave(context, path, format);
    Progress::close();
    if (!saved)
        Log::error("Unable to write USD file \"%s\"", path.c_str());
    return saved;
}

}  // namespace qorv
