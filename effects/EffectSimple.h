#pragma once
// The base of effects that render one full-tile pass per tile and channel with one
// layer shader pair (the generators, the sync-point effect): a projector placing the
// effect, a per-channel gradient map turning the shader's value into channel values,
// the shader library of the pair, the pass set-up and body, the hash and the block
// "EfSimp" (the projector's fields) followed by the gradient map's blocks.

#include "effects/Effect.h"
#include "effects/GradientMap.h"
#include "texproject/Projector.h"
#include "texproject/compositor/LayerShaderLibrary.h"

namespace rux {
class Shader;
}

namespace qorv {

struct Effect3DPayload;

class EffectSimple : public Effect {
public:
    // Paths under "data/shader/" (string literals, not copied). The projector starts in
    // UV mode; the gradient map is initialised for every channel.
    EffectSimple(const char* vertexPath, const char* fragmentPath);

    bool dependsOnMesh() const override { return projector.isMeshDependent(); }
    void convertChannelGradients(uint32_t channel, bool singleComponent) override
    {
        gradientMap.convertChannelGradients(channel, singleComponent);
    }
    // Effect::getHash seeds the projector's hash, which seeds the channel's gradient hash.
    uint64_t getHash(uint32_t channel, const UDIMTile& tile) const override;
    void write(Serializer& serializer) const override;
    // Without "EfSimp" the projector keeps its values; the gradient map is read either way.
    void read(Serializer& serializer) override;

    // The permutation of the configuration, compiled (null when none can be made).
    virtual rux::Shader* getShader(const LayerRenderConfig& config) const;
    // The gradient map's parameters of the channel; subclasses bind more.
    virtual void bindShaderParams(const LayerRenderConfig& config, uint32_t channel) const;
    virtual void configureBlending(LayerRenderConfig& config) const { (void)config; }
    // The configuration takes the projector's mode.
    virtual void configureProjection(LayerRenderConfig& config) const;
    // The channel's format, the tile, the id, a copy of the stage, then blending,
    // projection, input maps and the effective mask coverage of the tile.
    LayerRenderConfig createConfig(GraphRender& context, uint32_t channel, const LayerBlendStage& stage,
                                   const PaintingTile& tile) const;

    // Not relevant: the base (an input passes through). Otherwise one pass into the
    // result attachment declareResultAttachment chooses; none there: the base.
    GraphRender::Handle setupTile(GraphRender& context, const GraphRender::Handle& input, const PaintingTile& tile,
                                  uint32_t channel, const LayerBlendStage& stage) const override;
    // The pass body: nothing is bound or drawn without a shader.
    void render(const GraphRender* context, const Effect3DPayload* payload) const;

    Projector projector;
    GradientMap gradientMap;

protected:
    LayerShaderLibrary mLibrary;
};

} // namespace qorv
