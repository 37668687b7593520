/*
 * Settings land in the object's own fields first, and the scene's active sky then copies them into
 * its resource, which is what gets drawn. Showing a sky registers it with the scene and runs
 * evaluateState, which regenerates a keyed procedural sky, applies brightness and sampling, then
 * rebuilds the rotation. An inactive sky stores its values and waits for that pass, because two
 * objects may share one file resource. The resource's brightness doubles as the record of what was
 * last applied, so sky lights are rescaled by a ratio. Installing a resource overwrites the
 * brightness fields, so read restores saved values for a file sky afterwards.
 */
#include "scene/sky/SkyBoxSceneObject.h"

#include "anim/AnimatedPropertySet.h"
#include "core/SafeFileName.h"
#include "core/Log.h"
#include "core/MathUtil.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "gui/Control.h"
#include "scene/EnvironmentSceneObjects.h"
#include "scene/Scene.h"
#include "scene/SceneObjectAnimator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorv {

namespace {

constexpr const char* kBlankSky = "data/sky/blank.lqsky";
constexpr const char* kSkyObjectDefault = "data/sky/default.lqsky";
// The child light a procedural sky aims at its sun.
constexpr const char* kSunName = "Sun";
// Brightness is held above zero so the sky-light ratio stays finite.
constexpr float kMinBrightness = 1e-8f;

// A null or empty key counts as a sky built in memory. Sharing, saving and regeneration all branch
// on this test.
bool hasFilePath(const SkyBoxResource* sky) { return sky && sky->getKey() && *sky->getKey(); }

bool isSkyLight(const SceneObject* object)
{
    return object && object->getType() == LightSceneObject::kType &&
           static_cast<const LightSceneObject*>(object)->getLight().type == Light::Directional;
}

// The first sky of the subtree, depth first, each object before its children.
SkyBoxSceneObject* firstSkyBelow(SceneObject* object, const SceneObject* skip)
{
    if (!object)
        return nullptr;
    // Skipping an object excludes just that object; its children are still searched, so a sky
    // nested under the skipped one can be found.
    if (object->getType() == SkyBoxSceneObject::kType && object != skip)
        return static_cast<SkyBoxSceneObject*>(object);
    for (const SmartReference<SceneObject>& child : object->children)
        if (SkyBoxSceneObject* found = firstSkyBelow(child.get(), skip))
            return found;
    return nullptr;
}

}  // namespace

SkyBoxSceneObject::SkyBoxSceneObject(Scene* scene) : SceneObject(scene)
{
    flags |= FlagExclusiveVisible;
    // Held for the object's whole life, so hideChanged has a blank resource to hand over at any
    // time.
    blankSky = SkyBoxResource::create(kBlankSky);
    setSkyBox(blankSky.get(), false);

    AnimatedPropertySet& set = animator->properties;
    // A sky has no place to aim a camera at.
    if (AnimatedPropertySet::Property* target = set.findAnimatedProperty("SetCameraTarget"))
        target->hidden = true;
    // The animator works on the members themselves, so a keyed value reaches the resource and the
    // lights when evaluateState runs.
    set.registerAnimatedProperty("Brightness", brightness, -1, nullptr);
    set.registerAnimatedProperty("Light Brightness", childLightBrightness, -1, nullptr);
    set.registerAnimatedProperty("Background Brightness", backgroundBrightness, -1, nullptr);
    set.registerAnimatedVector("Background Color", &backgroundColor.x, -1, nullptr, false);
    // setRotation looks this property up by name, so both strings must match.
    set.registerAnimatedProperty("Rotation", rotation, -1, nullptr);
    SkyBoxResource::ProceduralSkyParams& p = proceduralParams;
    // evaluateState asks for key frames by this group name. A parameter registered outside the
    // group would not trigger regeneration when keyed.
    const int32_t procedural = set.registerPropertyGroup("Procedural Sky");
    set.registerAnimatedProperty("Time of Day", p.time, procedural, nullptr);
    set.registerAnimatedProperty("Day of Year", p.day, procedural, nullptr);
    set.registerAnimatedProperty("Latitude", p.latitude, procedural, nullptr);
    set.registerAnimatedProperty("Longitude", p.longitude, procedural, nullptr);
    set.registerAnimatedProperty("Sun Brightness", p.sunBrightness, procedural, nullptr);
    set.registerAnimatedProperty("Sun Scale", p.sunScale, procedural, nullptr);
    set.registerAnimatedProperty("Haze", p.turbidity, procedural, nullptr);
    set.registerAnimatedVector("Ground Color Near", p.groundColorNear, procedural, nullptr, true);
    set.registerAnimatedVector("Ground Color Far", p.groundColorFar, procedural, nullptr, true);
    set.registerAnimatedProperty("Saturation", p.saturation, procedural, nullptr);
    set.registerAnimatedProperty("White Balance", p.whiteBalance, procedural, nullptr);
    set.registerAnimatedProperty("Tint", p.tint, procedural, nullptr);
    const int32_t render = set.registerPropertyGroup("Render Settings");
    set.registerAnimatedProperty("Blur Size", renderSettings.blur, render, nullptr);
}

SkyBoxSceneObject::~SkyBoxSceneObject()
{
    // When another sky is active, removing this one changes nothing in the scene. A null active
    // sky does not return here, so a successor is still looked for.
    if (!scene || (scene->sky && scene->sky != this))
        return;
    SkyBoxSceneObject* next = firstSkyBelow(scene->root.get(), this);
    if (next) {
        scene->sky = next;
        // A successor that is already visible has no hidden flag to clear, so its hideChanged is
        // called directly to register it and apply its settings.
        if (next->hidden)
            next->setHidden(false, true);
        else
            next->hideChanged();
    } else {
        scene->sky = nullptr;
        scene->activeSkyResource = blankSky.get();
    }
}

// Hiding a sky does not clear scene->sky, so a hidden sky can still be the active one. Visibility
// has to be tested separately.
bool SkyBoxSceneObject::isActive() const { return scene && scene->sky == this; }

void SkyBoxSceneObject::setSceneResource(SkyBoxResource* resource)
{
    if (scene)
        scene->activeSkyResource = resource;
}

void SkyBoxSceneObject::setSkyBox(SkyBoxResource* resource, bool isProcedural)
{
    if (!resource)
        return;
    skyBox = resource;
    procedural = isProcedural;
    if (isActive())
        setSceneResource(resource);
    // All three fields take the same value, so a swap leaves the sky lights alone. With a resource
    // brightness of 2, onChangeBrightness compares 2 * 2 with 2 * 2 and gets a factor of 1.
    brightness = childLightBrightness = appliedChildLightBrightness = resource->brightness;
    backgroundBrightness = resource->backgroundBrightness;
    importanceSample = resource->useImportanceSampling;
    transformChanged();
}

void SkyBoxSceneObject::hideChanged()
{
    if (!scene)
        return;
    if (!hidden) {
        // The registration must come before evaluateState, which returns at once for a sky that is
        // not active.
        setSceneResource(skyBox.get());
        scene->sky = this;
        evaluateState();
    } else if (isActive()) {
        setSceneResource(blankSky.get());
    }
}

void SkyBoxSceneObject::transformChanged()
{
    // An inactive sky must not write its transform here, because the active sky may share the same
    // resource. The transform is brought up to date when this sky is shown.
    if (!skyBox || !isActive())
        return;
    matrix world = getWorldTransform();
    // The translation is dropped so that moving the object or its parents does not shift the sky.
    // Rotation inherited from parents still counts.
    world.m[12] = world.m[13] = world.m[14] = 0.0f;
    skyBox->skyTransform = world;
    matrix inverse = world;
    // A transform that cannot be inverted, such as one with a zero scale, falls back to the
    // identity.
    if (!inverse.invertAffine())
        inverse = matrix();
    skyBox->inverseSkyTransform = inverse;
    // The raster passes light in sky space through these two.
    skyBox->lightTransform = inverse;
}

bool SkyBoxSceneObject::loadSkyBox(const char* path, bool show)
{
    SkyBoxResource* resource = SkyBoxResource::create(path);
    if (!resource)
        return false;
    // Holds a reference across the switch. Everything that changes this object comes after the
    // null test, so a failed load leaves the old sky and its lights as they were.
    SmartReference<SkyBoxResource> keep(resource);
    clearLightChildren();
    setSkyBox(resource, false);
    if (show)
        setHidden(false, true);
    // The cache is cleaned last, when the former resource may have lost its last user and the new
    // one is already referenced.
    Resource::cleanCache(SkyBoxResource::kType);
    return true;
}

bool SkyBoxSceneObject::importImage(const char* path)
{
    SmartReference<SkyBoxResource> resource =
        SkyBoxResource::createFromImage(path, SkyBoxResource::kDefaultClampFactor);
    if (!resource)
        return false;
    // Recorded after the image has loaded, so a failed import keeps the earlier reference.
    imagePath = path ? path : "";
    clearLightChildren();
    setSkyBox(resource.get(), false);
    setHidden(false, true);
    Resource::cleanCache(SkyBoxResource::kType);
    return true;
}

bool SkyBoxSceneObject::shareSkyBox(const SkyBoxSceneObject* other)
{
    if (!other || !hasFilePath(other->skyBox.get()))
        return false;
    setSkyBox(other->skyBox.get(), false);
    return true;
}

void SkyBoxSceneObject::clearLightChildren()
{
    // The lights are collected first because removeChild changes the children list, which would
    // upset a loop running over it. The raw pointers stay valid because each light remains a child
    // until its own turn.
    std::vector<SceneObject*> lights;
    for (const SmartReference<SceneObject>& child : children)
        if (isSkyLight(child.get()))
            lights.push_back(child.get());
    for (SceneObject* light : lights)
        removeChild(light);
}

LightSceneObject* SkyBoxSceneObject::iterateLightChildren(const LightSceneObject* after) const
{
    // Each call scans from the start. For children A (directional), a mesh and B (directional),
    // null gives A, A gives B and B gives null. Removing the current light during such a loop
    // would end it early, since it could no longer be matched.
    bool passed = after == nullptr;
    for (const SmartReference<SceneObject>& child : children) {
        if (!isSkyLight(child.get()))
            continue;
        if (passed)
            return static_cast<LightSceneObject*>(child.get());
        if (child.get() == after)
            passed = true;
    }
    return nullptr;
}

void SkyBoxSceneObject::setRotation(float degrees)
{
    // Keyed rotations stay continuous: of the equivalent angles, the one nearest the
    // property's value at the current frame is kept. Without key frames that value is
    // the rotation itself.
    if (const AnimatedPropertySet::Property* property = animator->properties.findAnimatedProperty("Rotation"))
        if (const float* value = property->boundValue<float>())
            degrees = float(MathUtil::getNearestEulerDegree(degrees, *value));
    // With a current value of 350 and a request for 10, the stored angle becomes 370, a step of 20
    // degrees instead of 340 backwards.
    rotation = degrees;
    const float a = degrees * 0.017453292f;
    const float c = std::cos(a), s = std::sin(a);
    matrix local;
    // A turn about the y axis: at 90 degrees c is 0 and s is 1, so the x axis maps to (0, 0, -1).
    // The matrix replaces the whole local transform, including any translation or scale it had.
    const float m[16] = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
    std::memcpy(local.m, m, sizeof(m));
    setLocalTransform(local);
    transformChanged();
}

void SkyBoxSceneObject::generateProcSky(bool updateSun)
{
    procedural = true;
    // A shared sky from a file is never overwritten: this sky gets a resource of its own.
    if (!skyBox || hasFilePath(skyBox.get())) {
        SmartReference<SkyBoxResource> fresh = SkyBoxResource::createProcedural(proceduralParams);
        setSkyBox(fresh.get(), true);
    } else {
        // Regenerating in place keeps the same resource object, so the scene's pointer to it stays
        // valid and the brightness fields are not reset.
        skyBox->generateSky(proceduralParams);
    }
    if (updateSun && skyBox) {
        LightSceneObject* sun = findSunLight();
        if (!sun) {
            SmartReference<LightSceneObject> light(new LightSceneObject(scene));
            // The name is what findSunLight searches for. Without it, the next update would add a
            // second sun.
            light->name = kSunName;
            addChild(light.get(), false);
            sun = light.get();
        }
        skyBox->generateSun(proceduralParams, &sun->getLight());
        // generateSun fills in the Light, so its transform is copied to the scene object to keep
        // the two in agreement.
        sun->setLocalTransform(sun->getLight().transform);
        sun->transformChanged();
    }
    // The sky no longer comes from an image, so the reference to one is dropped.
    imagePath.clear();
}

LightSceneObject* SkyBoxSceneObject::findSunLight() const
{
    // Matches type and name without checking for a directional light, unlike isSkyLight.
    for (const SmartReference<SceneObject>& child : children)
        if (child && child->getType() == LightSceneObject::kType && child->name == kSunName)
            return static_cast<LightSceneObject*>(child.get());
    return nullptr;
}

void SkyBoxSceneObject::setBrightness(float value)
{
    brightness = value;
    onChangeBrightness();
}

void SkyBoxSceneObject::onChangeBrightness()
{
    // An inactive sky leaves its new brightness pending. The resource still holds the old value,
    // so the ratio comes out right when the sky is shown.
    if (!skyBox || !isActive())
        return;
    // NaN brightness from a file or a script would spread to every sky light.
    brightness = std::isfinite(brightness) ? std::max(brightness, kMinBrightness) : 1.0f;
    // Must be read before the resource is overwritten, as it is half of the product the lights
    // were last scaled to.
    const float previous = skyBox->brightness;
    skyBox->brightness = brightness;
    skyBox->backgroundBrightness = backgroundBrightness;
    const float previousProduct = previous * appliedChildLightBrightness;
    appliedChildLightBrightness = childLightBrightness;
    // Going from brightness 1 and light factor 1 to 2 and 1.5 gives 3, so a light at 4 goes to 12.
    // The floor on both products avoids a division by zero and lets lights dimmed to almost
    // nothing be scaled back up.
    const float factor =
        std::max(kMinBrightness, brightness * childLightBrightness) / std::max(kMinBrightness, previousProduct);
    for (LightSceneObject* light = iterateLightChildren(nullptr); light; light = iterateLightChildren(light))
        light->getLight().brightness *= factor;
}

void SkyBoxSceneObject::setLightBrightness(float value)
{
    // Setting both fields puts the new factor into the old product as well, so the next brightness
    // change does not rescale the lights for it. A keyed light brightness changes just the first
    // field and does rescale them.
    childLightBrightness = appliedChildLightBrightness = value;
}

void SkyBoxSceneObject::setImportanceSample(bool value)
{
    importanceSample = value;
    if (skyBox && isActive())
        skyBox->useImportanceSampling = value;
}

void SkyBoxSceneObject::evaluateState()
{
    if (!isActive())
        return;
    // A keyed daylight follows the timeline: the sky and its sun are made again.
    if (procedural && animator->properties.groupHasKeyFrames("Procedural Sky"))
        generateProcSky(true);
    // Comes after regeneration, which may have installed a new resource that needs these values.
    onChangeBrightness();
    if (skyBox)
        skyBox->useImportanceSampling = importanceSample;
    // Passing the field to its own setter turns a keyed angle into an actual local transform.
    setRotation(rotation);
    transformChanged();
}

uint64_t SkyBoxSceneObject::getHash() const
{
    // Each result seeds the next step, so the order of the calls is part of the hash. Flags are
    // first turned into bytes of 0 or 1 to give them a fixed size.
    uint64_t hash = Serializer::kHashBase;
    auto mix = [&hash](const void* bytes, uint64_t size) { hash = Serializer::hash64(bytes, size, hash); };
    mix(&brightness, 4);
    mix(&childLightBrightness, 4);
    mix(&backgroundBrightness, 4);
    const uint8_t sample = importanceSample ? 1 : 0, proc = procedural ? 1 : 0, guess = guessTimeZone ? 1 : 0;
    mix(&sample, 1);
    const float colour[4] = {backgroundColor.x, backgroundColor.y, backgroundColor.z, backgroundColor.w};
    mix(colour, 16);
    mix(&proc, 1);
    mix(&guess, 1);
    const uint64_t params = proceduralParams.getHash();
    mix(&params, 8);
    // A procedural sky is identified by its parameters, already mixed in above, so its generated
    // content is left out.
    if (!procedural && skyBox) {
        // The resource's content only: its transform follows the rotation, which is
        // not part of the sky's hash.
        const uint64_t resource = skyBox->getHash(false);
        mix(&resource, 8);
    }
    return hash;
}


bool SkyBoxSceneObject::writeLibrarySky(const std::string& folder, const std::string& assetName) const
{
    if (!skyBox)
        return false;
    std::string path = folder;
    // Folder "lib" with the safe name "Dusk" gives "lib/Dusk.lqsky". An empty folder gets no
    // slash, which keeps the path relative.
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += safeFileName(assetName, "Sky") + ".lqsky";
    if (!skyBox->write(path.c_str())) {
        Log::error("cannot write to sky file '%s'", path.c_str());
        return false;
    }
    return true;
}

void SkyBoxSceneObject::write(Serializer& serializer) const
{
    SceneObject::write(serializer);
    // A sky without a file path cannot be found again by name, so its resource is embedded after
    // the block. read relies on this flag and on that order.
    const bool fullData = skyBox && !hasFilePath(skyBox.get());
    {
        WriteBlock block("SkySO", serializer);
        if (skyBox && !fullData)
            block.write("skyPath", std::string(skyBox->getKey()));
        block.write("fullData", (uint8_t)(fullData ? 1 : 0));
        // The resource's value is the one the sky lights were last scaled to, so it is preferred
        // to a member that may still be pending.
        block.write("bright", skyBox ? skyBox->brightness : brightness);
        block.write("liteBite", childLightBrightness);
        block.write("sample", (uint8_t)(importanceSample ? 1 : 0));
        block.write("bgMode", renderSettings.mode);
        block.write("bgBlur", renderSettings.blur);
        block.write("bgBright", backgroundBrightness);
        const float colour[4] = {backgroundColor.x, backgroundColor.y, backgroundColor.z, backgroundColor.w};
        block.write("bgColor", colour, 4);
        block.write("rotY", rotation);
        block.write("imgPath", imagePath);
        block.write("prOn", (uint8_t)(procedural ? 1 : 0));
        const SkyBoxResource::ProceduralSkyParams& p = proceduralParams;
        block.write("prTime", p.time);
        block.write("prDay", p.day);
        block.write("prZone", p.timeZone);
        block.write("prLat", p.latitude);
        block.write("prLon", p.longitude);
        block.write("prTZG", (uint8_t)(guessTimeZone ? 1 : 0));
        block.write("prSunB", p.sunBrightness);
        block.write("prSunS", p.sunScale);
        block.write("prTurb", p.turbidity);
        block.write("prGCol0", p.groundColorNear, 3);
        block.write("prGCol1", p.groundColorFar, 3);
        const float balance[2] = {p.whiteBalance, p.tint};
        block.write("prWBal", balance, 2);
        block.write("prSat", p.saturation);
        block.commit();
    }
    if (fullData)
        skyBox->write(serializer, true);
}

void SkyBoxSceneObject::read(Serializer& serializer)
{
    SceneObject::read(serializer);
    // Adjusted after the base read, so that it cannot undo them.
    flags &= ~FlagNoCopy;
    flags |= FlagExclusiveVisible;
    // Kept in locals because setSkyBox overwrites the matching members with the resource's own
    // values. They are applied once the resource is in place.
    float bright = 1.0f, liteBite = 1.0f, bgBright = 1.0f;
    bool sample = true, fullData = false;
    std::string skyPath;
    bool hasSkyPath = false;
    {
        ReadBlock block("SkySO", serializer);
        block.read("bright", &bright);
        block.read("liteBite", &liteBite);
        block.read("sample", &sample);
        block.read("bgBright", &bgBright);
        int32_t mode = renderSettings.mode;
        // A mode from a file picks a list row: one out of range keeps the current mode.
        if (block.read("bgMode", &mode) && mode >= SkyRenderSettings::Color && mode <= SkyRenderSettings::AmbientSky)
            renderSettings.mode = mode;
        block.read("bgBlur", &renderSettings.blur);
        float colour[4];
        if (block.read("bgColor", colour, 4))
            backgroundColor = vec4(colour[0], colour[1], colour[2], colour[3]);
        else
            backgroundColorMissing = true;
        block.read("rotY", &rotation);
        // A non-finite angle would spoil the whole matrix that setRotation builds.
        if (!std::isfinite(rotation))
            rotation = 0.0f;
        block.read("prOn", &procedural);
        SkyBoxResource::ProceduralSkyParams& p = proceduralParams;
        block.read("prTime", &p.time);
        block.read("prDay", &p.day);
        block.read("prZone", &p.timeZone);
        block.read("prLat", &p.latitude);
        block.read("prLon", &p.longitude);
        block.read("prTZG", &guessTimeZone);
        block.read("prSunB", &p.sunBrightness);
        block.read("prSunS", &p.sunScale);
        block.read("prTurb", &p.turbidity);
        block.read("prGCol0", p.groundColorNear, 3);
        block.read("prGCol1", p.groundColorFar, 3);
        float balance[2] = {p.whiteBalance, p.tint};
        if (block.read("prWBal", balance, 2)) {
            p.whiteBalance = balance[0];
            p.tint = balance[1];
        }
        block.read("prSat", &p.saturation);
        hasSkyPath = block.read("skyPath", &skyPath);
        block.read("imgPath", &imagePath);
        block.read("fullData", &fullData);
    }
    appliedProcedural = procedural;
    if (hasSkyPath) {
        if (SkyBoxResource* resource = SkyBoxResource::create(skyPath.c_str()))
            setSkyBox(resource, false);
        else if (SkyBoxResource* fallback = SkyBoxResource::create(kSkyObjectDefault))
            skyBox = fallback;
        if (skyBox) {
            // Resource and member are set together, as are the two light factors below, so
            // onChangeBrightness finds equal products and does not scale the lights a second time.
            skyBox->brightness = brightness = bright;
            skyBox->useImportanceSampling = importanceSample = sample;
            childLightBrightness = appliedChildLightBrightness = liteBite;
            skyBox->backgroundBrightness = backgroundBrightness = bgBright;
        }
    }
    if (fullData) {
        SmartReference<SkyBoxResource> embedded = SkyBoxResource::create(serializer);
        // A null embedded resource is ignored by setSkyBox, which leaves the current one in use.
        setSkyBox(embedded.get(), procedural);
        if (!skyBox)
            setSkyBox(SkyBoxResource::create(kSkyObjectDefault), false);
    }
    transformChanged();
    onChangeBrightness();
    // A pasted procedural sky also gets its sun aimed, or made when the child is missing.
    if (serializer.hint == Serializer::HintCopyPaste && procedural)
        generateProcSky(true);
}

void SkyBoxSceneObject::readFinalize(Serializer::Hint)
{
    // The render object keeps no background colour yet: the sky's own default stays.
    backgroundColorMissing = false;
    // The sky is rebuilt from its parameters, while the sun light keeps the direction and colour
    // it has.
    if (procedural)
        generateProcSky(false);
    transformChanged();
    flags &= ~FlagFixed;
}

void SkyBoxSceneObject::duplicateFinalize()
{
    // The copy is regenerated from its own parameters, again without touching its sun light.
    if (procedural)
        generateProcSky(false);
}

}  // namespace qorv
