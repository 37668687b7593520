#pragma once
// The project's input maps (curvature, occlusion, normals, ...) a layer shader reads:
// per map id its texture on the pass's tile, the scale and bias that bring its values
// into the range the shader works in, and its layout. The mask of the ids with a texture
// selects the shader's variant ("USE_" and the map's define name).

#include "core/SmartReference.h"
#include "core/Vector.h"
#include "texproject/compositor/ShaderStage.h"

#include <array>
#include <cstdint>

namespace rux {
class Texture;
}  // namespace rux

namespace qorv {

class GraphAttachment;
class InputMap;
struct UDIMTile;

class InputMapStage : public ShaderStage {
public:
    static constexpr uint32_t kMaps = 30;

    bool needed() const override { return inputMask != 0; }
    // Per id with a texture: "tInputMap<define>", "uInputScale<define>",
    // "uInputBias<define>" and "uInputMapFormat<define>" (0 one component, 1 two, 2 more).
    void bindShaderParams() const override;
    void bindGraphShaderParams() const override { bindShaderParams(); }
    // Each id's producing attachment, where one is set, becomes an input of the pass.
    void registerPassDependencies(RenderPass& pass) const override;

    // Takes the map's texture on the tile (loading it first) when the map is valid
    // there: Normal and Normal Object maps are decoded to -1..1 (green flipped for a
    // left-handed map), others read as stored. An invalid map clears the id. Returns
    // whether the id has a texture now; false for an id out of range.
    bool add(uint32_t id, InputMap& map, const UDIMTile& tile);
    // Forgets the id's texture and attachment.
    void remove(uint32_t id);
    // The graph attachment that makes the id's map in this frame (a map derived during
    // the composite); the pass waits for it.
    void setAttachment(uint32_t id, const SmartReference<GraphAttachment>& attachment);

    // Bit i for input map i with a texture.
    uint32_t getInputMask() const { return inputMask; }
    const rux::Texture* getTexture(uint32_t id) const { return id < kMaps ? textures[id] : nullptr; }
    vec4 getScale(uint32_t id) const { return id < kMaps ? scales[id] : vec4(1.0f, 1.0f, 1.0f, 1.0f); }
    vec4 getBias(uint32_t id) const { return id < kMaps ? biases[id] : vec4(); }
    int32_t getLayout(uint32_t id) const { return id < kMaps ? layouts[id] : 0; }

    uint32_t inputMask = 0;

private:
    std::array<const rux::Texture*, kMaps> textures{};
    std::array<int32_t, kMaps> layouts{};
    std::array<vec4, kMaps> scales = filled(vec4(1.0f, 1.0f, 1.0f, 1.0f));
    std::array<vec4, kMaps> biases = filled(vec4());
    std::array<SmartReference<GraphAttachment>, kMaps> attachments;

    static std::array<vec4, kMaps> filled(const vec4& v)
    {
        std::array<vec4, kMaps> a;
        a.fill(v);
        return a;
    }
};

} // namespace qorv
