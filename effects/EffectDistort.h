#pragma once
// The distort layer ("DIST", "Distort"): it records no pass and offers no settings, so
// every tile's input passes through; it keeps its three stored settings (block
// "EfDIST": "pad", "freq", "ampl") so that files holding such a layer load, hash and
// save them again unchanged.

#include "effects/Effect.h"
#include "spline/BezierSpline.h"

namespace qorv {

class EffectDistort : public Effect {
public:
    uint32_t getType() const override;
    std::string getLayerBaseName() const override { return "Distort"; }
    bool dependsOnMesh() const override { return true; }

    // The input itself (null without one); declares nothing.
    GraphRender::Handle setupTile(GraphRender& context, const GraphRender::Handle& input, const PaintingTile& tile,
                                  uint32_t channel, const LayerBlendStage& stage) const override;
    // Effect::getHash continued over pad, frequency and amplitude, then the curve's hash
    // seeded with that.
    uint64_t getHash(uint32_t channel, const UDIMTile& tile) const override;
    void write(Serializer& serializer) const override;
    // A missing block or field keeps the value.
    void read(Serializer& serializer) override;

    uint32_t pad = 0;
    float frequency = 0.0f;
    float amplitude = 0.0f;
    // The distortion's profile: it keys the result only (neither stored nor edited).
    BezierSpline curve;
};

} // namespace qorv
