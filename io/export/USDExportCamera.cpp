/*
 * Writes one scene camera into the export layer as a USD Camera prim. Attributes that USD itself
 * defines carry what other programs can use, and a parallel set with the qorv prefix carries the
 * orbit limits, depth of field and post effect settings that have no standard place. The small
 * helpers at the top write the prefixed values and pass true as the last argument, which the
 * standard attributes leave out. Values are read from the camera, its view and its post effect,
 * and the scene's output size decides the aperture.
 */
#include "io/export/USDExportScene.h"

#include "core/Units.h"
#include "geometry/Spline.h"
#include "io/usd/UsdAuthoring.h"
#include "render/post/PostEffect.h"
#include "scene/RenderSceneObject.h"
#include "scene/Scene.h"
#include "scene/camera/CameraSceneObject.h"

#include <cmath>

namespace qorv {

namespace {

void usdCameraFloat(usd::PrimSpec& prim, const char* name, float value)
{
    usd::setAttribute(prim, name, "float", usd::floatValue(value), true);
}

void usdCameraBool(usd::PrimSpec& prim, const char* name, bool value)
{
    usd::setAttribute(prim, name, "bool", usd::boolValue(value), true);
}

void usdCameraInt(usd::PrimSpec& prim, const char* name, int32_t value)
{
    usd::setAttribute(prim, name, "int", usd::intValue(value), true);
}

// typeName is the declared role, such as vector3f or color3f, while the value is built as float3,
// because USD's role types share the storage of the plain tuple.
void usdCameraVector(usd::PrimSpec& prim, const char* name, const char* typeName, float x, float y, float z)
{
    const float v[3] = {x, y, z};
    usd::setAttribute(prim, name, typeName, usd::floatsValue("float3", v, 3), true);
}

void usdCameraColor4(usd::PrimSpec& prim, const char* name, const vec4& c)
{
    const float v[4] = {c.x, c.y, c.z, c.w};
    usd::setAttribute(prim, name, "color4f", usd::floatsValue("float4", v, 4), true);
}

// A curve's handles as (position, value, second derivative); nothing for no handles.
bool copySplineHandleArray(const Spline& curve, std::vector<float>& out)
{
    // Clears first, so a vector used for an earlier curve can't leak its handles into this one.
    out.clear();
    for (const Spline::Handle& h : curve.handles) {
        // Three floats per handle in this fixed order: two handles give six floats. The caller
        // passes the same stride of 3 to floatArrayValue and writes it as
        // qorvColorCurveFloatCount, so a fourth value here means changing both.
        out.push_back(h.x);
        out.push_back(h.y);
        out.push_back(h.secondDerivative);
    }
    return !curve.handles.empty();
}

}  // namespace

void configureCamera(const CameraSceneObject& object, const std::string& path, USDExportContext& context)
{
    // k brings the view's clip planes to the units chosen for the exported scene.
    const float k = Units::getConversionFactor(2, context.sceneUnits);
    View view = object.getView();
    const float nearDistance = view.nearPlane * k;
    // The far end is pushed out eightfold after the conversion: a far plane of 100 with k = 1 is
    // written as 800. The near plane is only converted.
    const float farDistance = view.farPlane * k * 8.0f;

    // Without a prim there is nothing to write to, so a failed definePrim ends the export of this
    // camera with the layer's other content untouched.
    usd::PrimSpec* prim = usd::definePrim(context.layer, path, "Camera");
    if (!prim)
        return;
    const PostEffect& post = object.getPostEffect();
    // Any projection value other than 0 counts as orthographic.
    usd::setAttribute(*prim, "projection", "token", usd::tokenValue(view.projection != 0 ? "orthographic" : "perspective"));

    // Each limit goes out as a switch and a value, and the values are written even while the
    // switch is off, so a disabled limit keeps its numbers.
    const CameraSceneObject::CameraLimits& limits = object.limits;
    usdCameraFloat(*prim, "qorvOrbitRadius", object.getOrbitRadius());
    usdCameraInt(*prim, "qorvPanMode", (int32_t)object.panLimitMode);
    usdCameraVector(*prim, "qorvMinAngles", "vector3f", limits.minAngle[0], limits.minAngle[1], limits.minAngle[2]);
    usdCameraVector(*prim, "qorvMaxAngles", "vector3f", limits.maxAngle[0], limits.maxAngle[1], limits.maxAngle[2]);
    usdCameraVector(*prim, "qorvOffsetAngles", "vector3f", limits.offset[0], limits.offset[1], limits.offset[2]);
    usdCameraBool(*prim, "qorvLimitAnglesX", limits.angleOn[0]);
    usdCameraBool(*prim, "qorvLimitAnglesY", limits.angleOn[1]);
    usdCameraBool(*prim, "qorvLimitAnglesZ", limits.angleOn[2]);
    usdCameraBool(*prim, "qorvLimitPanX", limits.panLock[0]);
    usdCameraBool(*prim, "qorvLimitPanY", limits.panLock[1]);
    usdCameraBool(*prim, "qorvLimitPanZ", limits.panLock[2]);
    // nearOn and farOn are the switches for minRadius and maxRadius, hence the MinOrbitRadius and
    // MaxOrbitRadius names.
    usdCameraBool(*prim, "qorvLimitMinOrbitRadius", limits.nearOn);
    usdCameraBool(*prim, "qorvLimitMaxOrbitRadius", limits.farOn);
    usdCameraFloat(*prim, "qorvMinOrbitRadius", limits.minRadius);
    usdCameraFloat(*prim, "qorvMaxOrbitRadius", limits.maxRadius);
    usdCameraBool(*prim, "qorvSafeFrame", object.safeFrame);

    const float clipping[2] = {nearDistance, farDistance};
    usd::setAttribute(*prim, "clippingRange", "float2", usd::floatsValue("float2", clipping, 2));
    const float focal = view.getFocalLength(0.0f);
    usd::setAttribute(*prim, "focalLength", "float", usd::floatValue(focal));
    usdCameraFloat(*prim, "qorvFocalLength", focal);
    // The vertical aperture is fixed at 24, so the picture's aspect ratio is expressed through the
    // horizontal one alone.
    usd::setAttribute(*prim, "verticalAperture", "float", usd::floatValue(24.0f));
    // The fallback is 24 * 16 / 9, used when there is no scene, no render object or no output
    // height.
    float horizontal = 42.666668f;
    const Scene* scene = context.options.scene;
    // The height test also keeps the division from dividing by zero. The casts matter: 1920 x 1080
    // gives 1.7778 * 24 = 42.67, while integer division would give 1 * 24. A square output gives
    // 24.
    if (scene && scene->render && scene->render->imageOutput.height > 0)
        horizontal = ((float)scene->render->imageOutput.width / (float)scene->render->imageOutput.height) * 24.0f;
    usd::setAttribute(*prim, "horizontalAperture", "float", usd::floatValue(horizontal));

    const float focus = object.getFocusDistance();
    // USD readers treat an fStop of 0, its default, as no depth of field, so the standard pair is
    // left out when the mode is 0. The prefixed values below are written regardless and keep the
    // settings of a camera whose effect is off.
    if (object.dofMode != 0) {
        usd::setAttribute(*prim, "focusDistance", "float", usd::floatValue(focus));
        usd::setAttribute(*prim, "fStop", "float", usd::floatValue(object.dofAperture));
    }
    usdCameraInt(*prim, "qorvDOFMode", object.dofMode);
    usdCameraFloat(*prim, "qorvDOFFocus", focus);
    usdCameraFloat(*prim, "qorvDOFAperture", object.dofAperture);
    usdCameraFloat(*prim, "qorvDOFAnamorphicRatio", object.dofRatio);
    usd::setAttribute(*prim, "qorvBokehShape", "string", usd::stringValue(object.dofShape), true);
    usdCameraBool(*prim, "qorvStickyFocus", object.dofAutoFocus);
    usdCameraVector(*prim, "qorvStickyPoint", "vector3f", object.dofFocusPoint.x, object.dofFocusPoint.y,
                    object.dofFocusPoint.z);
    // A brightness w of 1 is neutral here and becomes 0, USD's neutral exposure; 1.5 becomes 0.5.
    // The x, y and z parts go out separately as qorvExposureColor.
    usd::setAttribute(*prim, "exposure", "float", usd::floatValue(post.brightness.w - 1.0f));

    usdCameraInt(*prim, "qorvColorCurveFloatCount", 3);
    const struct {
        const char* name;
        const Spline* curve;
    } curves[] = {{"qorvColorCurveRGB", &post.colorCurve.master},
                  {"qorvColorCurveR", &post.colorCurve.red},
                  {"qorvColorCurveG", &post.colorCurve.green},
                  {"qorvColorCurveB", &post.colorCurve.blue}};
    // A curve without handles gets no attribute at all, rather than an empty array.
    for (const auto& c : curves) {
        std::vector<float> handles;
        if (copySplineHandleArray(*c.curve, handles))
            usd::setAttribute(*prim, c.name, "float3[]", usd::floatArrayValue("float3", 3, handles), true);
    }
    usdCameraVector(*prim, "qorvExposureColor", "color3f", post.brightness.x, post.brightness.y, post.brightness.z);
    usdCameraInt(*prim, "qorvToneMapping", post.toneMap);
    usdCameraFloat(*prim, "qorvToneHighlights", post.highlights);
    usdCameraFloat(*prim, "qorvToneMidtones", post.midtones);
    usdCameraFloat(*prim, "qorvToneShadows", post.shadows);
    usdCameraFloat(*prim, "qorvToneClarity", post.clarity);
    usdCameraColor4(*prim, "qorvPostContrast", post.contrast);
    usdCameraColor4(*prim, "qorvPostContrastCenter", post.bias);
    usdCameraColor4(*prim, "qorvPostSaturation", post.saturation);
    usdCameraFloat(*prim, "qorvSharpenStrength", post.sharpen);
    usdCameraFloat(*prim, "qorvSharpenLimit", post.sharpenLimit);
    // Bloom packs its brightness in w and its colour in x, y and z, so one vec4 becomes two
    // attributes. Vignette and chromatic aberration are split the same way below.
    usdCameraFloat(*prim, "qorvBloomBrightness", post.bloomColor.w);
    usdCameraVector(*prim, "qorvBloomColor", "vector3f", post.bloomColor.x, post.bloomColor.y, post.bloomColor.z);
    usdCameraFloat(*prim, "qorvBloomSize", post.bloomSize);
    usdCameraFloat(*prim, "qorvVignetteStrength", post.vignette.w);
    usdCameraVector(*prim, "qorvVignetteColor", "vector3f", post.vignette.x, post.vignette.y, post.vignette.z);
    usdCameraFloat(*prim, "qorvVignetteSoftness", post.vignetteCurve);
    usdCameraInt(*prim, "qorvGrainMode", post.filmGrainMode);
    usdCameraBool(*prim, "qorvGrainPreview", post.filmGrainPreview);
    usdCameraFloat(*prim, "qorvGrainIntensity", post.filmGrainIntensity);
    usdCameraInt(*prim, "qorvGrainTilingMode", post.filmGrainTilingMode);
    usdCameraFloat(*prim, "qorvGrainDirtIntensity", post.filmGrainDirtIntensity);
    usdCameraFloat(*prim, "qorvGrainDirtDensity", post.filmGrainDirtDensity);
    usdCameraFloat(*prim, "qorvGrainDirtSize", post.filmGrainDirtSize);
    usdCameraFloat(*prim, "qorvGrainPlaybackRate", post.grainPlaybackRate);
    usdCameraFloat(*prim, "qorvFlareStrength", object.flareStrength);
    usdCameraFloat(*prim, "qorvFlareCoating", object.flareCoating);
    usdCameraFloat(*prim, "qorvFlareSize", object.flareSize);
    usdCameraBool(*prim, "qorvMotionBlurEnabled", object.motionBlur);
    usdCameraBool(*prim, "qorvMotionBlurLooping", object.motionBlurLoop);
    usdCameraFloat(*prim, "qorvMotionBlurShutterSpeed", object.shutterTime);
    usd::setAttribute(*prim, "qorvMotionBlurSamples", "uint", usd::uintValue(object.motionBlurSamples), true);
    usdCameraFloat(*prim, "qorvDistortionBarrel", post.barrel);
    usdCameraFloat(*prim, "qorvChromaticIntensity", post.chromaticAberration.w);
    usdCameraVector(*prim, "qorvChromaticAberration", "vector3f", post.chromaticAberration.x,
                    post.chromaticAberration.y, post.chromaticAberration.z);
    // Written only for hidden cameras, since USD's default visibility is already inherited.
    if (object.hidden)
        usd::setAttribute(*prim, "visibility", "token", usd::tokenValue("invisible"));
}

}  // namespace qorv
