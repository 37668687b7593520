#pragma once
// Blends a layer pass's result over what lies below (the backing), with the layer's
// opacity, its mask and its carve mask. The compositor fills it per layer, channel and
// tile; its numbers also choose the layer shader's variant.

#include "core/SmartReference.h"
#include "core/Vector.h"
#include "image/texture/TextureResource.h"
#include "texproject/compositor/RenderGraph.h"
#include "texproject/compositor/ShaderStage.h"

#include <cstdint>

namespace qorv {

// Layer blend modes; display names come from getLayerBlendName.
enum LayerBlendMode : uint32_t {
    kBlendStandard = 0,
    kBlendNormal = 1,
    kBlendAdd = 2,
    kBlendNormalDetail = 3,
    kBlendReplace = 4,
    kBlendMultiply = 5,
    kBlendOverlay = 6,
    kBlendScreen = 7,
    kBlendLighten = 8,
    kBlendDarken = 9,
    kBlendColorDodge = 10,
    kBlendColorBurn = 11,
    kBlendLinearBurn = 12,
    kBlendFadeReplace = 13,
    kBlendPassThru = 14,
    kBlendDirection = 15,
    kBlendDirectionDetail = 16,
    kBlendNone = 17,
};

class LayerBlendStage : public ShaderStage {
public:
    // Replace needs no backing and no blending.
    bool needed() const override { return blendMode != kBlendReplace; }
    // The plain form: backing, mask and carve mask given as textures.
    void bindShaderParams() const override;
    // The graph form: the attachments' textures where set.
    void bindGraphShaderParams() const override;
    // Backing, mask and carve-mask attachments become inputs of the pass.
    void registerPassDependencies(RenderPass& pass) const override;

    // Replace drops the backing attachment; a null attachment drops it too and blends
    // over transparent black by Fade Replace; otherwise keeps it with `mode`.
    void setBacking(const SmartReference<GraphAttachment>& attachment, uint32_t mode);
    void setBackingColor(const vec4& color) { backingColor = color; }
    void setBlendMode(uint32_t mode) { blendMode = mode; }
    // A null attachment drops the mask and restores the full mask value.
    void setMask(const SmartReference<GraphAttachment>& attachment);
    void setCarveMask(const SmartReference<GraphAttachment>& attachment) { carveMaskAttachment = attachment; }
    void setTextureMask(const rux::Texture* dense, const rux::Texture* sparse);
    void setTextureCarveMask(const rux::Texture* dense, const rux::Texture* sparse);

    bool hasBacking() const { return backingTexture || backingAttachment; }
    bool hasMask() const { return maskTexture || maskAttachment; }
    bool hasSparseMask() const { return sparseMaskTexture != nullptr; }
    bool hasCarveMask() const { return carveMaskTexture || carveMaskAttachment; }
    bool hasSparseCarveMask() const { return sparseCarveMaskTexture != nullptr; }

    // Whether nothing below can show through.
    bool yieldsOpaque(bool contentOpaque) const;
    // Whether the result fits a 1 x 1 attachment (plain textures).
    bool yieldsTiny(bool contentTiny, bool contentOpaque) const;
    // The same with the graph attachments.
    bool yieldsTinyGraph(bool contentTiny, bool contentOpaque) const;

    float opacity = 1.0f;
    // Set when the layer is not isolated: its parent is no group (it lies in another
    // layer's mask stack) and the render does not isolate it (Config::isolateLayer).
    // Such a layer never counts as covering what lies below.
    uint8_t maskStack = 0;
    uint8_t computeOnBacking = 0;
    uint32_t blendMode = kBlendReplace;
    const rux::Texture* backingTexture = nullptr;
    vec4 backingColor;
    const rux::Texture* maskTexture = nullptr;
    const rux::Texture* sparseMaskTexture = nullptr;
    float maskValue = 1.0f;
    float carveRange[3] = {0.0f, 0.0f, 0.0f};
    SmartReference<TextureResource> carveGradient;
    uint8_t carve = 0;
    // The shader loads and stores its target in place (compute) instead of reading a
    // backing texture.
    uint8_t loadStore = 0;
    const rux::Texture* carveMaskTexture = nullptr;
    const rux::Texture* sparseCarveMaskTexture = nullptr;
    SmartReference<GraphAttachment> backingAttachment;
    SmartReference<GraphAttachment> maskAttachment;
    SmartReference<GraphAttachment> carveMaskAttachment;

private:
    void bindCommon(const rux::Texture* mask, const rux::Texture* backing, const rux::Texture* carveMask) const;
};

} // namespace qorv
