// The layer window over the editor's scene, for the end-to-end run of random window
// operations: a texture project ("Texture Project 1", 64 x 64, the albedo channel) with
// the fill layers "Red" (bottom) and "Green", a layer window over the whole 520 x 760
// frame, and the editor's undo history (Ctrl+Z takes a step back, as the program's menu
// binds it).
//
// Standard output, one JSON object per line, as gui_gallery writes them; log lines may
// come between them:
//   {"ready":true,"controls":{NAME:[x,y,w,h],...}}  after the first present and whenever
//                                                   a rectangle changed: "window",
//                                                   "row:NAME", "eye:NAME", "name:NAME",
//                                                   "content:NAME" (its content icon), the
//                                                   add bar's buttons by tooltip id and,
//                                                   while a menu is open, "item:CAPTION"
//                                                   for each of its enabled items (top-left
//                                                   pixels of the root window)
//   {"ctl":"rows","value":[NAMES]}                  the window's rows, bottom first
//   {"ctl":"collected","value":bool}                whether those rows are the rows the
//                                                   project's tree gives now, in order
//   {"ctl":"integrity","value":bool}                the project's own check of its tree
//   {"ctl":"tree","value":TEXT}                     the layers bottom first, a group's
//                                                   children in brackets, "-" before a
//                                                   hidden layer
//   {"ctl":"selected","value":[NAMES]}              the selected layers
//   {"ctl":"modifiers","value":[NAMES]}             the modifier keys held: "Ctrl", "Shift"
//   {"ctl":"active","value":bool}                   the window has the keyboard (global
//                                                   keys, the modifiers among them, reach
//                                                   the layer window only then)
//   {"ctl":"target","value":NAME}                   what a drag is over: "row:NAME", or
//                                                   "chin:GROUP" for the strip under an
//                                                   open group's lowest row; "" else
//   {"ctl":"undo","value":[N,INDEX,LABEL,HEX]}      undo states, the current one, its
//                                                   label and a hash of the scene's bytes
//                                                   as the undo history writes them, taken
//                                                   in the same tick
//   {"ctl":"tick","value":N}                        every frame, after the others
//   layers_random_e2e
#include "core/MemoryStream.h"
#include "core/Serializer.h"
#include "core/Timer.h"
#include "effects/EffectFactory.h"
#include "gui/DoubleClickText.h"
#include "gui/DragDrop.h"
#include "gui/GUI.h"
#include "gui/Menu.h"
#include "gui/PreviewButton.h"
#include "gui/UIFrame.h"
#include "gui/e2e/E2EReport.h"
#include "gui/e2e/E2EWindow.h"
#include "platform/linux/frames/LinuxApplication.h"
#include "scene/Editor.h"
#include "scene/History.h"
#include "scene/Scene.h"
#include "scene/e2e/E2EEditor.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/PainterSceneObject.h"
#include "texproject/TexProjectServices.h"
#include "texproject/compositor/quantum/QuantumCompositor.h"
#include "texproject/e2e/LayerSceneE2E.h"
#include "texproject/ui/LayerPane.h"
#include "texproject/ui/LayerRowItem.h"
#include "texproject/ui/LayerWindow.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace qorv {
namespace {

constexpr int32_t kFrameWidth = 520, kFrameHeight = 760;

UIFrame* sFrame = nullptr;
Editor* sEditor = nullptr;  // lives until the process ends
PainterSceneObject* sPainter = nullptr;
LayerWindow* sWindow = nullptr;
std::map<std::string, std::string> sLastValues;
bool sDrawn = false;

void randomTree(const Layer& layer, std::string& out)
{
    for (size_t i = 0; i < layer.colorChildren.size(); ++i) {
        const Layer& child = *layer.colorChildren[i];
        out += (i ? "," : "") + std::string(child.visible ? "" : "-") + child.name;
        if (child.isGroup()) {
            out += "(";
            randomTree(child, out);
            out += ")";
        }
    }
}

// FNV-1a over the scene as the undo history writes it.
std::string randomSceneHash(Scene& scene)
{
    MemoryWriteStream stream(1 << 16, 1 << 16);
    {
        Serializer serializer(&stream, Serializer::HintUndoHistory);
        scene.write(serializer);
    }
    uint64_t hash = 1469598103934665603ull;
    for (int64_t i = 0; i < stream.length(); ++i)
        hash = (hash ^ stream.data[i]) * 1099511628211ull;
    char hex[24];
    std::snprintf(hex, sizeof(hex), "%016llx", static_cast<unsigned long long>(hash));
    return e2e::quoted(hex);
}

// The scene's project again: a step taken back makes the scene's objects anew.
void findPainter()
{
    PainterSceneObject* painter = e2e::findLayerSceneProject(*sEditor);
    if (!painter)
        return;
    sPainter = painter;
    if (LayerProject::selected != painter->getProject())
        LayerProject::setSelectedProject(painter->getProject());
}

// ",\"item:CAPTION\":[x,y,w,h],..." for the enabled items of the first open menu.
std::string randomMenuRects()
{
    const std::vector<const Menu*> menus = e2e::openMenus();
    std::string out;
    if (!menus.empty())
        for (const e2e::MenuItemRect& item : e2e::menuItemRects(*menus.front()))
            if (!item.submenu && e2e::menuItemEnabled(*menus.front(), item.index))
                out += "," + e2e::quoted("item:" + item.caption) + ":" + item.rect;
    return out;
}

void report()
{
    if (!sWindow || !sDrawn || !sPainter)
        return;
    LayerProject* project = sPainter->getProject();
    std::string controls = "{\"ready\":true,\"controls\":{\"window\":" + e2e::rootRect(*sWindow, sFrame);
    std::vector<std::string> rows;
    std::vector<LayerRowItem*> shown;
    for (const SmartReference<LayerRowItem>& row : sWindow->getRows()) {
        const std::string& name = row->getLayer()->name;
        rows.push_back(name);
        shown.push_back(row.get());
        controls += "," + e2e::quoted("row:" + name) + ":" + e2e::rootRect(*row, sFrame);
        controls += "," + e2e::quoted("eye:" + name) + ":" + e2e::rootRect(*row->getVisBox(), sFrame);
        controls += "," + e2e::quoted("name:" + name) + ":" + e2e::rootRect(*row->getNameText(), sFrame);
        if (const PreviewButton* content = row->getContentButton())
            controls += "," + e2e::quoted("content:" + name) + ":" + e2e::rootRect(*content, sFrame);
    }
    for (const char* id : {"layers_window_add_fill_layer", "layers_window_add_group", "layers_window_trash"})
        if (const Control* control = sWindow->findControl(id))
            controls += "," + e2e::quoted(id) + ":" + e2e::rootRect(*control, sFrame);
    controls += randomMenuRects();
    controls += "}}";
    e2e::emitChanged(controls);

    std::vector<LayerRowItem*> collected;
    LayerWindow::collectRows(project->getRootLayer(), collected);
    std::string tree;
    randomTree(*project->getRootLayer(), tree);
    std::vector<std::string> selected;
    for (const SmartReference<Layer>& layer : project->getSelectedLayers())
        selected.push_back(layer->name);
    std::string target;
    if (DragDrop::isDragging())
        for (const Control* c = DragDrop::getDragTarget(); c && target.empty(); c = c->getParent()) {
            if (const auto* row = dynamic_cast<const LayerRowItem*>(c))
                target = "row:" + row->getLayer()->name;
            else if (const auto* chin = dynamic_cast<const Chin*>(c); chin && chin->getRow())
                target = "chin:" + chin->getRow()->getLayer()->name;
        }
    std::vector<std::string> held;
    const Input& input = sFrame->getInput();
    for (const auto& [key, name] : {std::pair{Input::Ctrl, "Ctrl"}, std::pair{Input::Shift, "Shift"}})
        if (input.keys[key].down)
            held.push_back(name);
    const History* history = sEditor->getHistory();
    static uint64_t tick = 0;
    const std::pair<const char*, std::string> values[] = {
        {"rows", e2e::quotedList(rows)},
        {"collected", collected == shown ? "true" : "false"},
        {"integrity", project->checkIntegrity(false) ? "true" : "false"},
        {"tree", e2e::quoted(tree)},
        {"selected", e2e::quotedList(selected)},
        {"modifiers", e2e::quotedList(held)},
        {"active", sFrame->isActive() ? "true" : "false"},
        {"target", e2e::quoted(target)},
        {"undo", "[" + std::to_string(history ? history->getStateCount() : 0) + "," +
                     std::to_string(history ? history->getCurrentIndex() : 0) + "," +
                     e2e::quoted(history ? history->getCurrentStateLabel() : std::string()) + "," +
                     randomSceneHash(*sEditor->getScene()) + "]"},
        {"tick", std::to_string(++tick)}};
    for (const auto& [name, value] : values)
        e2e::emitValueChanged(sLastValues, name, value);
}

void placeWindow()
{
    const GUIRect all(0.0f, 0.0f, float(sFrame->getViewWidth()), float(sFrame->getViewHeight()));
    if (sWindow->getBounds().getWidth() != all.getWidth() || sWindow->getBounds().getHeight() != all.getHeight())
        sWindow->setBounds(all);
}

[[noreturn]] void run()
{
    platform::Program hooks;
    hooks.init = [] {
        sFrame = e2e::openFrame(kFrameWidth, kFrameHeight);
        Compositor::setFactory(&QuantumCompositor::create);
        registerEffectServices();
        registerTexProjectServices();
        sEditor = &e2e::startEditor("layers_random_e2e");
        sPainter = &e2e::addRedGreenProject(*sEditor, [](LayerProject& project) {
            project.channels = ChannelBitmask(1u << e2e::kLayerSceneAlbedo);
            project.getRootLayer()->channels = project.channels;
        }, nullptr);
        sWindow = new LayerWindow();
        sFrame->getRoot()->add(SmartReference<Control>(sWindow));
        // As the program registers it: the editor hands the window its global keys (the
        // modifiers a click on a row reads). This editor made a stand-in under its id.
        sEditor->unregisterWindow(LayerWindow::kWindowId);
        sEditor->registerWindow(LayerWindow::kWindowId, SmartReference<Window>(sWindow));
        GUI::EditorHooks editorHooks;
        editorHooks.checkGlobalInput = [](const Input& input) {
            if (Editor::Main)
                Editor::Main->checkGlobalInput(input);
        };
        GUI::setEditorHooks(editorHooks);
        placeWindow();
        // The made scene is the first state, as a file opened would be.
        sEditor->forceHistory(false, false, false, false);
    };
    hooks.update = [] {
        AppClock::tick(0.1f);
        UIFrame::updateAll();
        placeWindow();
        // As the program's tick: the project's steps, then history.
        e2e::tickLayerScene(*sEditor);
        Input& input = sFrame->getInput();
        if (e2e::undoPressed(input)) {
            sEditor->historyRevert(-1);
            findPainter();
        }
        sEditor->historyCheck(input);
        findPainter();
        report();
    };
    hooks.draw = [](UIFrame* frame) {
        e2e::drawGui(frame, 0.0f);
        if (frame == sFrame)
            sDrawn = true;
    };
    e2e::exitOnQuit(hooks);
    Control::setUndoHintHandler(&History::suggestUndoHint);
    e2e::run(hooks, "layers_random_e2e");
}

}  // namespace
}  // namespace qorv

int main(int argc, char** argv)
{
    if (argc != 1) {
        std::fprintf(stderr, "usage: %s\n", argv[0]);
        return 2;
    }
    if (!qorv::e2e::bootProgram("layers_random_e2e"))
        return 1;
    qorv::run();
}
