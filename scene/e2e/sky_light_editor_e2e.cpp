// The sky light editor in a desktop window, for the end-to-end test: an editor over its
// default scene (whose sky is "data/sky/default.lqsky") and one light editor on that
// sky, alone (400 points wide, with a 40-point margin inside a 480 x 380 frame) or, with
// "--panel", where the sky's panel places it in a properties window, in a scroll box
// filling a 360 x 640 frame as the scene window holds them. The editor's undo history
// takes its snapshots as in the program, at each release.
//
// Standard output, one JSON object per line; log lines may come between them:
//   {"ready":true,"editor":[x,y,w,h]}      after the first present: the editor's
//                                            rectangle in window pixels, top-left origin
//                                            (fractional where the layout puts it)
//   {"mouse":[x,y],"buttons":B,"dragged":NAME|null,"undo":LABEL,"lights":[...]}
//                                            whenever any of it changed; the mouse in
//                                            window pixels as the frame's input saw it
//                                            (B: 1 left, 4 right), the light under the
//                                            left button, the undo history's current
//                                            step, and per directional sky light:
//     {"name":N,"yaw":Y,"pitch":P,"elevation":E,"u":U,"v":V,"color":[r,g,b],"brightness":L}
// Yaw and pitch are read off the light's world z axis (which points toward the light) as
// rotations about Y, then X (degrees; the yaw within [-450, -90), the editor's range);
// the elevation is that axis's angle above the horizon; u and v are where the editor
// places the light on its panorama.
//   sky_light_editor_e2e [--panel]
#include "app/Preferences.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/Timer.h"
#include "gui/GUI.h"
#include "gui/ScrollBox.h"
#include "gui/UIFrame.h"
#include "gui/e2e/E2EWindow.h"
#include "platform/linux/frames/LinuxApplication.h"
#include "scene/Editor.h"
#include "scene/EnvironmentSceneObjects.h"
#include "scene/History.h"
#include "scene/LightSceneObject.h"
#include "scene/PanelTestSupport.h"
#include "scene/PropertiesWindow.h"
#include "scene/Scene.h"
#include "scene/sky/SkyBoxLightEditor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qorv {
namespace {

constexpr int32_t kFrameWidth = 480, kFrameHeight = 380;
constexpr int32_t kPanelFrameWidth = 360, kPanelFrameHeight = 640;
constexpr float kMargin = 40.0f, kEditorWidth = 400.0f;
constexpr double kDegrees = 180.0 / 3.14159265358979323846;

bool sPanel = false;
UIFrame* sFrame = nullptr;
Editor* sEditor = nullptr;  // lives until the process ends
SkyBoxLightEditor* sLightEditor = nullptr;
bool sDrawn = false;
bool sAnnounced = false;

std::string number(double v)
{
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%.5f", v);
    return buffer;
}

// Names come from the editor ("Sky Light %i") or the scene; quote what JSON needs.
std::string quoted(const std::string& text)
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

std::string lightJson(const LightSceneObject& light)
{
    // z = (sin yaw cos pitch, -sin pitch, cos yaw cos pitch) for yaw about Y, then pitch
    // about X: independent of how the editor maps the panorama.
    const matrix world = light.getWorldTransform();
    const double z0 = world[8], z1 = world[9], z2 = world[10];
    double yaw = std::atan2(z0, z2) * kDegrees;
    while (yaw >= -90.0)
        yaw -= 360.0;
    while (yaw < -450.0)
        yaw += 360.0;
    const double pitch = std::atan2(-z1, std::hypot(z0, z2)) * kDegrees;
    const double elevation = std::asin(std::fmax(-1.0, std::fmin(1.0, z1))) * kDegrees;
    float u = 0.0f, v = 0.0f;
    SkyBoxLightEditor::findLatLongCoords(light, u, v);
    const Light& l = light.getLight();
    return "{\"name\":" + quoted(light.name) + ",\"yaw\":" + number(yaw) + ",\"pitch\":" + number(pitch) + ",\"elevation\":" + number(elevation) +
           ",\"u\":" + number(u) + ",\"v\":" + number(v) + ",\"color\":[" + number(l.color[0]) + "," +
           number(l.color[1]) + "," + number(l.color[2]) + "],\"brightness\":" + number(l.brightness) + "}";
}

void report()
{
    if (!sFrame || !sLightEditor || sLightEditor->skies.empty())
        return;
    const float ppp = sFrame->getPointToPixelMultiplier();
    const float viewHeight = float(sFrame->getViewHeight());
    if (sDrawn && !sAnnounced) {
        sAnnounced = true;
        const GUIRect r = sLightEditor->getWorldBounds();
        e2e::emit("{\"ready\":true,\"editor\":[" + number(r.getX0() * ppp) + "," + number((viewHeight - r.getY1()) * ppp) +
             "," + number(r.getWidth() * ppp) + "," + number(r.getHeight() * ppp) + "]}");
    }
    if (!sAnnounced)
        return;
    const Input& input = sFrame->getInput();
    std::string lights;
    for (const SmartReference<SceneObject>& child : sLightEditor->skies.front()->children) {
        if (!child || child->getType() != LightSceneObject::kType)
            continue;
        const auto& light = static_cast<const LightSceneObject&>(*child);
        if (light.getLight().type != Light::Directional)
            continue;
        lights += (lights.empty() ? "" : ",") + lightJson(light);
    }
    const History* history = sEditor ? sEditor->getHistory() : nullptr;
    const int buttons = (input.mouse.left.down ? 1 : 0) | (input.mouse.right.down ? 4 : 0);
    const std::string line =
        "{\"mouse\":[" + std::to_string(std::lround(input.mouse.x * ppp)) + "," +
        std::to_string(std::lround((viewHeight - float(input.mouse.y)) * ppp)) + "],\"buttons\":" +
        std::to_string(buttons) + ",\"dragged\":" +
        (sLightEditor->draggedLight ? quoted(sLightEditor->draggedLight->name) : std::string("null")) +
        ",\"undo\":" + quoted(history ? history->getCurrentStateLabel() : std::string()) + ",\"lights\":[" + lights +
        "]}";
    e2e::emitChanged(line);
}

[[noreturn]] void run()
{
    platform::Program hooks;
    hooks.init = [] {
        sFrame = e2e::openFrame(sPanel ? kPanelFrameWidth : kFrameWidth, sPanel ? kPanelFrameHeight : kFrameHeight);
        Preferences::Global.autoSaves = false;
        Preferences::Global.updateCheck = false;
        sEditor = new Editor();
        Editor::Main = sEditor;
        sEditor->init(1);
        Scene* scene = sEditor->getScene();
        if (!scene || !scene->sky || !scene->sky->getSkyBox()) {
            std::fprintf(stderr, "sky_light_editor_e2e: the default scene has no sky\n");
            std::_Exit(1);
        }
        if (sPanel) {
            // As the scene window holds it: the properties in a scroll box.
            SmartReference<PropertiesWindow> properties(new PropertiesWindow());
            SmartReference<ScrollBox> box(new ScrollBox());
            box->setContainedControl(SmartReference<Control>(properties.get()));
            sFrame->getRoot()->add(SmartReference<Control>(box.get()));
            properties->setProperties(scene->sky, {scene->sky});
            box->setBounds(GUIRect(0.0f, 0.0f, float(sFrame->getViewWidth()), float(sFrame->getViewHeight())));
            sLightEditor = testing::findControl<SkyBoxLightEditor>(properties.get(), nullptr);
            if (!sLightEditor) {
                std::fprintf(stderr, "sky_light_editor_e2e: the sky's panel shows no light editor\n");
                std::_Exit(1);
            }
        } else {
            sLightEditor = new SkyBoxLightEditor();
            sLightEditor->setObject(scene->sky);
            sFrame->getRoot()->add(SmartReference<Control>(sLightEditor));
            const float top = float(sFrame->getViewHeight()) - kMargin;
            sLightEditor->setBounds(GUIRect(kMargin, top - 0.75f * kEditorWidth, kMargin + kEditorWidth, top));
        }
    };
    hooks.update = [] {
        AppClock::tick(0.1f);
        UIFrame::updateAll();
        if (sEditor && sFrame) {
            sEditor->processEvents();
            // As the program does once per tick: a release closes an undo step.
            sEditor->historyCheck(sFrame->getInput());
        }
        report();
    };
    hooks.draw = [](UIFrame* frame) {
        e2e::drawGui(frame, 0.2f);
        if (frame == sFrame)
            sDrawn = true;
    };
    e2e::exitOnQuit(hooks);
    // Controls name undo steps through the editor's history, as in the program.
    Control::setUndoHintHandler(&History::suggestUndoHint);
    e2e::run(hooks, "sky_light_editor_e2e");
}

}  // namespace
}  // namespace qorv

int main(int argc, char** argv)
{
    using namespace qorv;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--panel") == 0)
            sPanel = true;
    const char* logArgs[] = {"sky_light_editor_e2e", "-log-error"};
    Log::boot(2, logArgs);
    platform::LinuxApplication::prepareProcess();
    // data/ sits in the program's share folder, as for lantrix.
    std::string folder;
    if (!FileSystem::getExecutableDirectory(folder) ||
        !FileSystem::setAppDirectory((folder + "/../share/lantrix").c_str()) ||
        !FileSystem::fileExists("data/sky/default.lqsky")) {
        std::fprintf(stderr, "sky_light_editor_e2e: no data folder at %s/../share/lantrix\n", folder.c_str());
        return 1;
    }
    run();
}
