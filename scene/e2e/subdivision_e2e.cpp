// A cube beside its mesh panel in a desktop window, for the end-to-end test of
// subdivision: an editor over its default scene holding one cube (24 vertices, six
// quads) over a plain blue backdrop, a viewport of 400 x 400 points at the left looking
// through its orthographic "Front" view without guides, and to its right the cube's
// panel in a scroll box filling the rest of a 800 x 900 frame, as the scene window
// holds it. The user turns "Subdivide" on and types a level in the panel.
//
// Standard output, one JSON object per line; log lines may come between them:
//   {"ready":true,"rects":{"subdivide":[x,y,w,h],"level":[x,y,w,h],"viewport":[x,y,w,h]}}
//        after the first present: the "Subdivide" box, the level's text box and the
//        viewport in window pixels, top-left origin
//   {"triangles":T,"level":L,"renders":R,"still":S,"text":X,"focus":F}
//        whenever any of it changed: the triangles of the mesh the cube shows, its
//        applied level (0: not subdivided), how many times the viewport rendered its
//        scene anew since the triangle count last changed (counted up to 5; a tick
//        that shows the kept picture does not count), the ticks since it last did
//        (counted up to 20: the picture is kept), and the level's text box: its text
//        and whether it has the keyboard (0 or 1)
//   subdivision_e2e
//
// Below the viewport the timeline window over the scene (its ruler reported as "ruler"
// with the other rects); the cube's "Translation Y" is keyed linearly from 0 at frame 0
// to 60 at frame 30 (held after), and the program's animation tick poses the scene each
// tick, so dragging along the ruler moves the cube. The cube's reports also carry
//   "frame":F,"y":Y   the timeline's current frame and the cube's world height (2
//                      decimals)
//
// With --displace the scene holds instead a plane of 100 x 100 quads (10,201 vertices)
// seen nearly edge-on (tilted 20 degrees toward the camera) under a material whose
// "Height" displacement has no map yet, and the panel is a "Height Map" button: a click
// gives the displacement a map of stripes (0, 1, 1, 0 across the plane's width) as the
// material editor would, and the middle of the plane rises. Its reports:
//   {"ready":true,"rects":{"height":[x,y,w,h],"viewport":[x,y,w,h]}}
//   {"mapped":M,"deformed":D,"renders":R,"still":S}
//        whether the map was given (0 or 1), whether the plane's drawn vertices are
//        displaced (0 or 1), then renders and still ticks as above, counted from the
//        tick the map was given
#include "anim/AnimatedProperty.h"
#include "anim/Animation.h"
#include "anim/GraphCurveData.h"
#include "anim/PropertyCurveEditor.h"
#include "anim/Timeline.h"
#include "anim/ui/TimelineEditor.h"
#include "app/Preferences.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/Timer.h"
#include "geometry/Mesh.h"
#include "geometry/MeshTestShapes.h"
#include "gui/Buttons.h"
#include "gui/GUI.h"
#include "gui/ScrollBox.h"
#include "gui/TextBox.h"
#include "gui/UIFrame.h"
#include "gui/e2e/E2EWindow.h"
#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/Material.h"
#include "material/MaterialEvents.h"
#include "material/MaterialTypes.h"
#include "material/subroutines/SRDisplacement.h"
#include "platform/linux/frames/LinuxApplication.h"
#include "render/SkyRenderSettings.h"
#include "rux/src/shader/ShaderCompileJob.h"
#include "scene/Editor.h"
#include "scene/Event.h"
#include "scene/History.h"
#include "scene/MeshSceneObject.h"
#include "scene/PropertiesWindow.h"
#include "scene/Scene.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/sky/SkyBoxSceneObject.h"
#include "viewport/ViewportScene.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qorv {
namespace {

constexpr int32_t kSubdivFrameWidth = 800, kSubdivFrameHeight = 900;
constexpr float kSubdivViewSide = 400.0f;

UIFrame* sFrame = nullptr;
TimelineEditor* sTimelineWindow = nullptr;
PropertyCurveEditor* sCurves = nullptr;
PropertiesWindow* sProperties = nullptr;
uint64_t sCubeId = 0;
std::string sCurvePoint;  // "[x,y]": a screen point on the curve, off its keys
Editor* sEditor = nullptr;  // lives until the process ends
ViewportScene* sView = nullptr;
MeshSceneObject* sCube = nullptr;
bool sDrawn = false;
bool sAnnounced = false;
uint32_t sTriangles = 0;
int sRenders = 0;
int sStillTicks = 0;
uint64_t sSceneRenders = 0;

// A cube of side 60 centred on (0, 50, 0), in front of the camera at (0, 50, 300).
MeshSceneObject* addSubdivisionCube(Scene& scene)
{
    SmartReference<Mesh> mesh = test::makeCube24();
    float* p = mesh->attrib(Mesh::AttribPosition);
    for (uint32_t v = 0; v < mesh->vertexCount; ++v) {
        p[3 * v] *= 60.0f;
        p[3 * v + 1] = p[3 * v + 1] * 60.0f + 50.0f;
        p[3 * v + 2] *= 60.0f;
    }
    SmartReference<MeshSceneObject> object(new MeshSceneObject(&scene));
    object->name = "Cube";
    scene.addObject(SmartReference<SceneObject>(object.get()));
    object->setMesh(mesh, 0);
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(&scene));
    sub->name = "Cube";
    object->addChild(sub.get(), false);
    sub->setSubMesh(nullptr, 0, mesh->indexCount, 0, mesh->wireframeIndexCount);
    if (AnimatedProperty* y = object->animator->properties.findAnimatedProperty("Translation Y", nullptr, true)) {
        y->sequence.setValueAtFrameIndex(0.0, 0, KeyFrameSequence::Linear);
        y->sequence.setValueAtFrameIndex(60.0, 30, KeyFrameSequence::Linear);
    }
    if (scene.camera) {
        scene.camera->setPosition(vec4(0.0f, 50.0f, 300.0f, 1.0f));
        scene.camera->setEulerRotation(vec4(0.0f, 0.0f, 0.0f, 0.0f));
    }
    if (scene.sky) {
        SkyRenderSettings settings = scene.sky->getRenderSettings();
        settings.mode = SkyRenderSettings::Color;
        scene.sky->setRenderSettings(settings);
        scene.sky->setBackgroundColor(vec4(0.0f, 0.0f, 1.0f, 0.0f));
    }
    return object.get();
}

// ---- --displace

bool sDisplace = false;
MeshSceneObject* sPlane = nullptr;
SmartReference<Material> sHeightMaterial;
SmartReference<Button> sHeightButton;
bool sHeightMapped = false;

// n x n quads over [-1, 1]^2, u along x and v along z, in the plane y = 0 turned 20
// degrees about x so that its far edge rises toward the top of a front view.
SmartReference<Mesh> displacePlaneMesh(uint32_t n)
{
    const uint32_t side = n + 1;
    MeshDesc desc;
    desc.vertexCount = side * side;
    desc.indexCount = n * n * 6;
    desc.wireframeIndexCount = n * n * 4;
    SmartReference<Mesh> mesh(new Mesh(desc));
    float* p = mesh->allocAttrib(Mesh::AttribPosition, 3);
    float* normal = mesh->allocAttrib(Mesh::AttribNormal, 3);
    float* uv = mesh->allocAttrib(Mesh::AttribTexCoord, 2);
    const float c = std::cos(20.0f * 3.14159265f / 180.0f), s = std::sin(20.0f * 3.14159265f / 180.0f);
    for (uint32_t j = 0; j < side; ++j)
        for (uint32_t i = 0; i < side; ++i) {
            const uint32_t v = j * side + i;
            const float x = 2.0f * float(i) / float(n) - 1.0f, z = 1.0f - 2.0f * float(j) / float(n);
            // (x, 0, z) and the normal (0, 1, 0) turned about x: the far side (z < 0) up.
            p[3 * v] = x;
            p[3 * v + 1] = -z * s;
            p[3 * v + 2] = z * c;
            normal[3 * v] = 0.0f;
            normal[3 * v + 1] = c;
            normal[3 * v + 2] = s;
            uv[2 * v] = float(i) / float(n);
            uv[2 * v + 1] = float(j) / float(n);
        }
    uint32_t* index = mesh->indices;
    uint32_t* wire = mesh->wireframeIndices;
    for (uint32_t j = 0; j < n; ++j)
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t a = j * side + i, b = a + 1, d = a + side, e = d + 1;
            const uint32_t quad[6] = {a, b, e, a, e, d};  // counter-clockwise seen from the normal
            std::memcpy(index, quad, sizeof quad);
            index += 6;
            const uint32_t lines[4] = {a, b, a, d};
            std::memcpy(wire, lines, sizeof lines);
            wire += 4;
        }
    return mesh;
}

MeshSceneObject* addDisplacedPlane(Scene& scene)
{
    // A vertex every few viewport pixels: the stripes (a quarter of the width each) stand
    // out clearly, and the CPU driver draws it in a fraction of the time that nine times
    // as many triangles took.
    SmartReference<Mesh> mesh = displacePlaneMesh(100);
    SmartReference<MeshSceneObject> object(new MeshSceneObject(&scene));
    object->name = "Plane";
    scene.addObject(SmartReference<SceneObject>(object.get()));
    object->setMesh(mesh, 0);
    sHeightMaterial = scene.materials.create("Height",
                                             "@Sub SRDisplacement = SRDisplacementHeight\n    Scale = 0.5\n"
                                             "    Scale Center = 0\n    Relative Scale = 0\n@End\n"
                                             "@Sub SRAlbedo = SRAlbedoMap\n@End\n"
                                             "@Sub SRDiffusion = SRDiffusionLambertian\n@End\n"
                                             "@Sub SRMerge = SRMerge\n@End\n",
                                             true);
    if (!sHeightMaterial || !sHeightMaterial->hasDeformation()) {
        std::fprintf(stderr, "subdivision_e2e: the height material does not read\n");
        std::_Exit(1);
    }
    sHeightMaterial->build();
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(&scene));
    sub->name = "Plane";
    object->addChild(sub.get(), false);
    sub->setSubMesh(sHeightMaterial, 0, mesh->indexCount, 0, mesh->wireframeIndexCount);
    if (scene.camera) {
        scene.camera->setPosition(vec4(0.0f, 0.0f, 5.0f, 1.0f));
        scene.camera->setEulerRotation(vec4(0.0f, 0.0f, 0.0f, 0.0f));
    }
    if (scene.sky) {
        SkyRenderSettings settings = scene.sky->getRenderSettings();
        settings.mode = SkyRenderSettings::Color;
        scene.sky->setRenderSettings(settings);
        scene.sky->setBackgroundColor(vec4(0.0f, 0.0f, 1.0f, 0.0f));
    }
    return object.get();
}

// What the material editor does when a map is dropped on "Displacement Map": the
// field takes it and the material announces a change of its displacement.
void giveHeightMap()
{
    if (sHeightMapped || !sHeightMaterial)
        return;
    SmartReference<Image> image = Image::create(ImageDesc(4, 4, rux::PIXEL_FORMAT_R8), "height stripes");
    auto* data = dynamic_cast<SRDisplacementHeightData*>(sHeightMaterial->getSubroutine(0)->getLayerData(0));
    if (!image || !data)
        return;
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            image->getData()[uint64_t(y) * image->getRowSize() + x] = (x == 1 || x == 2) ? 255 : 0;
    rux::TextureDesc desc;
    desc.format = rux::PIXEL_FORMAT_R8;
    data->map = TextureResourceSet::create(TextureResource::create(desc, image, TextureFlags::MipOneLevel, 5701));
    SmartReference<EventMaterialChange> change(new EventMaterialChange());
    change->material = sHeightMaterial.get();
    change->changeBits = 1u << SlotDisplacement;
    change->valueChanged = 1;
    EventQueue::pushEvent(change.get(), "Displacement Map set");
    sHeightMapped = true;
    sRenders = 0;
}

std::string subdivisionRect(const Control* control)
{
    if (!control)
        return "null";
    const float ppp = sFrame->getPointToPixelMultiplier();
    const float h = float(sFrame->getViewHeight());
    const GUIRect r = control->getWorldBounds();
    char text[96];
    std::snprintf(text, sizeof(text), "[%d,%d,%d,%d]", int(r.getX0() * ppp), int((h - r.getY1()) * ppp),
                  int(r.getWidth() * ppp), int(r.getHeight() * ppp));
    return text;
}

void reportDisplace()
{
    if (!sFrame || !sPlane || !sView)
        return;
    if (sDrawn && !sAnnounced) {
        sAnnounced = true;
        e2e::emit("{\"ready\":true,\"rects\":{\"height\":" + subdivisionRect(sHeightButton.get()) +
                  ",\"viewport\":" + subdivisionRect(sView) + "}}");
    }
    if (!sAnnounced)
        return;
    e2e::emitChanged(std::string("{\"mapped\":") + (sHeightMapped ? "1" : "0") +
                     ",\"deformed\":" + (sPlane->dynamicGeometryModified() ? "1" : "0") +
                     ",\"renders\":" + std::to_string(sRenders) + ",\"still\":" + std::to_string(sStillTicks) + "}");
}

// The cube's "Translation Y", or null.
AnimatedProperty* cubeHeightKeys()
{
    return sCube && sCube->animator ? sCube->animator->properties.findAnimatedProperty("Translation Y") : nullptr;
}

// The cube as the scene holds it now: an undo step re-creates its objects (same id), so
// the panel and the curve editor are pointed at the new one.
void followRecreatedCube()
{
    Scene* scene = sEditor ? sEditor->getScene() : nullptr;
    auto* cube = scene ? dynamic_cast<MeshSceneObject*>(scene->findObjectByID(sCubeId)) : nullptr;
    if (!cube || cube == sCube)
        return;
    sCube = cube;
    if (sProperties)
        sProperties->setProperties(SmartReference<SceneObject>(sCube), {SmartReference<SceneObject>(sCube)});
    if (sCurves) {
        sCurves->clearAllCurves();
        if (AnimatedProperty* y = cubeHeightKeys())
            sCurves->registerCurveDataForObject(y, sCubeId);
    }
}

// A point on the curve editor's curve, off its keys, where a double click adds a key:
// looked for down the column of frame 15 (halfway up the ramp between the keys), once
// the editor has laid the curve out.
void findCurvePoint()
{
    if (!sCurvePoint.empty() || !sCurves || sCurves->numCurves() == 0)
        return;
    const GUIRect r = sCurves->getWorldBounds();
    float x = -1.0f;
    for (float at = r.getX0(); at < r.getX1() && x < 0.0f; at += 1.0f)
        if (sCurves->getNearestFrameIndex(at, r.getY0() + 0.5f * r.getHeight()) >= 15)
            x = at;
    GraphCurveData* knotCurve = nullptr;
    uint32_t knotFrame = 0;
    for (float y = r.getY0() + 1.0f; x >= 0.0f && y < r.getY1(); y += 1.0f)
        if (sCurves->hitCurveAt(x, y) && !sCurves->hitKnotAt(x, y, knotCurve, knotFrame)) {
            const float ppp = sFrame->getPointToPixelMultiplier();
            const float h = float(sFrame->getViewHeight());
            char text[48];
            std::snprintf(text, sizeof(text), "[%d,%d]", int(x * ppp), int((h - y) * ppp));
            sCurvePoint = text;
            return;
        }
}

// ",\"frame\":F,\"y\":Y" of the cube's pose.
std::string cubePose()
{
    const Timeline* timeline = sEditor && sEditor->getScene() ? sEditor->getScene()->timeline.get() : nullptr;
    char text[64];
    std::snprintf(text, sizeof(text), ",\"frame\":%u,\"y\":%.2f", timeline ? timeline->currentFrame : 0u,
                  double(sCube->getWorldTransform().m[13]));
    return text;
}

// ",\"keys\":K,\"undo\":\"LABEL\",\"curve\":[x,y]" of the curve editor and the history.
std::string curveReport()
{
    const AnimatedProperty* y = cubeHeightKeys();
    const History* history = sEditor ? sEditor->getHistory() : nullptr;
    std::string label;
    for (char c : history ? history->getCurrentStateLabel() : std::string())
        if (c != '"' && c != '\\' && uint8_t(c) >= 0x20)
            label += c;
    return ",\"keys\":" + std::to_string(y ? y->sequence.keys().size() : 0) + ",\"undo\":\"" + label + "\"" +
           (sCurvePoint.empty() ? std::string() : ",\"curve\":" + sCurvePoint);
}

void report()
{
    if (sDisplace) {
        reportDisplace();
        return;
    }
    if (!sFrame || !sCube || !sView)
        return;
    if (sDrawn && !sAnnounced) {
        sAnnounced = true;
        e2e::emit("{\"ready\":true,\"rects\":{\"subdivide\":" + subdivisionRect(sCube->subdivideBox.get()) +
                  ",\"level\":" + subdivisionRect(sCube->levelText.get()) + ",\"viewport\":" +
                  subdivisionRect(sView) + ",\"ruler\":" +
                  subdivisionRect(sTimelineWindow ? sTimelineWindow->getTimelineView() : nullptr) + "}}");
    }
    if (!sAnnounced)
        return;
    std::string text;
    for (const char* c = sCube->levelText ? sCube->levelText->getText() : nullptr; c && *c; ++c)
        if (*c >= '0' && *c <= '9')
            text += *c;  // a level's digits; nothing JSON would need quoted
    e2e::emitChanged("{\"triangles\":" + std::to_string(sTriangles) + ",\"level\":" +
                     std::to_string(sCube->subdivision->appliedLevel) + ",\"renders\":" + std::to_string(sRenders) +
                     ",\"still\":" + std::to_string(sStillTicks) + ",\"text\":\"" + text +
                     "\",\"focus\":" + (sCube->levelText && sCube->levelText->getFocused() ? "1" : "0") +
                     cubePose() + curveReport() + "}");
}

[[noreturn]] void run()
{
    platform::Program hooks;
    hooks.init = [] {
        sFrame = e2e::openFrame(kSubdivFrameWidth, kSubdivFrameHeight);
        Preferences::Global.autoSaves = false;
        Preferences::Global.updateCheck = false;
        sEditor = new Editor();
        Editor::Main = sEditor;
        sEditor->init(1);
        Scene* scene = sEditor->getScene();
        if (!scene) {
            std::fprintf(stderr, "subdivision_e2e: the editor has no scene\n");
            std::_Exit(1);
        }
        if (sDisplace)
            sPlane = addDisplacedPlane(*scene);
        else
            sCube = addSubdivisionCube(*scene);
        const float top = float(sFrame->getViewHeight());
        sView = new ViewportScene();
        sFrame->getRoot()->add(SmartReference<Control>(sView));
        sView->setBounds(GUIRect(0.0f, top - kSubdivViewSide, kSubdivViewSide, top));
        sView->setVirtualCamera(ViewportScene::Front, true);  // framed as the user does (F)
        sView->getSettings().showGuides = false;
        if (sDisplace) {
            sHeightButton = new Button("Height Map", ControlCallback([](Control*, void*) { giveHeightMap(); }, nullptr));
            sFrame->getRoot()->add(SmartReference<Control>(sHeightButton.get()));
            sHeightButton->setBounds(GUIRect(kSubdivViewSide + 40.0f, top - 80.0f, kSubdivViewSide + 240.0f, top - 40.0f));
            return;
        }
        // As the scene window holds it: the properties in a scroll box.
        SmartReference<PropertiesWindow> properties(new PropertiesWindow());
        SmartReference<ScrollBox> box(new ScrollBox());
        box->setContainedControl(SmartReference<Control>(properties.get()));
        sFrame->getRoot()->add(SmartReference<Control>(box.get()));
        properties->setProperties(SmartReference<SceneObject>(sCube), {SmartReference<SceneObject>(sCube)});
        sProperties = properties.get();
        sCubeId = sCube->id;
        box->setBounds(GUIRect(kSubdivViewSide, 0.0f, float(sFrame->getViewWidth()), top));
        if (!sCube->subdivideBox || !sCube->levelText) {
            std::fprintf(stderr, "subdivision_e2e: the cube's panel shows no subdivision controls\n");
            std::_Exit(1);
        }
        // The animation tick as the program fills it, and the timeline window below the view.
        Animation::SceneOfEditorHook = [](const Editor* editor) { return editor->getScene(); };
        Animation::TimelineOfSceneHook = [](Scene* s) { return s->timeline.get(); };
        Animation::PoseObjectsHook = SceneObjectAnimator::poseObjects;
        SmartReference<TimelineEditor> timeline(new TimelineEditor(sEditor));
        sTimelineWindow = timeline.get();
        sFrame->getRoot()->add(SmartReference<Control>(timeline.get()));
        timeline->setBounds(GUIRect(0.0f, top - kSubdivViewSide - 300.0f, kSubdivViewSide, top - kSubdivViewSide - 20.0f));
        // Below it the curve editor with the cube's height curve; its edits name their
        // undo steps, which the editor's history records as the program's tick does.
        SmartReference<PropertyCurveEditor> curves(new PropertyCurveEditor("Curves"));
        sCurves = curves.get();
        sFrame->getRoot()->add(SmartReference<Control>(curves.get()));
        curves->timelineSource = [] { return sEditor && sEditor->getScene() ? sEditor->getScene()->timeline.get() : nullptr; };
        curves->setBounds(GUIRect(0.0f, 20.0f, kSubdivViewSide, top - kSubdivViewSide - 320.0f));
        if (AnimatedProperty* y = cubeHeightKeys())
            curves->registerCurveDataForObject(y, sCubeId);
        GraphCurveData::SetUndoHintHook = [](const char* label) { History::setUndoHint(label); };
        sEditor->forceHistory();  // the state Ctrl+Z goes back to at most
    };
    hooks.update = [] {
        static uint64_t frameID = 0;
        AppClock::tick(0.1f);
        UIFrame::updateAll();
        if (sEditor)
            sEditor->processEvents();
        if (sEditor && sCube && sFrame) {
            // As the program does: Ctrl+Z steps back, a release closes an undo step.
            Input& input = sFrame->getInput();
            if (input.keys[Input::Z].pressed && input.keys[Input::Ctrl].down) {
                sEditor->historyRevert(-1);
                followRecreatedCube();
            }
            sEditor->historyCheck(input);
        }
        if (sEditor && sCube)
            Animation::update(sEditor);
        // The application's scene tick: objects follow what changed (a displacing
        // material deforms its meshes here).
        if (sEditor && sEditor->getScene())
            sEditor->getScene()->update();
        // The application's viewport pass: update inside a compile transaction, wait for
        // the shaders, render; the GUI draw presents.
        ShaderCompileJob::beginTransaction();
        ViewportScene::updateAll(++frameID);
        ViewportScene::waitForShaderCompileJobs(ShaderCompileJob::endTransaction());
        for (ViewportScene* v : ViewportScene::getAllViewports())
            if (v->shouldRenderScene())
                v->renderScene();
        // Only renders count, from the tick the mesh changed in: a tick may show the
        // picture kept from before.
        if (sView && sPlane) {
            const uint64_t renders = sView->getSceneRenderCount();
            if (renders != sSceneRenders) {
                sSceneRenders = renders;
                sStillTicks = 0;
                if (sRenders < 5)
                    ++sRenders;
            } else if (sStillTicks < 20) {
                ++sStillTicks;
            }
        }
        if (sView && sCube) {
            const Mesh* mesh = sCube->getMesh();
            const uint32_t triangles = mesh ? mesh->indexCount / 3 : 0;
            if (triangles != sTriangles) {
                sTriangles = triangles;
                sRenders = 0;
            }
            const uint64_t renders = sView->getSceneRenderCount();
            if (renders != sSceneRenders) {
                sSceneRenders = renders;
                sStillTicks = 0;
                if (sRenders < 5)
                    ++sRenders;
            } else if (sStillTicks < 20) {
                ++sStillTicks;
            }
        }
        findCurvePoint();
        report();
    };
    hooks.draw = [](UIFrame* frame) {
        e2e::drawGui(frame, 0.2f);
        if (frame == sFrame)
            sDrawn = true;
    };
    e2e::exitOnQuit(hooks);
    e2e::run(hooks, "subdivision_e2e");
}

}  // namespace
}  // namespace qorv

int main(int argc, char** argv)
{
    using namespace qorv;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--displace") == 0)
            sDisplace = true;
    // As the program does in a test environment: one frame after each change rather
    // than the 128 or more that refine it (what the runs check does not depend on them).
    if (const char* cap = std::getenv("LANTRIX_VIEWPORT_SAMPLES"))
        ViewportScene::setSampleCap(std::atoi(cap));
    const char* logArgs[] = {"subdivision_e2e", "-log-error"};
    Log::boot(2, logArgs);
    platform::LinuxApplication::prepareProcess();
    // data/ sits in the program's share folder, as for lantrix.
    std::string folder;
    if (!FileSystem::getExecutableDirectory(folder) ||
        !FileSystem::setAppDirectory((folder + "/../share/lantrix").c_str())) {
        std::fprintf(stderr, "subdivision_e2e: no data folder at %s/../share/lantrix\n", folder.c_str());
        return 1;
    }
    run();
}
