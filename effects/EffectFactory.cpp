/*
 * Turns a stored four-letter code into a live effect by way of one static table that pairs each
 * code with a base name and a maker function. Lookups scan that table, and registration at
 * start-up may fill in a maker, so what can be built depends on which registrations have already
 * run. The layer model reaches these functions through hooks: registerEffectServices() installs
 * them, and must run before layers are created or loaded through that model.
 */
#include "effects/EffectFactory.h"
#include "effects/InputMapPrepass.h"
#include "effects/EffectPaintFill.h"
#include "effects/EffectPaintGradient.h"
#include "effects/EffectPaintStroke.h"

#include "core/Log.h"
#include "effects/Effect.h"
#include "effects/EffectBaseColor.h"
#include "effects/EffectBlur.h"
#include "effects/EffectCarveGroupMask.h"
#include "effects/EffectCellular.h"
#include "effects/EffectCheckered.h"
#include "effects/EffectColorMask.h"
#include "texproject/compositor/MaterialSurfaceFillDraw.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"
#include "effects/EffectClouds.h"
#include "effects/EffectCurves.h"
#include "effects/EffectDecal.h"
#include "effects/EffectDirtGenerator.h"
#include "effects/EffectDistort.h"
#include "effects/EffectFill.h"
#include "effects/EffectGenerator.h"
#include "effects/EffectGradientMap.h"
#include "effects/EffectGradientProjector.h"
#include "effects/EffectHSVFilter.h"
#include "effects/EffectInvert.h"
#include "effects/EffectLevels.h"
#include "effects/EffectNoise.h"
#include "effects/EffectPaint.h"
#include "effects/EffectRasterized.h"
#include "effects/EffectRecolor.h"
#include "effects/EffectScratchGenerator.h"
#include "effects/EffectSharpen.h"
#include "effects/EffectSyncPoint.h"
#include "effects/EffectTiles.h"
#include "effects/EffectTurbulence.h"
#include "effects/SyncPoint.h"
#include "effects/EffectVoronoi.h"
#include "texproject/LayerEffect.h"

#include <iterator>

namespace qorv {

namespace {

using EffectMaker = EffectTypeMaker;

// One row of the table. The code and name stay fixed while the program runs; only the maker is
// ever replaced, by registerEffectTypeMaker().
struct EffectTypeEntry {
    uint32_t code;
    const char* baseName;
    EffectMaker make; // null: the class is not part of this build
};

// Gives every class a maker of the same signature, so the table can hold plain function pointers.
// The object comes back unowned and the caller must wrap it in a reference at once.
template <class T>
Effect* makeEffectOfType()
{
    return new T();
}

// Not const, because makers can be registered later. A code packs its letters with the first one
// highest: "BASE" is 0x42, 0x41, 0x53, 0x45, hence 0x42415345. Codes must stay unique, since a
// lookup stops at the first match and a second row would never be found. They are what files
// store, so changing one orphans saved layers, while a row's class may change freely: "PRLN" is
// made by EffectNoise.
EffectTypeEntry kEffectTypes[] = {
    {effectTypeCode("BASE"), "Base Color", &makeEffectOfType<EffectBaseColor>},
    {effectTypeCode("BLUR"), "Blur", &makeEffectOfType<EffectBlur>},
    {effectTypeCode("CELL"), "Cellular", &makeEffectOfType<EffectCellular>},
    {effectTypeCode("CLDS"), "Clouds", &makeEffectOfType<EffectClouds>},
    {effectTypeCode("CURV"), "Curves", &makeEffectOfType<EffectCurves>},
    {effectTypeCode("CXRD"), "Checkered", &makeEffectOfType<EffectCheckered>},
    {effectTypeCode("DECL"), "Decal", &makeEffectOfType<EffectDecal>},
    {effectTypeCode("DIRT"), "Dirt", &makeEffectOfType<EffectDirtGenerator>},
    {effectTypeCode("DIST"), "Distort", &makeEffectOfType<EffectDistort>},
    {effectTypeCode("FILL"), "Fill", &makeEffectOfType<EffectFill>},
    {effectTypeCode("GRMP"), "Gradient Map", &makeEffectOfType<EffectGradientMap>},
    {effectTypeCode("GRPJ"), "Gradient", &makeEffectOfType<EffectGradientProjector>},
    {effectTypeCode("HSVF"), "Hue / Saturation", &makeEffectOfType<EffectHSVFilter>},
    {effectTypeCode("INVT"), "Invert", &makeEffectOfType<EffectInvert>},
    {effectTypeCode("LEVL"), "Levels", &makeEffectOfType<EffectLevels>},
    {effectTypeCode("PINT"), "Paint", &makeEffectOfType<EffectPaint>},
    {effectTypeCode("PRLN"), "Perlin", &makeEffectOfType<EffectNoise>},
    {effectTypeCode("RECO"), "Recolor", &makeEffectOfType<EffectRecolor>},
    {effectTypeCode("SCRT"), "Scratch", &makeEffectOfType<EffectScratchGenerator>},
    {effectTypeCode("SHRP"), "Sharpen", &makeEffectOfType<EffectSharpen>},
    {effectTypeCode("SPLN"), "Vector", nullptr},
    {effectTypeCode("SYNC"), "Sync Point", &makeEffectOfType<EffectSyncPoint>},
    {effectTypeCode("TILE"), "Tiles", &makeEffectOfType<EffectTiles>},
    {effectTypeCode("TURB"), "Turbulence", &makeEffectOfType<EffectTurbulence>},
    {effectTypeCode("VRNI"), "Voronoi", &makeEffectOfType<EffectVoronoi>},
    {effectTypeCode("gCGM"), "Carve Group Mask", &makeEffectOfType<EffectCarveGroupMask>},
    {effectTypeCode("gCLS"), "Color Selection", &makeEffectOfType<EffectColorMask>},
    {effectTypeCode("gCUR"), "Curvature", &makeEffectOfType<EffectCurvature>},
    {effectTypeCode("gDIR"), "Direction", &makeEffectOfType<EffectDirection>},
    {effectTypeCode("gHEI"), "Height", &makeEffectOfType<EffectHeight>},
    {effectTypeCode("gOCC"), "Occlusion", &makeEffectOfType<EffectOcclusion>},
    {effectTypeCode("gTHK"), "Thickness", &makeEffectOfType<EffectThickness>},
};
// Adding or removing a row stops the build here until the count is updated.
static_assert(std::size(kEffectTypes) == 32);

// Returns a pointer into the static table, so it stays valid for the whole run. A row is returned
// even when its maker is null; callers that want to build must test that themselves.
const EffectTypeEntry* findEffectType(uint32_t code)
{
    for (const EffectTypeEntry& entry : kEffectTypes)
        if (entry.code == code)
            return &entry;
    return nullptr;
}

} // namespace

// Tells two failures apart: a code absent from the table is an error, a listed code without a
// maker only a warning that also gives the base name. Both yield a null reference, which the
// caller must check.
SmartReference<Effect> allocateEffectByType(uint32_t code, Layer* owner)
{
    const EffectTypeEntry* entry = findEffectType(code);
    if (!entry) {
        Log::error("Invalid EffectType %s", Effect::typeCodeText(code).c_str());
        return SmartReference<Effect>();
    }
    if (!entry->make) {
        Log::warning("Effect type %s (%s) is not available in this build", Effect::typeCodeText(code).c_str(),
                   entry->baseName);
        return SmartReference<Effect>();
    }
    SmartReference<Effect> effect(entry->make());
    // Makers take no arguments, so the owner can only be set after construction. A constructor
    // must therefore not rely on getOwner().
    effect->setOwner(owner);
    return effect;
}

bool isKnownEffectType(uint32_t code) { return findEffectType(code) != nullptr; }

std::string effectLayerBaseName(uint32_t code)
{
    // A code without a maker still has its name: "SPLN" gives "Vector" before its class is
    // registered. The empty literal for an unknown code avoids building a string from a null
    // pointer.
    const EffectTypeEntry* entry = findEffectType(code);
    return entry ? entry->baseName : "";
}

// A later call for the same code replaces the earlier maker, and a null maker makes the type
// unavailable again. Effects already made are not touched.
void registerEffectTypeMaker(uint32_t code, EffectTypeMaker make)
{
    for (EffectTypeEntry& entry : kEffectTypes)
        if (entry.code == code)
            entry.make = make;
}

// Reflects the table at the moment of the call: "SPLN" is missing from the list until its maker
// has been registered, so take the list after start-up.
std::vector<uint32_t> builtEffectTypes()
{
    std::vector<uint32_t> codes;
    for (const EffectTypeEntry& entry : kEffectTypes)
        if (entry.make)
            codes.push_back(entry.code);
    return codes;
}

void registerEffectServices()
{
    LayerEffectFactory factory;
    factory.allocateByType = [](uint32_t code, Layer* owner) {
        // The second reference is built while the temporary one still holds the effect, so the
        // object is not freed in between. A failed allocation passes through as null.
        return SmartReference<LayerEffect>(allocateEffectByType(code, owner).get());
    };
    // Sync points do not go through the code table: this makes a SyncPoint directly and passes the
    // owner to its constructor.
    factory.allocateSyncPoint = [](Layer* owner) { return SmartReference<LayerEffect>(new SyncPoint(owner)); };
    setLayerEffectFactory(std::move(factory));
    // The cast gives null for an effect of another class, and for a null effect, so callers can
    // use it as a type test.
    LayerUtil::PaintCastHook = [](LayerEffect* effect) { return dynamic_cast<EffectPaint*>(effect); };
    registerPaintLayerStroke();
    registerPaintLayerFill();
    registerPaintLayerGradient();
    registerInputMapPrepass();
    // Material-channel means (the surfaces' goal colours) are drawn through the surface fill.
    installMaterialSurfaceFill();
    // The ID maps' colour lists before each composite, for the maps a colour selection
    // asked for (it asks when it draws).
    LayerProject::inputMapPalettes.hash = [](const LayerProject& project, uint32_t id, const UDIMTile& tile) {
        return EffectColorMask::computeInputMapHash(&project, id, tile);
    };
    LayerProject::inputMapPalettes.analyse = [](LayerProject& project, uint32_t id, const UDIMTile& tile) {
        // The palette is refreshed only if the map has a source texture for the tile; without one
        // the result is false and no analysis runs.
        return EffectColorMask::getSourceTexture(project, InputMapID(id), tile) &&
               EffectColorMask::refreshPalette(project, InputMapID(id), tile);
    };
}

} // namespace qorv
