// File > Save Scene to Library: the scene as a scene asset of the user library, with a
// rendered preview.
#include "lantrix/MainMenu.h"

#include "core/FileSystem.h"
#include "core/Log.h"
#include "image/Image.h"
#include "library/LibraryHelper.h"
#include "render/final/RenderQueue.h"
#include "scene/Editor.h"
#include "scene/RenderSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"
#include "scene/camera/CameraSceneObject.h"

#include <string>
#include <vector>

namespace qorv {
namespace {

// Both counts replace the scene's own output settings for a preview, so a scene set up for a long
// final render does not pass that cost on to its thumbnail.
constexpr uint32_t kLibraryThumbHybridSamples = 256;
constexpr uint32_t kLibraryThumbRaySamples = 1024;

// The render object's image output as a thumbnail needs it; the old settings come back
// when it goes, whatever the render did.
class LibraryThumbnailOutput {
public:
    // The initialiser list copies the settings before the body overwrites them; fields not set in
    // the body keep the scene's values during the render.
    LibraryThumbnailOutput(RenderSceneObject& render, int32_t width, int32_t height)
        : mRender(render), mSaved(render.imageOutput)
    {
        RenderSceneObject::OutputOptions& output = render.imageOutput;
        // The casts need positive sizes, as a negative one would wrap to a huge unsigned value;
        // the thumbnail callback checks this first.
        output.width = uint32_t(width);
        output.height = uint32_t(height);
        output.hybridSamples = kLibraryThumbHybridSamples;
        output.samples = kLibraryThumbRaySamples;
        output.transparency = false;
    }
    ~LibraryThumbnailOutput() { mRender.imageOutput = mSaved; }
    // A copy would restore the same settings a second time, at a moment of its own.
    LibraryThumbnailOutput(const LibraryThumbnailOutput&) = delete;
    LibraryThumbnailOutput& operator=(const LibraryThumbnailOutput&) = delete;

private:
    // Not owned: the render object must outlive this one, whose destructor writes to it.
    RenderSceneObject& mRender;
    RenderSceneObject::OutputOptions mSaved;
};

}  // namespace

std::string MainMenu::libraryAssetNameOf(const std::string& scenePath)
{
    // A scene without a path, or a path with nothing left once stripped, is proposed as "Scene".
    if (scenePath.empty())
        return "Scene";
    const std::string name = FileSystem::removeFileExtension(FileSystem::removeDirectory(scenePath.c_str()).c_str());
    return name.empty() ? std::string("Scene") : name;
}

bool MainMenu::onFileExportLibrary(Control*, void*)
{
    Editor* editor = Editor::Main;
    if (!editor || !editor->getScene())
        return false;
    const std::string proposed = libraryAssetNameOf(editor->getScene()->getPath());
    LibraryHelper::Serialize serialize = [](const std::string& folder, const std::string& name,
                                            std::vector<std::string>&) {
        Editor* current = Editor::Main;
        // Nothing is put between folder and name, so the folder must end in a separator: "lib/"
        // and "Kitchen" give "lib/Kitchen.lqscene".
        const std::string path = folder + name + ".lqscene";
        if (!current || !current->writeScene(path.c_str(), Editor::WriteDetached, false)) {
            Log::error("MainMenu - cannot write to scene file '%s'", path.c_str());
            return false;
        }
        return true;
    };
    LibraryHelper::Thumbnail thumbnail = [](int32_t width, int32_t height) -> SmartReference<Image> {
        Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
        if (!scene || !scene->render || width <= 0 || height <= 0)
            return SmartReference<Image>();
        // The main camera by name, else (id 0) the current viewport's camera.
        const SceneObject* named = scene->findObjectByName("Main Camera");
        // An object called "Main Camera" that is no camera also gives id 0.
        const uint64_t cameraId =
            named && dynamic_cast<const CameraSceneObject*>(named) ? named->id : uint64_t(0);
        // It needs a name: an unnamed temporary would put the old settings back before the render
        // starts.
        const LibraryThumbnailOutput output(*scene->render, width, height);
        return RenderQueue::renderImageViewport(*scene->render, RenderQueue::ToClipboard, 0, false, nullptr, cameraId,
                                                false, false);
    };
    return LibraryHelper::createUserAsset(LibraryHelper::Scene, proposed, serialize, thumbnail);
}

}  // namespace qorv
