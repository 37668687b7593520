// The exporter window in a desktop window, for the end-to-end test: an editor whose
// scene holds one cube "Crate" with the material "Crate", and the exporter window opened
// as File > Export opens it in a 560 x 720 frame, every format's path empty. A file the window writes is read
// back at once through the program's model import.
//
// Standard output, one JSON object per line; log lines may come between them:
//   {"ready":true}                       after the first present
//   {"origin":[x,y],"mouse":[x,y],"buttons":B,"visible":V,"format":F,"path":P,
//    "checks":{LABEL:B,...},"controls":{ID:[x,y,w,h],...}}
//        whenever any of it changed: the top-left corner on the screen of the frame the
//        window shows in (the editor gives a modal window a frame of its own), the
//        pointer in that frame's pixels as the frame saw it
//        (B 1 while the left button is down), whether the exporter window shows, the
//        current format's name, its path as typed, its
//        check boxes, and the rectangles (window pixels, top-left origin) of the format
//        buttons (by their tooltips, the format names), of the controls whose tooltip is
//        one of the window's help texts (by the text's key) and of the buttons without
//        one (by their labels);
//   {"exported":PATH,"bytes":N}          once the file at the current format's path
//                                        appears (the folder starts empty)
//   {"reimported":{"meshes":M,"triangles":T,"vertices":V,"materials":[...]}}
//                                        the file read back into a scene of its own
//   exporter_window_e2e
#include "app/Preferences.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/Timer.h"
#include "geometry/MeshTestShapes.h"
#include "gui/Buttons.h"
#include "gui/GUI.h"
#include "gui/TextBox.h"
#include "gui/Tooltip.h"
#include "gui/UIFrame.h"
#include "gui/e2e/E2EWindow.h"
#include "io/ImportServices.h"
#include "io/ModelLoader.h"
#include "io/export/ExportButton.h"
#include "io/export/ExportServices.h"
#include "io/export/ExporterWindow.h"
#include "material/Material.h"
#include "material/MaterialSet.h"
#include "platform/linux/frames/LinuxApplication.h"
#include "scene/Editor.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace qorv {
namespace {

constexpr int32_t kExporterFrameWidth = 560, kExporterFrameHeight = 720;
// The help-text keys whose controls the test reaches.
const char* const kExporterKeys[] = {"exporter_path", "exporter_path_browse", "exporter_usd_filereferences",
                                     "exporter_usd_texturecopy", "gltfExport_texQuality"};

UIFrame* sExporterFrame = nullptr;
Editor* sExporterEditor = nullptr;  // lives until the process ends
ExporterWindow* sExporterWindow = nullptr;
bool sExporterDrawn = false, sExporterAnnounced = false;
std::set<std::string> sExporterReported;

std::string exporterQuoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (static_cast<unsigned char>(c) < 0x20)
            continue;
        out += c;
    }
    return out + "\"";
}

// The frame the exporter window shows in: the editor gives a modal window a frame of
// its own.
UIFrame* exporterFrame()
{
    UIFrame* frame = sExporterWindow ? sExporterWindow->getFrame() : nullptr;
    return frame ? frame : sExporterFrame;
}

std::string exporterRect(const Control& control)
{
    const float ppp = exporterFrame()->getPointToPixelMultiplier();
    const float viewHeight = float(exporterFrame()->getViewHeight());
    const GUIRect r = control.getWorldBounds();
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "[%ld,%ld,%ld,%ld]", std::lround(r.getX0() * ppp),
                  std::lround((viewHeight - r.getY1()) * ppp), std::lround(r.getWidth() * ppp),
                  std::lround(r.getHeight() * ppp));
    return buffer;
}

void exporterWalk(const Control& control, std::string& controls, std::string& checks, std::string& path)
{
    if (!control.getHidden()) {
        std::string id;
        if (SmartReference<TooltipString> tip = control.getTooltip()) {
            const std::string text = tip->getText();
            if (dynamic_cast<const ExportButton*>(&control))
                id = text;
            for (const char* key : kExporterKeys)
                if (SmartReference<TooltipString> entry = Tooltip::getEntry(key))
                    if (text == entry->getText())
                        id = key;
        } else if (dynamic_cast<const Button*>(&control) && !dynamic_cast<const CheckBox*>(&control)) {
            id = control.getText();
        }
        if (!id.empty())
            controls += (controls.empty() ? "" : ",") + exporterQuoted(id) + ":" + exporterRect(control);
        if (auto* box = dynamic_cast<const CheckBox*>(&control))
            checks += (checks.empty() ? "" : ",") + exporterQuoted(box->getText()) + ":" +
                      (box->getConverter().toBool() ? "true" : "false");
        if (auto* text = dynamic_cast<const TextBox*>(&control))
            if (id == "exporter_path")
                path = text->getText();
    }
    for (const SmartReference<Control>& child : control.getChildren())
        if (child)
            exporterWalk(*child, controls, checks, path);
}

const char* exporterFormatName(uint32_t format)
{
    static const char* const names[ExportFormatCount] = {"USD", "GLTF", "Viewer", "FBX", "OBJ", "Collada",
                                                         "Scene Bundle"};
    return format < ExportFormatCount ? names[format] : "";
}

void exporterReimport(const std::string& path)
{
    SmartReference<Scene> scene(new Scene(nullptr, true));
    ModelLoader::Params params;
    params.scene = scene.get();
    params.tangentMethod = 0;
    params.loadMaterials = true;
    SmartReference<SceneObject> root = ModelLoader::readFile(path.c_str(), params);
    uint32_t meshes = 0, triangles = 0, vertices = 0;
    std::set<std::string> materials;
    std::vector<const SceneObject*> todo;
    if (root)
        todo.push_back(root.get());
    while (!todo.empty()) {
        const SceneObject* o = todo.back();
        todo.pop_back();
        if (o->getType() == MeshSceneObject::kType) {
            const auto* mesh = static_cast<const MeshSceneObject*>(o);
            ++meshes;
            if (const Mesh* m = mesh->getMesh().get()) {
                triangles += m->indexCount / 3;
                vertices += m->vertexCount;
            }
        }
        if (o->getType() == SubMeshSceneObject::kType)
            if (Material* m = static_cast<const SubMeshSceneObject*>(o)->getMaterial())
                materials.insert(m->name);
        for (const auto& child : o->children)
            if (child)
                todo.push_back(child.get());
    }
    std::string names;
    for (const std::string& m : materials)
        names += (names.empty() ? "" : ",") + exporterQuoted(m);
    e2e::emit("{\"reimported\":{\"meshes\":" + std::to_string(meshes) + ",\"triangles\":" + std::to_string(triangles) +
              ",\"vertices\":" + std::to_string(vertices) + ",\"materials\":[" + names + "]}}");
}

void exporterReport()
{
    if (!sExporterWindow || !sExporterAnnounced)
        return;
    std::string controls, checks, path;
    exporterWalk(*sExporterWindow, controls, checks, path);
    const uint32_t format = sExporterWindow->getFormat();
    UIFrame* frame = exporterFrame();
    const float ppp = frame->getPointToPixelMultiplier();
    const Input& input = frame->getInput();
    const std::string mouse = "[" + std::to_string(std::lround(input.mouse.x * ppp)) + "," +
                              std::to_string(std::lround((float(frame->getViewHeight()) - float(input.mouse.y)) * ppp)) +
                              "]";
    int32_t x = 0, y = 0;
    e2e::rootOrigin(frame, x, y);
    e2e::emitChanged("{\"origin\":[" + std::to_string(x) + "," + std::to_string(y) + "],\"mouse\":" + mouse +
                     ",\"buttons\":" + (input.mouse.left.down ? "1" : "0") +
                     ",\"visible\":" + (sExporterWindow->getHidden() ? "false" : "true") +
                     ",\"format\":" + exporterQuoted(exporterFormatName(format)) + ",\"path\":" +
                     exporterQuoted(path) + ",\"checks\":{" + checks + "},\"controls\":{" + controls + "}}");
    // The window makes the path absolute and gives it its extension as it exports.
    const std::string written = sExporterWindow->options(format).outputPath;
    struct stat info;
    if (!written.empty() && !sExporterReported.count(written) && ::stat(written.c_str(), &info) == 0 &&
        S_ISREG(info.st_mode)) {
        sExporterReported.insert(written);
        e2e::emit("{\"exported\":" + exporterQuoted(written) + ",\"bytes\":" + std::to_string(info.st_size) + "}");
        exporterReimport(written);
    }
}

void exporterBuildScene(Scene& scene)
{
    SmartReference<Material> crate = scene.materials.create("Crate", nullptr, true);
    SmartReference<Mesh> cube = test::makeCube24();
    SmartReference<MeshSceneObject> object(new MeshSceneObject(&scene));
    object->name = "Crate";
    object->setMesh(cube, 0);
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(&scene));
    sub->setSubMesh(crate, 0, cube->indexCount, 0, 0);
    sub->name = "Crate";
    object->addChild(sub.get(), false);
    scene.addObject(object.get());
}

[[noreturn]] void runExporterWindow()
{
    platform::Program hooks;
    hooks.init = [] {
        sExporterFrame = e2e::openFrame(kExporterFrameWidth, kExporterFrameHeight);
        Preferences::Global.autoSaves = false;
        Preferences::Global.updateCheck = false;
        Tooltip::load(0);
        registerImportServices();
        registerExportServices();
        sExporterEditor = new Editor();
        Editor::Main = sExporterEditor;
        sExporterEditor->init(1);
        Scene* scene = sExporterEditor->getScene();
        if (!scene) {
            std::fprintf(stderr, "exporter_window_e2e: the editor has no scene\n");
            std::_Exit(1);
        }
        exporterBuildScene(*scene);
        // As File > Export opens it.
        if (!ExporterWindow::open(false) ||
            !(sExporterWindow = sExporterEditor->getWindow<ExporterWindow>(ExporterWindow::kWindowId))) {
            std::fprintf(stderr, "exporter_window_e2e: the editor shows no exporter window\n");
            std::_Exit(1);
        }
        for (uint32_t f = 0; f < ExportFormatCount; ++f)
            sExporterWindow->options(f).outputPath.clear();
        sExporterWindow->drawUI();
    };
    hooks.update = [] {
        AppClock::tick(0.1f);
        UIFrame::updateAll();
        if (sExporterEditor)
            sExporterEditor->processEvents();
        if (sExporterDrawn && !sExporterAnnounced) {
            sExporterAnnounced = true;
            e2e::emit("{\"ready\":true}");
        }
        exporterReport();
    };
    hooks.draw = [](UIFrame* frame) {
        e2e::drawGui(frame, 0.2f);
        if (frame == sExporterFrame)
            sExporterDrawn = true;
    };
    e2e::exitOnQuit(hooks);
    e2e::run(hooks, "exporter_window_e2e");
}

}  // namespace
}  // namespace qorv

int main(int, char**)
{
    using namespace qorv;
    const char* logArgs[] = {"exporter_window_e2e", "-log-error"};
    Log::boot(2, logArgs);
    platform::LinuxApplication::prepareProcess();
    // data/ sits in the program's share folder, as for lantrix.
    std::string folder;
    if (!FileSystem::getExecutableDirectory(folder) ||
        !FileSystem::setAppDirectory((folder + "/../share/lantrix").c_str()) ||
        !FileSystem::fileExists("data/text/english.txt")) {
        std::fprintf(stderr, "exporter_window_e2e: no data folder at %s/../share/lantrix\n", folder.c_str());
        return 1;
    }
    runExporterWindow();
}
