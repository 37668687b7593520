#pragma once

// The maps read from each texel's hit alone: "Height" (signed distance from the low
// surface to the hit along the bake direction), "Position" (the hit point, normalised
// to the bake bounds) and the ID maps (a colour per source material, source object or
// bake group). Settings rows are the bake project's; these hold the settings.

#include "bake/engine/BakerPassSimpleIntersect.h"

#include <cstdint>

namespace qorv {

class BakerPassHeight : public BakerPassSimpleIntersect {
public:
    BakerPassHeight();
    void write(WriteBlock& block) const override;
    void read(const ReadBlock& block) override;

    // Inner and outer distance, dither.
    static void heightSettings(BakerPass* pass, AutoWindow* panel);

    float innerDistance = -0.5f;  // maps to 0
    float outerDistance = 0.5f;   // maps to 1

protected:
    void buildIntersectionShader(ShaderResourceDesc& desc) const override;
    // uHeightScaleBias = (1 / (outer - inner), -inner / (outer - inner)), sent as
    // computed: equal distances give non-finite values (such texels end as background).
    void bindForPass(BakerState& state) override;
};

class BakerPassPosition : public BakerPassSimpleIntersect {
public:
    enum Normalization : uint32_t { BoundingBox = 0, BoundingSphere = 1, Disabled = 2 };
    BakerPassPosition();
    void write(WriteBlock& block) const override;
    void read(const ReadBlock& block) override;

    // The "Normalization" list.
    static void positionSettings(BakerPass* pass, AutoWindow* panel);

    uint32_t normalization = BoundingSphere;

protected:
    void buildIntersectionShader(ShaderResourceDesc& desc) const override;
    void bindForPass(BakerState& state) override;
};

// "Vertex Color": the source's interpolated vertex colours (white without), raised to
// 2.2 with the gamma curve; their alpha is kept as coverage ("Use Alpha", keepAlpha 1).
class BakerPassVertexColor : public BakerPassSimpleIntersect {
public:
    BakerPassVertexColor();
    void write(WriteBlock& block) const override;
    // A block without "vclra" turns "Use Alpha" on.
    void read(const ReadBlock& block) override;

    // "Gamma Curve" and "Use Alpha".
    static void settings(BakerPass* pass, AutoWindow* panel);

    bool gammaCurve = true;

protected:
    void buildIntersectionShader(ShaderResourceDesc& desc) const override;
    void bindForPass(BakerState& state) override;
};

// "Curvature" (signed, flat mid grey), "Convexity" (convex part, flat black) and
// "Cavity" (concave part, flat white): the turn of the source's shading normal (its
// material's normal detail where it has some, else the interpolated normal)
// between neighbouring texels along the surface, over a span of max(w, h) / 4096
// texels (the same share of the surface at every map size), times strength x 8,
// stored as c x outputScale + outputBias.
class BakerPassCurvature : public BakerPassSimpleIntersect {
public:
    BakerPassCurvature();
    void write(WriteBlock& block) const override;
    void read(const ReadBlock& block) override;

    // The settings panel of all three maps: strength and dither.
    static void settings(BakerPass* pass, AutoWindow* panel);
    // Curvature follows the source materials' shading normals (their normal detail).
    bool readsMaterialNormals() const override { return true; }

    float strength = 1.0f;
    float outputScale = 0.5f;  // of the class, not saved
    float outputBias = 0.5f;

protected:
    void buildIntersectionShader(ShaderResourceDesc& desc) const override;
    void bindForPass(BakerState& state) override;
};

class BakerPassConvexity : public BakerPassCurvature {
public:
    BakerPassConvexity();
};

class BakerPassConcavity : public BakerPassCurvature {
public:
    BakerPassConcavity();
};

// One colour per source material (ID_BAKE_MATERIAL), source object (ID_BAKE_OBJECT)
// or bake group (ID_BAKE_GROUP, from uGroupID); never dithered.
class BakerPassID : public BakerPassSimpleIntersect {
public:
    enum Kind : uint8_t { Material, Object, Group };
    explicit BakerPassID(Kind kind);

    const Kind kind;

protected:
    void buildIntersectionShader(ShaderResourceDesc& desc) const override;
    void bindForGroup(BakerState& state, uint32_t group) override;
};

class BakerPassMaterialID : public BakerPassID {
public:
    BakerPassMaterialID() : BakerPassID(Material) {}
};
class BakerPassObjectID : public BakerPassID {
public:
    BakerPassObjectID() : BakerPassID(Object) {}
};
class BakerPassGroupID : public BakerPassID {
public:
    BakerPassGroupID() : BakerPassID(Group) {}
};

}  // namespace qorv
