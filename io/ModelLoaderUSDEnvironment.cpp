// The program's own environment objects, marked on Xform prims: shadow catchers,
// turntables, backdrops and fog, their settings on "qorv" attributes.

#include "io/ModelLoaderUSD.h"

#include "image/texture/TextureResource.h"
#include "io/ModelLoaderUSDRead.h"
#include "io/usd/UsdStage.h"
#include "material/MatField.h"
#include "material/MaterialSubroutine.h"
#include "material/subroutines/SRDiffusion.h"
#include "material/subroutines/SRMicrosurface.h"
#include "material/subroutines/SRReflectivity.h"
#include "material/subroutines/SRTransparency.h"
#include "render/SceneRenderTypes.h"
#include "scene/BackdropSceneObject.h"
#include "scene/FogSceneObject.h"
#include "scene/RenderSceneObject.h"
#include "scene/Scene.h"
#include "scene/ShadowCatcherSceneObject.h"
#include "scene/TurntableSceneObject.h"

#include <cmath>
#include <string>

namespace qorv {

namespace {

using usdread::authored;
using usdread::readBool;
using usdread::readFloat;
using usdread::readFloat3;
using usdread::readInt;

// One field of a shadow catcher's subroutine: its current value (the default when the
// data or the field is missing), replaced by the attribute when the prim has it, then
// written back.
void catcherFloatField(MaterialSubroutineData* data, const char* field, float fallback, const usd::Prim& prim,
                       const char* attribute)
{
    // The type is checked before the cast, so a field of another kind is left alone. The value is
    // read into a local and written back only through a matching field; without one, the fallback
    // goes no further than this function.
    MatField* f = data ? data->getField(field) : nullptr;
    auto* typed = f && f->getType() == MatField::kFloat ? static_cast<MatFieldFloat*>(f) : nullptr;
    float value = typed ? typed->value : fallback;
    readFloat(prim, attribute, value);
    if (typed)
        typed->value = value;
}

void catcherBoolField(MaterialSubroutineData* data, const char* field, bool fallback, const usd::Prim& prim,
                      const char* attribute)
{
    // The same steps for a flag: only a kBool field is read and written.
    MatField* f = data ? data->getField(field) : nullptr;
    auto* typed = f && f->getType() == MatField::kBool ? static_cast<MatFieldBool*>(f) : nullptr;
    bool value = typed ? typed->value : fallback;
    readBool(prim, attribute, value);
    if (typed)
        typed->value = value;
}

// Channel fields are lists: a value outside the list is refused and the field keeps
// what it had.
void catcherIntField(MaterialSubroutineData* data, const char* field, int32_t fallback, const usd::Prim& prim,
                     const char* attribute)
{
    // The field may be a list or a plain integer, so both the read and the write below choose
    // their cast by its type.
    MatField* f = data ? data->getField(field) : nullptr;
    int32_t value = fallback;
    if (f && f->getType() == MatField::kEnum)
        value = static_cast<MatFieldEnum*>(f)->value;
    else if (f && f->getType() == MatField::kInt)
        value = static_cast<MatFieldInt*>(f)->value;
    readInt(prim, attribute, value);
    // A list goes through setValue, which is where a value outside it is turned down; a plain
    // integer takes the number directly.
    if (f && f->getType() == MatField::kEnum)
        static_cast<MatFieldEnum*>(f)->setValue(value);
    else if (f && f->getType() == MatField::kInt)
        static_cast<MatFieldInt*>(f)->value = value;
}

// out keeps its earlier text when the attribute is missing, so callers must test the result before
// using it.
bool readEnvironmentText(const usd::Prim& prim, const char* name, std::string& out)
{
    const usd::Value* v = authored(prim, name);
    return v && v->getString(out);
}

}  // namespace

SmartReference<SceneObject> importUSDShadowCatcher(const usd::Prim& prim, const USDImportSettings& settings)
{
    Scene* scene = settings.params->scene;
    // Null makes the walk skip the prim together with its children.
    if (!scene || !prim.isA("Xform"))
        return nullptr;
    SmartReference<ShadowCatcherSceneObject> catcher(new ShadowCatcherSceneObject(scene));
    // The names passed below are looked up with getField, including those with a semicolon such as
    // "Invert;roughness". When a name finds no field, its attribute is ignored without a message,
    // so a renamed field has to be changed here too.
    MaterialSubroutineData* alpha = catcher->getTransparencyData();
    catcherFloatField(alpha, "Alpha", 1.0f, prim, "qorvAlphaScale");
    catcherIntField(alpha, "Channel", 3, prim, "qorvAlphaChannel");
    catcherBoolField(alpha, "Fadeout", true, prim, "qorvFadeOut");
    catcherFloatField(alpha, "Fadeout Radius", 1.0f, prim, "qorvFadeoutRadius");
    catcherFloatField(alpha, "Fadeout Falloff", 1.0f, prim, "qorvFadeoutFalloff");
    MaterialSubroutineData* shadow = catcher->getDiffusionData();
    catcherBoolField(shadow, "Sky Shadow", true, prim, "qorvSkyShadow");
    catcherBoolField(shadow, "Indirect Shadow", false, prim, "qorvIndirectShadow");
    // "Channel" is looked up in the transparency data as well; the data pointer, not the name,
    // decides which of the two fields an attribute reaches.
    MaterialSubroutineData* roughness = catcher->getMicrosurfaceData();
    catcherFloatField(roughness, "Roughness", 0.3f, prim, "qorvRoughness");
    catcherBoolField(roughness, "Invert;roughness", false, prim, "qorvRoughnessInvert");
    catcherIntField(roughness, "Channel", 0, prim, "qorvRoughnessChannel");
    MaterialSubroutineData* specular = catcher->getReflectivityData();
    catcherFloatField(specular, "Intensity", 0.04f, prim, "qorvSpecularIntensity");
    catcherFloatField(specular, "Fresnel", 1.0f, prim, "qorvFresnelIntensity");
    catcherIntField(specular, "Channel;specular", 4, prim, "qorvSpecularChannel");

    // Read before the maps because each load call takes its flag. A map without a visibility
    // attribute counts as visible, and a flag without a map has no effect.
    bool fadeVisible = true, roughnessVisible = true, specularVisible = true;
    readBool(prim, "qorvFadeMapVisible", fadeVisible);
    readBool(prim, "qorvRoughnessMapVisible", roughnessVisible);
    readBool(prim, "qorvSpecularMapVisible", specularVisible);
    // One string serves all three reads. Each load runs only when its own read succeeds, so a
    // missing roughness map does not pick up the path of the fade map.
    std::string map;
    if (readEnvironmentText(prim, "qorvFadeMap", map))
        catcher->loadFadeMap(map.c_str(), fadeVisible);
    if (readEnvironmentText(prim, "qorvRoughnessMap", map))
        catcher->loadRoughnessMap(map.c_str(), roughnessVisible);
    if (readEnvironmentText(prim, "qorvSpecularMap", map))
        catcher->loadSpecularMap(map.c_str(), specularVisible);
    return catcher;
}

SmartReference<SceneObject> importUSDTurntable(const usd::Prim& prim, const USDImportSettings& settings)
{
    if (!settings.params->scene || !prim.isA("Xform"))
        return nullptr;
    SmartReference<TurntableSceneObject> turntable(new TurntableSceneObject(settings.params->scene));
    readBool(prim, "qorvEnableSpin", turntable->spinEnabled);
    // Starts from the object's own rate, so that setSpinRate can be called in every case and
    // simply gets the current rate back when the attribute is missing.
    float rate = turntable->spinRate;
    readFloat(prim, "qorvSpinRate", rate);
    turntable->setSpinRate(rate);
    return turntable;
}

SmartReference<SceneObject> importUSDBackdrop(const usd::Prim& prim, const USDImportSettings& settings)
{
    if (!settings.params->scene || !prim.isA("Xform"))
        return nullptr;
    SmartReference<BackdropSceneObject> backdrop(new BackdropSceneObject(settings.params->scene));
    // Edits a copy and hands it over in one call at the end, so setBackdropInfo gets all the
    // settings together.
    Backdrop info = backdrop->backdrop;
    // Cleared so that the copy brings no picture along: the image stays null unless the prim names
    // one.
    info.image = nullptr;
    // The mode indexes the mode names: one outside them keeps the current mode.
    int32_t mode = 0;
    // The lower bound matters as much as the upper one, since the mode is stored unsigned and -1
    // would become 4294967295.
    if (readInt(prim, "qorvBackdropMode", mode) && mode >= 0 && mode < int32_t(Backdrop::ModeCount))
        info.mode = uint32_t(mode);
    readFloat(prim, "qorvBackdropAlpha", info.alpha);
    readBool(prim, "qorvBackdropUseAlpha", info.alphaEnabled);
    std::string image;
    if (readEnvironmentText(prim, "qorvBackdropImage", image))
        info.image = TextureResource::createFromDesc(image.c_str(), BackdropSceneObject::imageDesc(), 0, nullptr, true);
    backdrop->setBackdropInfo(&info);
    return backdrop;
}

SmartReference<SceneObject> importUSDFog(const usd::Prim& prim, const USDImportSettings& settings)
{
    Scene* scene = settings.params->scene;
    if (!scene || !prim.isA("Xform"))
        return nullptr;
    SmartReference<FogSceneObject> object(new FogSceneObject(scene));
    // A reference into the object, so the writes below need no call to store them.
    Fog& fog = object->getFog();
    readFloat3(prim, "qorvFogColor", fog.color);
    // The density is 2 / distance: a distance of zero, below zero or not finite keeps
    // the current density rather than making it infinite or negative.
    float distance = 0.0f;
    // A distance of 40 gives a density of 0.05. Infinity needs its own test because it is above
    // zero and would give a density of 0.
    if (readFloat(prim, "qorvFogDistance", distance) && std::isfinite(distance) && distance > 0.0f)
        fog.density = 2.0f / distance;
    readFloat(prim, "qorvFogOpacity", fog.opacity);
    // These two values belong to the scene's renderer, not to the fog object. They are shared by
    // the whole scene, so with several fog prims the last one imported that has the attribute
    // decides. Without a renderer they are skipped and the fog object is still returned.
    if (scene->render) {
        readFloat(prim, "qorvFogSkyIllum", scene->render->fogSkyIllumination);
        readFloat(prim, "qorvFogLightIllum", scene->render->fogLightIllumination);
    }
    return object;
}

}  // namespace qorv
