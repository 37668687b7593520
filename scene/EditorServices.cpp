#include "scene/EditorServices.h"

#include "app/Input.h"
#include "app/Preferences.h"
#include "core/FileType.h"
#include "core/Log.h"
#include "gui/UIFrame.h"
#include "scene/Editor.h"
#include "scene/Event.h"
#include "scene/Scene.h"

namespace qorv::EditorServices {

namespace {
WorkspaceOperation sOperation = WorkspaceOperation::None;
std::string sWorkspaceName;

constexpr int32_t kMinimumPlacement = 200;
constexpr int32_t kFallbackWidth = 1024;
constexpr int32_t kFallbackHeight = 768;
}  // namespace

bool editorExists() { return Editor::Main != nullptr; }

UIFrame* createMainFrame()
{
    if (UIFrame* main = UIFrame::getMainFrame())
        return main;
    const Preferences& prefs = Preferences::Global;
    UIFrameDesc desc;
    desc.options[0] = true;
    desc.options[1] = false;
    desc.options[2] = true;
    desc.options[3] = true;
    desc.frameBar = false;
    desc.x = prefs.windowX;
    desc.y = prefs.windowY;
    desc.width = prefs.windowWidth;
    desc.height = prefs.windowHeight;
    const bool stored = desc.width >= kMinimumPlacement && desc.height >= kMinimumPlacement &&
                        UIFrame::insideVirtualScreen(desc.x, desc.y, desc.width, desc.height);
    if (!stored) {
        UIFrame::getDefaultScreenCoords(desc.x, desc.y, desc.width, desc.height);
        if (desc.width <= 0 || desc.height <= 0) {
            desc.x = desc.y = 0;
            desc.width = kFallbackWidth;
            desc.height = kFallbackHeight;
        }
    }
    UIFrame* frame = UIFrame::create(desc);
    frame->setName("main");
    frame->setHidden(true);
    return frame;
}

void queueWorkspaceLoad(const std::string& name)
{
    sWorkspaceName = name;
    sOperation = WorkspaceOperation::Load;
}

void queueWorkspaceResetDefault() { sOperation = WorkspaceOperation::ResetDefault; }
WorkspaceOperation pendingWorkspaceOperation() { return sOperation; }
const std::string& pendingWorkspaceName() { return sWorkspaceName; }

void update()
{
    const WorkspaceOperation operation = sOperation;
    sOperation = WorkspaceOperation::None;
    if (!Editor::Main)
        return;
    if (operation == WorkspaceOperation::Load)
        Editor::Main->loadWorkspace(sWorkspaceName);
    else if (operation == WorkspaceOperation::ResetDefault)
        Editor::Main->resetDefaultWorkspaces();
    Editor::Main->regainFocusCheck();
}

void processEvents()
{
    // Every queued event reaches every scene object (materials and windows take
    // none yet); the queue is emptied even without a scene so it never grows.
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    EventQueue::deliverAll([scene](Event* event) {
        if (scene)
            scene->forObjects([event](SceneObject* object) { object->handleEvent(event); });
    });
}
void updateRayTracing() {}

void historyCheck(Input& input)
{
    if (Editor::Main)
        Editor::Main->historyCheck(input);
}

void updateLocatorStatus() {}
void drawFinished() {}

bool dropFile(const char* path)
{
    if (!path || !Editor::Main)
        return false;
    if (FileType::fileIsOfType(path, FileType::TYPE_LQSCENE))
        return Editor::Main->loadScene(path, Editor::LoadNormal, true, false);
    Log::warning("Editor::dropFile - cannot open %s yet", path);
    return false;
}

void checkForUpdates() {}

}  // namespace qorv::EditorServices
