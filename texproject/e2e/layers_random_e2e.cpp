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
#include "app/Preferences.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/MemoryStream.h"
#include "core/Serializer.h"
#include "core/Timer.h"
#include "effects/EffectFactory.h"
#include "effects/EffectFill.h"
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
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/PainterSceneObject.h"
#include "texproject/TexProjectServices.h"
#include "texproject/compositor/quantum/QuantumCompositor.h"
#include "texproject/ui/LayerPane.h"
#include "texproject/ui/LayerRowItem.h"
#include "texproject/ui/LayerWindow.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace qorv {
namespace {

constexpr int32_t kFrameWidth = 520, kFrameHeight = 760;
constexpr int32_t kAlbedo = 2;
constexpr const char* kProjectName = "Texture Project 1";

UIFrame* sFrame = nullptr;
Editor* sEditor = nullptr;  // lives until the process ends
PainterSceneObject* sPainter = nullptr;
LayerWindow* sWindow = nullptr;
std::map<std::string, std::string> sLastValues;
bool sDrawn = false;

std::string randomNameList(const std::vector<std::string>& names)
{
    std::string out = "[";
    for (size_t i = 0; i < names.size(); ++i)
        out += (i ? "," : "") + e2e::quoted(names[i]);
    return out + "]";
}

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

void makeProject(Scene& scene)
{
    SmartReference<PainterSceneObject> painter(new PainterSceneObject(&scene, true));
    painter->name = kProjectName;
    LayerProject* project = painter->getProject();
    project->name = painter->name;
    LayerProject::ProjectOptions options = project->options;
    options.width = options.height = 64;
    project->setProjectOptions(options);
    project->channels = ChannelBitmask(1u << kAlbedo);
    project->getRootLayer()->channels = project->channels;
    scene.addObject(SmartReference<SceneObject>(painter.get()));
    const struct {
        const char* name;
        vec4 albedo;
    } fills[] = {{"Red", vec4(1.0f, 0.0f, 0.0f, 1.0f)}, {"Green", vec4(0.0f, 1.0f, 0.0f, 1.0f)}};
    for (const auto& fill : fills) {
        Layer* layer = project->addChild(project->getRootLayer(), kEffectTypeFill, false);
        if (!layer)
            continue;
        layer->name = fill.name;
        if (auto* effect = dynamic_cast<EffectFill*>(layer->effect.get()))
            effect->getSurface().setColor(kAlbedo, fill.albedo);
    }
    project->activeChannel = kAlbedo;
    sPainter = painter.get();
    sEditor->selectObject(sPainter, false);
    LayerProject::setSelectedProject(project);
}

// The scene's project again: a step taken back makes the scene's objects anew.
void findPainter()
{
    Scene* scene = sEditor ? sEditor->getScene() : nullptr;
    auto* painter = scene ? dynamic_cast<PainterSceneObject*>(scene->findObjectByName(kProjectName)) : nullptr;
    if (!painter)
        return;
    sPainter = painter;
    if (LayerProject::selected != painter->getProject())
        LayerProject::setSelectedProject(painter->getProject());
}

// The open menu below root, if any.
const Menu* randomOpenMenu(const Control* root)
{
    if (!root || root->getHidden())
        return nullptr;
    if (const auto* menu = dynamic_cast<const Menu*>(root))
        return menu;
    for (const SmartReference<Control>& child : root->getChildren())
        if (const Menu* found = randomOpenMenu(child.get()))
            return found;
    return nullptr;
}

// ",\"item:CAPTION\":[x,y,w,h],..." for the enabled items of the first open menu.
std::string randomMenuRects()
{
    for (const UIFrame* frame : UIFrame::getFrames()) {
        const Menu* menu = frame ? randomOpenMenu(frame->getRoot()) : nullptr;
        if (!menu || !menu->getFrame())
            continue;
        int32_t x = 0, y = 0, w = 0, h = 0;
        if (std::sscanf(e2e::rootRect(*menu, nullptr).c_str(), "[%d,%d,%d,%d]", &x, &y, &w, &h) != 4)
            continue;
        const float ppp = menu->getFrame()->getPointToPixelMultiplier();
        std::string out;
        for (unsigned i = 0; i < menu->getItemCount(); ++i) {
            const Menu::MenuItem* item = menu->getItem(int(i));
            if (!item || item->caption.empty() || item->submenu || !item->enabledFunc || !item->enabledFunc(int(i)))
                continue;
            char rect[64];
            std::snprintf(rect, sizeof(rect), ":[%d,%d,%d,%d]", x, y + int(std::lround(item->top * ppp)), w,
                          int(std::lround(item->height * ppp)));
            out += "," + e2e::quoted("item:" + item->caption) + rect;
        }
        return out;
    }
    return std::string();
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
        {"rows", randomNameList(rows)},
        {"collected", collected == shown ? "true" : "false"},
        {"integrity", project->checkIntegrity(false) ? "true" : "false"},
        {"tree", e2e::quoted(tree)},
        {"selected", randomNameList(selected)},
        {"modifiers", randomNameList(held)},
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
        Preferences::Global.autoSaves = false;
        Preferences::Global.updateCheck = false;
        Compositor::setFactory(&QuantumCompositor::create);
        registerEffectServices();
        registerTexProjectServices();
        sEditor = new Editor();
        Editor::Main = sEditor;
        sEditor->init(1);
        Scene* scene = sEditor->getScene();
        if (!scene) {
            std::fprintf(stderr, "layers_random_e2e: the editor has no scene\n");
            std::_Exit(1);
        }
        makeProject(*scene);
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
        // As the program's tick: the selected project's check for changes the tree's hash
        // shows, the editor, its events, the composites, then history.
        if (LayerProject* project = LayerProject::selected)
            project->requestComposite({4, std::string()}, "Selected Project Automatic Recomposite Check");
        sEditor->update();
        sEditor->processEvents();
        LayerProject::processRecompositePile(false);
        sEditor->processEvents();
        if (Scene* scene = sEditor->getScene())
            scene->update();
        Input& input = sFrame->getInput();
        if (input.keys[Input::Z].pressed && input.keys[Input::Ctrl].down) {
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
    using namespace qorv;
    if (argc != 1) {
        std::fprintf(stderr, "usage: %s\n", argv[0]);
        return 2;
    }
    const char* logArgs[] = {"layers_random_e2e", "-log-error"};
    Log::boot(2, logArgs);
    platform::LinuxApplication::prepareProcess();
    std::string folder;
    if (!FileSystem::getExecutableDirectory(folder) ||
        !FileSystem::setAppDirectory((folder + "/../share/lantrix").c_str())) {
        std::fprintf(stderr, "layers_random_e2e: no data folder at %s/../share/lantrix\n", folder.c_str());
        return 1;
    }
    run();
}
