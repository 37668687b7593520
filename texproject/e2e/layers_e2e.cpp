// The layer window in a desktop window, for the end-to-end test: a texture project with
// the fill layers "Red" (bottom) and "Green", the albedo channel active, and one layer
// window filling a 420 x 560 frame.
//
// Standard output, one JSON object per line, as gui_gallery writes them; log lines may
// come between them:
//   {"ready":true,"controls":{NAME:[x,y,w,h],...}}  after the first present and whenever
//                                                   a rectangle changed: "window",
//                                                   "row:NAME" (the name), "eye:NAME",
//                                                   and the add bar's buttons by
//                                                   tooltip id (top-left pixels of the
//                                                   root window)
//   {"ctl":"layers","value":[NAMES]}                the root's layers, bottom first
//   {"ctl":"visible","value":[NAMES]}               those of them shown
//   {"ctl":"rows","value":[NAMES]}                  the window's rows, bottom first
//   {"ctl":"pressed","value":ID}                    the reported button held down, or ""
//   {"ctl":"hover","value":ID}                      the reported button under the pointer
//   {"ctl":"target","value":NAME}                   the row a drag is over ("row:NAME"),
//                                                   "" without a drag over a row
//   layers_e2e
#include "core/Timer.h"
#include "effects/EffectFactory.h"
#include "gui/Buttons.h"
#include "gui/DragDrop.h"
#include "gui/GUI.h"
#include "gui/UIFrame.h"
#include "gui/e2e/E2EReport.h"
#include "gui/e2e/E2EWindow.h"
#include "platform/linux/frames/LinuxApplication.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/ui/LayerRowItem.h"
#include "texproject/ui/LayerWindow.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace qorv {
namespace {

constexpr int32_t kFrameWidth = 420, kFrameHeight = 560;

UIFrame* sFrame = nullptr;
LayerProject* sProject = nullptr;  // lives until the process ends
LayerWindow* sWindow = nullptr;
bool sDrawn = false;
std::map<std::string, std::string> sLastValues;

std::string layersNameList(const std::vector<std::string>& names)
{
    std::string out = "[";
    for (size_t i = 0; i < names.size(); ++i)
        out += (i ? "," : "") + e2e::quoted(names[i]);
    return out + "]";
}

void layersReport()
{
    if (!sWindow || !sDrawn)
        return;
    std::string controls = "{\"ready\":true,\"controls\":{\"window\":" + e2e::rootRect(*sWindow, sFrame);
    std::vector<std::string> rows;
    for (const SmartReference<LayerRowItem>& row : sWindow->getRows()) {
        const std::string& name = row->getLayer()->name;
        rows.push_back(name);
        controls += "," + e2e::quoted("row:" + name) + ":" + e2e::rootRect(*row, sFrame);
        controls += "," + e2e::quoted("eye:" + name) + ":" + e2e::rootRect(*row->getVisBox(), sFrame);
    }
    for (const char* id : {"layers_window_add_fill_layer", "layers_window_add_paint_layer", "layers_window_trash",
                           "layers_window_add_group"})
        if (const Control* control = sWindow->findControl(id))
            controls += "," + e2e::quoted(id) + ":" + e2e::rootRect(*control, sFrame);
    controls += "}}";
    e2e::emitChanged(controls);
    std::string pressed, target, hover;
    for (const char* id : {"layers_window_add_fill_layer", "layers_window_add_paint_layer", "layers_window_trash",
                           "layers_window_add_group"})
        if (const auto* button = dynamic_cast<const Button*>(sWindow->findControl(id))) {
            if (button->getPressed())
                pressed = id;
            if (button->getMouseOver())
                hover = id;
        }
    if (DragDrop::isDragging())
        for (const Control* c = DragDrop::getDragTarget(); c && target.empty(); c = c->getParent())
            if (const auto* row = dynamic_cast<const LayerRowItem*>(c))
                target = "row:" + row->getLayer()->name;
    std::vector<std::string> layers, visible;
    for (const SmartReference<Layer>& layer : sProject->getRootLayer()->colorChildren) {
        layers.push_back(layer->name);
        if (layer->visible)
            visible.push_back(layer->name);
    }
    const std::pair<const char*, std::string> values[] = {
        {"layers", layersNameList(layers)}, {"visible", layersNameList(visible)}, {"rows", layersNameList(rows)},
        {"pressed", e2e::quoted(pressed)},  {"target", e2e::quoted(target)},
        {"hover", e2e::quoted(hover)}};
    for (const auto& [name, value] : values)
        e2e::emitValueChanged(sLastValues, name, value);
}

[[noreturn]] void layersRun()
{
    platform::Program hooks;
    hooks.init = [] {
        sFrame = e2e::openFrame(kFrameWidth, kFrameHeight);
        registerEffectServices();
        sProject = new LayerProject();
        sProject->channels = ChannelBitmask(1u << 2);
        sProject->getRootLayer()->channels = sProject->channels;
        sProject->activeChannel = 2;
        const std::pair<const char*, uint8_t> fills[] = {{"Red", 1}, {"Green", 4}};
        for (const auto& [name, tag] : fills) {
            Layer* layer = sProject->addChild(sProject->getRootLayer(), kEffectTypeFill, false);
            if (layer) {
                layer->name = name;
                layer->colorTag = tag;
            }
        }
        LayerProject::setSelectedProject(sProject);
        sWindow = new LayerWindow();
        sFrame->getRoot()->add(SmartReference<Control>(sWindow));
        sWindow->setBounds(GUIRect(0.0f, 0.0f, float(sFrame->getViewWidth()), float(sFrame->getViewHeight())));
    };
    hooks.update = [] {
        AppClock::tick(0.1f);
        UIFrame::updateAll();
        if (sWindow && sFrame) {
            const GUIRect want(0.0f, 0.0f, float(sFrame->getViewWidth()), float(sFrame->getViewHeight()));
            if (sWindow->getBounds().getWidth() != want.getWidth() || sWindow->getBounds().getHeight() != want.getHeight())
                sWindow->setBounds(want);
        }
        layersReport();
    };
    hooks.draw = [](UIFrame* frame) {
        e2e::drawGui(frame, 0.2f);
        if (frame == sFrame)
            sDrawn = true;
    };
    e2e::exitOnQuit(hooks);
    e2e::run(hooks, "layers_e2e");
}

}  // namespace
}  // namespace qorv

int main(int argc, char** argv)
{
    if (argc != 1) {
        std::fprintf(stderr, "usage: %s\n", argv[0]);
        return 2;
    }
    qorv::layersRun();
}
