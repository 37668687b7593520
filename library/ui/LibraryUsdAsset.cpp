/*
 * Exports the editor's scene or selection as the USD file of an object asset and draws the
 * previews from that file. The create-asset window receives two callbacks that share one static
 * path: the export stores the expanded file name there, and the preview loads whatever it names.
 * The export therefore has to run before the preview, and a later export redirects all previews
 * after it.
 */
#include "library/ui/LibraryUsdAsset.h"

#include "core/FileSystem.h"
#include "core/Log.h"
#include "image/Image.h"
#include "io/USDExport.h"
#include "io/USDScenePreviewer.h"
#include "library/ui/CreateAssetWindow.h"
#include "scene/DocumentSceneObject.h"
#include "scene/Editor.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"
#include "scene/SceneOutline.h"
#include "scene/SceneWindow.h"

namespace qorv {

namespace LibraryUsdAsset {

std::string& writtenPath()
{
    static std::string sPath;
    return sPath;
}

std::string defaultName(const Editor& editor)
{
    if (const auto* window = editor.getWindow<SceneWindow>("scene"))
        if (SceneOutline* outline = window->getOutline(); outline && outline->getSelectedCount() == 1) {
            // The filtered list is checked again on its own; a different size, a null entry or an
            // unnamed object falls through to the scene's name.
            const std::vector<SmartReference<SceneObject>> selected = outline->getSelectedFiltered();
            if (selected.size() == 1 && selected.front() && !selected.front()->name.empty())
                return selected.front()->name;
        }
    const Scene* scene = editor.getScene();
    if (scene && !scene->getPath().empty()) {
        // The extension goes first, then the folder: "/rooms/Desk.lqscene" becomes "/rooms/Desk"
        // and then "Desk".
        const std::string name =
            FileSystem::removeDirectory(FileSystem::removeFileExtension(scene->getPath().c_str()).c_str());
        if (!name.empty())
            return name;
    }
    return "Object";
}

bool serialize(bool selectedOnly, const std::string& contents, const std::string& name,
               std::vector<std::string>& dependencies)
{
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    const DocumentSceneObject* document = scene ? scene->document : nullptr;
    if (!document)
        return false;
    USDExport::Options options;
    // The document's options are copied before the overrides below, which would otherwise be
    // overwritten; the document itself stays unchanged.
    options.exporter = document->exportOptions[ExportUSD];
    std::string& path = writtenPath();
    // No separator is added, so contents must end in a slash. This assigns the shared string
    // through the reference, so the path stays recorded even when the export fails further down.
    path = contents + name + ".usdc";
    FileSystem::expandPathVariables(path);
    options.exporter.outputPath = path;
    // The asset carries its own texture copies; library textures stay references, so
    // the assets they come from are fetched with it.
    options.fileReferences = 1;
    options.existingTextures = USDExport::Options::Overwrite;
    options.libraryAsset = true;
    options.exporter.switches[ExporterOptions::Unstored] = selectedOnly;
    options.scene = scene;

    std::string resources = contents + "Resources";
    FileSystem::expandPathVariables(resources);
    {
        // The expanded path is the library's own: no variable in a name expands again.
        FileSystem::LiteralPathScope literal;
        if (!FileSystem::folderExists(resources.c_str()) && !FileSystem::createFolder(resources.c_str())) {
            Log::error("Invalid file path, unable to create resources folder for assets.");
            return false;
        }
    }
    options.exporter.resourcePath = resources;
    if (!USDExport::write(options)) {
        Log::error("cannot write to usd file '%s'", path.c_str());
        return false;
    }
    // Read only after a successful write and appended, so entries the caller already had are kept
    // and a failed export adds none.
    const std::vector<std::string>& refs = USDExport::getLibraryRefs();
    dependencies.insert(dependencies.end(), refs.begin(), refs.end());
    return true;
}

SmartReference<Image> thumbnail(int32_t width, int32_t height, int32_t samples)
{
    SmartReference<USDScenePreviewer> previewer(new USDScenePreviewer());
    previewer->setSampleCount(samples);
    bool loaded = false;
    {
        FileSystem::LiteralPathScope literal;
        loaded = previewer->loadUSDFile(writtenPath().c_str());
    }
    return loaded ? previewer->drawPreview(width, height) : SmartReference<Image>();
}

bool open(bool selectedOnly)
{
    if (!Editor::Main) {
        Log::error("no editor to save a USD object asset from");
        return false;
    }
    // Without this, a preview drawn before the new export runs would show the file of the previous
    // one.
    writtenPath().clear();
    // The name is taken now, but the scene is looked up again when the callback runs, so the asset
    // holds the scene as it is at Save. selectedOnly is captured by value because that can be
    // after this function has returned.
    return CreateAssetWindow::open(
        Library::AssetType::Object, defaultName(*Editor::Main),
        [selectedOnly](const std::string& contents, const std::string& name, std::vector<std::string>& dependencies) {
            return serialize(selectedOnly, contents, name, dependencies);
        },
        [](int32_t width, int32_t height) { return thumbnail(width, height, USDScenePreviewer::kSamples); });
}

}  // namespace LibraryUsdAsset

}  // namespace qorv
