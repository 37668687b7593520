/*
 * Writes the metadata, the main camera and the scene's cameras through the JSON writer held in
 * ExportState. writeCameras drives the camera part: it opens a named object, lets writeView and
 * writePost add their nested objects, then closes it, so begin and end calls must stay paired
 * along that chain. Lengths are multiplied by sceneScale on the way out, while angles are not. The
 * exportAnimations option decides both which transform describes a camera and which name it is
 * written under.
 */
#include "io/viewer/ViewerExport.h"

#include "core/Log.h"
#include "image/Image.h"
#include "render/post/PostEffect.h"
#include "scene/Scene.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/camera/CameraSceneObject.h"

#include <cmath>
#include <ctime>
#include <algorithm>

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
    // escape() changes its argument in place, so it works on a copy and the scene's own name stays
    // untouched.
    std::string label = name;
    json.escape(label);
    json.beginObject(label.c_str(), true);
}

// The colour curves as 768 integers, red, green, blue per entry: each value taken from
// sRGB to linear, square-rooted and scaled to 0..255.
void writeViewerColorLUT(JSONWrite& json, const PostEffect& post)
{
    SmartReference<Image> table = post.colorCurve.computeColorCurve(true);
    // Without a usable table the colorLUT key is left out altogether. The width test matters
    // because the loop below reads 256 entries without further bounds checks.
    if (!table || !table->getData() || table->getWidth() < 256)
        return;
    const float* texels = reinterpret_cast<const float*>(table->getData());
    std::vector<uint32_t> values;
    values.reserve(768);
    for (uint32_t i = 0; i < 256; ++i) {
        for (uint32_t c = 0; c < 3; ++c) {
            // Entries are four floats apart and the fourth is skipped.
            const double v = texels[4 * i + c];
            const double linear = v <= 0.04045 ? v * 0.07739938 : std::pow((v + 0.055) / 1.055, 2.4);
            // The max keeps a negative curve value from giving NaN in the square root. With 255.9
            // and truncation, an input of 1.0 gives 255.9 and is capped to 255, while 0.5 becomes
            // 0.214 linear, 0.4627 after the root, and is stored as 118.
            const double scaled = std::sqrt(std::max(linear, 0.0)) * 255.9;
            values.push_back(static_cast<uint32_t>(std::min(scaled, 255.0)));
        }
    }
    json.arrayWithValues("colorLUT", values.data(), values.size());
}

// Pitch and yaw in degrees from a world matrix, as the viewer's orbit expects them.
void viewerWorldAngles(const matrix& world, float angles[2])
{
    matrix m = world;
    // Scale in the matrix would distort the extracted angles, so the axes are made unit length and
    // perpendicular first.
    m.orthoNormalize();
    float e[3];
    m.getEulerAnglesYXZ(e[0], e[1], e[2]);
    for (int i = 0; i < 2; ++i) {
        // Both angles are first brought into 0..360 degrees; afterwards pitch alone is moved back
        // to -180..180. A value of -0.5 radians becomes 331.35 degrees, which stays so as yaw but
        // ends as -28.65 as pitch.
        if (e[i] < 0.0f)
            e[i] += 6.2831855f;
        angles[i] = e[i] * 57.295776f;
    }
    if (angles[0] > 180.0f)
        angles[0] -= 360.0f;
}

// Adds to whatever object is open, so the caller must have begun the camera's object and must end
// it afterwards.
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
    // The switch belongs to the shared writer, not to this object. It is off just for title and
    // author and must be set back before anything else is written, or later strings would be
    // affected too.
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
    // With animation the viewer places the camera by its world transform; without, by
    // the view it renders.
    const bool world = state.options.exportAnimations;
    // An object without linked animation has no animated transform of its own (the
    // scene answers its parent's): its world transform is what it animates from.
    const bool linked = camera.animator && camera.animator->isLinked();
    const matrix m = !world ? camera.getView().transform
                            : linked ? camera.getAnimatedWorldTransform() : camera.getWorldTransform();
    // The stored angles fit the view transform. Once the world transform is used they are replaced
    // by angles taken from that same matrix, so that angles and pivot describe one pose.
    float angles[2] = {camera.angles[0], camera.angles[1]};
    if (world)
        viewerWorldAngles(m, angles);
    json.beginObject("view", true);
    json.arrayWithValues("angles", angles, 2);
    json.value("orbitRadius", camera.orbitRadius * scale);
    // The orbit centre lies orbitRadius along the negative third axis from the camera position.
    // With the camera at (0, 0, 7), that axis (0, 0, 1), radius 5 and scale 0.1, the pivot is (0,
    // 0, 0.2) and the written radius 0.5. Scaling comes last because position and radius are both
    // in scene units.
    const float pivot[3] = {(m[12] - m[8] * camera.orbitRadius) * scale, (m[13] - m[9] * camera.orbitRadius) * scale,
                            (m[14] - m[10] * camera.orbitRadius) * scale};
    json.arrayWithValues("pivot", pivot, 3);
    json.value("fov", camera.getView().fieldOfView);
    writeLimits(state, camera);
    json.end();
}

// Called while the view object is open, so the limits end up inside it. The limits object is
// written even when no limit is on and is then empty; its inner groups appear just when one of
// their switches is set.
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
        // Near and far are independent, so a reader can meet min without max or the reverse.
        if (limits.nearOn)
            json.value("min", limits.minRadius * state.sceneScale);
        if (limits.farOn)
            json.value("max", limits.maxRadius * state.sceneScale);
        json.end();
    }
    // One locked axis is enough to write the three flags together, so the unlocked axes are stated
    // explicitly.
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
    // Mode 0 turns grain off whatever intensity is stored. In other modes the intensity is
    // doubled, so 0.25 is written as 0.5.
    json.value("grain", post.filmGrainMode != 0 ? 2.0f * post.filmGrainIntensity : 0.0f);
    json.value("grainSharpness", 0.0f);
    // An identity curve changes nothing, so its 768 numbers are saved and the key is absent.
    if (!post.colorCurve.isIdentity())
        writeViewerColorLUT(json, post);
    json.end();
}

// Fills two parallel lists: labels[i] belongs to cameras[i], in the order the scene search
// returns. Earlier contents of both are dropped.
void ViewerExport::getExportCameras(ExportState& state, std::vector<CameraSceneObject*>& cameras,
                                    std::vector<std::string>& labels)
{
    std::vector<SceneObject*> objects;
    state.scene->findObjectsByType(objects, CameraSceneObject::kType);
    cameras.clear();
    labels.clear();
    for (SceneObject* object : objects) {
        CameraSceneObject* camera = static_cast<CameraSceneObject*>(object);
        // Counts the cameras already listed under the same original name, not under their labels.
        // Three cameras called Cam become Cam, Cam_2 and Cam_3.
        int32_t earlier = 0;
        for (const CameraSceneObject* before : cameras)
            earlier += before->name == camera->name ? 1 : 0;
        labels.push_back(earlier > 0 ? camera->name + "_" + std::to_string(earlier + 1) : camera->name);
        cameras.push_back(camera);
    }
}

bool ViewerExport::writeCameras(ExportState& state)
{
    // Tested before anything is written, so a failed call leaves the JSON as it was.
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
