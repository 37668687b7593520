/*
 * Turns a light object into a USD light prim. Type and shape choose the prim kind, then size,
 * cone, intensity, colour and flags are written, many of them twice: once as the schema's inputs:
 * attribute and once as a custom attribute under the plain name. The brightness conversion is a
 * function of its own because it has to be undone exactly on import.
 */
#include "io/export/USDExportScene.h"

#include "core/Units.h"
#include "io/usd/UsdAuthoring.h"
#include "render/Light.h"
#include "scene/LightSceneObject.h"

#include <cmath>

namespace qorv {

namespace {

void usdLightFloat(usd::PrimSpec& prim, const char* name, float value)
{
    usd::setAttribute(prim, name, "float", usd::floatValue(value), true);
}

void usdLightBool(usd::PrimSpec& prim, const char* name, bool value)
{
    usd::setAttribute(prim, name, "bool", usd::boolValue(value), true);
}

}  // namespace

// The USD intensity of a light's brightness, in single precision as the import
// divides it back.
float usdLightIntensity(const Light& light)
{
    // The factor is 1 for directional lights, 2 for spots, and 8 for the remaining lights if they
    // are spheres, else 2.
    float k = 1.0f;
    if (light.type == Light::Spot)
        k = 2.0f;
    else if (light.type != Light::Directional)
        k = light.shape == Light::Sphere ? 8.0f : 2.0f;
    // At a brightness of 1, a directional light gives 1250, a spot about 4348, a sphere about
    // 14493 and another non-spot shape about 3623. Regrouping these float operations could change
    // the last bits, and the import would not get the same brightness back.
    const float b = light.brightness * k;
    if (light.type == Light::Directional)
        return (b / 0.0008f) * 1.0f;
    if (light.type == Light::Spot)
        return (b / 0.00069f) * 1.5f;
    return (b / 0.00069f) * 1.25f;
}

void configureLight(const LightSceneObject& object, const std::string& path, USDExportContext& context)
{
    const Light& light = object.getLight();
    const bool spot = light.type == Light::Spot;
    const bool directional = light.type == Light::Directional;
    // The order of the tests matters: a directional light is distant whatever its shape, and a
    // spot that is not a rectangle becomes a disk even if its shape is a sphere.
    const char* kind = directional                          ? "DistantLight"
                       : spot && light.shape == Light::Rectangle ? "RectLight"
                       : spot                                ? "DiskLight"
                       : light.shape == Light::Sphere        ? "SphereLight"
                                                             : "RectLight";
    usd::PrimSpec* prim = usd::definePrim(context.layer, path, kind);
    if (!prim)
        return;
    if (directional) {
        // Full angle in degrees of a disc seen from 10 units away: a diameter of 1 gives 2 *
        // atan(0.05), about 5.72. fabs keeps a negative diameter from giving a negative angle.
        const float angle = std::fabs(2.0f * std::atan(light.sphereDiameter / 20.0f) * 57.2957763671875f);
        usd::setAttribute(*prim, "inputs:angle", "float", usd::floatValue(angle));
    } else if (spot && light.shape == Light::Rectangle) {
        usd::setAttribute(*prim, "inputs:width", "float", usd::floatValue(light.rectLength[0]));
        usdLightFloat(*prim, "width", light.rectLength[0]);
        usd::setAttribute(*prim, "inputs:height", "float", usd::floatValue(light.rectLength[1]));
        usdLightFloat(*prim, "height", light.rectLength[1]);
    } else if (spot) {
        float r = light.sphereDiameter * 0.5f;
        // A radius of zero would leave the disk without area, so a small size in scene units is
        // written, and ignoreDiskRadius records that the light itself had none.
        if (r == 0.0f) {
            r = Units::getConversionFactor(1, context.sceneUnits);
            usdLightBool(*prim, "ignoreDiskRadius", true);
        }
        usd::setAttribute(*prim, "inputs:radius", "float", usd::floatValue(r));
        usdLightFloat(*prim, "radius", r);
    } else if (light.shape == Light::Sphere) {
        usd::setAttribute(*prim, "inputs:radius", "float", usd::floatValue(light.sphereDiameter * 0.5f));
        usdLightFloat(*prim, "radius", light.sphereDiameter * 0.5f);
    } else {
        // These lengths come from the shape getters, while a rectangular spot above writes its
        // rectLength values directly.
        usd::setAttribute(*prim, "inputs:width", "float", usd::floatValue(light.getShapeRectLengthX()));
        usdLightFloat(*prim, "width", light.getShapeRectLengthX());
        usd::setAttribute(*prim, "inputs:height", "float", usd::floatValue(light.getShapeRectLengthY()));
        usdLightFloat(*prim, "height", light.getShapeRectLengthY());
        usdLightBool(*prim, "qorvRectTwoSided", light.twoSided);
    }
    if (spot) {
        float x = light.spotAngle;
        // Written as a negated test so that NaN becomes 0 as well as negative angles.
        if (!(x >= 0.0f))
            x = 0.0f;
        // USD measures the cone from its axis, so the full angle is halved: 90 becomes 45.
        // Anything above 179 is held at 89.5, just short of a half space.
        usd::setAttribute(*prim, "inputs:shaping:cone:angle", "float", usd::floatValue(x <= 179.0f ? x * 0.5f : 89.5f));
        usd::setAttribute(*prim, "inputs:shaping:cone:softness", "float", usd::floatValue(light.spotSharpness));
        usdLightFloat(*prim, "qorvSpotVignette", light.spotVignette);
    }
    const float intensity = usdLightIntensity(light);
    usd::setAttribute(*prim, "inputs:intensity", "float", usd::floatValue(intensity));
    usdLightFloat(*prim, "intensity", intensity);
    usd::setAttribute(*prim, "inputs:color", "color3f", usd::floatsValue("float3", light.color, 3));
    // Same three floats as inputs:color, under another name and type.
    usd::setAttribute(*prim, "color", "vector3f", usd::floatsValue("float3", light.color, 3), true);
    usd::setAttribute(*prim, "inputs:enableColorTemperature", "bool", usd::boolValue(light.useTemperature));
    usdLightBool(*prim, "enableColorTemperature", light.useTemperature);
    usd::setAttribute(*prim, "inputs:colorTemperature", "float", usd::floatValue(light.temperature));
    usdLightFloat(*prim, "colorTemperature", light.temperature);
    // createNode sets the same token on hidden objects later, so the two agree.
    if (object.hidden)
        usd::setAttribute(*prim, "visibility", "token", usd::tokenValue("invisible"));
    usdLightBool(*prim, "normalize", light.normalize);
    usdLightBool(*prim, "visibleInPrimaryRay", light.visibleShape);
    usdLightBool(*prim, "qorvCastLensFlare", light.flare);
    usdLightFloat(*prim, "qorvLensFlareStrength", light.flareStrength);
    usdLightBool(*prim, "qorvCastShadows", light.castShadows);
}

}  // namespace qorv
