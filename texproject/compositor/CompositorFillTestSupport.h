#pragma once

// The content effect of the compositor tests' layers: a solid colour on every channel,
// or a texture's texels where one is set. Its hash follows the colour and
// textureVersion, so a test that repaints the texture bumps the version.

#include "core/Serializer.h"
#include "image/texture/TextureResource.h"
#include "texproject/Layer.h"
#include "texproject/LayerEffect.h"
#include "texproject/compositor/GraphEffect.h"

#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace qorv {

class CompositorTestFillEffect : public LayerEffect, public GraphCompositeEffect {
public:
    // The default type is 'FILL'; a program that also registers the real fill names
    // another.
    explicit CompositorTestFillEffect(const vec4& c, uint32_t type = 0x46494C4C) : color(c), mType(type) {}
    uint32_t getType() const override { return mType; }
    void setOwner(Layer* layer) override { owner = layer; }
    void write(Serializer&) const override {}
    void read(Serializer&) override {}
    SmartReference<LayerEffect> clone() const override
    {
        auto* copy = new CompositorTestFillEffect(color, mType);
        copy->texture = texture;
        copy->textureVersion = textureVersion;
        copy->adjustment = adjustment;
        copy->seamless = seamless;
        copy->tileSalt = tileSalt;
        return SmartReference<LayerEffect>(copy);
    }
    // A colour fill without a texture fills a mask with its first component.
    bool getSolidMaskValue(float& value) const override
    {
        value = color.x;
        return !texture;
    }
    uint64_t getHash(uint32_t channel, const UDIMTile& tile) const override
    {
        uint64_t h = 0xcbf29ce484222325ull ^ channel;
        const auto salt = tileSalt.find(tile);
        if (salt != tileSalt.end())
            h = (h ^ salt->second) * 0x100000001b3ull;
        for (float v : {color.x, color.y, color.z, color.w}) {
            uint32_t bits;
            std::memcpy(&bits, &v, 4);
            h = (h ^ bits) * 0x100000001b3ull;
        }
        return h ^ textureVersion;
    }
    void setupTilesAndChannels(GraphRender& context, std::vector<GraphEffectWork>& work) const override
    {
        const rux::Texture* content = texture ? &texture->getTexture() : nullptr;
        // A mask stores (value, alpha): the fill's first component, opaque.
        for (GraphEffectWork& item : work)
            item.result = compositeGraphEffectWork(context, item, item.channel == 0 ? vec4(color.x, 1.0f, 0.0f, 0.0f) : color,
                                                   content, owner ? owner->uid : 0);
    }
    bool isAdjustment() const override { return adjustment; }
    bool isSeamless() const override { return seamless; }

    vec4 color;
    // Content that varies per texel, else the colour.
    SmartReference<TextureResource> texture;
    uint64_t textureVersion = 0;
    bool adjustment = false;
    bool seamless = false;
    // Changes the hash on one tile only (a content change there).
    std::map<UDIMTile, uint64_t> tileSalt;
    Layer* owner = nullptr;

private:
    uint32_t mType;
};

// A carve group's mask as the carve reads it: the fill's value per texel (grey `value`
// unless a texture is given), each child's band of it, and the identity ramp as the
// carve table.
class CarveTestMask : public CompositorTestFillEffect {
public:
    explicit CarveTestMask(float value)
        : CompositorTestFillEffect(vec4(value, value, value, 1.0f), kEffectTypeCarveGroupMask)
    {
        for (size_t i = 0; i < table.size(); ++i) {
            const float t = float(i) / float(table.size() - 1);
            table[i] = vec4(t, t, t, 1.0f);
        }
    }
    bool getRange(const Layer* child, float range[3], const std::vector<vec4>** out) const override
    {
        range[0] = range[1] = range[2] = 0.0f;
        const auto band = bands.find(child);
        if (band != bands.end())
            range[0] = band->second.first, range[1] = band->second.second;
        if (out)
            *out = &table;
        return true;
    }
    std::map<const Layer*, std::pair<float, float>> bands;
    std::vector<vec4> table = std::vector<vec4>(512);
};

}  // namespace qorv
