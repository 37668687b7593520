/*
 * Holds one constant row per map and copies the chosen row into a pass. The rows come from one
 * function with the usual settings, and small wrappers change the few that differ, so an entry
 * shows just its exceptions. configure finds a row by its enum value, which ties the order of the
 * entries to the order of the enum.
 */
#include "bake/engine/BakerMapTable.h"

#include "bake/engine/BakerPass.h"

namespace qorv {

namespace {

// Without further arguments the background is transparent black. The values after it are matched
// to BakerMapRow by position: dithering on, then noDilate, keepAlpha, overrideSoften,
// softenStrength and ownPSDLayers off or zero. A field added in the middle of the struct shifts
// them, so change both together.
constexpr BakerMapRow bakerMapRow(const char* name, const char* category, const char* tooltipId, const char* suffix,
                                  const char* key, uint8_t sRGB, float r = 0, float g = 0, float b = 0, float a = 0) {
    return BakerMapRow{name, category, tooltipId, suffix, key, sRGB, {r, g, b, a}, 1, 0, 0, 0, 0.0f, 0};
}
// Like the other wrappers, takes the row by value and returns the changed copy, so calls can be
// nested inside the table.
constexpr BakerMapRow bakerMapNoDither(BakerMapRow row) {
    row.dither = 0;
    return row;
}
// The flag and the strength are set together; the other rows keep both at zero.
constexpr BakerMapRow bakerMapSoftened(BakerMapRow row) {
    row.overrideSoften = 1;
    row.softenStrength = 0.5f;
    return row;
}
// Turns dithering off as well, so these rows need no second wrapper.
constexpr BakerMapRow bakerMapOwnLayers(BakerMapRow row) {
    row.dither = 0;
    row.ownPSDLayers = 1;
    return row;
}

}  // namespace

// Row i must describe enum value i. A row left out at the end would still compile and be filled
// with zeros and null texts, and one out of place would give a pass another map's name and key.
// The tangent normal background 0.5, 0.5, 1 is the straight-up normal (0, 0, 1) under the usual n
// * 0.5 + 0.5 encoding.
const BakerMapRow BakerMapTable::Rows[BakerMapTable::Count] = {
    bakerMapRow("Normals", "Surface", "baker_surface_normalmap", "normal", "nrmtan", 0, 0.5f, 0.5f, 1, 0),
    bakerMapRow("Normals (Object)", "Surface", "baker_surface_normalobjmap", "normalobj", "nrmobj", 0, 0.5f, 0.5f, 1,
                0),
    bakerMapRow("Bent Normals", "Surface", "baker_surface_bentnormalmap", "bentnormal", "bnort", 0, 0.5f, 0.5f, 1, 0),
    bakerMapRow("Bent Normals (Object)", "Surface", "baker_surface_bentnormalobjmap", "bentnormalobj", "bnoro", 0,
                0.5f, 0.5f, 1, 0),
    bakerMapRow("Height", "Surface", "baker_surface_heightmap", "height", "height", 0, 0.5f, 0.5f, 0.5f, 0),
    bakerMapRow("Position", "Surface", "baker_surface_positionmap", "position", "pos", 0),
    bakerMapSoftened(
        bakerMapRow("Curvature", "Surface", "baker_surface_curvaturemap", "curve", "curve", 0, 0.5f, 0.5f, 0.5f, 0)),
    bakerMapSoftened(bakerMapRow("Convexity", "Surface", "baker_surface_convexitymap", "convex", "convex", 0)),
    bakerMapSoftened(
        bakerMapRow("Cavity", "Surface", "baker_surface_concavitymap", "cavity", "concav", 0, 1, 1, 1, 0)),
    bakerMapRow("Thickness", "Surface", "baker_surface_thicknessmap", "thickness", "thick", 0),
    bakerMapRow("Ambient Occlusion", "Lighting", "baker_lighting_aomap", "ao", "ao", 0, 1, 1, 1, 0),
    bakerMapRow("Ambient Occlusion (2)", "Lighting", "baker_lighting_aomap2", "ao2", "ao2", 0, 1, 1, 1, 0),
    bakerMapNoDither(bakerMapRow("Complete Lighting", "Lighting", "baker_lighting_completemap", "complete", "compl", 1)),
    bakerMapNoDither(bakerMapRow("Diffuse Lighting", "Lighting", "baker_lighting_diffusemap", "diffuse", "diffl", 1)),
    bakerMapNoDither(bakerMapRow("Specular Lighting", "Lighting", "baker_lighting_specmap", "specular", "specl", 1)),
    bakerMapNoDither(bakerMapRow("Indirect Lighting", "Lighting", "baker_lighting_indirectmap", "indirect", "indl", 1)),
    [] {
        // No wrapper sets noDilate, so the row is edited in place. Its last background value of 1
        // makes this the one map with an opaque background.
        BakerMapRow row = bakerMapNoDither(
            bakerMapRow("Wireframe", "IDs & Masks", "baker_idsandmasks_wireframemap", "wireframe", "wire", 0, 0, 0, 0, 1));
        row.noDilate = 1;
        return row;
    }(),
    bakerMapNoDither(bakerMapRow("UV Island", "IDs & Masks", "baker_idsandmasks_uvislandmap", "uvisland", "uvisl", 0)),
    bakerMapNoDither(bakerMapRow("Material ID", "IDs & Masks", "baker_idsandmasks_materialidmap", "matid", "matid", 0)),
    bakerMapNoDither(bakerMapRow("Object ID", "IDs & Masks", "baker_idsandmasks_objectidmap", "objid", "objid", 0)),
    bakerMapNoDither(bakerMapRow("Group ID", "IDs & Masks", "baker_idsandmasks_groupidmap", "grpid", "grpid", 0)),
    [] {
        // keepAlpha 1 makes Baker::alpha draw with its keep blend instead of the opaque one.
        // Dithering stays on, unlike in the material channel rows that follow.
        BakerMapRow row =
            bakerMapRow("Vertex Color", "Material", "baker_surface_vertexcolormap", "vertexcolor", "vclr", 1);
        row.keepAlpha = 1;
        return row;
    }(),
    bakerMapOwnLayers(bakerMapRow("Albedo", "Material", "baker_material_albedomap", "albedo", "albedo", 1)),
    bakerMapOwnLayers(
        bakerMapRow("Albedo (Metal)", "Material", "baker_material_albedometalmap", "albedometal", "albedm", 1)),
    bakerMapOwnLayers(bakerMapRow("Specular", "Material", "baker_material_specularmap", "spec", "spec", 1)),
    bakerMapOwnLayers(bakerMapRow("Gloss", "Material", "baker_material_glossmap", "gloss", "gloss", 0)),
    bakerMapOwnLayers(bakerMapRow("Roughness", "Material", "baker_material_roughnessmap", "roughness", "rough", 0)),
    bakerMapOwnLayers(bakerMapRow("Metalness", "Material", "baker_material_metalnessmap", "metalness", "metal", 0)),
    bakerMapOwnLayers(bakerMapRow("Emissive", "Material", "baker_material_emissivemap", "emissive", "emiss", 1)),
    bakerMapOwnLayers(bakerMapRow("Transparency", "Material", "baker_material_alphamap", "alpha", "alpha", 0)),
    bakerMapRow("Alpha Mask", "IDs & Masks", "baker_idsandmasks_alphamaskmap", "alphamask", "almsk", 0),
};

void BakerMapTable::configure(BakerPass& pass, Map map, void (*settingsUI)(BakerPass*, AutoWindow*)) {
    // A value outside the table falls back to row 0, the normal map, instead of reading past the
    // end.
    const BakerMapRow& row = Rows[map < Count ? (uint32_t)map : 0u];
    pass.configureMap(row.name, row.category, row.tooltipId, row.suffix, row.key, settingsUI, row.sRGB != 0);
    pass.backgroundColor = vec4(row.background[0], row.background[1], row.background[2], row.background[3]);
    // Every setting is written, defaults included, so a pass configured a second time keeps
    // nothing from its earlier row.
    pass.dither = row.dither;
    pass.noDilate = row.noDilate;
    pass.keepAlpha = row.keepAlpha;
    pass.overrideSoften = row.overrideSoften;
    pass.softenStrength = row.softenStrength;
    pass.ownPSDLayers = row.ownPSDLayers;
}

}  // namespace qorv
