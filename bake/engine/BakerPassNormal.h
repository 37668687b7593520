#pragma once

// The "Normals" (tangent space) and "Normals (Object)" maps: the source surface's
// normal at each texel's hit, in the low surface's tangent frame or in object (world)
// space, with per-component flips; the y flip also follows the bake's "Left-Handed"
// orientation. The normal is the source material's shading normal (its normal map or
// bump) where the material has such detail (bake/engine/BakerPassNormalHelper.h), else
// the hit triangle's interpolated vertex normal.

#include "bake/engine/BakerPassSimpleIntersect.h"

#include <cstdint>

namespace qorv {

class BakerPassNormal : public BakerPassSimpleIntersect {
public:
    BakerPassNormal();
    void write(WriteBlock& block) const override;
    void read(const ReadBlock& block) override;

    // (x, y, z) each 1 or -1: x and z by their flips; y is 1 when "Flip Y" equals the
    // left-handed orientation (right-handed without flips gives (1, 1, 1)).
    static vec3 flipVector(uint8_t flipX, uint8_t flipY, uint8_t flipZ, int32_t tangentOrientation);
    // The bits of "uTangentFlags" (data/shader/bake/bakeLowFrame.h) for a tangent method
    // and calculation: how the renderer builds the frame a map made for them is read in.
    static int32_t tangentFlags(int32_t method, int32_t calculation);
    // The settings panel of both maps: the flips and dither.
    static void settings(BakerPass* pass, AutoWindow* panel);
    // The source materials' shading normals, where they have normal detail.
    bool readsMaterialNormals() const override { return true; }

    uint8_t objectSpace = 0;
    uint8_t flipX = 0;
    uint8_t flipY = 0;
    uint8_t flipZ = 0;

protected:
    void buildIntersectionShader(ShaderResourceDesc& desc) const override;
    void bindForPass(BakerState& state) override;
};

class BakerPassNormalObj : public BakerPassNormal {
public:
    BakerPassNormalObj();
};

}  // namespace qorv
