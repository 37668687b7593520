// Dome lights become skies and the other lights light objects, with the scales and
// brightness factors that match a light of the program to a USD light.

#include "io/ModelLoaderUSD.h"

#include "core/Matrix.h"
#include "io/ModelLoaderUSDRead.h"
#include "io/usd/UsdGeom.h"
#include "io/usd/UsdStage.h"
#include "render/Light.h"
#include "scene/LightSceneObject.h"
#include "scene/Scene.h"
#include "scene/sky/SkyBoxSceneObject.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

using usdread::plainOrInputBool;
using usdread::plainOrInputFloat;
using usdread::plainOrInputFloat3;
using usdread::readBool;
using usdread::readFloat;
using usdread::readFloat3;
using usdread::readInt;
using usdread::schemaFloat;

// Used below to turn the distant light's angle from degrees into the radians that std::tan takes.
constexpr float kLightPi = 3.14159265358979f;

// A sky file named by "qorvSky" as text: a leading "./" or "../" is relative to the
// USD file's folder; any other path (absolute ones included) is used as written.
std::string domeSkyFilePath(const std::string& text, const std::string& directory)
{
    // The directory is joined without adding a separator, so it has to end in one. With "/p/",
    // "./a.sky" gives "/p/a.sky", and "../a.sky" below keeps its dots and gives "/p/../a.sky".
    if (text.rfind("./", 0) == 0)
        return directory + text.substr(2);
    if (text.rfind("../", 0) == 0)
        return directory + text;
    return text;
}

// The dome's rotation about the vertical axis in degrees, from its first operation of
// the kind the writer uses; false without one.
bool domeRotation(const usd::Prim& prim, bool writtenByUs, bool zUp, float& degrees)
{
    std::vector<usd::XformOp> ops;
    if (!usd::orderedXformOps(prim, ops))
        return false;
    // The first operation of the wanted kind decides the result: if its value can't be read, the
    // function returns false without trying later ones.
    for (const usd::XformOp& op : ops) {
        if (writtenByUs && op.kind == "rotateYZX") {
            const usd::Value* v = prim.attribute(op.attribute);
            double angles[3];
            if (!v || !v->getRealTuple("3", 3, angles))
                return false;
            // The triple's third angle carries the rotation with the opposite sign, so a stored 30
            // becomes -30 degrees.
            degrees = -float(angles[2]);
            return true;
        }
        if (!writtenByUs && op.kind == "rotateY") {
            double m[16];
            if (!usd::xformOpMatrix(prim, op, m))
                return false;
            matrix rotation;
            for (int i = 0; i < 16; ++i)
                rotation.m[i] = float(m[i]);
            // The factor is 180 divided by pi, turning the matrix angle from radians into degrees.
            degrees = rotation.getRotationAboutAxis(zUp ? 2 : 1) * 57.29578f;
            return true;
        }
    }
    return false;
}

// The lengths of the world matrix's axis rows: the light's own scale in the stage.
void lightWorldScale(const usd::Prim& prim, float scale[3])
{
    scale[0] = scale[1] = scale[2] = 1.0f;
    // Prims without a transform keep the unit scale set above.
    if (!prim.isA("Xformable"))
        return;
    double m[16];
    usd::worldTransformation(prim, m);
    // Row lengths ignore rotation and lose the sign of a mirrored axis: a row (0, -2, 0) gives 2.
    // The translation in the fourth row isn't read.
    for (int axis = 0; axis < 3; ++axis)
        scale[axis] = float(std::sqrt(m[axis * 4] * m[axis * 4] + m[axis * 4 + 1] * m[axis * 4 + 1] +
                                      m[axis * 4 + 2] * m[axis * 4 + 2]));
}

}  // namespace

SmartReference<SceneObject> importUSDDome(const usd::Prim& prim, const USDImportSettings& settings)
{
    Scene* scene = settings.params->scene;
    if (!scene || !(prim.isA("DomeLight") || prim.isA("DomeLight_1")))
        return nullptr;
    SmartReference<SkyBoxSceneObject> sky(new SkyBoxSceneObject(scene));
    // The mere presence of "qorvSky" settles the source. If it holds neither a string nor an
    // asset, no image is loaded and the texture attributes aren't consulted.
    if (prim.hasAttribute("qorvSky")) {
        const usd::Value* v = prim.attribute("qorvSky");
        std::string text;
        if (v && v->getString(text))
            sky->loadSkyBox(domeSkyFilePath(text, settings.directory).c_str(), true);
        else if (v && v->getAsset(text))
            sky->loadSkyBox(text.c_str(), true);
    } else {
        std::string file = prim.resolvedAsset("inputs:texture:file");
        // The plain attribute wins over the "inputs:" one whenever it exists, even if it resolves
        // to an empty path, in which case nothing is imported.
        if (prim.hasAttribute("texture:file"))
            file = prim.resolvedAsset("texture:file");
        if (!file.empty())
            sky->importImage(file.c_str());
    }
    // The value is set even without the attribute, so a dome from elsewhere gets 0 here rather
    // than the sky's own default.
    float childBrightness = 0.0f;
    readFloat(prim, "qorvChildLightBrightness", childBrightness);
    sky->setLightBrightness(childBrightness);

    // Starting from the sky's current settings keeps the fields that aren't read from the prim.
    SkyRenderSettings render = sky->getRenderSettings();
    readInt(prim, "qorvBackdropMode", render.mode);
    readFloat(prim, "qorvBackdropBlur", render.blur);
    sky->setRenderSettings(render);
    float colour[3];
    // The attribute has three components, so the fourth is carried over from the current
    // background.
    if (readFloat3(prim, "qorvBackdropColor", colour))
        sky->setBackgroundColor(vec4(colour[0], colour[1], colour[2], sky->getBackgroundColor().w));

    // An imported dome never replaces the scene's sky.
    sky->setHidden(true, true);
    if (scene->sky)
        scene->sky->setHidden(false, true);

    // Either attribute marks a dome as the program's own, which decides whether domeRotation looks
    // for "rotateYZX" or "rotateY".
    const bool writtenByUs = prim.hasAttribute("qorvSky") || prim.hasAttribute("qorvChildLightBrightness");
    float degrees;
    // The angle has no value until domeRotation returns true, so it must not be used outside this
    // condition.
    if (domeRotation(prim, writtenByUs, settings.zUp, degrees))
        sky->setRotation(degrees);
    return sky;
}

// Brightness is built in steps whose order matters: intensity, light type, USD factor, scene
// scale, exposure, then colour. A sphere light of intensity 100 goes 100 * 0.125 = 12.5, / 1.25 =
// 10, * 0.00069 = 0.0069, before scale and exposure.
SmartReference<SceneObject> importUSDLight(const usd::Prim& prim, const USDImportSettings& settings)
{
    SmartReference<LightSceneObject> object(new LightSceneObject(settings.params->scene));
    Light& light = object->getLight();
    const float unitScale = settings.unitScale;
    if (prim.hasAPI("LightAPI"))
        plainOrInputFloat(prim, "intensity", "inputs:intensity", light.brightness);
    // Sphere, disk and rectangle lights replace the brightness read above with one computed from
    // this value. Distant lights and other types keep the one above.
    float intensityInput = 0.0f;
    schemaFloat(prim, "inputs:intensity", intensityInput);

    float factor = 1.0f;
    if (prim.isA("DistantLight")) {
        light.type = Light::Directional;
        float angle = 0.0f;
        plainOrInputFloat(prim, "angle", "inputs:angle", angle);
        // This is the diameter of a disk that fills the given angle at distance 10: 2 * 10 *
        // tan(angle / 2). An angle of 0.53 degrees gives about 0.0925.
        light.sphereDiameter = std::tan(std::fabs(angle) * kLightPi / 180.0f * 0.5f) * 20.0f;
        factor = 0.0008f;
    } else {
        float s[3];
        lightWorldScale(prim, s);
        // A sphere has one diameter, so uneven scaling is averaged: (1, 1, 4) counts as 2.
        const float meanScale = (s[0] + s[1] + s[2]) / 3.0f;
        light.type = Light::Omni;
        // The negative start means no cone. USD measures the cone from the axis to its edge, while
        // spotAngle spans the whole cone, so 30 becomes 60. Angles above 179 leave the light an
        // Omni.
        float cone = -1.0f;
        schemaFloat(prim, "inputs:shaping:cone:angle", cone);
        if (cone >= 0.0f && cone <= 179.0f) {
            light.type = Light::Spot;
            light.spotAngle = 2.0f * cone;
        }
        schemaFloat(prim, "inputs:shaping:cone:softness", light.spotSharpness);
        readFloat(prim, "qorvSpotVignette", light.spotVignette);
        if (prim.isA("SphereLight")) {
            // Sets the type again, so a sphere light is an Omni even when a cone was read above.
            light.type = Light::Omni;
            float radius = 0.0f;
            plainOrInputFloat(prim, "radius", "inputs:radius", radius);
            // Radius 0.5 with a unit scale of 100 and a mean scale of 2 gives a diameter of 200.
            light.sphereDiameter = meanScale * (unitScale * 2.0f * radius);
            light.brightness = intensityInput * 0.125f;
            factor = 0.00069f;
        } else if (prim.isA("DiskLight") || prim.isA("RectLight")) {
            light.shape = Light::Rectangle;
            light.twoSided = false;
            factor = 0.00069f;
            if (prim.isA("DiskLight")) {
                float r = 0.0f;
                plainOrInputFloat(prim, "radius", "inputs:radius", r);
                // The attribute's presence is enough; its value isn't read.
                if (prim.hasAttribute("ignoreDiskRadius"))
                    r = 0.0f;
                // A disk without a cone is approximated by the rectangle around it. Radius 0.5,
                // unit scale 100 and axis scales 1 and 2 give 100 by 200.
                if (light.type == Light::Omni) {
                    light.rectLength[0] = 2.0f * r * unitScale * s[0];
                    light.rectLength[1] = 2.0f * r * unitScale * s[1];
                } else if (light.type == Light::Spot) {
                    // With a cone the disk becomes a spot light and gives up the rectangle shape
                    // chosen above; a rectangle light with a cone keeps it.
                    light.shape = Light::Sphere;
                    light.sphereDiameter = meanScale * (2.0f * r * unitScale * s[1]);
                }
            } else {
                float w = 0.0f, h = 0.0f;
                plainOrInputFloat(prim, "width", "inputs:width", w);
                plainOrInputFloat(prim, "height", "inputs:height", h);
                light.rectLength[0] = w * unitScale * s[0];
                light.rectLength[1] = h * unitScale * s[1];
                readBool(prim, "qorvRectTwoSided", light.twoSided);
            }
            light.brightness = intensityInput * 0.5f;
        }
        // This must follow the branches above, which may still change the type or overwrite the
        // brightness.
        if (light.type == Light::Omni)
            light.brightness /= 1.25f;
        else if (light.type == Light::Spot)
            light.brightness /= 1.5f;
        readBool(prim, "normalize", light.normalize);
    }

    bool point = false;
    // The attribute must be both present and true. Clearing the size here, after it was computed,
    // leaves the brightness as it was.
    if (const usd::Value* v = prim.attribute("treatAsPoint"); v && v->get(point) && point) {
        light.sphereDiameter = 0.0f;
        light.rectLength[0] = light.rectLength[1] = 0.0f;
    }
    readBool(prim, "visibleInPrimaryRay", light.visibleShape);

    float colour[3] = {1.0f, 1.0f, 1.0f};
    plainOrInputFloat3(prim, "color", "inputs:color", colour);
    bool useTemperature = false;
    plainOrInputBool(prim, "enableColorTemperature", "inputs:enableColorTemperature", useTemperature);
    if (useTemperature) {
        light.useTemperature = true;
        // This start value remains if no temperature can be read.
        light.temperature = 1000.0f;
        plainOrInputFloat(prim, "colorTemperature", "inputs:colorTemperature", light.temperature);
    }
    std::copy(colour, colour + 3, light.color);
    light.brightness *= factor;
    // Light falls off with the square of distance, so enlarging the scene by 2 needs 4 times the
    // brightness. Directional light has no falloff and is left alone.
    if (light.type != Light::Directional)
        light.brightness *= settings.params->scale * settings.params->scale;
    // Despite its name, the attribute switches exposure off for all light types handled here.
    // Exposure counts in stops: 3 multiplies by 8, and -1 halves.
    if (!prim.hasAttribute("ignoreDiskExposure")) {
        float exposure = 0.0f;
        readFloat(prim, "exposure", exposure);
        if (exposure != 0.0f)
            light.brightness *= std::exp2(exposure);
    }
    // Moves any excess above 1 from the colour into the brightness, keeping their product. Colour
    // (2, 1, 0.5) becomes (1, 0.5, 0.25) with doubled brightness; colours within 1 aren't raised.
    const float largest = std::max({light.color[0], light.color[1], light.color[2]});
    if (largest > 1.0f) {
        for (float& c : light.color)
            c /= largest;
        light.brightness *= largest;
    }
    readBool(prim, "qorvCastLensFlare", light.flare);
    readFloat(prim, "qorvLensFlareStrength", light.flareStrength);
    readBool(prim, "qorvCastShadows", light.castShadows);
    return object;
}

}  // namespace qorv
