#pragma once
// The baked input maps (curvature, occlusion, the Normal map, ...) a layer shader reads:
// for each of the 30 input map ids the texture of the pass's tile, its pixel format and
// the scale and bias that bring its values into the range the shader expects, or a graph
// attachment that provides the map from inside the frame. The ids with a texture form
// the mask that selects the shader's variant ("USE_INPUT_...").

#include "core/SmartReference.h"
#include "core/Vector.h"
#include "image/texture/TextureResource.h"
#include "texproject/compositor/RenderGraph.h"
#include "texproject/compositor/ShaderStage.h"

#include <cstdint>

namespace qorv {

class InputMap;
struct UDIMTile;

class InputMapStage : public ShaderStage {
public:
    static constexpr uint32_t kMaps = 30;

    bool needed() const override { return inputMask != 0; }
    // For each id with a texture: "tInputMap<define>", "uInputScale<define>",
    // "uInputBias<define>" and "uInputMapFormat<define>" (0 one component, 1 two, 2 more),
    // the define being the id's, for example "INPUT_NORMAL".
    void bindShaderParams() const override;
    // Each id's graph attachment, when set, is an input of the pass.
    void registerPassDependencies(RenderPass& pass) const override;

    // When `map` is valid on the tile: loads it if it is still waiting, keeps its texture
    // for the tile and that texture's format, and for the two normal maps (ids 2 and 3)
    // the scale (2, 2s, 2, 2) and bias (-1, -s, -1, -1) that give -1..1, s = -1 for a
    // left-handed map (green flipped). Otherwise empties the id. Returns validity; an id
    // of 30 or more is refused (false).
    bool add(uint32_t id, InputMap* map, const UDIMTile& tile);
    // Forgets the id's texture and attachment.
    void remove(uint32_t id);
    // A map made inside the frame (its texture exists only when the pass runs).
    void setAttachment(uint32_t id, const SmartReference<GraphAttachment>& attachment);

    // Bit i for input map i.
    uint32_t getInputMask() const { return inputMask; }
    TextureResource* getTexture(uint32_t id) const { return id < kMaps ? maps[id].texture.get() : nullptr; }
    const SmartReference<GraphAttachment>& getAttachment(uint32_t id) const;
    vec4 getScale(uint32_t id) const { return id < kMaps ? maps[id].scale : vec4(1.0f, 1.0f, 1.0f, 1.0f); }
    vec4 getBias(uint32_t id) const { return id < kMaps ? maps[id].bias : vec4(0.0f, 0.0f, 0.0f, 0.0f); }
    uint8_t getFormat(uint32_t id) const { return id < kMaps ? maps[id].format : 45; }
    // What the shader's read of the id's map gives: 0 one component, 1 two, 2 more.
    int32_t getLayout(uint32_t id) const;

    // Kept writable: shader-variant tests set bits without textures.
    uint32_t inputMask = 0;

private:
    struct Entry {
        SmartReference<TextureResource> texture;
        uint8_t format = 45; // none
        vec4 scale = vec4(1.0f, 1.0f, 1.0f, 1.0f);
        vec4 bias = vec4(0.0f, 0.0f, 0.0f, 0.0f);
        SmartReference<GraphAttachment> attachment;
    };
    Entry maps[kMaps];
};

} // namespace qorv
