#include "io/viewer/ViewerExport.h"

#include "core/Log.h"
#include "render/post/PostEffect.h"
#include "scene/Scene.h"
#include "scene/camera/CameraSceneObject.h"

#include <cmath>
#include <ctime>

namespace qorv {

namespace {

constexpr int32_t kViewerAppVersion = 5022;

void viewerCameraVec4(JSONWrite& json, const char* name, const vec4& v)
{
    const float values[4] = {v.x, v.y, v.z, v.w};
    json.arrayWithValues(name, values, 4);
}

// Labels come from user names: escape them as string values are, so a quote or line
// break in a camera's name cannot break the document.
void viewerCameraLabelledObject(JSONWrite& json, const std::string& name)
{
    std::string label = name;
    json.escape(label);
    json.beginObject(label.c_str(), true);
}

void writeViewerCamera(ViewerExport::ExportState& state, const CameraSceneObject& camera)
{
    ViewerExport::writeView(state, camera);
    ViewerExport::writePost(state, camera.getPostEffect());
}

}  // namespace

void ViewerExport::writeMetaData(ExportState& state)
{
    JSONWrite& json = state.json;
    json.beginObject("metaData", false);
    json.replaceNonASCII = false;
    json.value("title", state.options.title);
    json.value("author", state.options.author);
    json.replaceNonASCII = true;
    json.value("link", state.options.authorURL);
    json.value("lqVersion", kViewerAppVersion);
    json.value("date", static_cast<int64_t>(std::time(nullptr)));
    json.end();
}

void ViewerExport::writeView(ExportState& state, const CameraSceneObject& camera)
{
    JSONWrite& json = state.json;
    const float scale = state.sceneScale;
    const matrix& m = camera.getView().transform;
    json.beginObject("view", true);
    json.arrayWithValues("angles", camera.angles, 2);
    json.value("orbitRadius", camera.orbitRadius * scale);
    const float pivot[3] = {(m[12] - m[8] * camera.orbitRadius) * scale, (m[13] - m[9] * camera.orbitRadius) * scale,
                            (m[14] - m[10] * camera.orbitRadius) * scale};
    json.arrayWithValues("pivot", pivot, 3);
    json.value("fov", camera.getView().fieldOfView);
    writeLimits(state, camera);
    json.end();
}

void ViewerExport::writeLimits(ExportState& state, const CameraSceneObject& camera)
{
    JSONWrite& json = state.json;
    const CameraSceneObject::CameraLimits& limits = camera.limits;
    json.beginObject("limits", true);
    if (limits.angleOn[0] || limits.angleOn[1]) {
        json.beginObject("angles");
        const char* const axisNames[2] = {"x", "y"};
        for (int axis = 0; axis < 2; ++axis) {
            if (!limits.angleOn[axis])
                continue;
            json.beginObject(axisNames[axis]);
            json.value("min", limits.minAngle[axis]);
            json.value("max", limits.maxAngle[axis]);
            json.value("offset", limits.offset[axis]);
            json.end();
        }
        json.end();
    }
    if (limits.nearOn || limits.farOn) {
        json.beginObject("orbitRadius");
        if (limits.nearOn)
            json.value("min", limits.minRadius * state.sceneScale);
        if (limits.farOn)
            json.value("max", limits.maxRadius * state.sceneScale);
        json.end();
    }
    if (limits.panLock[0] || limits.panLock[1] || limits.panLock[2]) {
        json.beginObject("pan");
        json.value("x", limits.panLock[0]);
        json.value("y", limits.panLock[1]);
        json.value("z", limits.panLock[2]);
        json.end();
    }
    json.end();
}

void ViewerExport::writePost(ExportState& state, const PostEffect& post)
{
    JSONWrite& json = state.json;
    json.beginObject("post", true);
    json.value("toneMap", post.toneMap);
    viewerCameraVec4(json, "brightness", post.brightness);
    viewerCameraVec4(json, "contrast", post.contrast);
    viewerCameraVec4(json, "bias", post.bias);
    viewerCameraVec4(json, "saturation", post.saturation);
    json.value("sharpen", post.sharpen);
    json.value("sharpenLimit", post.sharpenLimit);
    viewerCameraVec4(json, "bloomColor", post.bloomColor);
    json.value("bloomSize", post.bloomSize);
    viewerCameraVec4(json, "vignette", post.vignette);
    json.value("vignetteCurve", post.vignetteCurve);
    json.value("grain", post.filmGrainMode != 0 ? 2.0f * post.filmGrainIntensity : 0.0f);
    json.value("grainSharpness", 0.0f);
    json.end();
}

void ViewerExport::getExportCameras(ExportState& state, std::vector<CameraSceneObject*>& cameras,
                                    std::vector<std::string>& labels)
{
    std::vector<SceneObject*> objects;
    state.scene->findObjectsByType(objects, CameraSceneObject::kType);
    cameras.clear();
    labels.clear();
    for (SceneObject* object : objects) {
        CameraSceneObject* camera = static_cast<CameraSceneObject*>(object);
        int32_t earlier = 0;
        for (const CameraSceneObject* before : cameras)
            earlier += before->name == camera->name ? 1 : 0;
        labels.push_back(earlier > 0 ? camera->name + "_" + std::to_string(earlier + 1) : camera->name);
        cameras.push_back(camera);
    }
}

bool ViewerExport::writeCameras(ExportState& state)
{
    if (!state.camera)
        return false;
    JSONWrite& json = state.json;
    json.beginObject("mainCamera", true);
    writeViewerCamera(state, *state.camera);
    json.end();

    std::vector<CameraSceneObject*> cameras;
    std::vector<std::string> labels;
    getExportCameras(state, cameras, labels);
    json.beginObject("Cameras", true);
    for (size_t i = 0; i < cameras.size(); ++i) {
        // Without animation the viewer matches cameras by their own names, duplicates
        // included; with it, every label must be unique.
        viewerCameraLabelledObject(json, state.options.exportAnimations ? labels[i] : cameras[i]->name);
        writeViewerCamera(state, *cameras[i]);
        json.end();
    }
    json.end();
    return true;
}

}  // namespace qorv
