/*
 * Turns material, sky, smart layer and USD files into user assets of the main library. The
 * importers share one course: find the library, load the file into an object, stop with a log
 * entry if that fails, then have the asset written. Material, sky and USD imports pass
 * createUserAsset one callback that writes the main file and one that draws a preview, while smart
 * layers go through LibrarySmartLayers. Paths picked by the user are opened inside a
 * LiteralPathScope, and library paths have their variables expanded before such a scope begins.
 */
#include "library/ui/LibraryImports.h"

#include "app/WindowSystem.h"
#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/Log.h"
#include "io/USDScenePreviewer.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "library/LibraryNames.h"
#include "material/MatField.h"
#include "material/Material.h"
#include "material/MaterialSet.h"
#include "material/MaterialSubroutine.h"
#include "library/ui/LibraryPreviews.h"
#include "library/ui/LibrarySmartLayers.h"
#include "render/SkyBoxResource.h"
#include "scene/Editor.h"
#include "scene/MaterialWindow.h"
#include "scene/Scene.h"
#include "scene/sky/SkyBoxSceneObject.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/PainterSceneObject.h"
#include "texproject/SmartMaterial.h"

#include <string>
#include <vector>

namespace qorv {

namespace {

// Smart layers read their emissive content only into a project that has the channel.
constexpr int32_t kSmartImportEmissiveChannel = 13;

// The program's library, or null (logged) before there is one.
Library* libraryForImport(const ImportAssetData& data)
{
    Library* library = Library::get();
    if (!library)
        Log::error("no content library to import %s into", data.path.c_str());
    return library;
}

// Copies the imported file as the asset's main file; the target is the library's own.
bool copyImportedMainFile(const std::string& source, const std::string& contents, const std::string& name,
                          const std::string& extension)
{
    // The parts are joined as they come: contents must end in a separator and the extension must
    // bring its own dot.
    std::string target = contents + name + extension;
    FileSystem::expandPathVariables(target);
    FileSystem::LiteralPathScope literal;
    return FileSystem::copyFile(source.c_str(), target.c_str());
}

}  // namespace

void updateMaterialDeps(const SmartReference<Material>& material, const std::string& path)
{
    if (!material)
        return;
    // Copies go beside the material file. For a material at "/lib/Oak/contents/Oak.lqmat", the
    // texture "/in/wood.png" is copied to "/lib/Oak/contents/wood.png".
    const std::string folder = FileSystem::getDirectoryOf(path.c_str());
    for (uint32_t slot = 0; slot < 16; ++slot) {
        const MaterialSubroutine* subroutine = material->getSubroutine(slot);
        if (!subroutine)
            continue;
        for (size_t f = 0; f < subroutine->getFieldCount(0); ++f) {
            // Fields of other kinds give null in the cast and are passed over, as are texture
            // fields without a set.
            auto* field = dynamic_cast<MatFieldTextures*>(subroutine->getField(f, 0));
            const TextureResourceSet* set = field ? field->getTextures() : nullptr;
            if (!set)
                continue;
            // A copy of the list: re-pointing the field replaces its set.
            const TextureResourceSet::TextureList textures = set->getEntries();
            for (const SmartReference<TextureResource>& texture : textures) {
                if (!texture)
                    continue;
                // The resource's name serves as its source path. A texture whose name is empty or
                // matches no file stays as it is.
                const std::string source = texture->getName();
                FileSystem::LiteralPathScope literal;
                if (source.empty() || !FileSystem::fileExists(source.c_str()))
                    continue;
                const std::string copy = folder + FileSystem::removeDirectory(source.c_str());
                // An existing copy (a second texture of the same file name) is shared.
                FileSystem::copyFile(source.c_str(), copy.c_str());
                // The copy is loaded with the description and flags of the texture it replaces, so
                // the field keeps the same texture settings. If it does not load as a texture, the
                // field keeps pointing at the source file.
                SmartReference<Resource> loaded =
                    TextureResource::create(copy.c_str(), texture->getTexture().getDesc(), texture->getFlags(), true);
                if (loaded && loaded->getType() == TextureResource::kType)
                    field->setTexture(SmartReference<TextureResource>(static_cast<TextureResource*>(loaded.get())), true);
            }
        }
    }
}

void importLibraryMaterial(const ImportAssetData& data)
{
    Library* library = libraryForImport(data);
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    if (!library)
        return;
    SmartReference<Material> material;
    if (scene) {
        FileSystem::LiteralPathScope literal;
        // The material joins the editor's own scene here, so the function has to take it out again
        // at its end. Without a scene the material stays null and the import ends in the error
        // below.
        material = scene->materials.createFromLQMat("importassetmat", data.path.c_str(), true);
    }
    if (!material) {
        Log::error("unable to load material (%s)", data.path.c_str());
        return;
    }
    const bool copyDependencies = data.copyDependencies;
    // Both callbacks hold a reference to the material, so it lives as long as they do.
    library->createUserAsset(
        Library::AssetType::Material,
        [material, copyDependencies](const std::string& contents, const std::string& name, std::vector<std::string>&) {
            std::string target = contents + name + ".lqmat";
            FileSystem::expandPathVariables(target);
            // Re-pointing comes before the export, so that the written file names the copies
            // beside it and not the textures' first locations.
            if (copyDependencies)
                updateMaterialDeps(material, target);
            FileSystem::LiteralPathScope literal;
            return MaterialPalette::exportMaterial(material.get(), target.c_str());
        },
        [material](int32_t width, int32_t height) { return createMaterialPreview(material, width, height); },
        data.details);
    // The scene cannot be null here: without one there would be no material, and the function
    // would have returned above.
    MaterialPalette::deleteMaterial(*scene, material.get());
}

void importLibrarySkyBox(const ImportAssetData& data)
{
    Library* library = libraryForImport(data);
    if (!library)
        return;
    // A scene of its own keeps the imported sky out of the one being edited.
    SmartReference<Scene> scene(new Scene(nullptr, false));
    SmartReference<SkyBoxSceneObject> sky(new SkyBoxSceneObject(scene.get()));
    sky->name = "importassetsky";
    scene->addObject(sky);

    // Settled once, because the answer picks the loader here and the kind of preview further down.
    const bool skyFile = FileType::fileIsOfType(data.path.c_str(), FileType::TypeList(FileType::TYPE_LQSKY));
    SmartReference<SkyBoxResource> resource;
    {
        FileSystem::LiteralPathScope literal;
        if (skyFile)
            resource = SkyBoxResource::create(data.path.c_str());
        else if (FileType::fileIsOfType(data.path.c_str(), FileType::IMAGE_ALL))
            resource = SkyBoxResource::createFromImage(data.path.c_str(), SkyBoxResource::kDefaultClampFactor);
    }
    // Reached by a file that failed to load and also by one that is neither a sky file nor an
    // image.
    if (!resource) {
        Log::error("unable to create skybox (%s)", data.path.c_str());
        scene->clear();
        return;
    }
    sky->setSkyBox(resource.get(), false);
    // The scene may have a sky object other than the one added above. It gets the same resource,
    // so both show the imported sky.
    if (scene->sky && scene->sky != sky.get())
        scene->sky->setSkyBox(resource.get(), false);

    const std::string source = data.path;
    // The callbacks use a plain pointer. The local reference keeps the object alive, and the asset
    // is written before createUserAsset returns.
    SkyBoxSceneObject* skyObject = sky.get();
    library->createUserAsset(
        Library::AssetType::Sky,
        [skyObject](const std::string& contents, const std::string& name, std::vector<std::string>&) {
            std::string target = contents + name + "." + FileType::getDescription(FileType::TYPE_LQSKY);
            FileSystem::expandPathVariables(target);
            const bool pushed = WindowSystem::pushMouseCursor(WindowSystem::MouseCursor(9));
            bool written = false;
            {
                FileSystem::LiteralPathScope literal;
                SkyBoxResource* own = skyObject->getSkyBox();
                written = own && own->write(target.c_str());
            }
            // Popped only after a successful push; otherwise a cursor set by someone else would be
            // taken off the stack.
            if (pushed)
                WindowSystem::popMouseCursor();
            if (!written)
                Log::error("cannot write to sky file '%s'", target.c_str());
            return written;
        },
        [skyObject, skyFile, source](int32_t width, int32_t height) {
            // An image's preview is made from the source file itself, and a sky file's from the
            // loaded sky object.
            return skyFile ? createSkyPreview(skyObject, width, height)
                           : generateSkyboxPreviewFromImage(source, width, height);
        },
        data.details);
    scene->clear();
}

void importLibrarySmartLayer(const ImportAssetData& data)
{
    // Needed as a check alone: the asset is written by addToLibrary at the end, and without a
    // library there is no point in loading the file.
    Library* library = libraryForImport(data);
    if (!library)
        return;
    SmartReference<Scene> scene(new Scene(nullptr, false));
    SmartReference<PainterSceneObject> painter(new PainterSceneObject(scene.get(), true));
    painter->name = "importsmartlayer";
    scene->addObject(painter);
    LayerProject* project = painter->getProject();
    if (!project) {
        Log::error("unable to create texture project");
        return;
    }
    // The channel list has to be complete before the layer file is read below, or the emissive
    // content would find no channel.
    project->addChannel(kSmartImportEmissiveChannel);
    project->finalizeChannelList();

    // What the asset becomes follows the folder it goes to, not the file's extension.
    const Library::AssetType kind = LibraryHelper::getAssetTypeFromName(data.details.assetFolder);
    // Stays null for a folder of any other kind, which ends in the error below just as a failed
    // load does. A ".smartmat" file bound for the smart mask folder is read as a mask.
    SmartReference<Layer> layer;
    {
        FileSystem::LiteralPathScope literal;
        if (kind == Library::AssetType::SmartMask)
            layer = SmartMaterial::importSmartMask(data.path, SmartReference<Layer>());
        else if (kind == Library::AssetType::SmartMaterial)
            layer = SmartMaterial::importSmartMaterial(data.path);
    }
    if (!layer) {
        Log::error("unable to create smart layer (%s)", data.path.c_str());
        return;
    }
    // The checks below and addToLibrary work on the project and its selection, so the layer must
    // be in the tree and be the one thing selected before they run.
    project->getRootLayer()->addColorChild(layer, nullptr);
    project->clearSelection();
    project->select(layer.get());
    layer->hierarchyFinalize();

    // A file that read as nothing smart: no layer qualifies.
    if (SmartMaterial::getSmartMaterialSelection(project).empty() &&
        SmartMaterial::getSmartMaskSelection(project).empty()) {
        Log::error("unable to create smart layer (%s)", data.path.c_str());
        return;
    }
    LibrarySmartLayers::addToLibrary(project, &data.details);
}

void importLibraryUsdObject(const ImportAssetData& data)
{
    importLibraryUsdObject(data, USDScenePreviewer::kSamples);
}

// Opens the file in a previewer before any asset is made. That proves it loads, and the same
// previewer then draws the previews, while the asset itself gets an unchanged copy of the file.
void importLibraryUsdObject(const ImportAssetData& data, int32_t previewSamples)
{
    Library* library = libraryForImport(data);
    if (!library)
        return;
    const std::string extension = FileSystem::getFileExtension(data.path.c_str());
    // The extension names the asset's main file: one that could leave the contents
    // folder or not read back from the description is refused.
    if (!LibraryNames::isSafeExtension(extension) || !FileType::fileIsOfType(data.path.c_str(), FileType::USD_ALL)) {
        Log::error("cannot import %s as an object: it is no USD file", data.path.c_str());
        return;
    }
    SmartReference<USDScenePreviewer> previewer(new USDScenePreviewer());
    previewer->setSampleCount(previewSamples);
    bool loaded = false;
    {
        FileSystem::LiteralPathScope literal;
        loaded = previewer->loadUSDFile(data.path.c_str());
    }
    if (!loaded) {
        Log::error("Invalid USD file, unable to open.");
        return;
    }
    // The caller's record is read-only, so the extension goes into a copy of the details.
    Library::UserAssetDetails details = data.details;
    details.extension = extension;
    const std::string source = data.path;
    // Plain pointer for the preview callback; the local reference above outlasts the
    // createUserAsset call.
    USDScenePreviewer* drawer = previewer.get();
    library->createUserAsset(
        Library::AssetType::Object,
        [source, extension](const std::string& contents, const std::string& name, std::vector<std::string>&) {
            return copyImportedMainFile(source, contents, name, extension);
        },
        [drawer](int32_t width, int32_t height) { return drawer->drawPreview(width, height); }, details);
}

}  // namespace qorv
