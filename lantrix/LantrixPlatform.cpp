// The program as the desktop layer sees it: the hooks its loop and views call, and the
// desktop's frames under the GUI's frame list.
#include "lantrix/Lantrix.h"

#include "gui/Control.h"
#include "gui/UIFrame.h"
#include "lantrix/MainMenu.h"
#include "app/UserReport.h"
#include "platform/linux/frames/LinuxApplication.h"
#include "platform/linux/frames/UIFrameLinux.h"
#include "scene/EditorServices.h"
#include "scene/History.h"

namespace qorv {

void Lantrix::attachPlatform()
{
    platform::Program hooks;
    hooks.init = &Lantrix::init;
    hooks.update = &Lantrix::update;
    hooks.renderViewports = &Lantrix::renderViewports;
    hooks.updateBackground = &Lantrix::updateBackground;
    hooks.draw = &Lantrix::draw;
    hooks.needsRedraw = &Lantrix::needsRedraw;
    hooks.quit = &Lantrix::quit;
    hooks.isScripted = &Lantrix::isScripted;
    hooks.setBootScene = &Lantrix::setBootScene;
    hooks.openFile = [](const char* path) {
        if (EditorServices::editorExists())
            EditorServices::dropFile(path);
    };
    hooks.quitCommand = [] {
        if (UIFrame* main = UIFrame::getMainFrame())
            EditorServices::historyCheck(main->getInput());
        MainMenu::onFileQuit(nullptr, nullptr);
    };
    hooks.reportText = [] { return UserReport::prepareReportText(); };
    platform::setProgram(hooks);
    UIFrame::setPlatform(platform::framePlatform());
    // Controls name undo steps through the editor's history, which sits above the GUI.
    Control::setUndoHintHandler(&History::suggestUndoHint);
}

}  // namespace qorv
