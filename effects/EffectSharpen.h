#pragma once
// The sharpen filter layer ("SHRP", "Sharpen"): each channel it writes is the layers
// below sharpened by an unsharp mask, out = clamp(x + amount * (x - G * x)) with a
// Gaussian G of sigma = radius texels, on the stored (encoded) values; alpha is kept.
// The input is first masked to the tile's UV area; where the tile's G-buffer has seam
// data the pass pads it across seams and filters the padded copy.
//
// Stored as "EfBase" then "EfSHRP" ("amt", "rad").

#include "effects/Effect.h"
#include "texproject/compositor/LayerShaderLibrary.h"

namespace qorv {

struct EffectSharpenPayload;

class EffectSharpen : public Effect {
public:
    EffectSharpen();

    uint32_t getType() const override;
    std::string getLayerBaseName() const override { return "Sharpen"; }
    bool isAdjustment() const override { return true; }
    bool needsNeighbours() const override { return true; }

    // Not relevant: as the base. No input: null. A radius of 0 or less, or a thumbnail
    // render: the base (the input handed on). Otherwise one pass over the masked input.
    GraphRender::Handle setupTile(GraphRender& context, const GraphRender::Handle& input, const PaintingTile& tile,
                                  uint32_t channel, const LayerBlendStage& stage) const override;
    void render(const GraphRender* context, const EffectSharpenPayload* payload) const;
    // Whether the tile's G-buffer offers seam data the pass pads with (never under the
    // compositor's live flag).
    bool seamlessFor(const GraphRender& context, const UDIMTile& tile) const;

    // Effect::getHash continued over radius and amount.
    uint64_t getHash(uint32_t channel, const UDIMTile& tile) const override;
    void write(Serializer& serializer) const override;
    // A missing block or field keeps the value.
    void read(Serializer& serializer) override;

    // "Sharpen Strength" and "Sharpen Radius" in the settings drawer.
    void placeGUI(AutoWindow* panel, uint32_t channels);

    float radius = 1.0f;
    float amount = 1.0f;

private:
    LayerShaderLibrary mLibrary;
};

} // namespace qorv
