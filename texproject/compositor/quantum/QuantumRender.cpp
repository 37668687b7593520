// The key-image compositor's live render: Linear key sets made and checked per channel
// and tile, and the one-pass composite from them; the rest goes to the graph
// compositor.
#include "texproject/compositor/quantum/QuantumCompositor.h"
#include "rux/src/DeviceResident.h"
#include "texproject/compositor/quantum/QuantumCompression.h"
#include "texproject/compositor/quantum/QuantumCurveFit.h"
#include "texproject/compositor/quantum/QuantumDraw.h"
#include "texproject/compositor/quantum/QuantumErrorHistogram.h"

#include "app/Progress.h"
#include "core/Hash.h"
#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "rux/src/Buffer.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/Texture.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"
#include "texproject/compositor/FormattedCopy.h"
#include "texproject/compositor/LayerShaderParams.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

namespace qorv {

namespace {

// Half an 8-bit step: keys that agree this closely give finals equal to the graph
// compositor's within its own rounding.
constexpr float kQuantumLinearTolerance = 0.5f / 255.0f;

// The live passes: Linear blends two keys by the layer's composite, Piecewise along six
// levels, Mask blends two keys by the layer's mask; LinearAlpha blends two keys by the
// composite's colour and that against the transparent key by its coverage;
// PiecewiseBacked reads the levels at the opaque input the composite stands for over the
// group's backing.
enum QuantumPass : uint32_t {
    kQuantumPassLinear,
    kQuantumPassPiecewise,
    kQuantumPassMask,
    kQuantumPassMaskPiecewise,
    kQuantumPassLinearAlpha,
    kQuantumPassPiecewiseBacked,
    kQuantumPassCount
};

struct QuantumPassShaders;

ShaderResource* quantumPassShader(uint32_t pass)
{
    static const char* const files[kQuantumPassCount] = {"data/shader/paint/quantum/quantumlinear.frag",
                                                         "data/shader/paint/quantum/quantumpiecewise.frag",
                                                         "data/shader/paint/quantum/quantummask.frag",
                                                         "data/shader/paint/quantum/quantummaskpiecewise.frag",
                                                         "data/shader/paint/quantum/quantumlinearalpha.frag",
                                                         "data/shader/paint/quantum/quantumpiecewisebacked.frag"};
    static const char* const names[kQuantumPassCount] = {"Quantum Linear Render", "Quantum Piecewise Render",
                                                         "Quantum Mask Render", "Quantum Mask Piecewise Render",
                                                         "Quantum Linear Alpha Render",
                                                         "Quantum Piecewise Backed Render"};
    SmartReference<ShaderResource>& slot = deviceResidentSlot<QuantumPassShaders, kQuantumPassCount>(pass);
    if (!slot) {
        slot = ShaderResource::create("data/shader/paint/layer/layerrendercopy.vert", files[pass],
                                      ShaderResourceDesc());
        if (!slot)
            return nullptr;
        slot->setDebugName(names[pass]);
    }
    return slot->finalize() ? slot.get() : nullptr;
}

// The largest fitted badness (1.5 rms + 0.5 max, in 8-bit steps) whose keys are used:
// rms within one step and the largest bin within four. Six sample values cannot follow
// bends that move from texel to texel (a textured Color Dodge above); such a stack is
// left to the graph compositor rather than shown visibly wrong.
constexpr float kQuantumPiecewiseBadnessLimit = 3.5f;
// A straight blend between the end levels that measures below this stands for the
// stack without a search; below the second it is what the search has to beat.
constexpr float kQuantumLinearKeepBadness = 1.5f;
constexpr float kQuantumLinearPickBadness = 2.0f;
constexpr float kQuantumUnmeasuredLinear = 9999999.0f;

// What a live pass reads besides the layer's composite: the end keys; for Piecewise
// passes the curve data (one image per colour component, only the first of them for a
// one-component channel) and the sample values; the transparent key (LinearAlpha) or the
// group's backing (PiecewiseBacked).
struct QuantumPassKeys {
    TextureResource* ends[2] = {};
    TextureResource* curves[3] = {};
    const uint8_t* samples = nullptr;
    uint32_t curveComponents = 3;
    bool fourChannelCurves = true;
    TextureResource* extra = nullptr;
};

// One live pass into target: Linear maps layer between the end keys, Piecewise along the
// six levels at the sample values; LinearAlpha also weighs by the layer's coverage
// against the transparent key.
bool quantumDrawPass(uint32_t pass, const QuantumPassKeys& keys, TextureResource* layer, TextureResource* target)
{
    const bool piecewise =
        pass == kQuantumPassPiecewise || pass == kQuantumPassMaskPiecewise || pass == kQuantumPassPiecewiseBacked;
    ShaderResource* shader = quantumPassShader(pass);
    if (!shader || !layer || !target || !keys.ends[0] || !keys.ends[1] ||
        ((pass == kQuantumPassLinearAlpha || pass == kQuantumPassPiecewiseBacked) && !keys.extra))
        return false;
    if (piecewise && (!keys.samples || !keys.curves[0] || !keys.curves[1] || !keys.curves[2]))
        return false;
    return quantumDrawFullTarget(shader, {target}, {{RUX_PARAM("tLayer"), layer}}, [&] {
        if (piecewise) {
            rux::Render::setParamTex(RUX_PARAM("tLevel0"), &keys.ends[0]->getTexture());
            rux::Render::setParamTex(RUX_PARAM("tLevel5"), &keys.ends[1]->getTexture());
            rux::Render::setParamTex(RUX_PARAM("tCurveR"), &keys.curves[0]->getTexture());
            rux::Render::setParamTex(RUX_PARAM("tCurveG"), &keys.curves[1]->getTexture());
            rux::Render::setParamTex(RUX_PARAM("tCurveB"), &keys.curves[2]->getTexture());
            rux::Render::setParam1i(RUX_PARAM("uCurveComponents"), int32_t(keys.curveComponents));
            rux::Render::setParam1i(RUX_PARAM("uFourChannelCurves"), keys.fourChannelCurves ? 1 : 0);
            const uint8_t* samples = keys.samples;
            const float low[4] = {float(samples[0]) / 255.0f, float(samples[1]) / 255.0f,
                                  float(samples[2]) / 255.0f, float(samples[3]) / 255.0f};
            const float high[4] = {float(samples[4]) / 255.0f, float(samples[5]) / 255.0f, 0.0f, 0.0f};
            rux::Render::setParam4f(RUX_PARAM("uSamplesLow"), low, 1);
            rux::Render::setParam4f(RUX_PARAM("uSamplesHigh"), high, 1);
        } else {
            rux::Render::setParamTex(RUX_PARAM("tKey0"), &keys.ends[0]->getTexture());
            rux::Render::setParamTex(RUX_PARAM("tKey1"), &keys.ends[1]->getTexture());
        }
        if (pass == kQuantumPassPiecewiseBacked || pass == kQuantumPassLinearAlpha) {
            rux::Render::setParamTex(pass == kQuantumPassLinearAlpha ? RUX_PARAM("tKeyT") : RUX_PARAM("tBacking"),
                                     &keys.extra->getTexture());
            // Textures of one-component channels store (value, alpha).
            const bool valueAlpha = rux::TextureDesc::pixelFormatIsDualChannel(target->getDesc().format);
            rux::Render::setParam1i(RUX_PARAM("uValueAlpha"), valueAlpha ? 1 : 0);
        }
    });
}

// The texels of a key as floats (RGBA), or empty for a format the check cannot read.
std::vector<float> quantumKeyTexels(TextureResource* texture)
{
    std::vector<float> out;
    SmartReference<Image> image = texture ? LayerPaintSupport::downloadTexture(texture, false) : nullptr;
    if (!image || !image->getData())
        return out;
    const uint8_t format = image->getDesc().format;
    const uint64_t count = uint64_t(image->getWidth()) * image->getHeight();
    out.resize(count * 4);
    if (format == rux::PIXEL_FORMAT_RGBA16) {
        const auto* p = reinterpret_cast<const uint16_t*>(image->getData());
        for (uint64_t i = 0; i < count * 4; ++i)
            out[i] = float(p[i]) / 65535.0f;
    } else if (format == rux::PIXEL_FORMAT_RGBA8) {
        for (uint64_t i = 0; i < count * 4; ++i)
            out[i] = float(image->getData()[i]) / 255.0f;
    } else if (format == rux::PIXEL_FORMAT_RG16 || format == rux::PIXEL_FORMAT_RG8) {
        // Keys of one-component channels: (value, alpha) read as (value, 0, 0, alpha).
        const bool wide = format == rux::PIXEL_FORMAT_RG16;
        const auto* p16 = reinterpret_cast<const uint16_t*>(image->getData());
        for (uint64_t i = 0; i < count; ++i) {
            out[i * 4 + 0] = wide ? float(p16[i * 2]) / 65535.0f : float(image->getData()[i * 2]) / 255.0f;
            out[i * 4 + 3] = wide ? float(p16[i * 2 + 1]) / 65535.0f : float(image->getData()[i * 2 + 1]) / 255.0f;
        }
    } else if (format == rux::PIXEL_FORMAT_BGRA8) {
        // Keys of 8-bit (linear) compositing formats; the checks read components as RGBA.
        static const uint32_t order[4] = {2, 1, 0, 3};
        for (uint64_t i = 0; i < count * 4; ++i)
            out[i] = float(image->getData()[i - i % 4 + order[i % 4]]) / 255.0f;
    } else {
        out.clear();
    }
    return out;
}

SmartReference<TextureResource> quantumFirstTexture(const SmartReference<TextureResourceSet>& set)
{
    return set && !set->getEntries().empty() ? set->getEntries()[0] : SmartReference<TextureResource>();
}

// A visible adjustment that reads its neighbours (a blur, a sharpen) changes with the
// texels around it, not with the one under it: keys made from uniform inputs cannot
// stand for it. A pass-through group's children composite onto what lies below it, so
// they are looked into.
bool quantumReadsNeighbours(const Layer& layer)
{
    if (!layer.visible)
        return false;
    if (layer.isAdjustmentLayer() && layer.effect->needsNeighbours())
        return true;
    if (!layer.isGroup())
        return false;
    bool passThru = false;
    for (int32_t c = 0; c < kChannelCount; ++c)
        passThru = passThru || layer.blend[c] == Layer::kBlendPassThru;
    if (!passThru)
        return false;
    for (const SmartReference<Layer>& child : layer.colorChildren)
        if (quantumReadsNeighbours(*child))
            return true;
    return false;
}

// Keys stand for a layer directly under the root or inside groups that composite their
// children on their own (not pass-through, not carving bands) up to the root: the
// layer's composite is then what its group holds up to it, and everything after it is
// a function of that value texel by texel.
bool quantumPlaceServed(const Layer& layer, const Layer* root)
{
    for (const Layer* group = layer.getParent(); group != root; group = group->getParent()) {
        if (!group || !group->isGroup() || group->isCarveGroup())
            return false;
        for (int32_t c = 0; c < kChannelCount; ++c)
            if (group->blend[c] == Layer::kBlendPassThru)
                return false;
    }
    return true;
}

// Whether anything composited after the layer, at its level or at any level above it,
// reads the neighbours of what the layer gives.
bool quantumNeighboursReadAbove(const Layer& layer)
{
    for (const Layer* at = &layer; at->getParent(); at = at->getParent()) {
        const std::vector<SmartReference<Layer>>& siblings = at->getParent()->colorChildren;
        bool after = false;
        for (const SmartReference<Layer>& sibling : siblings) {
            if (after && quantumReadsNeighbours(*sibling))
                return true;
            after = after || sibling.get() == at;
        }
    }
    return false;
}

} // namespace

uint64_t QuantumCompositor::keyStackHash(const Layer& layer, uint32_t channel, const PaintingTile& tile) const
{
    const LayerProject* project = getProject();
    Layer::HashOptions options;
    options.channel = channel;
    options.tile = tile.tile;
    options.withMasks = true;
    options.skipLayer = &layer;
    Hash h(project->getRootLayer()->getHash(options));
    h.mix(layer.uid);
    // The layer's place: its index among its siblings at every level up to the root.
    for (const Layer* at = &layer; at->getParent(); at = at->getParent()) {
        size_t index = 0;
        for (const SmartReference<Layer>& sibling : at->getParent()->colorChildren) {
            if (sibling.get() == at)
                break;
            ++index;
        }
        h.mix(uint64_t(index));
    }
    if (maskMode) {
        // Mask keys hold the layer's own content; only its mask stands in for the input.
        Layer::HashOptions own = options;
        own.withMasks = false;
        own.skipLayer = nullptr;
        h.mix(layer.getHash(own));
    }
    h.mix(uint64_t(maskMode));
    h.mix(tile.width);
    h.mix(tile.height);
    return h.value;
}

uint64_t QuantumCompositor::keyConfigHash(uint32_t channel) const
{
    // FNV-1 (multiply, then XOR) over the formats' own hashes, low byte first.
    constexpr uint64_t kOffsetBasis = 0xcbf29ce484222325ull;
    constexpr uint64_t kPrime = 0x100000001b3ull;
    const LayerProject* project = getProject();
    if (!project)
        return kOffsetBasis;
    uint64_t h = project->getFinalChannelFormat(int32_t(channel)).getHash(kOffsetBasis);
    const uint64_t compo = project->getCompoChannelFormat(int32_t(channel)).getHash(kOffsetBasis);
    for (uint32_t byte = 0; byte < 8; ++byte)
        h = (h * kPrime) ^ ((compo >> (8 * byte)) & 0xFFu);
    return h;
}

SmartReference<TextureResource> QuantumCompositor::renderOverridden(Layer& layer, uint32_t channel,
                                                                    const PaintingTile& tile, const vec4& input,
                                                                    const rux::Texture* texture, bool atLayer,
                                                                    Layer* stopAt)
{
    const uint32_t savedBlend = layer.blend[channel];
    const float savedOpacity = layer.opacity[channel];
    const float savedMultiplier = layer.opacityMultiplier;
    const bool savedMaskDisabled = layer.maskDisabled;
    layer.blend[channel] = 0;
    layer.opacity[channel] = 1.0f;
    layer.opacityMultiplier = 1.0f;
    layer.maskDisabled = true;
    Config config;
    config.usePaintFormat = 0;
    config.flags = 0x200;  // key renders keep nothing in the graph cache
    config.overrideLayer = &layer;
    config.overrideNoBacking = true;
    // A one-component channel reads the override as (value, alpha): the input's value
    // and its (opaque) alpha, not its second component.
    const bool grey = getProject()->getPaintChannelFormat(int32_t(channel)).components < 3;
    config.overrideColor = grey ? vec4(input.x, input.w, 0.0f, 0.0f) : input;
    config.overrideTexture = texture;
    // At the layer: what its parent holds once the layer has composited, the stack's
    // base and input maps left out inside a group (0x40).
    Layer* from = getProject()->getRootLayer();
    Layer* stop = stopAt ? stopAt : atLayer ? &layer : nullptr;
    if (stop && stop->getParent()) {
        config.stopLayer = stop;
        if (stop->getParent() != from)
            config.flags |= 0x40;
        from = stop->getParent();
    }
    SmartReference<TextureResourceSet> set;
    const bool made = GraphCompositor::render(std::vector<PaintingTile>{tile}, set, *from, channel, config);
    layer.blend[channel] = savedBlend;
    layer.opacity[channel] = savedOpacity;
    layer.opacityMultiplier = savedMultiplier;
    layer.maskDisabled = savedMaskDisabled;
    return made ? quantumFirstTexture(set) : SmartReference<TextureResource>();
}

bool QuantumCompositor::generateLinearKeys(KeySet& keySet, Layer& layer, uint32_t channel, const PaintingTile& tile)
{
    Layer* root = getProject()->getRootLayer();
    Layer* parent = layer.getParent();
    const std::vector<PaintingTile> tiles{tile};
    Config config;
    config.usePaintFormat = 0;
    config.flags = 0x200;  // key renders keep nothing in the graph cache

    // The stack below the quantum layer (none for the bottom layer): inside a group what
    // the group holds below it, without the project's base and input maps (0x40), which
    // only the root's stack starts from.
    const bool bottom = !parent || parent->colorChildren.empty() || parent->colorChildren.front().get() == &layer;
    if (!bottom) {
        SmartReference<TextureResourceSet> lower;
        Config below = config;
        below.skipLayer = &layer;
        if (parent != root)
            below.flags |= 0x40;
        if (!GraphCompositor::render(tiles, lower, *parent, channel, below))
            return false;
        // Nothing rendered (the layers below are hidden): as for the bottom layer.
        keySet.lowerCache = quantumFirstTexture(lower);
    }
    keySet.nothingBelow = !keySet.lowerCache;

    // The stack with the quantum layer's composite replaced by uniform values. The
    // two checks are opaque: over nothing (the bottom layer) an override is
    // composited over transparent black, which only opaque and the two end inputs
    // pass through unchanged.
    // Inside a group a transparent composite lets the group's backing show through once
    // the group blends: the low end there is opaque black.
    const float lowAlpha = parent == root ? 0.0f : 1.0f;
    const vec4 inputs[4] = {vec4(0.0f, 0.0f, 0.0f, lowAlpha), vec4(1.0f, 1.0f, 1.0f, 1.0f),
                            vec4(0.5f, 0.5f, 0.5f, 1.0f), vec4(0.25f, 0.5f, 0.75f, 1.0f)};
    SmartReference<TextureResource> keys[4];
    for (uint32_t i = 0; i < 4; ++i) {
        keys[i] = renderOverridden(layer, channel, tile, inputs[i], nullptr);
        if (!keys[i])
            return false;
    }
    if (!keySet.lowerCache) {
        // Nothing below the bottom layer: it composites over transparent black.
        rux::TextureDesc desc = keys[0]->getDesc();
        desc.renderTarget = true;
        keySet.lowerCache = TextureResource::create(desc, nullptr, 0, tile.tile.toUDIMIndex());
        rux::OutputDesc outputDesc;
        outputDesc.attachments[0].texture = keySet.lowerCache ? &keySet.lowerCache->getTexture() : nullptr;
        rux::Output output;
        if (!keySet.lowerCache || !output.create(outputDesc))
            return false;
        rux::Render::setOutput(&output);
        rux::Render::clear(1, 0.0f, 0.0f, 0.0f, 0.0f);
        rux::Render::setOutput(nullptr);
    }

    const std::vector<float> k0 = quantumKeyTexels(keys[0].get());
    const std::vector<float> base = quantumKeyTexels(keySet.lowerCache.get());
    bool opaqueBelow = !k0.empty() && base.size() == k0.size();
    for (size_t i = 3; opaqueBelow && i < base.size(); i += 4)
        opaqueBelow = base[i] >= 1.0f - kQuantumLinearTolerance;
    keySet.channel = channel;
    keySet.tile = tile.tile;
    // Key 2 stands for the layer adding nothing: the stack without it.
    keySet.keys[2].image = keySet.lowerCache;

    // Proportional blending above: the middle and a mixed input land where the end
    // keys predict, component by component.
    const std::vector<float> k1 = quantumKeyTexels(keys[1].get());
    const std::vector<float> half = quantumKeyTexels(keys[2].get());
    const std::vector<float> mixed = quantumKeyTexels(keys[3].get());
    bool proportional = k0.size() == k1.size() && k0.size() == half.size() && k0.size() == mixed.size();
    for (size_t i = 0; proportional && i < k0.size(); ++i) {
        const int component = int(i % 4);
        const float h = inputs[2][component];
        const float t = inputs[3][component];
        proportional = std::fabs(half[i] - (k0[i] + h * (k1[i] - k0[i]))) <= kQuantumLinearTolerance &&
                       std::fabs(mixed[i] - (k0[i] + t * (k1[i] - k0[i]))) <= kQuantumLinearTolerance;
    }
    if (!opaqueBelow) {
        // Over a translucent stack the layer's composite is translucent too, and the
        // blends above see its colour and its coverage. Where they are straight in both
        // (Standard blends into the group and of the group into the stack), the final
        // is the transparent key (key 0's input is transparent black) weighed against
        // the opaque final of the colour by the coverage; the opaque finals lie between
        // opaque black and white. Checked at opaque and part-covered inputs; anything
        // else is left to the graph compositor.
        const SmartReference<TextureResource> other = renderOverridden(
            layer, channel, tile, vec4(0.0f, 0.0f, 0.0f, 1.0f - lowAlpha), nullptr);
        const SmartReference<TextureResource>& black = lowAlpha == 1.0f ? keys[0] : other;
        const SmartReference<TextureResource>& transparent = lowAlpha == 1.0f ? other : keys[0];
        const std::vector<float> ko = quantumKeyTexels(other.get());
        const std::vector<float>& kb = lowAlpha == 1.0f ? k0 : ko;
        const std::vector<float>& kt = lowAlpha == 1.0f ? ko : k0;
        // The prediction combines several stored values, each rounded to the compositing
        // format: at 8 bits it may miss by a step where the straight model holds.
        const float weighedTolerance =
            getProject()->getCompoChannelFormat(int32_t(channel)).bits == 8 ? 1.0f / 255.0f : kQuantumLinearTolerance;
        // Keys that cannot be read back check nothing: refused.
        bool weighed = !k0.empty() && ko.size() == k0.size() && k1.size() == k0.size();
        const vec4 checks[4] = {inputs[2], inputs[3], vec4(0.5f, 0.5f, 0.5f, 0.25f), vec4(0.25f, 0.5f, 0.75f, 0.75f)};
        for (uint32_t k = 0; k < 4 && weighed; ++k) {
            const vec4& input = checks[k];
            const std::vector<float> texels =
                k < 2 ? (k == 0 ? half : mixed)
                      : quantumKeyTexels(renderOverridden(layer, channel, tile, input, nullptr).get());
            // What the layer's parent holds there: an opaque input as it is, a
            // part-covered one as the stage stores it (over nothing it may fade in from
            // transparent black), read back.
            const std::vector<float> held =
                k < 2 ? std::vector<float>()
                      : quantumKeyTexels(renderOverridden(layer, channel, tile, input, nullptr, true).get());
            weighed = texels.size() == k0.size() && (k < 2 || held.size() == k0.size());
            for (size_t i = 0; weighed && i < k0.size(); ++i) {
                const int component = int(i % 4);
                const size_t texel = i - size_t(component);
                const float coverage = k < 2 ? 1.0f : held[texel + 3];
                // The opaque final of the colour: white's coverage, the colour's components.
                const float colour = component == 3 ? 1.0f : k < 2 ? input[component] : held[i];
                const float opaque = kb[i] + colour * (k1[i] - kb[i]);
                const float predicted = kt[i] + coverage * (opaque - kt[i]);
                weighed = std::fabs(texels[i] - predicted) <= weighedTolerance;
            }
        }
        keySet.needsCurves = !weighed;
        if (!weighed)
            return componentsFollowAlone(layer, channel, tile, inputs[3], mixed) &&
                   generateBackedPiecewiseKeys(keySet, layer, channel, tile);
        // The low end key is opaque black; the transparent one is kept beside it.
        keySet.transparentKey = transparent;
        keys[0] = SmartReference<TextureResource>(black);
    } else {
        keySet.needsCurves = false;
        if (!proportional) {
            // A fitting that cannot finish is not retried on every render: the graph
            // compositor draws until the stack changes.
            const bool made = componentsFollowAlone(layer, channel, tile, inputs[3], mixed) &&
                              generatePiecewiseKeys(keySet, layer, channel, tile);
            keySet.needsCurves = !made;
            return made;
        }
    }
    keySet.keys[0].image = keys[0];
    keySet.keys[0].inputValue = 0.0f;
    keySet.keys[0].inputAlpha = 1.0f;
    keySet.keys[1].image = keys[1];
    keySet.keys[1].inputValue = 1.0f;
    keySet.keys[1].inputAlpha = 1.0f;
    keySet.curveMode = Linear;
    return true;
}

bool QuantumCompositor::componentsFollowAlone(Layer& layer, uint32_t channel, const PaintingTile& tile,
                                              const vec4& input, const std::vector<float>& final)
{
    const LayerProject* project = getProject();
    if (project->getPaintChannelFormat(int32_t(channel)).components < 3)
        return true;
    // Each component goes through the same arithmetic either way: only rounding of the
    // stored values may differ.
    const float tolerance =
        project->getCompoChannelFormat(int32_t(channel)).bits == 8 ? 1.0f / 255.0f : kQuantumLinearTolerance;
    for (uint32_t c = 0; c < 3; ++c) {
        const float v = input[int(c)];
        const std::vector<float> grey =
            quantumKeyTexels(renderOverridden(layer, channel, tile, vec4(v, v, v, input.w), nullptr).get());
        if (grey.empty() || grey.size() != final.size())
            return false;
        for (size_t i = c; i < final.size(); i += 4)
            if (std::fabs(final[i] - grey[i]) > tolerance)
                return false;
    }
    return true;
}

bool QuantumCompositor::generateBackedPiecewiseKeys(KeySet& keySet, Layer& layer, uint32_t channel,
                                                    const PaintingTile& tile)
{
    keySet.needsCurves = true;
    Layer* group = layer.getParent();
    if (maskMode || !group || group == getProject()->getRootLayer())
        return false;
    // What the group's parent holds below the group (the render ends where the group
    // would composite), as the lower cache is made. It must be opaque: then the group's
    // Standard composite of a part-covered r over it equals that of the opaque input
    // s + r.a (r - s).
    Layer* above = group->getParent();
    if (!above)
        return false;
    Config below;
    below.usePaintFormat = 0;
    below.flags = 0x200;  // key renders keep nothing in the graph cache
    below.skipLayer = group;
    if (above != getProject()->getRootLayer())
        below.flags |= 0x40;
    SmartReference<TextureResourceSet> backingSet;
    if (!GraphCompositor::render(std::vector<PaintingTile>{tile}, backingSet, *above, channel, below))
        return false;
    SmartReference<TextureResource> backing = quantumFirstTexture(backingSet);
    const std::vector<float> s = quantumKeyTexels(backing.get());
    if (s.empty())
        return false;
    for (size_t i = 3; i < s.size(); i += 4)
        if (s[i] < 1.0f - kQuantumLinearTolerance)
            return false;
    const bool grey = getProject()->getPaintChannelFormat(int32_t(channel)).components < 3;
    const float tolerance =
        getProject()->getCompoChannelFormat(int32_t(channel)).bits == 8 ? 1.0f / 255.0f : kQuantumLinearTolerance;
    // Checked at two part-covered inputs: what the group's parent holds once the group has
    // composited the input against the same for its opaque equivalent, texel by texel
    // (there, before blends above can magnify the rounding of either).
    const vec4 covered[2] = {vec4(0.5f, 0.5f, 0.5f, 0.25f), vec4(0.25f, 0.5f, 0.75f, 0.75f)};
    const size_t texels = s.size() / 4;
    for (const vec4& input : covered) {
        const std::vector<float> actual =
            quantumKeyTexels(renderOverridden(layer, channel, tile, input, nullptr, false, group).get());
        if (actual.size() != s.size())
            return false;
        std::vector<uint16_t> equivalent(texels * 4);
        for (size_t t = 0; t < texels; ++t)
            for (int c = 0; c < 4; ++c) {
                const int from = grey ? 0 : c;
                const float v = c == 3 ? 1.0f : s[t * 4 + from] + input.w * (input[from] - s[t * 4 + from]);
                equivalent[t * 4 + size_t(c)] = uint16_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 65535.0f));
            }
        rux::TextureDesc desc = ChannelFormat(4, 16, false).getTextureDesc(tile.width, tile.height, false, false);
        desc.loadStore = false;
        rux::TextureData data;
        data.mips[0] = equivalent.data();
        desc.determinePitches(data);
        const SmartReference<TextureResource> opaque =
            TextureResource::createFromData(desc, {&data, 1}, 0, tile.tile.toUDIMIndex());
        const std::vector<float> predicted =
            opaque ? quantumKeyTexels(
                         renderOverridden(layer, channel, tile, vec4(), &opaque->getTexture(), false, group).get())
                   : std::vector<float>();
        if (predicted.size() != actual.size())
            return false;
        for (size_t i = 0; i < actual.size(); ++i)
            if (std::fabs(actual[i] - predicted[i]) > tolerance)
                return false;
    }
    // Over the group's backing the keys are read by the backed pass: no Linear keys.
    if (!generatePiecewiseKeys(keySet, layer, channel, tile, false))
        return false;
    keySet.groupBacking = backing;
    keySet.needsCurves = false;
    return true;
}

bool QuantumCompositor::generateMaskKeys(KeySet& keySet, Layer& layer, uint32_t channel, const PaintingTile& tile)
{
    Config config;
    config.usePaintFormat = 0;
    config.flags = 0x200;  // key renders keep nothing in the graph cache
    config.maskOverrideLayer = &layer;
    // The stack with the layer's whole mask replaced by a uniform value: the ends, then
    // two between them that blending in proportion must put where the ends predict.
    const float values[4] = {0.0f, 1.0f, 0.5f, 0.25f};
    SmartReference<TextureResource> keys[4];
    std::vector<float> texels[4];
    for (uint32_t i = 0; i < 4; ++i) {
        config.maskOverrideValue = values[i];
        SmartReference<TextureResourceSet> set;
        if (!GraphCompositor::render(std::vector<PaintingTile>{tile}, set, *getProject()->getRootLayer(), channel,
                                     config))
            return false;
        keys[i] = quantumFirstTexture(set);
        texels[i] = quantumKeyTexels(keys[i].get());
        if (!keys[i] || texels[i].empty() || texels[i].size() != texels[0].size())
            return false;
    }
    bool proportional = true;
    for (size_t i = 0; proportional && i < texels[0].size(); ++i)
        for (uint32_t k = 2; k < 4; ++k) {
            const float predicted = texels[0][i] + values[k] * (texels[1][i] - texels[0][i]);
            proportional = proportional && std::fabs(texels[k][i] - predicted) <= kQuantumLinearTolerance;
        }
    keySet.channel = channel;
    keySet.tile = tile.tile;
    if (!proportional) {
        // Curves along the mask, as for the layer's composite; a fitting that cannot
        // finish leaves the stack to the graph compositor until it changes.
        const bool made = generatePiecewiseKeys(keySet, layer, channel, tile);
        keySet.needsCurves = !made;
        return made;
    }
    keySet.needsCurves = false;
    keySet.keys[0].image = keys[0];
    keySet.keys[0].inputValue = 0.0f;
    keySet.keys[0].inputAlpha = 0.0f;
    keySet.keys[1].image = keys[1];
    keySet.keys[1].inputValue = 0.0f;
    keySet.keys[1].inputAlpha = 1.0f;
    keySet.curveMode = Linear;
    return true;
}

bool QuantumCompositor::generatePiecewiseKeys(KeySet& keySet, Layer& layer, uint32_t channel, const PaintingTile& tile,
                                              bool mayBeLinear)
{
    QuantumTileData* data = getTileData(tile.tile);
    // A one-component channel reads the noise as (value, alpha): the mono noise keeps it
    // opaque, as the levels are.
    const bool grey = getProject()->getPaintChannelFormat(int32_t(channel)).components < 3;
    QuantumCompositor::makeTestTextures();
    TextureResource* noise = grey && !maskMode ? mTestTexMono.get() : mTestTex.get();
    if (!data || !noise)
        return false;

    // The fitting, at 256 x 256 in the tile's working key set: the six levels come
    // from its level cache (each rendered once), the pass through them over the noise
    // is measured against the stack over the same noise.
    const PaintingTile small = data->getPaintingTile(true);
    KeySet& working = data->workingKeySets[channel];
    working.clear(true, this);
    working.channel = channel;
    working.tile = tile.tile;
    working.curveMode = Piecewise;
    // The fitting is what takes time here: the window says so while it runs.
    setTileProgressText("Preparing");
    setChannelProgress(0.25f);
    const auto fitted = [this]() {
        setTileProgressText("Generating Data...");
        setChannelProgress(0.5f);
    };
    // The stack with the layer's composite, or while its mask is edited its whole mask,
    // replaced by a uniform level or by the noise.
    const auto renderLevel = [&](const PaintingTile& where, float x, const rux::Texture* texture) {
        if (!maskMode)
            return renderOverridden(layer, channel, where, vec4(x, x, x, 1.0f), texture);
        Config config;
        config.usePaintFormat = 0;
        config.flags = 0x200;  // key renders keep nothing in the graph cache
        config.maskOverrideLayer = &layer;
        config.maskOverrideValue = x;
        config.maskOverrideTexture = texture;
        SmartReference<TextureResourceSet> set;
        return GraphCompositor::render(std::vector<PaintingTile>{where}, set, *getProject()->getRootLayer(), channel,
                                       config)
                   ? quantumFirstTexture(set)
                   : SmartReference<TextureResource>();
    };
    // Linear keys from the end levels at full size (for a mask, its ends 0 and 1).
    const auto linearKeys = [&]() {
        for (uint32_t i = 0; i < 2; ++i) {
            Key& key = keySet.keys[i];
            key.image = renderLevel(tile, float(i), nullptr);
            key.inputValue = maskMode ? 0.0f : float(i);
            key.inputAlpha = maskMode ? float(i) : 1.0f;
            if (!key.image)
                return false;
        }
        keySet.curveMode = Linear;
        return true;
    };
    const uint32_t pass = maskMode ? kQuantumPassMaskPiecewise : kQuantumPassPiecewise;
    const SmartReference<TextureResource> reference =
        maskMode ? renderLevel(small, 0.0f, &noise->getTexture())
                 : renderOverridden(layer, channel, small, vec4(0.0f, 0.0f, 0.0f, 1.0f), &noise->getTexture());
    SmartReference<TextureResource> test;
    if (reference) {
        rux::TextureDesc desc = reference->getDesc();
        desc.renderTarget = true;
        test = TextureResource::create(desc, nullptr, 0, tile.tile.toUDIMIndex());
    }
    const uint32_t curveComponents =
        getProject()->getCompoChannelFormat(int32_t(channel)).components < 3 ? 1u : 3u;
    rux::Buffer histogram;
    const auto measure = [&]() {
        TextureResource* levels[6] = {};
        for (uint32_t i = 0; i < 6 && reference && test; ++i) {
            const uint8_t v = working.sampleValues[i];
            SmartReference<TextureResource>& level = working.levelCache[v];
            if (!level)
                level = renderLevel(small, float(v) / 255.0f, nullptr);
            levels[i] = level.get();
        }
        // The pass reads the levels as they are kept: the end keys and the curve data
        // made from the middle ones, so the measure takes in its 8-bit steps.
        QuantumPassKeys keys;
        keys.ends[0] = levels[0];
        keys.ends[1] = levels[5];
        keys.samples = working.sampleValues;
        keys.curveComponents = curveComponents;
        keys.fourChannelCurves = working.fourChannelCurves;
        const bool curves = reference && test &&
                            generateCurveData(levels, working.curves, curveComponents == 1,
                                              working.fourChannelCurves, working.sampleValues);
        for (uint32_t i = 0; i < 3; ++i)
            keys.curves[i] = working.curves[i].get();
        // A level that cannot be made gives no measure: the search ends at once and
        // the keys are refused.
        if (!curves || !quantumDrawPass(pass, keys, noise, test.get()))
            return QCErrorData();
        return QuantumTesting::buildErrorHistogram(&reference->getTexture(), &test->getTexture(),
                                                   &noise->getTexture(), histogram);
    };
    // One-channel curves (a 16-bit tent per component) against four-channel ones (the
    // four middle levels in 8 bits) at the default sample values: the four-channel
    // ones cost twice the memory, so they are kept only while the tile's budget allows
    // and where the one-channel error is more than 0.7 of theirs.
    // The straight blend between the end levels over the same noise. Good enough at
    // picking (below 2.0), it is the figure the search has to beat; below 1.5 the
    // search is not run at all.
    float linearBadness = kQuantumUnmeasuredLinear;
    if (mayBeLinear && reference && test) {
        SmartReference<TextureResource>& low = working.levelCache[0];
        SmartReference<TextureResource>& high = working.levelCache[255];
        if (!low)
            low = renderLevel(small, 0.0f, nullptr);
        if (!high)
            high = renderLevel(small, 1.0f, nullptr);
        QuantumPassKeys ends;
        ends.ends[0] = low.get();
        ends.ends[1] = high.get();
        if (low && high && quantumDrawPass(maskMode ? kQuantumPassMask : kQuantumPassLinear, ends, noise, test.get())) {
            const QCErrorData linear = QuantumTesting::buildErrorHistogram(&reference->getTexture(),
                                                                           &test->getTexture(), &noise->getTexture(),
                                                                           histogram);
            // Unmeasurable is not good: the keys would stand for a stack nobody compared.
            if (linear.measured())
                linearBadness = linear.badness();
        }
    }
    working.linearBadness = linearBadness;
    const bool linearAtPicking = linearBadness < kQuantumLinearPickBadness;
    if (linearBadness < kQuantumLinearKeepBadness) {
        keySet.linearBadness = keySet.bestBadness = linearBadness;
        keySet.converged = true;
        recycleKeyset(working);
        data->workingKeySets.erase(channel);
        fitted();
        return linearKeys();
    }
    if (linearAtPicking)
        working.bestBadness = linearBadness;

    working.fourChannelCurves = false;
    const QCErrorData oneChannel = measure();
    working.fourChannelCurves = true;
    const QCErrorData fourChannel = measure();
    working.piecewiseBadness = oneChannel.badness();
    working.rgbaBadness = fourChannel.badness();
    // A channel Linear at picking is not given four-channel curves.
    working.fourChannelCurves = !linearAtPicking && working.piecewiseBadness > 0.7f * working.rgbaBadness &&
                                fourChannelCurvesFit(channel, tile.tile);
    working.errorData = working.fourChannelCurves ? fourChannel : oneChannel;
    if (working.errorData.measured())
        working.initialBadness = working.errorData.badness();
    searchSampleValues(working, measure);
    std::copy(working.sampleValues, working.sampleValues + 6, keySet.sampleValues);
    keySet.triedSampleValues = working.triedSampleValues;
    keySet.initialBadness = working.initialBadness;
    keySet.bestBadness = working.bestBadness;
    keySet.piecewiseBadness = working.piecewiseBadness;
    keySet.rgbaBadness = working.rgbaBadness;
    keySet.fourChannelCurves = working.fourChannelCurves;
    keySet.linearBadness = working.linearBadness;
    keySet.converged = true;
    recycleKeyset(working);
    data->workingKeySets.erase(channel);
    fitted();
    // The search ended above what the straight blend gave: Linear it is.
    if (linearBadness < keySet.bestBadness) {
        keySet.bestBadness = linearBadness;
        return linearKeys();
    }
    // Keys whose error could not be measured (a level or the reference not made) are
    // not trusted either.
    if (!(keySet.bestBadness >= 0.0f) || keySet.bestBadness > kQuantumPiecewiseBadnessLimit)
        return false;

    // The six levels at full size.
    SmartReference<TextureResource> levels[6];
    for (uint32_t i = 0; i < 6; ++i) {
        levels[i] = renderLevel(tile, float(keySet.sampleValues[i]) / 255.0f, nullptr);
        if (!levels[i])
            return false;
    }
    // The middle levels are kept as curve data: per colour component one image.
    TextureResource* const all[6] = {levels[0].get(), levels[1].get(), levels[2].get(),
                                     levels[3].get(), levels[4].get(), levels[5].get()};
    if (!generateCurveData(all, keySet.curves, curveComponents == 1, keySet.fourChannelCurves, keySet.sampleValues))
        return false;
    for (uint32_t i = 1; i < 5; ++i)
        recycle(levels[i]);
    keySet.keys[0].image = levels[0];
    keySet.keys[0].inputValue = float(keySet.sampleValues[0]) / 255.0f;
    keySet.keys[0].inputAlpha = 1.0f;
    keySet.keys[1].image = levels[5];
    keySet.keys[1].inputValue = float(keySet.sampleValues[5]) / 255.0f;
    keySet.keys[1].inputAlpha = 1.0f;
    keySet.curveMode = Piecewise;
    return true;
}

bool QuantumCompositor::renderKeyChannel(Layer& layer, uint32_t channel, const UDIMTile& udim, uint32_t level)
{
    const PaintingTile* tile = LayerUtil::getPaintingTileForUDIM(getProject(), udim);
    QuantumTileData* data = tile ? getTileData(udim) : nullptr;
    TextureResourceSet* targets = getChannelSet(channel);
    TextureResource* target = targets ? targets->at(udim) : nullptr;
    // An sRGB compositing format (8-bit perceptual channels with the wide compositing
    // switches off) stores the stack encoded while the passes blend decoded samples:
    // the keys' blend would not be the stack's, so the graph compositor draws.
    if (!data || !target || getProject()->getCompoChannelFormat(int32_t(channel)).srgb)
        return false;
    // The tile data follows the project's tile size (the keys' size is in their hash).
    data->checkResize(tile->width, tile->height);
    KeySet& keySet = data->keySets[channel];
    const uint64_t stack = keyStackHash(layer, channel, *tile);
    const uint64_t formats = keyConfigHash(channel);
    // Stale keys (another stack, or the channel's formats changed), or keys given back
    // to the pool (clearCaches) are made again; a stack already found to need curves
    // waits until it changes.
    const bool stale = keySet.baseHash != stack || keySet.configHash != formats ||
                       (!keySet.needsCurves && !keySet.complete(this));
    const KeySet* shared = stale ? partnerKeySet(channel, udim, stack, formats) : nullptr;
    if (shared) {
        // The project's other key-image compositor (final beside live) holds the keys of
        // this very stack: they are taken over, not made a second time. Its pending
        // compressions stay its own (a job one side cancels must not fail on the other).
        keySet.clear(true, this);
        keySet = *shared;
        keySet.compressJobs.clear();
    } else if (stale) {
        keySet.clear(true, this);
        mKeysMade = true;
        keySet.baseHash = stack;
        keySet.configHash = formats;
        keySet.layerHash = layer.uid;
        if (mProgressTile != udim) {
            mProgressTile = udim;
            const LayerProject* project = getProject();
            setMajorProgressText(progressTextForTile(project ? project->options.tmode : 0, udim).c_str());
            setMajorProgress(udim);
            setTileProgressText("Generating Data...");
        }
        const bool made = maskMode ? generateMaskKeys(keySet, layer, channel, *tile)
                                   : generateLinearKeys(keySet, layer, channel, *tile);
        // The tile's share of the bar, channel by channel.
        setChannelProgress(1.0f);
        if (!made)
            return false;
        // The end keys of linear finals of three or four components are kept split:
        // 16-bit ones exactly, 8-bit ones block-compressed (key 2 is the lower cache,
        // which each render reads whole). A pair that cannot be split stays whole.
        const ChannelFormat final = getProject()->getFinalChannelFormat(int32_t(channel));
        if (final.components <= 2) {
            // One- and two-component finals (the value and its alpha, opaque in keys)
            // keep one component per key: R16 for 16-bit finals, BC4 for 8-bit ones.
            SmartReference<TextureResource> values[2] = {keySet.keys[0].image, keySet.keys[1].image};
            if (collapseKey(values[0], final.bits == 16) && collapseKey(values[1], final.bits == 16)) {
                keySet.keys[0].image = values[0];
                keySet.keys[1].image = values[1];
            }
        } else if (keySet.splitBlue && final.components >= 3 && !final.srgb) {
            SmartReference<TextureResource> halves[2][2];
            for (uint32_t i = 0; i < 2; ++i) {
                halves[i][0] = keySet.keys[i].image;
                if (!splitKey(halves[i][0], halves[i][1], final.bits == 16))
                    halves[i][0] = halves[i][1] = nullptr;
            }
            if (halves[0][1] && halves[1][1]) {
                for (uint32_t i = 0; i < 2; ++i) {
                    keySet.keys[i].image = halves[i][0];
                    keySet.keyBlue[i] = halves[i][1];
                }
            }
        }
        // What stays whole in 8 bits is compressed in the background (BC7) and swapped
        // in by a later render.
        keySet.compressTextures(this);
    }
    const bool piecewise = keySet.curveMode == Piecewise;
    if (keySet.needsCurves || (keySet.curveMode != Linear && !piecewise) || !keySet.complete(this) ||
        (!maskMode && !keySet.lowerCache))
        return false;

    // The live input: the quantum layer alone (with its masks and children) over the
    // stack below it, or its mask stack while the mask is edited. A reduced live
    // composite (level > 0) renders it at the tile's size >> level; the keys stay at
    // full size and the pass reads the input point-sampled, as the graph compositor
    // scales its reduced results into the channel textures.
    PaintingTile live = *tile;
    live.width = std::max<uint32_t>(tile->width >> level, 1);
    live.height = std::max<uint32_t>(tile->height >> level, 1);
    const std::vector<PaintingTile> tiles{live};
    // Reused between renders: the single-item render keeps a texture of its description.
    SmartReference<TextureResourceSet>& composite = data->layerResults;
    Config config;
    config.usePaintFormat = 0;
    config.flags = 0x200;
    SmartReference<TextureResource> layerResult;
    if (maskMode) {
        // The layer's mask stack is the input the keys were made over.
        if (!GraphCompositor::renderMask(tiles, composite, layer, config))
            return false;
        layerResult = quantumFirstTexture(composite);
    } else if (!layer.relevant(channel, udim, Layer::kRelevanceVisibility)) {
        // Hidden, transparent or fully masked: the layer adds nothing to the stack.
        layerResult = keySet.lowerCache;
    } else {
        // A layer with nothing below it composites over nothing, as in the stack (not
        // over transparent black, which a part-covered layer would fade in from).
        SmartReference<TextureResourceSet> backing =
            keySet.nothingBelow ? SmartReference<TextureResourceSet>() : TextureResourceSet::create(keySet.lowerCache);
        if (!GraphCompositor::renderLayer(tiles, backing.get(), composite, layer, channel, config))
            return false;
        layerResult = quantumFirstTexture(composite);
    }
    if (!layerResult)
        return false;

    // Split end keys are put together for the pass and go back to the pool after it.
    SmartReference<TextureResource> ends[2] = {keySet.keys[0].image, keySet.keys[1].image};
    const uint8_t endFormat = ends[0]->getDesc().format;
    const bool collapsed = endFormat == rux::PIXEL_FORMAT_R16 || endFormat == rux::PIXEL_FORMAT_BC4;
    const bool split = !collapsed && keySet.keyBlue[0] && keySet.keyBlue[1];
    if (split || collapsed) {
        const uint8_t compoFormat = getProject()->getCompoChannelFormat(int32_t(channel)).getPixelFormat();
        for (uint32_t i = 0; i < 2; ++i)
            ends[i] = split ? deTrelk(keySet.keys[i].image.get(), keySet.keyBlue[i].get())
                            : expandKey(keySet.keys[i].image.get(), compoFormat);
        if (!ends[0] || !ends[1])
            return false;
    }
    // One pass into a texture of the keys' format, then the same converting copy the
    // graph compositor makes into the channel texture.
    // The tile's scratch texture, kept between renders while the keys' format holds.
    // It takes the compositing format: the keys may be stored in fewer bits or blocks.
    rux::TextureDesc desc = ends[0]->getDesc();
    const ChannelFormat compo = getProject()->getCompoChannelFormat(int32_t(channel));
    desc.format = compo.getPixelFormat();
    desc.sRGB = compo.srgb;
    desc.mipLevels = 1;
    desc.renderTarget = true;
    SmartReference<TextureResource>& result = data->interpolatorCache;
    if (!result || result->getDesc() != desc)
        result = TextureResource::create(desc, nullptr, 0, udim.toUDIMIndex());
    QuantumPassKeys keys;
    keys.ends[0] = ends[0].get();
    keys.ends[1] = ends[1].get();
    for (uint32_t i = 0; i < 3; ++i)
        keys.curves[i] = keySet.curves[i].get();
    keys.samples = keySet.sampleValues;
    keys.curveComponents = compo.components < 3 ? 1u : 3u;
    keys.fourChannelCurves = keySet.fourChannelCurves;
    const uint32_t pass = maskMode ? (piecewise ? kQuantumPassMaskPiecewise : kQuantumPassMask)
                          : piecewise && keySet.groupBacking ? kQuantumPassPiecewiseBacked
                          : piecewise                        ? kQuantumPassPiecewise
                          : keySet.transparentKey            ? kQuantumPassLinearAlpha
                                                             : kQuantumPassLinear;
    keys.extra = pass == kQuantumPassPiecewiseBacked ? keySet.groupBacking.get() : keySet.transparentKey.get();
    const bool drawn = result && quantumDrawPass(pass, keys, layerResult.get(), result.get());
    if (split || collapsed)
        for (SmartReference<TextureResource>& end : ends)
            recycle(end);
    if (!drawn)
        return false;
    // As the graph compositor pushes: the channel texture stores the stack's values (an
    // 8-bit sRGB texture takes them as they are, not encoded once more on store).
    formattedCopy(&target->getTexture(), ChannelFormat(target->getDesc()), &result->getTexture(),
                  ChannelFormat(result->getDesc()), kFormattedCopyStoredValues);
    return true;
}

const QuantumCompositor::KeySet* QuantumCompositor::partnerKeySet(uint32_t channel, const UDIMTile& tile,
                                                                  uint64_t stack, uint64_t config) const
{
    const LayerProject* project = getProject();
    if (!project || channel >= uint32_t(kChannelCount))
        return nullptr;
    for (Compositor* other : {project->getLiveCompositor(), project->getFinalCompositor()}) {
        const auto* partner = dynamic_cast<const QuantumCompositor*>(other);
        if (!partner || partner == this || partner->maskMode != maskMode)
            continue;
        const QuantumTileData* data = partner->getTileData(tile);
        if (!data)
            continue;
        const KeySet& keySet = data->keySets[channel];
        // Keys of the same stack that are whole, or the finding that none can stand for it.
        if (keySet.baseHash == stack && keySet.configHash == config && (keySet.needsCurves || keySet.complete(partner)))
            return &keySet;
    }
    return nullptr;
}

ChannelBitmask QuantumCompositor::render(const TextureResourceSet* clip, const Config& config)
{
    lastKeyChannels = ChannelBitmask();
    LayerProject* project = getProject();
    if (!project || project != LayerProject::selected || strokeReadsStack())
        return GraphCompositor::render(clip, config);
    // A composite that brings the sync points up to date (Config 0x20) makes their maps
    // from the stack as it now is, and the layers they feed read them: keys made from
    // uniform inputs would leave the maps as they were. The graph compositor draws it.
    if ((config.flags & 0x20) && project->hasActiveSyncPoint())
        return GraphCompositor::render(clip, config);
    setCurrent(this);
    // Key sets made before an undo step come back before any tile is looked at.
    checkStasis();
    // Finished background compressions are swapped in before any key is read.
    forEachTile([this](QuantumTileData* data) {
        for (KeySet& keySet : data->keySets)
            if (!keySet.compressJobs.empty())
                keySet.checkCompressionFinished(this);
    });
    validateQuantumLayer();
    Layer* layer = getQuantumLayer();
    // A tile the project no longer paints keeps no keys (its entry stays, empty).
    for (auto& [udim, data] : mTileData)
        if (data && !LayerUtil::getPaintingTileForUDIM(project, udim))
            data = nullptr;
    // Keys of a channel the layer no longer serves (taken out of its channel set, or
    // blended pass-through) hold memory nothing reads until the stack changes: they go.
    if (layer) {
        const ChannelBitmask served = getQuantumChannels();
        forEachTile([this, served](QuantumTileData* data) {
            for (int32_t c = 0; c < kChannelCount; ++c)
                if (!served.has(c) && data->keySets[c].keys[0].image)
                    data->keySets[c].clear(false, this);
        });
    }
    const ChannelBitmask dirty = getDirtyChannels();
    const ChannelBitmask wanted(dirty.word() & getQuantumChannels().word());
    // Keys are made at full size for the edited layer (paint, adjustment or group)
    // under the root or inside plain groups, and drawn only into the project's own
    // channel textures for a render that overrides and skips nothing. A stroke's clip
    // does not count: it only spares the texels a stroke left alone from being drawn
    // again, and the keys draw every texel as the stack shows it.
    const bool plainRender = !config.overrideLayer && !config.maskOverrideLayer && !config.skipLayer &&
                             !config.stopLayer && !config.skipOutputCopy;
    if (!layer || !quantumPlaceServed(*layer, project->getRootLayer()) || (maskMode && layer->maskDisabled) ||
        !plainRender || !wanted.word() ||
        quantumNeighboursReadAbove(*layer))
        return GraphCompositor::render(clip, config);

    const std::set<UDIMTile> tiles = getGatheredTiles();
    const uint32_t level = std::min<uint32_t>(getGatheredLevel(), 12);
    // Tile by tile, so that the progress window follows the tiles; a channel comes from
    // keys when every composited tile's keys could stand for it.
    uint32_t failed = 0;
    uint32_t drawn = 0;
    mProgressTile = UDIMTile::npos;
    mProgressChannelCount = uint32_t(wanted.count());
    for (const UDIMTile& tile : tiles) {
        // Inactive tiles are not composited (as the graph compositor leaves them).
        const PaintingTile* painting = LayerUtil::getPaintingTileForUDIM(project, tile);
        if (painting && !painting->active)
            continue;
        mProgressChannel = 0;
        for (int32_t c = 0; c < kChannelCount; ++c) {
            if (!wanted.has(c))
                continue;
            ++mProgressChannel;
            if (!renderKeyChannel(*layer, uint32_t(c), tile, level))
                failed |= 1u << c;
            drawn |= 1u << c;
        }
    }
    closeProgress();
    const uint32_t done = drawn & ~failed;
    lastKeyChannels = ChannelBitmask(done);
    // Nothing asks the pool for key textures between generations: what the old keys
    // gave back goes now rather than piling up with every new stack.
    if (mKeysMade)
        mPool.clear();
    mKeysMade = false;
    const uint32_t rest = dirty.word() & ~done;
    ChannelBitmask rendered(done);
    if (done)
        syncHashes(ChannelBitmask(done));
    // The bump merges into the normals once both are in the project's textures: here
    // when the keys drew every one of them, else after the graph pushes the rest.
    constexpr uint32_t kNormalAndBump = (1u << 1) | (1u << 12);
    if ((done & kNormalAndBump) && !(rest & kNormalAndBump)) {
        const GraphRender context(project, getRenderGraph(), config);
        for (const UDIMTile& tile : tiles) {
            const PaintingTile* painting = LayerUtil::getPaintingTileForUDIM(project, tile);
            if (painting && !painting->active)
                continue;  // not recomposited: a second tilt would stack on the first
            rendered = ChannelBitmask(rendered.word() |
                                      renderDependencies(context, ChannelBitmask(done), tile, nullptr).word());
        }
    }
    if (rest) {
        // The graph compositor renders only the channels the keys could not.
        clearTilesNeeded();
        gatherCustom(ChannelBitmask(rest), tiles, false, level);
        rendered = ChannelBitmask(rendered.word() | GraphCompositor::render(clip, config).word());
    } else {
        clearTilesNeeded();
    }
    return rendered;
}

std::string QuantumCompositor::progressTextForTile(int32_t tileMode, const UDIMTile& tile)
{
    char text[256];
    if (tileMode == LayerProject::kTileModeMultipleSets)
        std::snprintf(text, sizeof text, "Processing material %u", tile.toTileIndex());
    else if (tileMode == LayerProject::kTileModeUDIM)
        std::snprintf(text, sizeof text, "Processing tile %u", tile.toUDIMIndex());
    else
        std::snprintf(text, sizeof text, "Processing layer");
    return text;
}

void QuantumCompositor::setMajorProgressText(const char* text)
{
    if (!progressOpen) {
        Progress::open("Processing Layer", false);
        progressOpen = true;
    }
    Progress::setNameAt(0, text);
    majorProgressText = text;
}

void QuantumCompositor::setMajorProgress(const UDIMTile& tile)
{
    if (!progressOpen) {
        Progress::open("Processing Layer", false);
        progressOpen = true;
    }
    const auto found = mTileData.find(tile);
    const size_t before = size_t(std::distance(mTileData.begin(), found));
    majorProgressBase = mTileData.empty() ? 0.0f : float(before) / float(mTileData.size());
    Progress::setProgress(majorProgressBase);
}

void QuantumCompositor::setTileProgressText(const char* text)
{
    if (progressOpen)
        Progress::setName((majorProgressText + " - " + text).c_str());
}

void QuantumCompositor::setChannelProgress(float fraction)
{
    if (progressOpen && mProgressChannel && mProgressChannelCount && !mTileData.empty())
        Progress::setProgress((float(mProgressChannel - 1) + fraction) / float(mProgressChannelCount) /
                                  float(mTileData.size()) +
                              majorProgressBase);
}

void QuantumCompositor::closeProgress()
{
    if (!progressOpen)
        return;
    Progress::close();
    progressOpen = false;
    majorProgressText.clear();
    majorProgressBase = 0.0f;
    mProgressTile = UDIMTile::npos;
}

} // namespace qorv
