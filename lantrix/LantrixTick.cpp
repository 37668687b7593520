// One tick of the program: the logic half (update), the viewports, the GUI of each
// frame (draw) and the background work. The view's tick driver calls them in that order.
#include "lantrix/Lantrix.h"

#include "app/WindowSystem.h"
#include "core/Log.h"
#include "gui/UIFrame.h"
#include "lantrix/LantrixServices.h"
#include "lantrix/WindowReport.h"
#include "shell/ShellWindows.h"

namespace qorv {

namespace {
uint64_t sFrameID = 0;
}  // namespace

std::string& lantrixScriptToRun();  // Lantrix.cpp

uint64_t& lantrixFrameID() { return sFrameID; }
uint64_t Lantrix::getFrameID() { return sFrameID; }

void Lantrix::update()
{
    LantrixServices& s = services();
    s.tickClock();
    UIFrame::VerticalSync = !UIFrame::VerticalSyncForceOff;
    s.updateFrames();
    // While the resource locator holds a scene load open the editor waits.
    if (s.mainFrameDisabled())
        return;
    s.cleanShaderTransactions();
    s.requestSelectedComposite();
    s.updateAnimation();
    s.updateEditor();
    s.processEvents();
    s.processRecomposites();
    s.processEvents();
    s.updateScene();
    s.updateRayTracing();
    s.historyCheck();
    // Scripts run from the tick, once the program is fully up.
    std::string script;
    script.swap(lantrixScriptToRun());
    if (!script.empty() && !s.runScript(script) && WindowSystem::getHeadless()) {
        // Nothing else would end a headless run that waits for its script.
        Log::error("Lantrix::update - the script %s could not be run; ending the headless run", script.c_str());
        quit(1, true);
    }
    s.updateLocatorStatus();
    WindowReport::update();
}

bool Lantrix::needsRedraw()
{
    LantrixServices& s = services();
    static uint64_t sStamp = 0;
    const uint64_t stamp = s.changeStamp();
    const bool changed = stamp != sStamp;
    sStamp = stamp;
    return changed || s.pictureRefining();
}

void Lantrix::renderViewports()
{
    LantrixServices& s = services();
    ++sFrameID;
    s.beginViewportTimer();
    s.pushProfileGroup("Viewports");
    s.beginShaderTransaction();
    s.pushProfileGroup("Update");
    s.updateViewports(sFrameID);
    s.popProfileGroup();
    const uint64_t transaction = s.endShaderTransaction();
    s.waitForShaderCompileJobs(transaction);
    s.renderViewportScenes();
    s.popProfileGroup();
    s.endViewportTimer();
}

void Lantrix::draw(UIFrame* frame)
{
    if (!frame || frame->getViewWidth() < 1 || frame->getViewHeight() < 1)
        return;
    LantrixServices& s = services();
    frame->performResize();
    s.setPixelRatio(frame->getPointToPixelMultiplier());
    s.loadProjection(float(frame->getViewWidth()), float(frame->getViewHeight()));
    if (frame->getEnabled()) {
        s.clearDisplay();
        s.drawGUI(frame);
        s.drawFinished();
    }
}

void Lantrix::updateBackground()
{
    LantrixServices& s = services();
    // The frames' GPU work is submitted by now: read the shaders' messages back.
    ShellWindows::processShaderMessages();
    s.updateAutoSave();
    if (s.timelinePlaying())
        s.cancelBakes();
    else
        s.processBakes();
}

}  // namespace qorv
