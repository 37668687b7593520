#pragma once

// The description of every map a bake can make: list texts, file suffix, stored key,
// colour transfer, background and the base settings that differ from the defaults.
// Each pass constructor configures itself from its row.

#include <cstdint>

namespace qorv {

class AutoWindow;
class BakerPass;

struct BakerMapRow {
    const char* name;
    const char* category;
    const char* tooltipId;
    const char* suffix;
    const char* key;  // 2 to 6 characters: key + a 2-character ending is a stored label
    uint8_t sRGB;
    float background[4];
    uint8_t dither;
    uint8_t noDilate;
    uint8_t keepAlpha;
    uint8_t overrideSoften;
    float softenStrength;
    uint8_t ownPSDLayers;
};

struct BakerMapTable {
    enum Map : uint32_t {
        Normal, NormalObj, BentNormal, BentNormalObj, Height, Position, Curvature, Convexity, Cavity, Thickness,
        AO, AO2, LightFull, LightDiffuse, LightSpecular, LightIndirect, Wireframe, UVIsland, MaterialID, ObjectID,
        GroupID, VertexColor, MaterialAlbedo, MaterialAlbedoMetalness, MaterialSpecular, MaterialGloss,
        MaterialRoughness, MaterialMetalness, MaterialEmissive, MaterialTransparency, Alpha, Count
    };
    static const BakerMapRow Rows[Count];

    // configureMap with the row's texts (no settings rows), then the row's base settings.
    static void configure(BakerPass& pass, Map map, void (*settingsUI)(BakerPass*, AutoWindow*));
};

}  // namespace qorv
