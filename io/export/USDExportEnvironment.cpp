/*
 * Authors the prims for skies, fog, turntables, shadow catchers, backdrops and external objects.
 * The entry point picks a writer by type code; a sky becomes a DomeLight with its files in the
 * resources folder, the others an Xform that carries their settings. Settings go in as qorv
 * attributes, next to the standard light inputs that a sky also gets. Small helpers write one
 * typed attribute each or read a subroutine field with a default. Transforms are left to the
 * caller, apart from the sky's own rotation.
 */
#include "io/export/USDExportScene.h"

#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/SafeFileName.h"
#include "core/Units.h"
#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "io/ExternalSceneObject.h"
#include "io/usd/UsdAuthoring.h"
#include "material/MatField.h"
#include "material/MaterialSubroutine.h"
#include "material/subroutines/SRDiffusion.h"
#include "material/subroutines/SRMicrosurface.h"
#include "material/subroutines/SRReflectivity.h"
#include "material/subroutines/SRTransparency.h"
#include "render/SceneRenderTypes.h"
#include "render/SkyBoxResource.h"
#include "render/SkyRenderSettings.h"
#include "scene/BackdropSceneObject.h"
#include "scene/FogSceneObject.h"
#include "scene/RenderSceneObject.h"
#include "scene/Scene.h"
#include "scene/ShadowCatcherSceneObject.h"
#include "scene/TurntableSceneObject.h"
#include "scene/sky/SkyBoxSceneObject.h"

namespace qorv {

namespace {

// The trailing true sets these attributes apart from the schema's own, such as inputs:intensity,
// which are set without it.
void usdEnvFloat(usd::PrimSpec& prim, const char* name, float value)
{
    usd::setAttribute(prim, name, "float", usd::floatValue(value), true);
}

void usdEnvBool(usd::PrimSpec& prim, const char* name, bool value)
{
    usd::setAttribute(prim, name, "bool", usd::boolValue(value), true);
}

void usdEnvInt(usd::PrimSpec& prim, const char* name, int32_t value)
{
    usd::setAttribute(prim, name, "int", usd::intValue(value), true);
}

void usdEnvString(usd::PrimSpec& prim, const char* name, const std::string& value)
{
    usd::setAttribute(prim, name, "string", usd::stringValue(value), true);
}

// A field of a shadow catcher's subroutine data, or the default when it lacks one.
float usdEnvDataFloat(const MaterialSubroutineData* data, const char* field, float fallback)
{
    // The default comes back both when there is no data and when the getter reports failure,
    // whatever the getter left in v.
    float v = fallback;
    return data && data->getValueFloat(field, v) ? v : fallback;
}

bool usdEnvDataBool(const MaterialSubroutineData* data, const char* field, bool fallback)
{
    bool v = fallback;
    return data && data->getValueBool(field, v) ? v : fallback;
}

// Takes an enum or an integer field alike. The type is checked before each cast, and a field of
// another type counts as missing and gives the default.
int32_t usdEnvDataInt(const MaterialSubroutineData* data, const char* field, int32_t fallback)
{
    const MatField* f = data ? data->getField(field) : nullptr;
    if (f && f->getType() == MatField::kEnum)
        return static_cast<const MatFieldEnum*>(f)->value;
    if (f && f->getType() == MatField::kInt)
        return static_cast<const MatFieldInt*>(f)->value;
    return fallback;
}

// A sky without a resource still gets its dome light, with the name defaultsky and a brightness of
// 1. File problems are logged and do not stop the prim from being written.
void usdEnvSky(const SkyBoxSceneObject& sky, const std::string& path, USDExportContext& context)
{
    usd::PrimSpec* prim = usd::definePrim(context.layer, path, "DomeLight");
    if (!prim)
        return;
    const USDExport::Options& options = context.options;
    const SkyBoxResource* resource = sky.getSkyBox();
    const std::string folder = context.resourcesFolder + "/";
    // The key loses its folder and extension, so skies/Dawn.abc gives Dawn, which safeFileName
    // then turns into a usable file name.
    std::string name = resource && resource->getKey()
                           ? FileSystem::removeFileExtension(FileSystem::removeDirectory(resource->getKey()).c_str())
                           : std::string();
    name = name.empty() ? std::string("defaultsky") : safeFileName(name, "Sky");
    // The folder has to be there before the sky file, the copied image and the panorama are
    // written into it.
    if (!FileSystem::folderExists(folder.c_str()))
        FileSystem::createFolder(folder.c_str());
    const std::string skyFile = folder + name + ".lqsky";
    if (resource && !resource->write(skyFile.c_str()))
        Log::warning("USD export - unable to write the sky file \"%s\"", skyFile.c_str());
    // Mode 1 writes a path relative to the layer, such as ./Resources/Dawn.lqsky; other modes
    // write the path built from the resources folder.
    usdEnvString(*prim, "qorvSky", options.fileReferences == 1 ? "./Resources/" + name + ".lqsky" : skyFile);
    // A brightness of 2 gives an intensity of 2300; without a resource it is 1150.
    usd::setAttribute(*prim, "inputs:intensity", "float",
                      usd::floatValue((resource ? resource->getBrightness() : 1.0f) * 1150.0f));
    const float theta = sky.getWorldTransform().getRotationAboutAxis(1);
    // The factor turns radians into degrees and flips the sign. The op applies Y, then Z, then X,
    // and the 90 degrees about X tip the Z axis onto -Y, so a turn of -theta about Z ends up as
    // +theta about the world's Y axis. A theta of 1.5708 is written as about -90.
    const float rotate[3] = {90.0f, 180.0f, theta * -57.2957763671875f};
    usd::setAttribute(*prim, "xformOp:rotateYZX", "float3", usd::floatsValue("float3", rotate, 3));
    // This order survives, because createNode adds no transform op to a sky's prim.
    usd::setAttribute(*prim, "xformOpOrder", "token[]", usd::tokenArrayValue({"xformOp:rotateYZX"}), false, true);

    // An image file that exists on disk is preferred; a missing reference or file leads to the
    // panorama branch.
    const std::string image = sky.getImageReference();
    if (!image.empty() && FileSystem::fileExists(image.c_str())) {
        if (options.fileReferences == 1) {
            const std::string fileName = safeFileName(FileSystem::removeDirectory(image.c_str()), "Sky");
            // A file already there under this name is kept and referenced, not overwritten.
            if (!FileSystem::fileExists((folder + fileName).c_str()))
                FileSystem::copyFile(image.c_str(), (folder + fileName).c_str());
            usd::setAttribute(*prim, "inputs:texture:file", "asset", usd::assetValue("./Resources/" + fileName));
        } else {
            usd::setAttribute(*prim, "inputs:texture:file", "asset", usd::assetValue(image));
        }
    } else {
        // A procedural sky: its environment drawn as a panorama and written as EXR.
        TextureResource* environment = resource ? resource->getBackgroundTexture() : nullptr;
        // The background texture comes first, and the reflection texture serves when there is
        // none.
        if (!environment)
            environment = resource ? resource->getReflectionTexture() : nullptr;
        // This is the image's path and hides the prim path parameter. It stays empty if there is
        // no texture or no panorama, which leads to the warning below.
        std::string path;
        if (environment) {
            // The height is half the width, since a latitude-longitude panorama spans 360 by 180
            // degrees: 2048 wide means 1024 high.
            const uint32_t width = usdPanoramaWidthFor(environment->getDesc().width);
            SmartReference<Image> panorama = skyboxToTexture(environment->getTexture(), width, width / 2);
            if (panorama)
                path = getTexturePath(SmartReference<TextureResource>(environment), context.resourcesFolder, &sky,
                                      panorama, options.existingTextures, "exr");
        }
        if (!path.empty())
            usd::setAttribute(*prim, "inputs:texture:file", "asset", usd::assetValue(path));
        else
            Log::warning("USD export - sky %s has no image file and no panorama could be drawn; the dome light gets no texture",
                         sky.name.c_str());
    }
    usdEnvFloat(*prim, "qorvChildLightBrightness", sky.getLightBrightness());
    usdEnvInt(*prim, "qorvBackdropMode", sky.getRenderSettings().mode);
    // The stored colour has four components; the first three are written and the fourth is
    // dropped.
    const vec4& colour = sky.getBackgroundColor();
    const float c[3] = {colour.x, colour.y, colour.z};
    usd::setAttribute(*prim, "qorvBackdropColor", "vector3f", usd::floatsValue("float3", c, 3), true);
    usdEnvFloat(*prim, "qorvBackdropBlur", sky.getRenderSettings().blur);
}

// Each group of attributes is written when the catcher has that subroutine's data. A field missing
// inside existing data is written with its default, so reflectivity data without Intensity gives
// 0.04, while no reflectivity data at all gives no attribute.
void usdEnvShadowCatcher(const ShadowCatcherSceneObject& catcher, usd::PrimSpec& prim)
{
    usdEnvBool(prim, "qorvShadowCatcher", true);
    if (const MaterialSubroutineData* d = catcher.getTransparencyData()) {
        usdEnvFloat(prim, "qorvAlphaScale", usdEnvDataFloat(d, "Alpha", 1.0f));
        usdEnvInt(prim, "qorvAlphaChannel", usdEnvDataInt(d, "Channel", 3));
        usdEnvBool(prim, "qorvFadeOut", usdEnvDataBool(d, "Fadeout", true));
        usdEnvFloat(prim, "qorvFadeoutRadius", usdEnvDataFloat(d, "Fadeout Radius", 1.0f));
        usdEnvFloat(prim, "qorvFadeoutFalloff", usdEnvDataFloat(d, "Fadeout Falloff", 1.0f));
    }
    if (const MaterialSubroutineData* d = catcher.getDiffusionData()) {
        usdEnvBool(prim, "qorvSkyShadow", usdEnvDataBool(d, "Sky Shadow", true));
        usdEnvBool(prim, "qorvIndirectShadow", usdEnvDataBool(d, "Indirect Shadow", false));
    }
    if (const MaterialSubroutineData* d = catcher.getMicrosurfaceData()) {
        usdEnvFloat(prim, "qorvRoughness", usdEnvDataFloat(d, "Roughness", 0.3f));
        // The field names are lookup keys, including the part after the semicolon; a changed key
        // would quietly yield the default.
        usdEnvBool(prim, "qorvRoughnessInvert", usdEnvDataBool(d, "Invert;roughness", false));
        usdEnvInt(prim, "qorvRoughnessChannel", usdEnvDataInt(d, "Channel", 0));
    }
    if (const MaterialSubroutineData* d = catcher.getReflectivityData()) {
        usdEnvFloat(prim, "qorvSpecularIntensity", usdEnvDataFloat(d, "Intensity", 0.04f));
        usdEnvFloat(prim, "qorvFresnelIntensity", usdEnvDataFloat(d, "Fresnel", 1.0f));
        usdEnvInt(prim, "qorvSpecularChannel", usdEnvDataInt(d, "Channel;specular", 4));
    }
    // Each row ties a map getter to the subroutine it belongs to and to its two attribute names,
    // so that one loop serves the three maps.
    const struct {
        SmartReference<TextureResource> (ShadowCatcherSceneObject::*get)(bool&) const;
        bool present;
        const char* name;
        const char* visible;
    } maps[] = {
        {&ShadowCatcherSceneObject::getFadeMap, catcher.getTransparencyData() != nullptr, "qorvFadeMap", "qorvFadeMapVisible"},
        {&ShadowCatcherSceneObject::getRoughnessMap, catcher.getMicrosurfaceData() != nullptr, "qorvRoughnessMap",
         "qorvRoughnessMapVisible"},
        {&ShadowCatcherSceneObject::getSpecularMap, catcher.getReflectivityData() != nullptr, "qorvSpecularMap",
         "qorvSpecularMapVisible"},
    };
    for (const auto& m : maps) {
        // The getter takes this by reference and can change it; it then goes into both the
        // description and the visibility attribute.
        bool on = true;
        const SmartReference<TextureResource> map = (catcher.*m.get)(on);
        if (!m.present || !map)
            continue;
        usdEnvString(prim, m.name, map->toStringDesc(on));
        usdEnvBool(prim, m.visible, on);
    }
}

}  // namespace

// Nothing is returned: createNode looks the prim up by path afterwards and reports a failure if it
// is not there. Each static_cast relies on the type code tested just before it.
void configureEnvironmentObject(const SceneObject& object, const std::string& path, USDExportContext& context)
{
    if (object.getType() == SkyBoxSceneObject::kType) {
        usdEnvSky(static_cast<const SkyBoxSceneObject&>(object), path, context);
        return;
    }
    if (object.getType() == FogSceneObject::kType) {
        const Fog& fog = static_cast<const FogSceneObject&>(object).getFog();
        usd::PrimSpec* prim = usd::definePrim(context.layer, path, "Xform");
        if (!prim)
            return;
        usdEnvBool(*prim, "qorvFog", true);
        usd::setAttribute(*prim, "qorvFogColor", "float3", usd::floatsValue("float3", fog.color, 3), true);
        // A density of 0 has no distance: written as 0, which the import ignores.
        const float f = Units::getConversionFactor(context.sceneUnits, 2);
        // Distance is 2 divided by density, times the unit factor f: a density of 0.5 with f at 1
        // gives 4. The test for a positive density also keeps the division away from zero.
        usdEnvFloat(*prim, "qorvFogDistance", fog.density > 0.0f ? f * (2.0f / fog.density) : 0.0f);
        usdEnvFloat(*prim, "qorvFogOpacity", fog.opacity);
        // Sky and light illumination come from the scene's render settings, not from the fog
        // object, and fall back to 1 without them.
        const Scene* scene = context.options.scene;
        usdEnvFloat(*prim, "qorvFogSkyIllum", scene && scene->render ? scene->render->fogSkyIllumination : 1.0f);
        usdEnvFloat(*prim, "qorvFogLightIllum", scene && scene->render ? scene->render->fogLightIllumination : 1.0f);
        usdEnvFloat(*prim, "qorvFogDispersion", 0.2f);
        return;
    }
    usd::PrimSpec* prim = usd::definePrim(context.layer, path, "Xform");
    if (!prim)
        return;
    switch (object.getType()) {
    case TurntableSceneObject::kType: {
        const TurntableSceneObject& turntable = static_cast<const TurntableSceneObject&>(object);
        usdEnvBool(*prim, "qorvTurntable", true);
        usdEnvBool(*prim, "qorvEnableSpin", turntable.spinEnabled);
        usdEnvFloat(*prim, "qorvSpinRate", turntable.spinRate);
        break;
    }
    case ShadowCatcherSceneObject::kType:
        usdEnvShadowCatcher(static_cast<const ShadowCatcherSceneObject&>(object), *prim);
        break;
    case BackdropSceneObject::kType: {
        const Backdrop& backdrop = static_cast<const BackdropSceneObject&>(object).backdrop;
        // A sky's dome light has a qorvBackdropMode too, filled from other settings; the
        // qorvBackdrop flag is written only here.
        usdEnvBool(*prim, "qorvBackdrop", true);
        usdEnvInt(*prim, "qorvBackdropMode", (int32_t)backdrop.mode);
        usdEnvFloat(*prim, "qorvBackdropAlpha", backdrop.alpha);
        usdEnvBool(*prim, "qorvBackdropUseAlpha", backdrop.alphaEnabled);
        if (backdrop.image)
            usdEnvString(*prim, "qorvBackdropImage", backdrop.image->toStringDesc(true));
        break;
    }
    case ExternalSceneObject::kType: {
        const std::string& file = static_cast<const ExternalSceneObject&>(object).path;
        // An empty path stays empty instead of being resolved, so that the test below skips it.
        const std::string absolute = file.empty() ? file : FileSystem::makeAbsolutePath(file.c_str());
        // Without an existing file the object is still exported, as an Xform with no reference.
        if (!absolute.empty() && FileSystem::fileExists(absolute.c_str()))
            usd::setAttribute(*prim, "qorvExternalFile", "asset", usd::assetValue(absolute), true);
        break;
    }
    default:
        break;
    }
}

}  // namespace qorv
