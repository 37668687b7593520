/*
 * Turns a USD camera prim into a camera object, from the standard USD camera attributes and the
 * program's own "qorv" ones. importUSDCamera creates the object, fills in projection, navigation
 * limits, lens and depth of field, and last hands it to readPostEffect for the curves, grading and
 * effects. The small readers leave their target alone when the attribute is missing, so the new
 * camera's defaults stand for what a file leaves out. A few attributes also act as switches
 * between the program's values and the standard ones.
 */
#include "io/ModelLoaderUSD.h"

#include "core/Log.h"
#include "geometry/Spline.h"
#include "io/usd/UsdStage.h"
#include "render/post/PostEffect.h"
#include "scene/camera/CameraSceneObject.h"

#include <cmath>

namespace qorv {

namespace {

// Readers of the program's own attributes: true only when the prim has the attribute
// and it holds the type asked.
const usd::Value* authored(const usd::Prim& prim, const char* name)
{
    return prim.hasAttribute(name) ? prim.attribute(name) : nullptr;
}

// Callers may ignore the result: without the attribute, out is not touched and keeps the default
// it came with.
bool readFloat(const usd::Prim& prim, const char* name, float& out)
{
    const usd::Value* v = authored(prim, name);
    return v && v->getFloat(out);
}

bool readUsdCameraInt(const usd::Prim& prim, const char* name, int32_t& out)
{
    const usd::Value* v = authored(prim, name);
    return v && v->getInt(out);
}

bool readUInt(const usd::Prim& prim, const char* name, uint32_t& out)
{
    const usd::Value* v = authored(prim, name);
    return v && v->getUInt(out);
}

bool readBool(const usd::Prim& prim, const char* name, bool& out)
{
    const usd::Value* v = authored(prim, name);
    return v && v->get(out);
}

// out must point to at least three floats.
bool readFloat3(const usd::Prim& prim, const char* name, float* out)
{
    const usd::Value* v = authored(prim, name);
    return v && v->getFloats("float3", out, 3);
}

// A colour (first three components) of a four-float setting.
void readColour(const usd::Prim& prim, const char* name, vec4& target)
{
    // Read into a local first so that a failed read leaves the target alone. w is carried over
    // because it holds the strength that readStrength sets.
    float c[3];
    if (readFloat3(prim, name, c))
        target = vec4(c[0], c[1], c[2], target.w);
}

void readStrength(const usd::Prim& prim, const char* name, vec4& target)
{
    // Touches w only, so the strength and the colour of one setting can be read in either order.
    float s;
    if (readFloat(prim, name, s))
        target.w = s;
}

void readFloat4(const usd::Prim& prim, const char* name, vec4& target)
{
    float c[4];
    const usd::Value* v = authored(prim, name);
    if (v && v->getFloats("float4", c, 4))
        target = vec4(c[0], c[1], c[2], c[3]);
}

}  // namespace

// A curve's handles from an array of 3-float vectors (x, y, second derivative). False
// (handles unchanged) for an empty array.
bool copyToSplineHandleArray(std::vector<Spline::Handle>& handles, const std::vector<float>& vectors)
{
    // Whole triples only: 7 floats give 2 handles and the last float is dropped.
    const size_t count = vectors.size() / 3;
    if (count == 0)
        return false;
    // Resizing also drops surplus handles of the curve being replaced, so old and new points never
    // mix.
    handles.resize(count);
    for (size_t i = 0; i < count; ++i)
        handles[i] = {vectors[i * 3], vectors[i * 3 + 1], vectors[i * 3 + 2]};
    return true;
}

namespace {

// A missing or differently typed attribute leaves the curve as it was, without a message; only an
// array too short for one handle is logged.
void readCurve(const usd::Prim& prim, const char* name, Spline& curve)
{
    std::vector<float> vectors;
    const usd::Value* v = authored(prim, name);
    if (!v || !v->getFloatArray("float3", vectors))
        return;
    if (!copyToSplineHandleArray(curve.handles, vectors))
        Log::warn("importUSDCamera - %s has 0 handles", name);
}

void readPostEffect(const usd::Prim& prim, CameraSceneObject& camera)
{
    // A copy: the changes to it reach the camera only through setPostEffect at the end, while the
    // flare and motion blur settings are written to the camera directly.
    PostEffect post = camera.getPostEffect();
    int32_t floatsPerHandle = 0;
    // The curves are read only when the file states 3 floats per handle, the stride
    // copyToSplineHandleArray works with. Another count, or none, keeps the current curves.
    if (readUsdCameraInt(prim, "qorvColorCurveFloatCount", floatsPerHandle) && floatsPerHandle == 3) {
        readCurve(prim, "qorvColorCurveRGB", post.colorCurve.master);
        readCurve(prim, "qorvColorCurveR", post.colorCurve.red);
        readCurve(prim, "qorvColorCurveG", post.colorCurve.green);
        readCurve(prim, "qorvColorCurveB", post.colorCurve.blue);
    }
    float exposure = 0.0f;
    if (const usd::Value* v = prim.attribute("exposure"))
        v->getFloat(exposure);
    // Set in every case, unlike the settings below: no exposure gives 1.0, an exposure of 0.5
    // gives 1.5. The colour read next replaces x, y and z and keeps this w.
    post.brightness.w = exposure + 1.0f;

    readColour(prim, "qorvExposureColor", post.brightness);
    readUsdCameraInt(prim, "qorvToneMapping", post.toneMap);
    readFloat(prim, "qorvToneHighlights", post.highlights);
    readFloat(prim, "qorvToneMidtones", post.midtones);
    readFloat(prim, "qorvToneShadows", post.shadows);
    readFloat(prim, "qorvToneClarity", post.clarity);
    readFloat4(prim, "qorvPostContrast", post.contrast);
    readFloat4(prim, "qorvPostContrastCenter", post.bias);
    readFloat4(prim, "qorvPostSaturation", post.saturation);
    readFloat(prim, "qorvSharpenStrength", post.sharpen);
    readFloat(prim, "qorvSharpenLimit", post.sharpenLimit);
    readStrength(prim, "qorvBloomBrightness", post.bloomColor);
    readColour(prim, "qorvBloomColor", post.bloomColor);
    readFloat(prim, "qorvBloomSize", post.bloomSize);
    readStrength(prim, "qorvVignetteStrength", post.vignette);
    readColour(prim, "qorvVignetteColor", post.vignette);
    readFloat(prim, "qorvVignetteSoftness", post.vignetteCurve);
    readUsdCameraInt(prim, "qorvGrainMode", post.filmGrainMode);
    readBool(prim, "qorvGrainPreview", post.filmGrainPreview);
    readFloat(prim, "qorvGrainIntensity", post.filmGrainIntensity);
    readUsdCameraInt(prim, "qorvGrainTilingMode", post.filmGrainTilingMode);
    readFloat(prim, "qorvGrainDirtIntensity", post.filmGrainDirtIntensity);
    readFloat(prim, "qorvGrainDirtDensity", post.filmGrainDirtDensity);
    readFloat(prim, "qorvGrainDirtSize", post.filmGrainDirtSize);
    readFloat(prim, "qorvGrainPlaybackRate", post.grainPlaybackRate);
    // The lens flare and motion blur are the camera's own settings.
    readFloat(prim, "qorvFlareStrength", camera.flareStrength);
    readFloat(prim, "qorvFlareCoating", camera.flareCoating);
    readFloat(prim, "qorvFlareSize", camera.flareSize);
    readBool(prim, "qorvMotionBlurEnabled", camera.motionBlur);
    readBool(prim, "qorvMotionBlurLooping", camera.motionBlurLoop);
    readFloat(prim, "qorvMotionBlurShutterSpeed", camera.shutterTime);
    readUInt(prim, "qorvMotionBlurSamples", camera.motionBlurSamples);
    readFloat(prim, "qorvDistortionBarrel", post.barrel);
    readStrength(prim, "qorvChromaticIntensity", post.chromaticAberration);
    readColour(prim, "qorvChromaticAberration", post.chromaticAberration);

    // The table depends on the handles, so this has to follow the curve reads and come before the
    // copy is handed to the camera.
    post.colorCurve.computeLUT(false);
    camera.setPostEffect(post);
}

}  // namespace

SmartReference<SceneObject> importUSDCamera(const usd::Prim& prim, const USDImportSettings& settings)
{
    if (!prim.isA("Camera"))
        return nullptr;
    SmartReference<CameraSceneObject> camera(new CameraSceneObject(settings.params->scene));
    std::string projection;
    // Other tokens, "perspective" among them, keep the projection the new camera starts with.
    if (const usd::Value* v = prim.attribute("projection"); v && v->getToken(projection) && projection == "orthographic")
        camera->view.projection = 1;

    // Navigation and limits.
    CameraSceneObject::CameraLimits& limits = camera->limits;
    // The presence of this attribute also marks a camera written by the program; the choice of
    // focal length below depends on it.
    if (prim.hasAttribute("qorvOrbitRadius")) {
        float radius = 0.0f;
        readFloat(prim, "qorvOrbitRadius", radius);
        camera->setOrbitRadius(radius);
    }
    // Checked before the cast because the stored mode is unsigned: -1 would turn into 4294967295.
    // A mode outside 0 to 2 keeps the default.
    if (int32_t mode; readUsdCameraInt(prim, "qorvPanMode", mode) && mode >= 0 && mode <= 2)
        camera->panLimitMode = uint32_t(mode);
    readFloat3(prim, "qorvMinAngles", limits.minAngle);
    readFloat3(prim, "qorvMaxAngles", limits.maxAngle);
    readFloat3(prim, "qorvOffsetAngles", limits.offset);
    readBool(prim, "qorvLimitAnglesX", limits.angleOn[0]);
    readBool(prim, "qorvLimitAnglesY", limits.angleOn[1]);
    readBool(prim, "qorvLimitAnglesZ", limits.angleOn[2]);
    readBool(prim, "qorvLimitPanX", limits.panLock[0]);
    readBool(prim, "qorvLimitPanY", limits.panLock[1]);
    readBool(prim, "qorvLimitPanZ", limits.panLock[2]);
    readBool(prim, "qorvLimitMinOrbitRadius", limits.nearOn);
    readBool(prim, "qorvLimitMaxOrbitRadius", limits.farOn);
    readFloat(prim, "qorvMinOrbitRadius", limits.minRadius);
    readFloat(prim, "qorvMaxOrbitRadius", limits.maxRadius);
    // Imported limits stand as set: toggling a limit later keeps them.
    for (bool& changed : limits.initialised)
        changed = true;

    readBool(prim, "qorvSafeFrame", camera->safeFrame);

    float focal = 0.0f;
    // Three cases in order: qorvFocalLength as it is; else focalLength as it is when the prim has
    // qorvOrbitRadius; else focalLength refitted to our frame height.
    if (!readFloat(prim, "qorvFocalLength", focal)) {
        if (const usd::Value* v = prim.attribute("focalLength"))
            v->getFloat(focal);
        if (!prim.hasAttribute("qorvOrbitRadius")) {
            // Another tool's camera: the same field of view on our 24 mm tall frame.
            float aperture = 0.0f;
            if (const usd::Value* v = prim.attribute("verticalAperture"))
                v->getFloat(aperture);
            // The angle comes from the file's aperture and the focal length is solved from it
            // again, which amounts to 24 × focal / aperture; the two degree factors cancel. A 50
            // mm lens on a 20 mm aperture: twice atan(20 / 100) is about 22.6 degrees, and 24 / (2
            // × 0.2) gives 60 mm.
            const float fov = 2.0f * std::atan(aperture / (2.0f * focal)) * 57.29578f;
            focal = 24.0f / (2.0f * std::tan(fov * 0.017453292f / 2.0f));
        }
    }
    camera->setFocalLength(focal);

    // qorvDOFMode decides which set of attributes counts; the program's values and the standard
    // ones are not mixed.
    if (int32_t dofMode; readUsdCameraInt(prim, "qorvDOFMode", dofMode)) {
        camera->dofMode = dofMode;
        readFloat(prim, "qorvDOFFocus", camera->dofFocusDistance);
        readFloat(prim, "qorvDOFAperture", camera->dofAperture);
        readFloat(prim, "qorvDOFAnamorphicRatio", camera->dofRatio);
    } else {
        // The standard focus distance and f-stop are stored although the effect is switched off
        // below, so they are in place when it is turned on later.
        if (const usd::Value* v = prim.attribute("focusDistance"))
            v->getFloat(camera->dofFocusDistance);
        if (const usd::Value* v = prim.attribute("fStop"))
            v->getFloat(camera->dofAperture);
        camera->dofMode = CameraSceneObject::DofOff;
    }
    // readBool reports that the attribute was read, not its value, so the sticky point is taken
    // over even when sticky focus is false.
    if (readBool(prim, "qorvStickyFocus", camera->dofAutoFocus)) {
        if (float p[3]; readFloat3(prim, "qorvStickyPoint", p))
            camera->dofFocusPoint = vec4(p[0], p[1], p[2], 1.0f);
    }
    std::string bokeh;
    // dofShape takes the result of the load, so it changes only when the prim names a shape.
    if (const usd::Value* v = authored(prim, "qorvBokehShape"); v && v->getString(bokeh))
        camera->dofShape = camera->aperture.loadFromFile(bokeh, false);

    readPostEffect(prim, *camera);
    return camera;
}

}  // namespace qorv
