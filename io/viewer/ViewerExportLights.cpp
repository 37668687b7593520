/*
 * Writes the lights, sky and fog of a scene into the export's JSON, converting lengths with
 * sceneScale. Lights are sorted first and then flattened into parallel number arrays, so a light
 * is known by its index alone and that order has to be the same wherever it is used. Sky and fog
 * are single objects: the sky is written with defaults when the scene has none, while fog is left
 * out.
 */
#include "io/viewer/ViewerExport.h"

#include "core/Log.h"
#include "core/Units.h"
#include "render/Light.h"
#include "render/SceneRenderTypes.h"
#include "render/SkyBoxResource.h"
#include "render/SkyRenderSettings.h"
#include "render/SphereEncoding.h"
#include "scene/FogSceneObject.h"
#include "scene/LightSceneObject.h"
#include "scene/RenderSceneObject.h"
#include "scene/Scene.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/sky/SkyBoxSceneObject.h"

#include <cmath>

namespace qorv {

namespace {

bool viewerLightCastsShadows(const Light& light)
{
    // An omni light is treated as shadowless here even when its castShadows flag is set, which
    // affects both the sorting and shadowCount.
    return light.castShadows && light.type != Light::Omni;
}

// Shadow-casting lights first, in reverse scene order, then the others in scene order:
// the viewer gives its few shadow maps to the front of the list.
std::vector<const Light*> viewerSortedLightList(const Scene& scene)
{
    // Inserting at the front is what reverses the shadow casters. Omni A, shadowed spot B,
    // shadowed directional C and omni D, in scene order, come out as C, B, A, D.
    std::vector<const Light*> sorted;
    for (const Light* light : scene.lights) {
        if (!light)
            continue;
        if (viewerLightCastsShadows(*light))
            sorted.insert(sorted.begin(), light);
        else
            sorted.push_back(light);
    }
    return sorted;
}

// Finds the scene object that owns a light by comparing addresses, so the pointer must be the
// scene's own Light and not a copy. Returns null when no object holds it, which callers have to
// handle.
const LightSceneObject* viewerLightObjectOf(const Scene& scene, const Light* light)
{
    std::vector<SceneObject*> objects;
    scene.findObjectsByType(objects, LightSceneObject::kType);
    for (SceneObject* object : objects) {
        const LightSceneObject* candidate = static_cast<const LightSceneObject*>(object);
        if (&candidate->getLight() == light)
            return candidate;
    }
    return nullptr;
}

bool viewerHasAncestor(const SceneObject& object, const SceneObject* ancestor)
{
    // Lets callers pass the scene's sky or camera without checking that there is one. The walk
    // starts at the parent, so an object is not its own ancestor.
    if (!ancestor)
        return false;
    for (const SceneObject* up = object.parent; up; up = up->parent)
        if (up == ancestor)
            return true;
    return false;
}

// Which transform the viewer applies to the light: 0 none (world), 1 the sky's
// rotation, 2 the camera's.
int32_t viewerLightMatrixWeight(const ViewerExport::ExportState& state, const LightSceneObject* object)
{
    if (!object || !object->parent)
        return 0;
    // The order of tests decides for a light below both camera and sky: with animations exported
    // it gets 0, without them the sky wins and it gets 1.
    const bool underCamera = viewerHasAncestor(*object, state.camera);
    if (underCamera && state.options.exportAnimations)
        return 0;
    if (viewerHasAncestor(*object, state.scene->sky))
        return 1;
    return underCamera ? 2 : 0;
}

// Hiding is inherited: either kind of hidden mark on the object or on one of its ancestors is
// enough.
bool viewerHiddenInTree(const SceneObject& object)
{
    for (const SceneObject* o = &object; o; o = o->parent)
        if (o->hidden || (o->flags & SceneObject::FlagHidden))
            return true;
    return false;
}

}  // namespace

// Uses the same sorting as writeLights, so indices agree with the written arrays as long as every
// light has a scene object. A light without one is skipped here but still written there, which
// shifts the ones after it.
void ViewerExport::getSortedLights(const Scene& scene, std::vector<const LightSceneObject*>& lights)
{
    lights.clear();
    for (const Light* light : viewerSortedLightList(scene))
        if (const LightSceneObject* object = viewerLightObjectOf(scene, light))
            lights.push_back(object);
}

void ViewerExport::writeLights(ExportState& state)
{
    const Scene& scene = *state.scene;
    const std::vector<const Light*> lights = viewerSortedLightList(scene);
    const float s = state.sceneScale;
    // Metres, the default for a scene without a document, which leaves k at 1. For a document in
    // centimetres k is 100.
    uint32_t sceneUnits = 2;
    if (scene.document)
        sceneUnits = scene.document->sceneUnits;
    // Scene length units per metre.
    const float k = Units::getConversionFactor(2, sceneUnits);

    // Flat arrays with a fixed number of values per light: four for positions, one for weights,
    // three for the rest. Every branch below must append its full share, or the values of all
    // later lights shift.
    std::vector<float> positions, directions, colors, sizes, parameters, spot;
    std::vector<uint32_t> weights;
    uint32_t shadowCount = 0;
    for (const Light* light : lights) {
        const LightSceneObject* object = viewerLightObjectOf(scene, light);
        const char* name = object ? object->name.c_str() : "(unnamed light)";
        const matrix& t = light->transform;
        const bool directional = light->type == Light::Directional;
        shadowCount += viewerLightCastsShadows(*light) ? 1 : 0;
        // The fourth value tells the two kinds apart: 0 marks a direction, taken from the third
        // axis and left unscaled, and 1 marks a scaled position.
        if (directional)
            positions.insert(positions.end(), {t[8], t[9], t[10], 0.0f});
        else
            positions.insert(positions.end(), {t[12] * s, t[13] * s, t[14] * s, 1.0f});
        directions.insert(directions.end(), {t[8], t[9], t[10]});
        float color[3];
        light->getEffectiveColor(color);
        // Brightness of a positioned light falls with the square of distance, so it is corrected
        // by the square of the length conversion. With s = 0.01 and k = 100 the factor is 1; with
        // s = 0.1 it is 100. A directional light has no distance and needs no correction.
        const float f = directional ? light->brightness : light->brightness * (s * k) * (s * k);
        colors.insert(colors.end(), {color[0] * f, color[1] * f, color[2] * f});
        sizes.insert(sizes.end(), {light->getShapeRectLengthX() * s, light->getShapeRectLengthY() * s,
                                   light->getShapeSphereDiameter() * s});
        float r = 0.0f;
        if (!directional) {
            // The root is the distance in metres at which brightness over distance squared drops
            // to 0.06, and r is the inverse of that distance in exported units. Brightness 6 gives
            // a root of 10, and with k = 100 and s = 0.01 r is 0.1. Brightness 0 gives a zero
            // denominator and a negative one gives NaN; both fail the test below.
            const double root = std::sqrt(static_cast<double>(light->brightness) / static_cast<double>(0.06f));
            const double denominator = k * root * s;
            // A dark light has no falloff distance: 0 instead of an infinite or NaN term.
            if (denominator > 0.0 && std::isfinite(denominator))
                r = static_cast<float>(1.0 / denominator);
            else
                Log::warning("ViewerExport - light \"%s\" has brightness %g: written without falloff", name,
                             static_cast<double>(light->brightness));
        }
        parameters.insert(parameters.end(), {-2.0f, 1.0f, r});
        if (light->type == Light::Spot) {
            // Half the cone angle, converted to radians. A 60 degree cone gives 0.5, so a
            // sharpness of 0.5 yields a term of 0.5 / 0.25 = 2. A zero angle would divide by zero
            // and keeps the term at 0.
            const float half = std::sin(light->spotAngle * 0.017453292f / 2.0f);
            float term = 0.0f;
            if (half != 0.0f)
                term = light->spotSharpness / (half * half);
            else
                Log::warning("ViewerExport - spot light \"%s\" has a cone of 0 degrees", name);
            spot.insert(spot.end(), {light->spotAngle, light->spotSharpness, term});
        } else {
            // Filler for lights that are not spots, so that index i still finds its three values
            // at 3 * i.
            spot.insert(spot.end(), {-1.0f, 1.0f, 0.0f});
        }
        weights.push_back(static_cast<uint32_t>(viewerLightMatrixWeight(state, object)));
    }

    JSONWrite& json = state.json;
    json.beginObject("lights", true);
    json.value("count", static_cast<uint32_t>(lights.size()));
    json.value("shadowCount", shadowCount);
    json.value("rotation", scene.sky ? scene.sky->getRotation() : 0.0f);
    json.arrayWithValues("positions", positions.data(), positions.size());
    json.arrayWithValues("directions", directions.data(), directions.size());
    json.value("useNewAttenuation", true);
    json.arrayWithValues("colors", colors.data(), colors.size());
    json.arrayWithValues("sizes", sizes.data(), sizes.size());
    json.arrayWithValues("parameters", parameters.data(), parameters.size());
    json.arrayWithValues("spot", spot.data(), spot.size());
    json.arrayWithValues("matrixWeights", weights.data(), weights.size());
    json.end();
}

void ViewerExport::writeSky(ExportState& state)
{
    const SkyBoxSceneObject* sky = state.scene->sky;
    // Zero unless the sky has a sky box. A sky object without one still supplies its mode and
    // background below.
    float coefficients[36] = {};
    int32_t mode = SkyRenderSettings::AmbientSky;
    float backgroundBrightness = 1.0f;
    vec4 backgroundColor(0, 0, 0, 0);
    if (sky) {
        const float b = sky->getBrightness();
        if (const SkyBoxResource* resource = sky->getSkyBox()) {
            SphereEncoding diffuse = resource->diffuseSphere;
            const float(*params)[4] = diffuse.getShaderParams(b, b, b, 0.0f);
            for (int i = 0; i < 9; ++i)
                for (int c = 0; c < 4; ++c)
                    coefficients[4 * i + c] = params[i][c];
        }
        mode = sky->getRenderSettings().mode;
        backgroundBrightness = sky->backgroundBrightness;
        backgroundColor = sky->getBackgroundColor();
    }
    JSONWrite& json = state.json;
    json.beginObject("sky", true);
    json.value("imageURL", "sky.dat");
    json.arrayWithValues("diffuseCoefficients", coefficients, 36);
    json.value("backgroundMode", mode);
    json.value("backgroundBrightness", backgroundBrightness);
    const float color[4] = {backgroundColor.x, backgroundColor.y, backgroundColor.z, backgroundColor.w};
    json.arrayWithValues("backgroundColor", color, 4);
    json.end();
    // Called after the sky object is closed, and also when the scene has no sky, since imageURL is
    // written in that case too.
    writeSkyPicture(state);
}

// Writes the first fog that is not hidden and then returns, so further fogs are ignored. With no
// visible fog, the key is absent.
void ViewerExport::writeFog(ExportState& state)
{
    std::vector<SceneObject*> objects;
    state.scene->findObjectsByType(objects, FogSceneObject::kType);
    for (SceneObject* object : objects) {
        if (viewerHiddenInTree(*object))
            continue;
        const Fog& fog = static_cast<const FogSceneObject*>(object)->getFog();
        float distance = 0.0f;
        // Distance is inverse to density: density 0.5 at scale 0.1 gives 0.4. Zero, negative and
        // NaN densities fail the first test, and a density so small that the quotient overflows
        // fails the second.
        if (fog.density > 0.0f && std::isfinite(2.0f / fog.density * state.sceneScale))
            distance = 2.0f / fog.density * state.sceneScale;
        else
            Log::warning("ViewerExport - fog \"%s\" has density %g: written with distance 0", object->name.c_str(),
                         static_cast<double>(fog.density));
        JSONWrite& json = state.json;
        json.beginObject("fog", false);
        json.value("newAttenuation", true);
        json.value("opacity", fog.opacity);
        json.value("distance", distance);
        json.value("dispersion", 0.2f);
        json.value("type", 2);
        // A scene may have no render object; both illumination factors then fall back to 1.
        const RenderSceneObject* render = state.scene->render;
        json.value("skyIllum", render ? render->fogSkyIllumination : 1.0f);
        json.value("lightIllum", render ? render->fogLightIllumination : 1.0f);
        json.arrayWithValues("color", fog.color, 3);
        json.end();
        return;
    }
}

}  // namespace qorv
