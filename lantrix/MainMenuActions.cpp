/*
 * Runs short menu commands by looking up their target at the moment of the call and forwarding to
 * it. Viewport commands go through two helpers that start at Editor::Main, and texture commands
 * start at LayerProject::selected. No target is kept between calls, so a changed viewport, scene
 * or project is picked up by the next command. The logic that belongs to this code lies in the
 * channel stepping, the choice of rasterize mode, the feedback dialog and the check on help
 * addresses.
 */
#include "lantrix/MainMenuActions.h"

#include "app/UserReport.h"
#include "app/WindowSystem.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "scene/Editor.h"
#include "texproject/Channels.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"
#include "texproject/PainterSceneObject.h"
#include "viewport/Viewport.h"
#include "viewport/ViewportScene.h"

#include <string>

namespace qorv::MainMenuActions {
namespace {

Viewport* menuActionViewport() { return Editor::Main ? Editor::Main->getCurrentViewport() : nullptr; }

// The cast also gives null when the current viewport is of another type, so the guide and
// selection commands do nothing there.
ViewportScene* menuActionSceneViewport() { return dynamic_cast<ViewportScene*>(menuActionViewport()); }

// The "no channel" answer of the ordered channel walk.
constexpr int32_t kMenuActionNoChannel = 24;

}  // namespace

void stepCameraHistory(int32_t offset)
{
    if (Editor::Main)
        Editor::Main->secondaryHistoryRevert(offset);
}

void stepViewportMode(int32_t direction)
{
    Viewport* viewport = menuActionViewport();
    if (!viewport)
        return;
    // Only the sign counts: +3 still moves one mode forward, the same as +1.
    if (direction > 0)
        viewport->setNextViewportMode();
    else if (direction < 0)
        viewport->setPreviousViewportMode();
    else
        viewport->setDefaultViewportMode();
}

void maximizeViewport()
{
    if (Viewport* viewport = menuActionViewport(); viewport && viewport->maximizeHandler)
        viewport->maximizeHandler();
}

void toggleGuides()
{
    if (ViewportScene* viewport = menuActionSceneViewport())
        viewport->toggleGuidesDisplay();
}

bool guidesShown()
{
    const ViewportScene* viewport = menuActionSceneViewport();
    return viewport && viewport->areGuidesDisplayed();
}

void setSelectionBehavior(int32_t value)
{
    if (ViewportScene* viewport = menuActionSceneViewport())
        viewport->getSettings().selectionBehavior = value;
}

bool selectionBehaviorIs(int32_t value)
{
    const ViewportScene* viewport = menuActionSceneViewport();
    // Without a scene viewport the answer is false for every value, so no behavior reads as the
    // current one.
    return viewport && viewport->getSettings().selectionBehavior == value;
}

void stepMap(bool next)
{
    LayerProject* project = LayerProject::selected;
    if (!project)
        return;
    const ChannelBitmask channels = project->channels;
    const int32_t active = project->getActiveChannel();
    // With channels ordered 2, 5, 7, next from 7 and previous from 2 both find no channel. Both
    // then fall back to the first, so next wraps to 2 and previous stays on 2.
    int32_t channel = next ? channels.nextOrdered(active) : channels.prevOrdered(active);
    if (channel == kMenuActionNoChannel)
        channel = channels.firstOrdered();
    // A project with no channels has no first one either, and its active channel is then left
    // alone.
    if (channel != kMenuActionNoChannel)
        project->setActiveChannel(channel);
}

void addEffectLayer(uint32_t type)
{
    if (LayerProject* project = LayerProject::selected)
        project->guiAddContentLayer(type);
}

void rasterizeActiveLayer(int32_t option)
{
    LayerProject* project = LayerProject::selected;
    Layer* active = project ? project->getActiveLayer() : nullptr;
    if (!active)
        return;
    // The mask case returns early because it takes no options. Below it, 1 includes the children
    // and other values rasterize the layer alone.
    if (option == 2) {
        LayerUtil::rasterizeLayerMask(active);
        return;
    }
    LayerProject::RasterizeOptions options;
    options.includeChildren = option == 1;
    project->rasterizeToPaintLayer(active, options);
}

void mergeSelectedLayers()
{
    if (LayerProject::selected)
        LayerUtil::mergeSelectedLayers();
}

void exportMaterialCopy()
{
    if (Editor::Main && Editor::Main->getScene())
        PainterSceneObject::onExportMaterialsFromSelected(Editor::Main->getScene());
}

void collapseTextureProject()
{
    if (Editor::Main && Editor::Main->getScene())
        PainterSceneObject::onCollapseSelected(Editor::Main->getScene());
}

void sendFeedback()
{
    // The text is built once, so the clipboard and the e-mail carry the same report.
    const std::string report = UserReport::prepareReportText();
    if (!WindowSystem::copyToClipboard(report.c_str()))
        Log::warn("Send Feedback - the report could not be put on the clipboard");
    const int32_t answer = WindowSystem::dialogBox(
        WindowSystem::DIALOG_OK_CANCEL,
        "Your system details have been copied to the clipboard.\n\nWould you like to open your default email "
        "client to write Quorvane an email containing this report?",
        "Send Feedback");
    // The e-mail is tried only after OK, and the error is logged only when that attempt fails.
    // Cancel leaves the clipboard as it is.
    if (answer == WindowSystem::DIALOG_RESULT_AFFIRMATIVE && !UserReport::emailReport(report))
        Log::error("Send Feedback - no e-mail client could be opened");
}

bool openHelpPage(const char* what, const std::string& address)
{
    // Only web pages: a preference edited to a file path or another scheme must not
    // make the opener start something else.
    const bool web = address.rfind("https://", 0) == 0 || address.rfind("http://", 0) == 0;
    if (!web) {
        Log::warning("%s: no web page is set (an http or https address in the preferences)", what);
        return false;
    }
    if (!FileSystem::launchURL(address.c_str())) {
        Log::error("%s: the browser could not be started", what);
        return false;
    }
    return true;
}

}  // namespace qorv::MainMenuActions
