#pragma once

// Curvature, height and ambient occlusion derived from tangent-space normal maps on the
// CPU, for every tile of a project at once. Tiles of one size are laid side by side in
// their UDIM grid, so the maps run on across tile borders without a step; tiles of
// differing sizes are derived one by one. The counts follow the project's sync-point
// options: height relaxes max(4, 256 s^2) passes (s the height scale clamped to 0..2),
// occlusion looks along 12, 24 or 48 directions (quality 0, 1, 2) over
// floor(max(width, height) x 0.0135) texels, curvature compares normals
// clamp(2 x scale, 1, 4) texels apart.
//
// Maps are single-channel floats in 0..1: flat curvature and flat height are 0.5, open
// occlusion is 1. Any thread; one object per derivation.

#include "image/texture/TextureResourceSet.h"
#include "texproject/InputMap.h"
#include "texproject/SyncPointOptions.h"

#include <cstdint>
#include <map>
#include <vector>

namespace qorv {

struct SurfaceMap {
    uint32_t width = 0, height = 0;
    std::vector<float> values;  // row 0 is v = 0

    float at(uint32_t x, uint32_t y) const { return values[size_t(y) * width + x]; }
};

class SurfaceReconstructionMaps {
public:
    // The tile tables of the device passes hold 256 slots: rows x columns beyond that
    // is refused.
    static constexpr uint32_t kTileSlots = 256;

    SyncPointOptions options;

    // Decodes a stored normal (0..1 per channel): scale 2, bias -1; a left-handed tile
    // flips green (scale -2, bias +1). A tilt within one 8-bit step of flat is none.
    static vec3 decodeNormal(float r, float g, float b, bool leftHanded);
    static uint32_t heightPassCount(float heightScale);
    static uint32_t occlusionDirectionCount(uint32_t quality);
    static float curvatureRadius(float curvatureScale);
    static uint32_t occlusionRadius(uint32_t width, uint32_t height);
    // The ids derived here, in order: Curvature, Height, AO.
    static const std::vector<InputMapID>& getSupportedInputMaps();

    // A tile's stored normals, three floats per texel in 0..1, with its own handedness
    // (a tile whose normals came from a bump map may differ from the others). False for
    // a size that does not match the data or a tile already added.
    bool addTile(const UDIMTile& tile, uint32_t width, uint32_t height, const std::vector<float>& rgb,
                 bool leftHanded);
    size_t tileCount() const { return mTiles.size(); }

    // The intermediate map of the id per tile; empty for another id, and (with one
    // warning) for a tile grid of more than 256 slots.
    std::map<UDIMTile, SurfaceMap> generate(InputMapID id);
    // The final map: contrast about the flat level (occlusion: about open), then the
    // base map (same size) blended in: occlusion multiplies, height and curvature add
    // their offset from 0.5. Contrast: occlusion, height, or 4 x curvature contrast.
    SurfaceMap blendAndContrast(InputMapID id, const SurfaceMap& intermediate, const SurfaceMap* base) const;

    // Passes the last height derivation ran (for checks).
    uint32_t lastHeightPasses = 0;
    uint32_t lastOcclusionDirections = 0;

private:
    struct NormalTile {
        uint32_t width = 0, height = 0;
        std::vector<vec3> normals;
    };
    // Tiles of one size laid into one grid image, with the texels that belong to a tile.
    struct Mosaic {
        uint32_t width = 0, height = 0, tileWidth = 0, tileHeight = 0;
        std::vector<vec3> normals;
        std::vector<uint8_t> valid;
        std::vector<UDIMTile> tiles;
    };
    std::vector<Mosaic> makeMosaics() const;
    bool gridFits();

    std::map<UDIMTile, NormalTile> mTiles;
    bool mGridWarned = false;
};

}  // namespace qorv
