// The texture project's properties panel in a desktop window, for the end-to-end test:
// the editor's default scene with a texture project made as the menu makes it (256 x 256
// so that composites stay quick), its output maps set to one 16-bit PNG, one 8-bit TGA
// and one JPEG named "Rock" in EXPORT_FOLDER, and its panel in a scroll box filling a
// 520 x 900 frame, as the scene window holds it.
//
// Standard input, one command a line:
//   show K      only section K's drawer open (the order of PainterSceneObject's
//               sections); K = 2 (Tiles) first turns the project to UDIM with the tiles
//               1001 and 1002, which stays
//   quit        ends the program
//
// Standard output, one JSON object per line; log lines may come between them:
//   {"ready":true,"controls":{NAME:[x,y,w,h],...}}  whenever a rectangle changed:
//       "frame", "section:K" for every shown drawer, "resize" (Project Settings'
//       "Resize..."), "exportAll", and while the resize dialog is up "dialog" and
//       "dialogWidthSpinner" (top-left pixels of the root window)
//   {"ctl":"shown","value":K}          section K alone is open and was drawn since
//   {"ctl":"size","value":[W,H]}       the project's size
//   {"ctl":"dialog","value":[W,H]}     the resize dialog's entries, null while it is closed
//   {"ctl":"history","value":[N,LABEL]} undo states and the current state's label
//   panels_e2e EXPORT_FOLDER
#include "core/Timer.h"
#include "effects/EffectFactory.h"
#include "gui/Buttons.h"
#include "gui/Drawer.h"
#include "gui/GUI.h"
#include "gui/ScrollBox.h"
#include "gui/SizeEditor.h"
#include "gui/Spinner.h"
#include "gui/UIFrame.h"
#include "gui/e2e/E2EReport.h"
#include "gui/e2e/E2EWindow.h"
#include "platform/linux/frames/LinuxApplication.h"
#include "scene/Editor.h"
#include "scene/History.h"
#include "scene/PanelTestSupport.h"
#include "scene/PropertiesWindow.h"
#include "scene/Scene.h"
#include "scene/e2e/E2EEditor.h"
#include "texproject/LayerProject.h"
#include "texproject/PainterSceneObject.h"
#include "texproject/ProjectResizeDialog.h"
#include "texproject/TexProjectServices.h"
#include "texproject/compositor/quantum/QuantumCompositor.h"
#include "texproject/panels/PainterInputMapsPanel.h"
#include "texproject/ui/PaintExportRun.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace qorv {
namespace {

constexpr int32_t kFrameWidth = 520, kFrameHeight = 900;

std::string sExportFolder;
UIFrame* sFrame = nullptr;
Editor* sEditor = nullptr;  // lives until the process ends
PainterSceneObject* sPainter = nullptr;
SmartReference<PropertiesWindow> sProperties;
SmartReference<ScrollBox> sBox;
std::map<std::string, std::string> sLastValues;
int32_t sShown = -1;         // the section shown alone, -1 for the start (all open)
int32_t sDrawsSinceShow = 0;
bool sDrawn = false;

std::mutex sCommandMutex;
std::deque<std::string> sCommands;

void readCommands()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        std::lock_guard<std::mutex> lock(sCommandMutex);
        sCommands.push_back(line);
    }
}

Button* panelButton(Control* root, const char* caption)
{
    return testing::findControl<Button>(root, caption);
}

ProjectResizeDialog* openDialog()
{
    ProjectResizeDialog* dialog = sEditor ? sEditor->getWindow<ProjectResizeDialog>(ProjectResizeDialog::kWindowId)
                                          : nullptr;
    return dialog && !dialog->isClosed() && UIFrame::isWindowVisible(ProjectResizeDialog::kWindowId) ? dialog
                                                                                                     : nullptr;
}

void placePanel()
{
    sProperties->setProperties(sPainter, {sPainter});
    sBox->setBounds(GUIRect(0.0f, 0.0f, float(sFrame->getViewWidth()), float(sFrame->getViewHeight())));
    sBox->scrollHome();
}

void showSection(int32_t section)
{
    if (section < 0 || section >= int32_t(PainterSceneObject::kSectionCount))
        return;
    LayerProject* project = sPainter->getProject();
    if (section == PainterSceneObject::kSectionTiles && project->options.tmode != LayerProject::kTileModeUDIM) {
        project->options.tmode = LayerProject::kTileModeUDIM;
        project->options.tiles.clear();
        for (int32_t u = 0; u < 2; ++u) {
            PaintingTileDesc desc;
            desc.tile = UDIMTile{u, 0};
            desc.width = project->options.width;
            desc.height = project->options.height;
            project->options.tiles.push_back(desc);
        }
    }
    for (uint32_t s = 0; s < PainterSceneObject::kSectionCount; ++s)
        PainterSceneObject::sectionOpen[s] = int32_t(s) == section;
    placePanel();
    sShown = section;
    sDrawsSinceShow = 0;
}

void runCommands()
{
    std::deque<std::string> commands;
    {
        std::lock_guard<std::mutex> lock(sCommandMutex);
        commands.swap(sCommands);
    }
    for (const std::string& command : commands) {
        if (command.rfind("show ", 0) == 0)
            showSection(std::atoi(command.c_str() + 5));
        else if (command == "quit")
            std::_Exit(0);
    }
}

void report()
{
    if (!sFrame || !sPainter || !sDrawn)
        return;
    std::string controls = "{\"ready\":true,\"controls\":{\"frame\":" + e2e::rootRect(*sBox, sFrame);
    for (uint32_t s = 0; s < PainterSceneObject::kSectionCount; ++s) {
        const Drawer* drawer = sPainter->getSectionDrawer(s);
        if (drawer && !drawer->getHidden())
            controls += ",\"section:" + std::to_string(s) + "\":" + e2e::rootRect(*drawer, sFrame);
    }
    if (Button* resize = panelButton(sProperties.get(), "Resize..."))
        controls += ",\"resize\":" + e2e::rootRect(*resize, sFrame);
    if (Button* all = panelButton(sProperties.get(), "Export All"))
        controls += ",\"exportAll\":" + e2e::rootRect(*all, sFrame);
    ProjectResizeDialog* dialog = openDialog();
    if (dialog && dialog->getFrame()) {
        controls += ",\"dialog\":" + e2e::rootRect(*dialog, nullptr);
        if (Spinner* spinner = dialog->getSizeEditor()->getWidthSpinner())
            controls += ",\"dialogWidthSpinner\":" + e2e::rootRect(*spinner, nullptr);
    }
    controls += "}}";
    e2e::emitChanged(controls);

    const LayerProject* project = sPainter->getProject();
    const History* history = sEditor->getHistory();
    const std::pair<const char*, std::string> values[] = {
        {"shown", sDrawsSinceShow >= 1 ? std::to_string(sShown) : std::string("null")},
        {"size", "[" + std::to_string(project->options.width) + "," + std::to_string(project->options.height) + "]"},
        {"dialog", dialog ? "[" + std::to_string(dialog->getWidth()) + "," + std::to_string(dialog->getHeight()) + "]"
                          : std::string("null")},
        {"history", "[" + std::to_string(history ? history->getStateCount() : 0) + "," +
                        e2e::quoted(history ? history->getCurrentStateLabel() : std::string()) + "]"}};
    for (const auto& [name, value] : values)
        e2e::emitValueChanged(sLastValues, name, value);
}

[[noreturn]] void run()
{
    platform::Program hooks;
    hooks.init = [] {
        sFrame = e2e::openFrame(kFrameWidth, kFrameHeight);
        Compositor::setFactory(&QuantumCompositor::create);
        registerEffectServices();
        registerTexProjectServices();
        registerTexProjectExport();
        PainterInputMapsPanel::install();
        sEditor = &e2e::startEditor("panels_e2e");
        Scene* scene = sEditor->getScene();
        // As the menu's "New Texture Project", at a size the software device composites
        // quickly.
        SmartReference<PainterSceneObject> painter(new PainterSceneObject(scene, true));
        painter->name = "Texture Project 1";
        LayerProject* project = painter->getProject();
        project->name = painter->name;
        project->options.width = project->options.height = 256;
        PaintExport::Settings& exports = project->getExportSettings();
        exports.setPath(sExportFolder);
        exports.expBase = "Rock";
        const std::pair<const char*, bool> formats[] = {{"png", true}, {"tga", false}, {"jpg", false}};
        for (size_t i = 0; i < exports.assets.size() && i < 3; ++i) {
            exports.assets[i].format = formats[i].first;
            exports.assets[i].sixteenBit = formats[i].second;
        }
        scene->addObject(painter);
        sPainter = painter.get();
        sEditor->selectObject(sPainter, false);

        sProperties = SmartReference<PropertiesWindow>(new PropertiesWindow());
        sBox = SmartReference<ScrollBox>(new ScrollBox());
        sBox->setContainedControl(SmartReference<Control>(sProperties.get()));
        sFrame->getRoot()->add(SmartReference<Control>(sBox.get()));
        placePanel();
        // The made project is the scene's first state, as a file opened would be: the
        // steps the test counts are the user's.
        sEditor->forceHistory(false, false, false, false);
        std::thread(readCommands).detach();
    };
    hooks.update = [] {
        AppClock::tick(0.1f);
        runCommands();
        UIFrame::updateAll();
        if (sEditor && sFrame) {
            // As the program's tick: queued window destructions (a closed dialog) run.
            sEditor->update();
            sEditor->processEvents();
            sEditor->historyCheck(sFrame->getInput());
        }
        report();
    };
    // A command from standard input is no window event: it asks for the frame's redraw
    // itself, until a draw came after it.
    hooks.needsRedraw = [] { return sDrawsSinceShow < 2; };
    hooks.draw = [](UIFrame* frame) {
        e2e::drawGui(frame, 0.2f);
        if (frame == sFrame) {
            sDrawn = true;
            ++sDrawsSinceShow;
        }
    };
    e2e::exitOnQuit(hooks);
    Control::setUndoHintHandler(&History::suggestUndoHint);
    e2e::run(hooks, "panels_e2e");
}

}  // namespace
}  // namespace qorv

int main(int argc, char** argv)
{
    using namespace qorv;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s EXPORT_FOLDER\n", argv[0]);
        return 2;
    }
    sExportFolder = argv[1];
    if (!e2e::bootProgram("panels_e2e"))
        return 1;
    run();
}
