#pragma once

// The "Ambient Occlusion" maps (a second one, "Ambient Occlusion (2)", with its own
// settings): per texel the weighted share of hemisphere rays from the hit on the high
// surface, about its interpolated normal, that meet no high mesh. A hit on a source
// whose material rounds its corners lifts the rays by part of the bevel width.

#include "bake/engine/BakerPassHemisphere.h"

namespace qorv {

class BakerPassAO : public BakerPassHemisphere {
public:
    BakerPassAO();
    void write(WriteBlock& block) const override;
    void read(const ReadBlock& block) override;

    // The settings panel of both occlusion maps: the ray rows, the cavity weight, the
    // floor, ignore groups and two-sided.
    static void bakerPassSettings(BakerPass* pass, AutoWindow* panel);
    // Rays turn about the source materials' shading normals (normal maps included).
    bool readsMaterialNormals() const override { return true; }

protected:
    void buildMainShader(ShaderResourceDesc& desc) const override;
    // The family's parameters, then the per-material bevel widths.
    void bind(BakerState& state) override;
};

class BakerPassAO2 : public BakerPassAO {
public:
    BakerPassAO2();
};

}  // namespace qorv
