// A library sky dropped on the 3D viewport, on headless frames with the device: the drop
// reaches the library's loader through the scene's command and the editor's scene takes
// the sky the user library holds.
#include "library/ui/LibraryImports.h"
#include "library/ui/LibraryLoad.h"

#include "core/Resource.h"
#include "gui/DragDrop.h"
#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "library/Library.h"
#include "render/SkyBoxResource.h"
#include "scene/Editor.h"
#include "scene/Scene.h"
#include "scene/SceneOutline.h"
#include "scene/sky/SkyBoxSceneObject.h"
#include "viewport/GpuEditorTestSupport.h"
#include "viewport/ViewportScene.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qorv {
namespace {

class LibraryViewportDropTest : public test::GpuEditorTest {};

TEST_F(LibraryViewportDropTest, ASkyDroppedOnTheViewportBecomesTheScenesSky)
{
    Library* library = Library::get();
    ASSERT_TRUE(library) << "the editor owns the program's library";
    // The program boots the library folders at start; this test's are below its own home.
    Library::boot(false);
    Library::setServiceHost("");
    library->buildIndex();

    // A user sky asset made from a picture, as the import window makes it.
    const char* data = std::getenv("XDG_DATA_HOME");
    ASSERT_TRUE(data && *data);
    const std::string picture = std::string(data) + "/dropsource/Evening.png";
    std::filesystem::create_directories(std::string(data) + "/dropsource");
    SmartReference<Image> evening(Image::create(ImageDesc(64, 32, ImageFormat::BGRA8)));
    ASSERT_TRUE(evening);
    for (uint64_t i = 0; i + 3 < evening->getDataSize(); i += 4) {
        uint8_t* p = evening->getData() + i;
        p[0] = 60, p[1] = 120, p[2] = 200, p[3] = 255;
    }
    ASSERT_TRUE(ImageLoader::writeFile(evening.get(), picture.c_str()));
    ImportAssetData import;
    import.path = picture;
    import.importAsSkybox = true;
    import.details.name = "Dusk";
    import.details.assetFolder = "Skies";
    importLibrarySkyBox(import);
    ASSERT_TRUE(library->getTree());
    const Library::Node* dusk = library->getTree()->getNodeFromPath("Skies/Dusk", true);
    ASSERT_TRUE(dusk) << "the import made the asset";

    SmartReference<ViewportScene> view(new ViewportScene());
    view->setBounds(GUIRect(0.0f, 0.0f, 64.0f, 64.0f));
    SceneCommands::loadLibraryAsset = &LibraryLoad::loadDropped;
    SmartReference<DragPayloadLibrary> payload(new DragPayloadLibrary());
    payload->nodeKind = DragPayloadLibrary::kKindSky;
    payload->path = "%QORVUSERLIBRARY%/Skies/Dusk/contents/Dusk.lqsky";
    EXPECT_TRUE(view->dragHover(32.0f, 32.0f, SmartReference<DragPayload>(payload.get())));
    EXPECT_TRUE(view->dragDropped(32.0f, 32.0f, SmartReference<DragPayload>(payload.get())));
    SceneCommands::reset();

    Scene* scene = editor->getScene();
    ASSERT_TRUE(scene && scene->sky);
    const SkyBoxResource* sky = scene->sky->getSkyBox();
    ASSERT_TRUE(sky);
    // Stored under the library reference, so the scene file names the asset, not a folder.
    EXPECT_EQ(Resource::get(payload->path.c_str()), static_cast<const Resource*>(sky))
        << "the scene shows the dropped sky";
    view = nullptr;
}

}  // namespace
}  // namespace qorv
