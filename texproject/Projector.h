#pragma once
// How an effect, a material surface or a projected spline is placed on the mesh: by
// the mesh's UV coordinates through a UV tiling transform, or through a 3D projector
// box (position, Euler angles in degrees applied Y, then X, then Z, and a size) in one
// of several modes, with tri-planar, decal and tile-strip settings. A plain value,
// embedded by its owners, which write its fields into blocks of their own.

#include "core/Matrix.h"
#include "core/Vector.h"

#include <cstdint>
#include <vector>

namespace qorv {

class JSONObject;
class ReadBlock;
class WriteBlock;

class Projector {
public:
    enum Mode : uint32_t {
        UV = 1,
        TriPlanar = 2,
        Positional = 4,
        FitToBrush = 8,
        Planar = 16,
        FitToSpline = 32,
        TileStrip = 64,
        DecalPlanar = 128,
        DecalSticker = 256,
        DecalSpline = 512,
    };
    // The decal modes, whose decal fields are stored.
    static constexpr uint32_t kDecalModes = 0x380;
    // The modes that place by position on the mesh (every mode but UV, FitToBrush and
    // DecalSpline).
    static constexpr uint32_t kMeshDependentModes = 0x1F6;

    struct TileStripSettings {
        int32_t variations = 1;
        int32_t features = 0;
        bool loopEnds = false;
        float randomize = 0.0f;
        // FNV-1 from the basis over variations, features, loopEnds and randomize.
        uint64_t getHash() const;
    };

    // The mode, tile-strip settings (1, 0, false, 0), skipUVTransform off, and every
    // other member at its default.
    explicit Projector(Mode mode = UV);

    // Every member but the mode, skipUVTransform and the tile-strip settings back at its
    // default.
    void resetValues();

    // T * Ry * Rx * Rz * S: a point is scaled, turned about Z, X, then Y, then moved.
    matrix getTransform() const;
    // The same with the given position and size in place of the members.
    matrix getOrientation(const vec4& position, const vec4& size) const;
    // Translation from the matrix's last column, angles (YXZ, each in [0, 360)) from its
    // orthonormalised rotation, scale from its column lengths. A matrix with an element
    // that is not finite changes nothing.
    void setTransform(const matrix& m);

    // Scale (U, V), then the rotation about the tile's centre, then the offset.
    matrix getUVTransform() const;
    // Wrapped into [0, 360] (-30 gives 330, 725 gives 5, 360 stays 360); NaN and
    // infinities give 0.
    void setUVRotation(float degrees);
    // The tiling; uvAspect is left as it is.
    void setUVScale(const vec2& scale) { uvScale = scale; }
    // All five as given (the rotation unwrapped); uvAspect follows the tiling.
    void setUVTransform(float scaleU, float scaleV, float offsetU, float offsetV, float rotation);
    void UVTranslate(float u, float v);
    // (scale U, scale V, offset U, offset V).
    vec4 getUVScaleBias() const { return vec4(uvScale.x, uvScale.y, uvOffset.x, uvOffset.y); }
    // (cos r, sin r, 0, 0) of the UV rotation.
    vec4 getUVRotationFunctions() const;
    // The identity turned about Z by +r and by -r degrees.
    matrix getUVOrientation() const;
    matrix getUVOrientationInv() const;
    // V over U of the tiling, U floored at 0.001.
    float computeUVAspect() const;

    // The translation times the factor; the size stays.
    void scaleSceneUnits(float factor);

    // The fields into a block the owner opens and commits; the decal fields only in the
    // decal modes.
    void write(WriteBlock& block) const;
    // The same fields; a missing field leaves its member. The mode comes from "surfModX"
    // when present and non-zero, else from "surfMode"; the decal fields are read only
    // when that mode is a decal mode; uvAspect follows the stored tiling.
    void read(const ReadBlock& block);
    // Makes the object valid when it is not, sets the keys and returns it.
    JSONObject& toJSON(JSONObject& object) const;
    // Nothing for an invalid object; a missing key leaves its member (useSpriteSheet is
    // set first).
    void fromJSON(const JSONObject& object);

    // ---- What the projection panel edits ----
    struct MethodEntry {
        const char* label;
        Mode mode;
    };
    // The methods a panel offers for a mask of allowed modes, in the panel's order
    // ("3D", "UV", "Tri-Planar", "Fit To Brush", "Planar", "Fit To Spline", "Tile Strip",
    // "Planar", "Sticker", "SPLINE").
    static std::vector<MethodEntry> methodsForMask(uint32_t allowedModes);
    // The U (or V) tiling typed in: with linkScale the other follows through uvAspect,
    // without it uvAspect follows the new tiling.
    void setLinkedUTiling(float u);
    void setLinkedVTiling(float v);
    // A decal size typed in as the tiling it stores: 1 / size, 10000 for sizes below
    // 0.0001; and the size a tiling shows.
    static float decalSizeToTiling(float size);
    static float tilingToDecalSize(float tiling);
    // After a panel edit: at least one tile-strip variation and no negative features.
    void sanitizeTileStrip();

    // FNV-1 from the seed over what places the projection (not linkScale, uvAspect or
    // skipUVTransform).
    uint64_t getHash(uint64_t seed) const;

    bool isDecal() const { return (uint32_t(mode) & kDecalModes) != 0; }
    bool isMeshDependent() const { return (uint32_t(mode) & kMeshDependentModes) != 0; }

    Mode mode = UV;
    float triplanarFade = 0.5f;
    float triplanarFragNormal = 0.5f;
    bool clampPlanar = false;
    bool useSpriteSheet = true;
    // Set only on the projectors of render configurations: the UV transform is bound as
    // the identity. Never stored, hashed or reset.
    bool skipUVTransform = false;
    float decalDepth = 0.1f;
    float decalDepthFalloff = 0.3f;
    float decalOffset = -0.1f;
    float decalBackfaceAngle = 80.0f;
    float decalBackfaceFalloff = 0.7f;
    // Size factor of spline decals, set by their owner; hashed, never stored.
    float scaleFactor = 0.0f;
    bool decalUseOcclusion = false;
    bool decalNormalMapForCulling = false;
    TileStripSettings tileStrip;
    vec3 translation{0.0f, 0.0f, 0.0f};
    vec3 rotation{0.0f, 0.0f, 0.0f};
    vec3 scale{1.0f, 1.0f, 1.0f};
    bool linkScale = true;
    vec2 uvOffset{0.0f, 0.0f};
    vec2 uvScale{1.0f, 1.0f};
    float uvAspect = 1.0f;
    float uvRotation = 0.0f;
};

}  // namespace qorv
