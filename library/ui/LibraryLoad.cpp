/*
 * Brings a library asset into the main editor's scene or the selected layer project. load checks
 * the node's files, gives materials and smart materials to a selected project first, then settles
 * type and path, tests the program version and switches on the type. Objects and scenes are
 * handled before the project directory is moved to the asset's contents folder, the other types
 * after it. loadDropped turns a file path back into its node and ends in load as well.
 */
#include "library/ui/LibraryLoad.h"

#include "app/WindowSystem.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/Resource.h"
#include "library/LibraryAssetJob.h"
#include "library/LibraryHelper.h"
#include "material/Material.h"
#include "material/MaterialSet.h"
#include "render/SkyBoxResource.h"
#include "scene/Editor.h"
#include "scene/Scene.h"
#include "scene/sky/SkyBoxSceneObject.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"

#include <vector>

namespace qorv {


namespace {

// Pops the busy cursor however load returns.
struct LibraryLoadCursor {
    LibraryLoadCursor() { WindowSystem::pushMouseCursor(WindowSystem::MouseCursor(9)); }
    ~LibraryLoadCursor() { WindowSystem::popMouseCursor(); }
    // A copy would pop the cursor a second time for a single push.
    LibraryLoadCursor(const LibraryLoadCursor&) = delete;
    LibraryLoadCursor& operator=(const LibraryLoadCursor&) = delete;
};

// A material asset becomes a fill layer of the project, its material one of the
// project's scene.
bool applyMaterialAsFillLayer(LayerProject& project, const Library::Node& node, const std::string& path)
{
    // The scene that owns the project comes first, the main editor's scene is the fallback. With
    // neither there is no material and the result is false.
    Scene* scene = project.owner && project.owner->scene ? project.owner->scene
                                                         : (Editor::Main ? Editor::Main->getScene() : nullptr);
    SmartReference<Material> material = scene ? LibraryLoad::sceneMaterial(*scene, path, node.name) : nullptr;
    return material && project.guiAddFillLayer(material.get()) != nullptr;
}

void collectSkyObjects(SceneObject* object, std::vector<SkyBoxSceneObject*>& skies)
{
    if (!object)
        return;
    // The type is compared exactly, which is what makes the static_cast valid. Hidden objects are
    // collected too; applySky sorts them out.
    if (object->getType() == SkyBoxSceneObject::kType)
        skies.push_back(static_cast<SkyBoxSceneObject*>(object));
    for (const SmartReference<SceneObject>& child : object->children)
        collectSkyObjects(child.get(), skies);
}

}  // namespace

SmartReference<Material> LibraryLoad::sceneMaterial(Scene& scene, const std::string& path, const std::string& name)
{
    // The name alone decides: a material of that name already in the scene is reused, and the file
    // at path is not read. Applying the same asset twice therefore shares one material.
    if (Material* known = scene.materials.get(name.c_str()))
        return SmartReference<Material>(known);
    std::string contents = FileSystem::getDirectoryOf(path.c_str());
    FileSystem::expandPathVariables(contents);
    // Lets the material's relative file names resolve against its own folder. The scope must
    // outlive the createFromLQMat call and ends when the function returns.
    FileSystem::ProjDirectoryScope directory(contents.c_str());
    SmartReference<Material> material = scene.materials.createFromLQMat(name.c_str(), path.c_str(), true);
    if (!material)
        Log::error("unable to load material (%s)", path.c_str());
    return material;
}

// Visible skies all get the new sky box and hidden ones stay as they are. With none visible, a
// single hidden sky is changed and shown, while several hidden ones are left alone, since nothing
// tells which to use. Only a scene without any sky object gets a new one. So one visible and two
// hidden means one change; two hidden means none.
void LibraryLoad::applySky(Scene& scene, SkyBoxResource* sky)
{
    // Gathered before anything is changed, so the walk over the children is over when
    // clearLightChildren runs.
    std::vector<SkyBoxSceneObject*> skies;
    collectSkyObjects(scene.root.get(), skies);
    bool changed = false;
    for (SkyBoxSceneObject* object : skies) {
        if (object->hidden)
            continue;
        object->clearLightChildren();
        object->setSkyBox(sky, false);
        changed = true;
    }
    if (changed)
        return;
    if (skies.size() == 1) {
        skies[0]->clearLightChildren();
        skies[0]->setSkyBox(sky, false);
        skies[0]->setHidden(false, true);
        return;
    }
    if (!skies.empty())
        return;
    SmartReference<SceneObject> made = scene.allocateObjectByType(SkyBoxSceneObject::kType);
    auto* object = dynamic_cast<SkyBoxSceneObject*>(made.get());
    if (!object)
        return;
    object->name = "Sky";
    // The object joins the scene before it is shown and before scene.sky points to it, so that the
    // scene already holds it by then.
    scene.addObject(made);
    object->setSkyBox(sky, false);
    // Showing a sky makes it the scene's active one.
    object->setHidden(false, true);
    object->hideChanged();
    scene.sky = object;
}

// True means the request was taken up, not that something was added: declining the save prompt for
// a scene also gives true. False covers a null, incomplete or not local node, a missing path or
// scene, too old a program, and a selected project that did not take the material.
bool LibraryLoad::load(Library::Node* node)
{
    if (!node)
        return false;
    // Keeps the node alive to the end of the call, even if removing its contents or loading makes
    // the library drop its own reference.
    const SmartReference<Library::Node> held(node);
    if (!node->verifyContents()) {
        if (node->isUser) {
            // The user's own files: never deleted on a guess.
            Log::error("the user asset \"%s\" is incomplete in %s and was not loaded", node->name.c_str(),
                       Library::getAbsolutePath(node).c_str());
        } else {
            Library::remove(node, Library::AssetJob::Contents);
        }
        return false;
    }
    if (!node->isLocal)
        return false;

    // Only these two types leave here; with a project selected, other types go on to the general
    // path below, as does a node whose type is still Unknown.
    if (LayerProject::selected) {
        std::string path;
        LibraryHelper::getLoadPath(node, path);
        // As the project takes them: before the version check.
        if (node->type == Library::AssetType::Material)
            return applyMaterialAsFillLayer(*LayerProject::selected, *node, path);
        if (node->type == Library::AssetType::SmartMaterial)
            return LayerUtil::importFromLibrary(int32_t(node->type), path.c_str(), node->name.c_str());
    }

    LibraryLoadCursor busy;
    // Has to precede the path lookup and both switches, which work with the settled type.
    if (node->type == Library::AssetType::Unknown)
        LibraryHelper::findUnknownType(node);
    std::string path;
    if (!LibraryHelper::getLoadPath(node, path))
        return false;
    // An equal build is enough: an asset asking for 120 loads in build 120 and is refused in 119.
    if (node->requiredClient > kProgramBuild) {
        Log::error("Cannot import asset \"%s\", requires program version %i (current build is %i)", node->name.c_str(),
                   node->requiredClient, kProgramBuild);
        return false;
    }
    Editor* editor = Editor::Main;
    Scene* scene = editor ? editor->getScene() : nullptr;
    if (!scene)
        return false;
    switch (node->type) {
    case Library::AssetType::Object: {
        FileSystem::expandPathVariables(path);
        editor->importModel(path.c_str());
        return true;
    }
    case Library::AssetType::Scene:
        // Without a prompt installed the scene opens at once; with one, a refusal keeps the
        // current scene.
        if (!Editor::SaveChangesPrompt || Editor::SaveChangesPrompt("Open Scene"))
            editor->loadScene(path.c_str(), Editor::Untitled, true, false);
        return true;
    default:
        break;
    }
    // Files the asset names relative to itself are found in its contents folder.
    std::string contents = Library::getContentsPath(node);
    FileSystem::expandPathVariables(contents);
    // Stays in force until load returns, so it covers the whole switch below. The path variables
    // must be expanded before it is set.
    FileSystem::ProjDirectoryScope project(contents.c_str());
    switch (node->type) {
    case Library::AssetType::Sky: {
        SmartReference<SkyBoxResource> sky(SkyBoxResource::create(path.c_str()));
        if (!sky)
            return true;
        applySky(*scene, sky.get());
        // The local reference is let go before the cache is cleaned, otherwise it would still
        // count as a user of the sky, even when applySky placed it nowhere.
        sky = SmartReference<SkyBoxResource>();
        Resource::cleanCache(SkyBoxResource::kType);
        return true;
    }
    case Library::AssetType::Material:
        scene->materials.createFromLQMat(node->name.c_str(), path.c_str(), true);
        return true;
    case Library::AssetType::Texture:
    case Library::AssetType::SmartMaterial:
    case Library::AssetType::SmartMask:
    case Library::AssetType::Brush:
        // Texture projects take no texture assets; the others go to the selected project,
        // which reports its own failures.
        if (LayerProject::selected && node->type != Library::AssetType::Texture)
            LayerUtil::importFromLibrary(int32_t(node->type), path.c_str(), node->name.c_str());
        return true;
    default:
        return true;
    }
}

bool LibraryLoad::loadDropped(int32_t, const std::string& path)
{
    Library* library = Library::get();
    // The last "/contents/" is the cut, so a folder of that name higher up does no harm:
    // "/contents/lib/rock/contents/a.png" gives the node folder "/contents/lib/rock". A path
    // without it is refused.
    const size_t contents = path.rfind("/contents/");
    if (!library || contents == std::string::npos)
        return false;
    // The node's own type decides how it loads; the number passed in is ignored. A path that
    // yields no node is caught by load's null test.
    return load(library->nodeFromPath(path.substr(0, contents).c_str(), true));
}

}  // namespace qorv
