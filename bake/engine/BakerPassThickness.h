#pragma once

// "Thickness": from just below each hit, rays about the inward normal (back faces
// count) meet the far side of the high mesh; the mean distance over the scale's
// share of the bake's largest extent, through the gamma curve. Groups are not
// ignored by default.

#include "bake/engine/BakerPassHemisphere.h"

namespace qorv {

class BakerPassThickness : public BakerPassHemisphere {
public:
    BakerPassThickness();
    void write(WriteBlock& block) const override;
    void read(const ReadBlock& block) override;

    // The ray rows, the scale, ignore groups, gamma and dither.
    static void mapSettings(BakerPass* pass, AutoWindow* panel);

    bool thicknessGamma = true;
    float thicknessScale = 0.5f;  // the thickness mapping to 1, as a share of the largest extent

protected:
    void buildMainShader(ShaderResourceDesc& desc) const override;
    // The family's parameters, then uThicknessScale = 1 / (extent x scale), sent as
    // computed (flat bounds or a scale of 0 give infinity: such texels end as
    // background), and uThicknessGamma 2.2 or 1.
    void bind(BakerState& state) override;
};

}  // namespace qorv
