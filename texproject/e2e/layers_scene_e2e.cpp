// The layer window beside a viewport, for the end-to-end test: the editor's scene with a
// plane (u 0..1, or 0..2 with "--udim") whose material a texture project links, the
// project's fill layers "Red" (bottom, red albedo) and "Green" (green albedo), a layer
// window on the left of a 900 x 760 frame, a viewport showing the plane's albedo on the
// right and the project's export sections below it. "--udim" makes the project UDIM
// with the tiles 1001 and 1002; "--export DIR" sets the export folder.
//
// Standard output, one JSON object per line, as gui_gallery writes them; log lines may
// come between them:
//   {"ready":true,"controls":{NAME:[x,y,w,h],...}}  after the first present and whenever
//                                                   a rectangle changed: "window",
//                                                   "row:NAME", "eye:NAME", the add
//                                                   bar's buttons by tooltip id,
//                                                   "viewport" and "exportAll" (top-left
//                                                   pixels of the root window)
//   {"ctl":"layers","value":[NAMES]}                the root's layers, bottom first
//   {"ctl":"visible","value":[NAMES]}               those of them shown
//   {"ctl":"rows","value":[NAMES]}                  the window's rows, bottom first
//   {"ctl":"target","value":NAME}                   the row a drag is over, or ""
//   {"ctl":"selected","value":[NAMES]}              the selected layers
//   {"ctl":"undo","value":[N,LABEL]}                undo states and the current label
//   {"ctl":"composites","value":N}                  the project's composites so far
//   layers_scene_e2e [--udim] [--export DIR]
#include "core/Timer.h"
#include "effects/EffectFactory.h"
#include "geometry/Mesh.h"
#include "gui/Buttons.h"
#include "gui/DragDrop.h"
#include "gui/Drawer.h"
#include "gui/GUI.h"
#include "gui/ScrollBox.h"
#include "gui/UIFrame.h"
#include "gui/e2e/E2EReport.h"
#include "gui/e2e/E2EWindow.h"
#include "material/Material.h"
#include "platform/linux/frames/LinuxApplication.h"
#include "render/SkyRenderSettings.h"
#include "rux/src/shader/ShaderCompileJob.h"
#include "scene/Editor.h"
#include "scene/History.h"
#include "scene/MeshSceneObject.h"
#include "scene/PanelTestSupport.h"
#include "scene/PropertiesWindow.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/e2e/E2EEditor.h"
#include "scene/sky/SkyBoxSceneObject.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/PainterSceneObject.h"
#include "texproject/TexProjectServices.h"
#include "texproject/compositor/quantum/QuantumCompositor.h"
#include "texproject/e2e/LayerSceneE2E.h"
#include "texproject/ui/LayerRowItem.h"
#include "texproject/ui/LayerWindow.h"
#include "texproject/ui/PaintExportRun.h"
#include "viewport/ViewportScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace qorv {
namespace {

constexpr int32_t kFrameWidth = 900, kFrameHeight = 760;
constexpr float kLayersWidth = 420.0f, kViewHeight = 300.0f;
constexpr int32_t kAlbedoView = 13;  // the viewport's "Albedo" component view

bool sUdim = false;
std::string sExportFolder;
UIFrame* sFrame = nullptr;
Editor* sEditor = nullptr;  // lives until the process ends
PainterSceneObject* sPainter = nullptr;
LayerWindow* sWindow = nullptr;
ViewportScene* sView = nullptr;
SmartReference<PropertiesWindow> sProperties;
SmartReference<ScrollBox> sBox;
std::map<std::string, std::string> sLastValues;
bool sDrawn = false;

// A 100 x 100 plane facing the camera: two quads side by side, their UVs across one
// tile (each quad one tile of two with --udim), kept off the tiles' edges so that no
// corner counts for a neighbouring tile.
SmartReference<SubMeshSceneObject> addPlane(Scene& scene)
{
    constexpr float kInset = 0.001f;
    const float positions[] = {-50, 0, 0, 0, 0, 0, 0, 100, 0, -50, 100, 0, 0, 0, 0, 50, 0, 0, 50, 100, 0, 0, 100, 0};
    const uint32_t triangles[] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    SmartReference<Mesh> mesh(new Mesh(MeshDesc{12, 8, 24, false}));
    std::copy(std::begin(triangles), std::end(triangles), mesh->indices);
    for (uint32_t i = 0; i < 12; ++i) {
        mesh->wireframeIndices[2 * i] = triangles[i];
        mesh->wireframeIndices[2 * i + 1] = triangles[i / 3 * 3 + (i + 1) % 3];
    }
    std::copy(std::begin(positions), std::end(positions), mesh->allocAttrib(Mesh::AttribPosition, 3));
    float* uv = mesh->allocAttrib(Mesh::AttribTexCoord, 2);
    for (uint32_t i = 0; i < 8; ++i) {
        const bool right = i >= 4;
        const float across = (positions[3 * i] + (right ? 0.0f : 50.0f)) / 50.0f;  // 0..1 over the quad
        const float inTile = sUdim ? across : ((right ? 1.0f : 0.0f) + across) * 0.5f;
        uv[2 * i] = (sUdim && right ? 1.0f : 0.0f) + std::clamp(inTile, kInset, 1.0f - kInset);
        uv[2 * i + 1] = std::clamp(positions[3 * i + 1] / 100.0f, kInset, 1.0f - kInset);
    }
    const float normal[3] = {0, 0, 1}, tangent[3] = {1, 0, 0}, bitangent[3] = {0, 1, 0};
    mesh->allocAttrib(Mesh::AttribNormal, 3, normal);
    mesh->allocAttrib(Mesh::AttribTangent, 3, tangent);
    mesh->allocAttrib(Mesh::AttribBitangent, 3, bitangent);
    SmartReference<MeshSceneObject> object(new MeshSceneObject(&scene));
    object->name = "Plane";
    scene.addObject(SmartReference<SceneObject>(object.get()));
    object->setMesh(mesh, 0);
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(&scene));
    sub->name = "Plane";
    object->addChild(sub.get(), false);
    sub->setSubMesh(nullptr, 0, 12, 0, 24);
    if (scene.camera) {
        scene.camera->setPosition(vec4(0.0f, 50.0f, 160.0f, 1.0f));
        scene.camera->setEulerRotation(vec4(0.0f, 0.0f, 0.0f, 0.0f));
    }
    if (scene.sky) {
        SkyRenderSettings settings = scene.sky->getRenderSettings();
        settings.mode = SkyRenderSettings::Color;
        scene.sky->setRenderSettings(settings);
        scene.sky->setBackgroundColor(vec4(0.0f, 0.0f, 1.0f, 0.0f));
    }
    return sub;
}

void makeProject(Scene& scene, SubMeshSceneObject& plane)
{
    SmartReference<Material> material = scene.materials.create("Plane", nullptr, true);
    if (!material) {
        std::fprintf(stderr, "layers_scene_e2e: no material for the plane\n");
        std::_Exit(1);
    }
    if (sUdim)
        material->setTextureMode(MaterialTextureMode::UDIM);
    plane.setMaterial(material, true);
    sPainter = &e2e::addRedGreenProject(
        *sEditor,
        [](LayerProject& project) {
            LayerProject::ProjectOptions options = project.options;
            options.tmode = sUdim ? LayerProject::kTileModeUDIM : LayerProject::kTileModeSingle;
            project.setProjectOptions(options);
            if (!sExportFolder.empty())
                project.getExportSettings().setPath(sExportFolder);
        },
        [&material](PainterSceneObject& painter) { painter.linkMaterial(material.get(), LayerProject::kLinkFresh); });
    sPainter->getProject()->recomposite(true, "layers_scene_e2e start");
}

// The scene's project again: a step taken back makes the scene's objects anew.
void findPainter()
{
    PainterSceneObject* painter = e2e::findLayerSceneProject(*sEditor);
    if (!painter || painter == sPainter)
        return;
    sPainter = painter;
    sProperties->setProperties(sPainter, {sPainter});
}

void report()
{
    if (!sWindow || !sDrawn || !sPainter)
        return;
    std::string controls = "{\"ready\":true,\"controls\":{\"window\":" + e2e::rootRect(*sWindow, sFrame);
    std::vector<std::string> rows;
    for (const SmartReference<LayerRowItem>& row : sWindow->getRows()) {
        const std::string& name = row->getLayer()->name;
        rows.push_back(name);
        controls += "," + e2e::quoted("row:" + name) + ":" + e2e::rootRect(*row, sFrame);
        controls += "," + e2e::quoted("eye:" + name) + ":" + e2e::rootRect(*row->getVisBox(), sFrame);
    }
    for (const char* id : {"layers_window_add_fill_layer", "layers_window_trash"})
        if (const Control* control = sWindow->findControl(id))
            controls += "," + e2e::quoted(id) + ":" + e2e::rootRect(*control, sFrame);
    if (sView)
        controls += ",\"viewport\":" + e2e::rootRect(*sView, sFrame);
    if (Button* all = testing::findControl<Button>(sProperties.get(), "Export All"))
        controls += ",\"exportAll\":" + e2e::rootRect(*all, sFrame);
    controls += "}}";
    e2e::emitChanged(controls);

    LayerProject* project = sPainter->getProject();
    std::vector<std::string> layers, visible;
    for (const SmartReference<Layer>& layer : project->getRootLayer()->colorChildren) {
        layers.push_back(layer->name);
        if (layer->visible)
            visible.push_back(layer->name);
    }
    std::string target;
    if (DragDrop::isDragging())
        for (const Control* c = DragDrop::getDragTarget(); c && target.empty(); c = c->getParent())
            if (const auto* row = dynamic_cast<const LayerRowItem*>(c))
                target = "row:" + row->getLayer()->name;
    std::vector<std::string> selected;
    for (const SmartReference<Layer>& layer : project->getSelectedLayers())
        selected.push_back(layer->name);
    const History* history = sEditor->getHistory();
    const std::pair<const char*, std::string> values[] = {
        {"layers", e2e::quotedList(layers)},
        {"visible", e2e::quotedList(visible)},
        {"rows", e2e::quotedList(rows)},
        {"target", e2e::quoted(target)},
        {"selected", e2e::quotedList(selected)},
        {"undo", "[" + std::to_string(history ? history->getStateCount() : 0) + "," +
                     e2e::quoted(history ? history->getCurrentStateLabel() : std::string()) + "]"},
        {"composites", std::to_string(project->getCompositeCount())}};
    for (const auto& [name, value] : values)
        e2e::emitValueChanged(sLastValues, name, value);
}

void placeWindows()
{
    const float w = float(sFrame->getViewWidth()), h = float(sFrame->getViewHeight());
    const GUIRect left(0.0f, 0.0f, kLayersWidth, h), view(kLayersWidth, h - kViewHeight, w, h),
        below(kLayersWidth, 0.0f, w, h - kViewHeight);
    if (sWindow->getBounds().getWidth() != left.getWidth() || sWindow->getBounds().getHeight() != left.getHeight())
        sWindow->setBounds(left);
    if (sView->getBounds().getWidth() != view.getWidth() || sView->getBounds().getHeight() != view.getHeight())
        sView->setBounds(view);
    if (sBox->getBounds().getWidth() != below.getWidth() || sBox->getBounds().getHeight() != below.getHeight())
        sBox->setBounds(below);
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
        sEditor = &e2e::startEditor("layers_scene_e2e");
        Scene* scene = sEditor->getScene();
        SmartReference<SubMeshSceneObject> plane = addPlane(*scene);
        makeProject(*scene, *plane);

        sWindow = new LayerWindow();
        sFrame->getRoot()->add(SmartReference<Control>(sWindow));
        sView = new ViewportScene();
        sFrame->getRoot()->add(SmartReference<Control>(sView));
        sView->getSettings().showGuides = false;
        sView->setViewportMode(kAlbedoView);
        // The export sections alone, as the scene window shows the project.
        for (uint32_t s = 0; s < PainterSceneObject::kSectionCount; ++s)
            PainterSceneObject::sectionOpen[s] =
                s == PainterSceneObject::kSectionExportSettings || s == PainterSceneObject::kSectionOutputMaps;
        sProperties = SmartReference<PropertiesWindow>(new PropertiesWindow());
        sBox = SmartReference<ScrollBox>(new ScrollBox());
        sBox->setContainedControl(SmartReference<Control>(sProperties.get()));
        sFrame->getRoot()->add(SmartReference<Control>(sBox.get()));
        placeWindows();
        sProperties->setProperties(sPainter, {sPainter});
        sBox->scrollHome();
        // The made scene is the first state, as a file opened would be: the steps the
        // test undoes are the user's.
        sEditor->forceHistory(false, false, false, false);
    };
    hooks.update = [] {
        static uint64_t frameID = 0;
        AppClock::tick(0.1f);
        UIFrame::updateAll();
        placeWindows();
        // As the program's tick: the project's steps, then history.
        e2e::tickLayerScene(*sEditor);
        Input& input = sFrame->getInput();
        if (e2e::undoPressed(input)) {
            sEditor->historyRevert(-1);
            findPainter();
        }
        sEditor->historyCheck(input);
        ShaderCompileJob::beginTransaction();
        ViewportScene::updateAll(++frameID);
        ViewportScene::waitForShaderCompileJobs(ShaderCompileJob::endTransaction());
        for (ViewportScene* v : ViewportScene::getAllViewports())
            if (v->shouldRenderScene())
                v->renderScene();
        report();
    };
    hooks.draw = [](UIFrame* frame) {
        e2e::drawGui(frame, 0.0f);
        if (frame == sFrame)
            sDrawn = true;
    };
    e2e::exitOnQuit(hooks);
    Control::setUndoHintHandler(&History::suggestUndoHint);
    e2e::run(hooks, "layers_scene_e2e");
}

}  // namespace
}  // namespace qorv

int main(int argc, char** argv)
{
    using namespace qorv;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--udim") == 0) {
            sUdim = true;
        } else if (std::strcmp(argv[i], "--export") == 0 && i + 1 < argc) {
            sExportFolder = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--udim] [--export DIR]\n", argv[0]);
            return 2;
        }
    }
    if (!e2e::bootProgram("layers_scene_e2e"))
        return 1;
    run();
}
