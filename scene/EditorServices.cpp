/*
 * Connects the application shell to the editor without the shell holding an editor pointer. Nearly
 * every call looks up Editor::Main at that moment and passes the work on, or does nothing when it
 * is null, so the shell may call at any time before or after the editor's life. Creating the main
 * frame is the exception: it needs only the preferences and the frame platform.
 */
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
    desc.x = desc.y = 0;
    desc.width = kFallbackWidth;
    desc.height = kFallbackHeight;
    UIFrame::getDefaultScreenCoords(desc.x, desc.y, desc.width, desc.height);
    // An area without a positive width and height is replaced as a whole, position included, so
    // the frame never gets an empty size.
    if (desc.width <= 0 || desc.height <= 0) {
        desc.x = desc.y = 0;
        desc.width = kFallbackWidth;
        desc.height = kFallbackHeight;
    }
    // The sizes are tested first, so the screen is asked only about a plausible window. A stored
    // 1600 by 150 fails on its height, and the default area stays in force.
    const bool stored = prefs.rememberDimensions && prefs.windowWidth >= kMinimumPlacement &&
                        prefs.windowHeight >= kMinimumPlacement &&
                        UIFrame::insideVirtualScreen(prefs.windowX, prefs.windowY, prefs.windowWidth,
                                                     prefs.windowHeight);
    if (stored) {
        desc.x = prefs.windowX;
        desc.y = prefs.windowY;
        desc.width = prefs.windowWidth;
        desc.height = prefs.windowHeight;
    }
    UIFrame* frame = UIFrame::create(desc);
    if (!frame)
        return nullptr;
    frame->setName("main");
    // The frame is handed over hidden; showing it is left to the caller.
    frame->setHidden(true);
    return frame;
}

void queueWorkspaceLoad(const std::string& name)
{
    if (Editor::Main)
        Editor::Main->queueWorkspaceLoad(name);
}

void queueWorkspaceResetDefault()
{
    if (Editor::Main)
        Editor::Main->queueWorkspaceResetDefault();
}

WorkspaceOperation pendingWorkspaceOperation()
{
    // Any queued value other than the two named below is reported as None.
    const int32_t queued = Editor::Main ? Editor::Main->getQueuedWorkspaceOperation() : Editor::WorkspaceNone;
    return queued == Editor::WorkspaceLoad        ? WorkspaceOperation::Load
           : queued == Editor::WorkspaceResetAll ? WorkspaceOperation::ResetDefault
                                                 : WorkspaceOperation::None;
}

const std::string& pendingWorkspaceName()
{
    // Static because the function returns a reference, which must stay valid after the call when
    // there is no editor.
    static const std::string none;
    return Editor::Main ? Editor::Main->getQueuedWorkspaceName() : none;
}

void update()
{
    if (Editor::Main)
        Editor::Main->update();
}

void processEvents()
{
    if (Editor::Main)
        Editor::Main->processEvents();
    else
        EventQueue::clearEvents();  // the queue never grows without an editor
}

void updateRayTracing()
{
    if (Editor::Main)
        Editor::Main->updateRayTracing();
}

void historyCheck(Input& input)
{
    // Undo snapshots at the end of an interaction arrive with editor undo.
    (void)input;
}

void updateLocatorStatus()
{
    if (Editor::Main)
        Editor::Main->updateLocatorStatus();
}

void drawFinished()
{
    if (Editor::Main)
        Editor::Main->drawFinished();
}

// The order matters: a null path or a missing editor ends the test before the call and counts as
// not taken.
bool dropFile(const char* path) { return path && Editor::Main && Editor::Main->dropFile(path); }

void checkForUpdates()
{
    if (Editor::Main)
        Editor::Main->checkForUpdates();
}

}  // namespace qorv::EditorServices
