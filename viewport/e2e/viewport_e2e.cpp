// A 3D viewport alone in a desktop window, for the end-to-end tests: an editor over its
// default scene and one viewport filling a 400 x 300 frame. It prints one JSON line
// whenever what it reports changes: the viewport's rectangle in window pixels (top-left
// origin), its camera's yaw and pitch in degrees, whether it has rendered, the sky's
// rotation, what the active tool heard, and whether its window has the keyboard (a
// window given the keyboard late reads the keys already held then as pressed before
// anything queued, so the tests press keys only once it has). With "--top" the viewport looks through its
// "Top" axis view; with "--tool" a tool that takes every press is active; with "--letter"
// the scene holds an upright "L" seen head-on over a plain blue backdrop, without guides;
// with "--picture" a picture window's canvas takes the viewport's place, showing a
// picture of an upright "L" over blue (the rectangle reported is the canvas's). With
// "--guides" (after "--letter") the letter is selected, the viewport highlights the
// selection always and the watermark shows at the lower-left corner, 0.2 of the
// viewport's height. With "--gizmo" (after "--letter") the letter is selected under the
// transform gizmo in the orthographic "Front" view, and the report adds the letter's X
// position and the view's pixels per unit. With "--marquee" (after "--letter") the
// marquee selection tool is active and the report adds how many objects are selected.
// With "--preview" (after "--letter") the letter shows a texture, red on its left half and
// green on its right, through the texture preview of its material. With "--light" (after
// "--letter") a point light whose sphere shape is visible stands above the letter's foot,
// selected, with the light guide on. With "--projector" (after "--letter") a noise
// generator's full projector gizmo, the last of the four the effect offers in tri-planar
// placement, is the active tool, its box 100 units wide about the origin.
//   viewport_e2e [--top] [--tool] [--letter [--guides | --gizmo | --marquee | --preview | --light | --projector] | --picture]
#include "core/Timer.h"
#include "effects/Effect3D.h"
#include "effects/EffectFactory.h"
#include "app/Preferences.h"
#include "app/UserKeys.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "geometry/Mesh.h"
#include "gui/GUI.h"
#include "gui/UIFrame.h"
#include "gui/e2e/E2EWindow.h"
#include "image/Image.h"
#include "material/Material.h"
#include "image/texture/TextureResource.h"
#include "image/ui/PictureWindow.h"
#include "platform/linux/frames/LinuxApplication.h"
#include "render/SkyRenderSettings.h"
#include "render/ToolState.h"
#include "rux/src/shader/ShaderCompileJob.h"
#include "scene/LightSceneObject.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/Editor.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/sky/SkyBoxSceneObject.h"
#include "scene/SubMeshSceneObject.h"
#include "viewport/VPInputParams.h"
#include "scene/RenderSceneObject.h"
#include "viewport/VPGuideMisc.h"
#include "viewport/VPGuideSelection.h"
#include "viewport/VPGuideTexturePreviewDraw.h"
#include "viewport/VPGuideWatermark.h"
#include "viewport/VPToolAreaSelect.h"
#include "viewport/VPToolTransform.h"
#include "viewport/ViewportScene.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

namespace qorv {
namespace {

bool sTop = false;
bool sTool = false;
bool sLetter = false;
bool sPicture = false;
bool sGuides = false;
bool sGizmo = false;
bool sMarquee = false;
bool sPreview = false;
bool sLight = false;
bool sProjector = false;

// An "L" 100 units high, as a user makes it in the console: a bar 20 wide with a foot to
// its right, 20 high, in the plane z = 0 facing +z; the camera stands at (0, 50, 300)
// looking down -z. The backdrop is plain blue and the guides are off, so that only the
// letter differs from the backdrop.
void addLetter(Scene& scene, ViewportScene& view)
{
    const float positions[] = {-50, 0, 0, -30, 0, 0, -30, 100, 0, -50, 100, 0,
                               -30, 0, 0, 50,  0, 0, 50,  20,  0, -30, 20,  0};
    const uint32_t triangles[] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    SmartReference<Mesh> mesh(new Mesh(MeshDesc{12, 8, 24, false}));
    std::copy(std::begin(triangles), std::end(triangles), mesh->indices);
    for (uint32_t i = 0; i < 12; ++i) {
        mesh->wireframeIndices[2 * i] = triangles[i];
        mesh->wireframeIndices[2 * i + 1] = triangles[i / 3 * 3 + (i + 1) % 3];
    }
    std::copy(std::begin(positions), std::end(positions), mesh->allocAttrib(Mesh::AttribPosition, 3));
    const float normal[3] = {0, 0, 1}, tangent[3] = {1, 0, 0}, bitangent[3] = {0, 1, 0};
    // Texture coordinates span the letter's 100 x 100 box: u from its left to its right.
    float* uv = mesh->allocAttrib(Mesh::AttribTexCoord, 2);
    for (uint32_t i = 0; i < 8; ++i) {
        uv[2 * i] = (positions[3 * i] + 50.0f) / 100.0f;
        uv[2 * i + 1] = positions[3 * i + 1] / 100.0f;
    }
    mesh->allocAttrib(Mesh::AttribNormal, 3, normal);
    mesh->allocAttrib(Mesh::AttribTangent, 3, tangent);
    mesh->allocAttrib(Mesh::AttribBitangent, 3, bitangent);
    SmartReference<MeshSceneObject> object(new MeshSceneObject(&scene));
    object->name = "L";
    scene.addObject(SmartReference<SceneObject>(object.get()));
    object->setMesh(mesh, 0);
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(&scene));
    sub->name = "L";
    object->addChild(sub.get(), false);
    sub->setSubMesh(nullptr, 0, 12, 0, 24);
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
    view.getSettings().showGuides = false;
}

// "--guides": the selection highlight (always on) around the selected letter and the
// watermark in the lower-left corner.
void showLetterGuides(Scene& scene, ViewportScene& view)
{
    if (SceneObject* letter = scene.findObjectByName("L"))
        scene.selection.push_back(SmartReference<SceneObject>(letter));
    view.getSettings().selectionBehavior = 2;
    if (scene.render) {
        RenderSceneObject& s = *scene.render;
        s.watermarkEnabled = true;
        s.watermarkHideInViewport = false;
        s.watermarkColored = false;
        s.watermarkSize = 0.2f;
        s.watermarkPosition[0] = 0.0f;  // bottom left
        s.watermarkPosition[1] = 1.0f;
    }
    VPGuide::sceneGuides().emplace_back(new VPGuideWatermark());
    VPGuide::sceneGuides().emplace_back(new VPGuideSelection());
}

// "--light": a point light of a visible sphere 30 units across at (20, 60, 0), selected.
void addShapedLight(Scene& scene, ViewportScene& view)
{
    SmartReference<LightSceneObject> light(new LightSceneObject(&scene));
    light->name = "Lamp";
    scene.addObject(SmartReference<SceneObject>(light.get()));
    matrix at;
    at.m[12] = 20.0f;
    at.m[13] = 60.0f;
    light->setWorldTransform(at);
    Light& l = light->getLight();
    l.type = Light::Omni;
    l.shape = Light::Sphere;
    l.sphereDiameter = 30.0f;
    l.visibleShape = true;
    scene.selection.push_back(SmartReference<SceneObject>(light.get()));
    view.getSettings().showGuides = true;
    VPGuide::sceneGuides().emplace_back(new VPGuideMisc());
}

// "--projector": the tools a tri-planar noise generator offers; its full gizmo is active.
void activateGeneratorProjector()
{
    static SmartReference<Effect> effect = allocateEffectByType(effectTypeCode("PRLN"), nullptr);
    auto* projected = dynamic_cast<Effect3D*>(effect.get());
    if (!projected)
        return;
    projected->projector.mode = Projector::TriPlanar;
    projected->projector.scale = vec3(100.0f, 100.0f, 100.0f);
    std::vector<SmartReference<VPTool>> tools;
    effect->placeTools(tools);
    if (tools.size() >= 4)
        ToolState::editor().setActiveTool(tools[3]);
}

// "--preview": the letter's material shows a texture red on its left half and green on its
// right half in place of its shading (the texture preview a texture box turns on).
void previewLetterTexture(Scene& scene)
{
    auto* sub = dynamic_cast<SubMeshSceneObject*>(scene.findObjectByType(SubMeshSceneObject::kType));
    if (!sub)
        return;
    static SmartReference<Material> material(new Material());
    sub->setSubMesh(material, 0, 12, 0, 24);
    SmartReference<Image> image(new Image(ImageDesc(2, 1, ImageFormat::RGBA8)));
    const uint8_t halves[8] = {255, 0, 0, 255, 0, 255, 0, 255};
    std::copy(std::begin(halves), std::end(halves), image->getData());
    rux::TextureDesc desc;
    desc.width = 2;
    desc.height = 1;
    desc.format = rux::PIXEL_FORMAT_RGBA8;
    desc.sampler.minifyFilter = desc.sampler.magnifyFilter = desc.sampler.mipFilter = 0;
    static SmartReference<TextureResource> texture = TextureResource::create(desc, image, TextureFlags::MipOneLevel, 0);
    SmartReference<VPGuideTexturePreviewOnMeshes> preview(new VPGuideTexturePreviewOnMeshes());
    VPGuide::sceneGuides().emplace_back(preview.get());
    preview->previewMaterialTexture(material.get(), texture.get(), nullptr);
}

// The picture of "--picture": 400 x 300 texels of blue with a white "L" (a bar 24 wide,
// a foot 24 high, 120 x 120 in all) in its middle, upright as the picture is seen. Images
// keep their bottom row first.
SmartReference<TextureResource> letterPicture()
{
    const uint32_t w = 400, h = 300;
    SmartReference<Image> image = Image::create(ImageDesc(w, h, ImageFormat::BGRA8), "letter picture");
    if (!image)
        return nullptr;
    uint8_t* p = image->getData();
    for (uint32_t row = 0; row < h; ++row)
        for (uint32_t x = 0; x < w; ++x, p += 4) {
            const uint32_t y = h - 1 - row;  // from the top
            const bool bar = x >= 140 && x < 164 && y >= 90 && y < 210;
            const bool foot = x >= 140 && x < 260 && y >= 186 && y < 210;
            const uint8_t c = bar || foot ? 255 : 0;
            p[0] = 255, p[1] = c, p[2] = c, p[3] = 255;
        }
    rux::TextureDesc desc;
    desc.width = uint16_t(w);
    desc.height = uint16_t(h);
    desc.format = rux::PIXEL_FORMAT_BGRA8;
    return TextureResource::create(desc, image, TextureFlags::MipOneLevel, 0);
}
CanvasInputSurface* sCanvas = nullptr;

// Takes every press and counts what follows.
class CountingTool : public VPTool {
public:
    CountingTool() : VPTool(makeToolCode('C', 'N', 'T', 'T'), "Counting") {}
    bool mouseDown(const VPInputParams& p) override
    {
        ++downs;
        button = p.button;
        return true;
    }
    void mouseDrag(const VPInputParams&) override { ++drags; }
    void mouseUp(const VPInputParams&) override { ++ups; }
    void mouseMove(const VPInputParams&) override { moved = true; }
    int downs = 0, drags = 0, ups = 0;
    uint32_t button = 0;
    bool moved = false;
};
CountingTool* sCountingTool = nullptr;
UIFrame* sFrame = nullptr;
Editor* sEditor = nullptr;  // lives until the process ends
ViewportScene* sView = nullptr;

void report()
{
    if (!sView || !sFrame)
        return;
    const CameraSceneObject* camera = sView->getCurrentCamera();
    if (!camera)
        return;
    const GUIRect r = sCanvas ? sCanvas->getWorldBounds() : sView->getWorldBounds();
    const float h = float(sFrame->getViewHeight());
    const Scene* scene = sEditor ? sEditor->getScene() : nullptr;
    const double sky = scene && scene->sky ? double(scene->sky->getRotation()) : 0.0;
    const CountingTool* t = sCountingTool;
    char line[384];
    std::snprintf(line, sizeof(line),
                  "{\"viewport\":[%d,%d,%d,%d],\"yaw\":%.4f,\"pitch\":%.4f,\"rendered\":%d,\"sky\":%.4f,"
                  "\"tool\":[%d,%d,%d,%u,%d],\"key\":%d}",
                  int(r.getX0()), int(h - r.getY1()), int(r.getWidth()), int(r.getHeight()),
                  double(camera->getRotationAngles()[1]), double(camera->getRotationAngles()[0]),
                  sView->getFrameBacking() ? 1 : 0, sky, t ? t->downs : 0, t ? t->drags : 0, t ? t->ups : 0,
                  t ? t->button : 0u, t && t->moved ? 1 : 0, sFrame->isActive() ? 1 : 0);
    if (sGizmo && scene) {
        const SceneObject* letter = scene->findObjectByName("L");
        const float pixelsPerUnit = camera->getView().orthoHeight > 0.0f
                                        ? r.getHeight() / camera->getView().orthoHeight
                                        : 0.0f;
        char extra[128];
        std::snprintf(extra, sizeof(extra), ",\"x\":%.4f,\"ppu\":%.5f,\"ortho\":%d}",
                      letter ? double(letter->getWorldTransform().m[12]) : 0.0, double(pixelsPerUnit),
                      camera->getView().isOrthographic() ? 1 : 0);
        std::string withGizmo(line);
        withGizmo.pop_back();
        withGizmo += extra;
        e2e::emitChanged(withGizmo.c_str());
        return;
    }
    if (sMarquee && scene) {
        std::string withSelection(line);
        withSelection.pop_back();
        withSelection += ",\"selected\":" + std::to_string(scene->selection.size()) + "}";
        e2e::emitChanged(withSelection);
        return;
    }
    e2e::emitChanged(line);
}

[[noreturn]] void run()
{
    platform::Program hooks;
    hooks.init = [] {
        sFrame = e2e::openFrame(400, 300);
        Preferences::Global.autoSaves = false;
        Preferences::Global.updateCheck = false;
        sEditor = new Editor();
        Editor::Main = sEditor;
        sEditor->init(1);
        sView = new ViewportScene();
        GUIRoot* root = sFrame->getRoot();
        root->add(SmartReference<Control>(sView));
        sView->setBounds(GUIRect(0.0f, 0.0f, float(sFrame->getViewWidth()), float(sFrame->getViewHeight())));
        if (sTop)
            sView->setVirtualCamera(ViewportScene::Top, false);
        if (sLetter && sEditor->getScene())
            addLetter(*sEditor->getScene(), *sView);
        if (sLetter && sGuides && sEditor->getScene())
            showLetterGuides(*sEditor->getScene(), *sView);
        if (sLetter && sPreview && sEditor->getScene())
            previewLetterTexture(*sEditor->getScene());
        if (sLetter && sLight && sEditor->getScene())
            addShapedLight(*sEditor->getScene(), *sView);
        if (sLetter && sProjector)
            activateGeneratorProjector();
        if (sLetter && sGizmo && sEditor->getScene()) {
            Scene* scene = sEditor->getScene();
            if (SceneObject* letter = scene->findObjectByName("L"))
                scene->selection.push_back(SmartReference<SceneObject>(letter));
            sView->setVirtualCamera(ViewportScene::Front, false);
            ToolState::editor().setActiveTool(SmartReference<VPTool>(new VPToolTransform(
                new VPToolTransform::TargetScene(scene), VPToolTransform::kFullFlags)));
        }
        if (sLetter && sMarquee) {
            // The marquee takes presses of the selection click ("lmb") only.
            UserKeys::loadDefaultHotkeys();
            ToolState::editor().setActiveTool(SmartReference<VPTool>(new VPToolAreaSelectMarquee()));
        }
        if (sPicture) {
            // The canvas lies over the viewport, which then only keeps the reports going.
            sCanvas = new CanvasInputSurface();
            sCanvas->setTexture(letterPicture());
            root->add(SmartReference<Control>(sCanvas));
            sCanvas->setBounds(sView->getBounds());
        }
        if (sTool) {
            sCountingTool = new CountingTool();
            ToolState::editor().setActiveTool(SmartReference<VPTool>(sCountingTool));
        }
    };
    hooks.update = [] {
        static uint64_t frameID = 0;
        AppClock::tick(0.1f);
        UIFrame::updateAll();
        // The application's viewport pass: update inside a compile transaction, wait for
        // the shaders, render; the GUI draw presents.
        ShaderCompileJob::beginTransaction();
        ViewportScene::updateAll(++frameID);
        ViewportScene::waitForShaderCompileJobs(ShaderCompileJob::endTransaction());
        for (ViewportScene* v : ViewportScene::getAllViewports())
            if (v->shouldRenderScene())
                v->renderScene();
        report();
    };
    hooks.draw = [](UIFrame* frame) { e2e::drawGui(frame, 0.0f); };
    e2e::exitOnQuit(hooks);
    e2e::run(hooks, "viewport_e2e");
}

}  // namespace
}  // namespace qorv

int main(int argc, char** argv)
{
    using namespace qorv;
    const char* logArgs[] = {"viewport_e2e", "-log-error"};
    Log::boot(2, logArgs);
    platform::LinuxApplication::prepareProcess();
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--top") == 0)
            sTop = true;
        else if (std::strcmp(argv[i], "--tool") == 0)
            sTool = true;
        else if (std::strcmp(argv[i], "--letter") == 0)
            sLetter = true;
        else if (std::strcmp(argv[i], "--picture") == 0)
            sPicture = true;
        else if (std::strcmp(argv[i], "--guides") == 0)
            sGuides = true;
        else if (std::strcmp(argv[i], "--gizmo") == 0)
            sGizmo = true;
        else if (std::strcmp(argv[i], "--marquee") == 0)
            sMarquee = true;
        else if (std::strcmp(argv[i], "--preview") == 0)
            sPreview = true;
        else if (std::strcmp(argv[i], "--light") == 0)
            sLight = true;
        else if (std::strcmp(argv[i], "--projector") == 0)
            sProjector = true;
    run();
}
