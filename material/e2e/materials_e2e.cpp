// The Materials window beside a 3D viewport in a desktop window, for the end-to-end
// test: an editor over its default scene holding a sphere whose one sub-mesh has the
// unlit material "Red", and the unlit "Blue" in the palette; the Materials window fills
// the left 302 points of a 720 x 440 frame, the viewport the rest above two buttons that
// copy the palette's selection and paste what the clipboard holds. The editor's undo
// history takes its snapshots as in the program, at each release; Ctrl+Z goes back one.
//
// Standard output, one JSON object per line, as gui_gallery writes them; log lines may
// come between them:
//   {"ready":true,"controls":{NAME:[x,y,w,h],...}}  after the first present and whenever
//                                                   a rectangle changed: "tile:NAME" per
//                                                   palette tile, "viewport", "copy",
//                                                   "paste" (top-left pixels of the root
//                                                   window)
//   {"ctl":"materials","value":[NAMES]}             the palette's materials, in its order
//   {"ctl":"assigned","value":NAME}                 the sphere's sub-mesh's material
//   {"ctl":"undo","value":LABEL}                    the undo history's current step
//   {"ctl":"rendered","value":N}                    viewport frames rendered (capped at 3)
//   {"ctl":"layers","value":[NAMES]}                the rows of the layers editor, base
//                                                   first (empty without a material)
//   {"ctl":"renaming","value":NAME}                 the row whose name is being edited
//   {"ctl":"tick","value":N}                        ticks run (for steps that count frames)
//                                                   ("" when none)
// and "row:NAME" among the controls: the name of each row of the layers editor. The
// palette also holds "Stack", a material of three height layers "Ground" (the base,
// renamed as a script may), "One" and "Two".
//   materials_e2e
#include "app/Preferences.h"
#include "core/Timer.h"
#include "gui/DoubleClickText.h"
#include "geometry/Mesh.h"
#include "gui/Buttons.h"
#include "gui/GUI.h"
#include "gui/UIFrame.h"
#include "gui/e2e/E2EReport.h"
#include "gui/e2e/E2EWindow.h"
#include "material/Material.h"
#include "material/MaterialSet.h"
#include "material/MaterialSubroutine.h"
#include "material/editor/MaterialEditorHooks.h"
#include "platform/linux/frames/LinuxApplication.h"
#include "render/SkyRenderSettings.h"
#include "rux/src/shader/ShaderCompileJob.h"
#include "scene/Editor.h"
#include "scene/History.h"
#include "scene/MaterialLayerRowItem.h"
#include "scene/MaterialWindow.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/e2e/E2EEditor.h"
#include "scene/sky/SkyBoxSceneObject.h"
#include "viewport/ViewportScene.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace qorv {
namespace {

constexpr int32_t kFrameWidth = 720, kFrameHeight = 440;
constexpr float kWindowWidth = 302.0f, kButtonBar = 28.0f;

UIFrame* sFrame = nullptr;
Editor* sEditor = nullptr;  // lives until the process ends
MaterialWindow* sWindow = nullptr;
ViewportScene* sView = nullptr;
Button* sCopy = nullptr;
Button* sPaste = nullptr;
bool sDrawn = false;
int sRendered = 0;
std::map<std::string, std::string> sLastValues;

// An unlit material of one colour, stored in the scene's set under the name.
void addUnlit(Scene& scene, const char* name, float r, float g, float b)
{
    SmartReference<Material> material = scene.materials.create(name, MaterialSet::getDefaultMaterial(), true);
    if (!material)
        return;
    material->setSubroutine("Unlit", 3, nullptr, false);
    const float color[3] = {r, g, b};
    if (MaterialSubroutine* albedo = material->getSubroutine(2))
        if (MaterialSubroutineData* data = albedo->getLayerData(0))
            data->setValueColor("Color", color);
    material->build();
}

// A material of three height layers, for the layers editor's rows.
void addLayered(Scene& scene, const char* name)
{
    SmartReference<Material> material = scene.materials.create(name, MaterialSet::getDefaultMaterial(), true);
    if (!material)
        return;
    material->setCompositionMode(LayeringHeight);
    // The base row's name is read only in the editor; a script renames it here, and the
    // name must outlive undo.
    const char* names[] = {"Ground", "One", "Two"};
    for (uint32_t layer = 1; layer < 3; ++layer)
        material->addLayer(layer);
    for (uint32_t layer = 0; layer < 3; ++layer)
        material->setLayerName(layer, names[layer]);
    material->build();
}

// A UV sphere of radius 40 about the origin with one sub-mesh of material "Red"; the
// camera looks at it head-on from 150 units, over a grey backdrop.
void addSphere(Scene& scene)
{
    constexpr uint32_t kRings = 16, kSegments = 32;
    const uint32_t vertexCount = (kRings + 1) * (kSegments + 1), indexCount = kRings * kSegments * 6;
    SmartReference<Mesh> mesh(new Mesh(MeshDesc{indexCount, vertexCount, indexCount * 2 / 3 * 2, false}));
    float* p = mesh->allocAttrib(Mesh::AttribPosition, 3);
    float* n = mesh->allocAttrib(Mesh::AttribNormal, 3);
    float* t = mesh->allocAttrib(Mesh::AttribTangent, 3);
    float* bt = mesh->allocAttrib(Mesh::AttribBitangent, 3);
    float* uv = mesh->allocAttrib(Mesh::AttribTexCoord, 2);
    const float pi = 3.14159265f;
    for (uint32_t r = 0; r <= kRings; ++r)
        for (uint32_t s = 0; s <= kSegments; ++s) {
            const uint32_t i = r * (kSegments + 1) + s;
            const float theta = pi * float(r) / float(kRings), phi = 2.0f * pi * float(s) / float(kSegments);
            const float x = std::sin(theta) * std::cos(phi), y = std::cos(theta), z = std::sin(theta) * std::sin(phi);
            const float normal[3] = {x, y, z}, tangent[3] = {-std::sin(phi), 0.0f, std::cos(phi)};
            for (int c = 0; c < 3; ++c) {
                p[3 * i + c] = 40.0f * normal[c];
                n[3 * i + c] = normal[c];
                t[3 * i + c] = tangent[c];
            }
            bt[3 * i] = normal[1] * tangent[2] - normal[2] * tangent[1];
            bt[3 * i + 1] = normal[2] * tangent[0] - normal[0] * tangent[2];
            bt[3 * i + 2] = normal[0] * tangent[1] - normal[1] * tangent[0];
            uv[2 * i] = float(s) / float(kSegments);
            uv[2 * i + 1] = 1.0f - float(r) / float(kRings);
        }
    uint32_t k = 0, w = 0;
    for (uint32_t r = 0; r < kRings; ++r)
        for (uint32_t s = 0; s < kSegments; ++s) {
            const uint32_t a = r * (kSegments + 1) + s, b = a + kSegments + 1;
            const uint32_t quad[6] = {a, a + 1, b, a + 1, b + 1, b};
            for (uint32_t q : quad)
                mesh->indices[k++] = q;
            const uint32_t edges[8] = {a, a + 1, a, b, a + 1, b, b, b + 1};
            for (uint32_t e = 0; e < 8 && w < indexCount * 2 / 3 * 2; ++e)
                mesh->wireframeIndices[w++] = edges[e];
        }
    SmartReference<MeshSceneObject> object(new MeshSceneObject(&scene));
    object->name = "Sphere";
    scene.addObject(SmartReference<SceneObject>(object.get()));
    object->setMesh(mesh, 0);
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(&scene));
    sub->name = "Sphere";
    object->addChild(sub.get(), false);
    sub->setSubMesh(SmartReference<Material>(scene.materials.get("Red")), 0, indexCount, 0, w);
    if (scene.camera) {
        scene.camera->setPosition(vec4(0.0f, 0.0f, 150.0f, 1.0f));
        scene.camera->setEulerRotation(vec4(0.0f, 0.0f, 0.0f, 0.0f));
    }
    if (scene.sky) {
        SkyRenderSettings settings = scene.sky->getRenderSettings();
        settings.mode = SkyRenderSettings::Color;
        scene.sky->setRenderSettings(settings);
        scene.sky->setBackgroundColor(vec4(0.5f, 0.5f, 0.5f, 0.0f));
    }
}

std::string materialsRect(const GUIRect& local, const Control& owner)
{
    const float ppp = sFrame->getPointToPixelMultiplier();
    const float viewHeight = float(sFrame->getViewHeight());
    int32_t ox = 0, oy = 0;
    e2e::rootOrigin(sFrame, ox, oy);
    const GUIRect world = owner.getWorldBounds();
    const float x0 = world.getX0() + local.getX0(), y1 = world.getY0() + local.getY1();
    char buffer[96];
    std::snprintf(buffer, sizeof(buffer), "[%d,%d,%d,%d]", ox + int(std::lround(x0 * ppp)),
                  oy + int(std::lround((viewHeight - y1) * ppp)), int(std::lround(local.getWidth() * ppp)),
                  int(std::lround(local.getHeight() * ppp)));
    return buffer;
}

const SubMeshSceneObject* sphereSubMesh()
{
    Scene* scene = sEditor ? sEditor->getScene() : nullptr;
    return scene ? dynamic_cast<const SubMeshSceneObject*>(scene->findObjectByType(SubMeshSceneObject::kType))
                 : nullptr;
}

uint64_t sTicks = 0; // ticks run, reported so that a step can wait for the next frame

void materialsReport()
{
    if (!sWindow || !sDrawn)
        return;
    MaterialPalette& palette = sWindow->getMaterialPalette();
    std::string controls = "{\"ready\":true,\"controls\":{\"viewport\":" + e2e::rootRect(*sView, sFrame) +
                           ",\"copy\":" + e2e::rootRect(*sCopy, sFrame) + ",\"paste\":" + e2e::rootRect(*sPaste, sFrame);
    std::vector<std::string> names;
    const auto& refs = palette.getMaterialRefs();
    for (size_t i = 0; i < refs.size(); ++i) {
        names.push_back(refs[i]->name);
        GUIRect tile, thumbnail, label;
        if (palette.findMaterialBounds(int32_t(i), tile, thumbnail, label))
            controls += "," + e2e::quoted("tile:" + refs[i]->name) + ":" + materialsRect(thumbnail, palette);
    }
    std::vector<std::string> rows;
    std::string renaming;
    MaterialLayersWindow& layers = sWindow->getLayersWindow();
    if (layers.getMaterial()) {
        const MaterialLayerStack& stack = layers.getStack();
        for (uint32_t i = 0; i < stack.getRowCount(); ++i) {
            const MaterialLayerRowItem* row = stack.getRow(i);
            if (!row)
                continue;
            rows.push_back(stack.getRowNames()[i]);
            if (!row->isBase() && row->getNameText()->getFocused())
                renaming = rows.back();
            const Control& name = row->isBase() ? static_cast<const Control&>(*row->getBaseNameText())
                                                : static_cast<const Control&>(*row->getNameText());
            controls += "," + e2e::quoted("row:" + rows.back()) + ":" + e2e::rootRect(name, sFrame);
        }
    }
    controls += "}}";
    e2e::emitChanged(controls);
    const SubMeshSceneObject* sub = sphereSubMesh();
    const History* history = sEditor ? sEditor->getHistory() : nullptr;
    const std::pair<const char*, std::string> values[] = {
        {"materials", e2e::quotedList(names)},
        {"assigned", e2e::quoted(sub && sub->getMaterial() ? sub->getMaterial()->name : std::string())},
        {"undo", e2e::quoted(history ? history->getCurrentStateLabel() : std::string())},
        {"rendered", std::to_string(sRendered)},
        {"layers", e2e::quotedList(rows)},
        {"renaming", e2e::quoted(renaming)},
        {"tick", std::to_string(sTicks)}};
    for (const auto& [name, value] : values)
        e2e::emitValueChanged(sLastValues, name, value);
}

void layoutMaterials()
{
    const float w = float(sFrame->getViewWidth()), h = float(sFrame->getViewHeight());
    sWindow->setBounds(GUIRect(0.0f, 0.0f, kWindowWidth, h));
    sView->setBounds(GUIRect(kWindowWidth, kButtonBar, w, h));
    sCopy->setBounds(GUIRect(kWindowWidth + 4.0f, 2.0f, kWindowWidth + 84.0f, kButtonBar - 2.0f));
    sPaste->setBounds(GUIRect(kWindowWidth + 90.0f, 2.0f, kWindowWidth + 170.0f, kButtonBar - 2.0f));
}

[[noreturn]] void materialsRun()
{
    platform::Program hooks;
    hooks.init = [] {
        sFrame = e2e::openFrame(kFrameWidth, kFrameHeight);
        Preferences::Global.libraryAutoUpdate = false;
        MaterialEditorHooks::install();
        sEditor = &e2e::startEditor("materials_e2e");
        Scene& scene = *sEditor->getScene();
        if (Material* fallback = scene.materials.get("Default"))
            scene.materials.remove(fallback);
        addUnlit(scene, "Red", 1.0f, 0.0f, 0.0f);
        addUnlit(scene, "Blue", 0.0f, 0.0f, 1.0f);
        addLayered(scene, "Stack");
        addSphere(scene);
        // The state Ctrl+Z goes back to: the sphere with Red.
        sEditor->forceHistory();
        GUIRoot* root = sFrame->getRoot();
        sWindow = new MaterialWindow();
        root->add(SmartReference<Control>(sWindow));
        sView = new ViewportScene();
        root->add(SmartReference<Control>(sView));
        sView->getSettings().showGuides = false;
        sCopy = new Button("Copy");
        sCopy->callback = [] { MaterialPalette::copyMaterial(sWindow->getMaterialPalette().getSelected()); };
        root->add(SmartReference<Control>(sCopy));
        sPaste = new Button("Paste");
        sPaste->callback = [] {
            MaterialPalette& palette = sWindow->getMaterialPalette();
            if (palette.onPasteMaterial(false))
                palette.rebuildList(true);
        };
        root->add(SmartReference<Control>(sPaste));
        layoutMaterials();
        sWindow->getMaterialPalette().rebuildList(true);
    };
    hooks.update = [] {
        static uint64_t frameID = 0;
        ++sTicks;
        AppClock::tick(0.1f);
        UIFrame::updateAll();
        if (sFrame && sWindow && sWindow->getBounds().getHeight() != float(sFrame->getViewHeight()))
            layoutMaterials();
        if (sEditor && sFrame) {
            Input& input = sFrame->getInput();
            if (e2e::undoPressed(input)) {
                sEditor->historyRevert(-1);
                sWindow->getMaterialPalette().rebuildList(true);
            }
            sEditor->processEvents();
            // As the program does once per tick: a release closes an undo step.
            sEditor->historyCheck(input);
        }
        ShaderCompileJob::beginTransaction();
        ViewportScene::updateAll(++frameID);
        ViewportScene::waitForShaderCompileJobs(ShaderCompileJob::endTransaction());
        for (ViewportScene* v : ViewportScene::getAllViewports())
            if (v->shouldRenderScene()) {
                v->renderScene();
                sRendered = sRendered < 3 ? sRendered + 1 : 3;
            }
        materialsReport();
    };
    hooks.draw = [](UIFrame* frame) {
        e2e::drawGui(frame, 0.2f);
        if (frame == sFrame)
            sDrawn = true;
    };
    e2e::exitOnQuit(hooks);
    Control::setUndoHintHandler(&History::suggestUndoHint);
    e2e::run(hooks, "materials_e2e");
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
    if (!e2e::bootProgram("materials_e2e"))
        return 1;
    materialsRun();
}
