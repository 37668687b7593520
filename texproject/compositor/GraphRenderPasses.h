#pragma once
// The payloads of the graph render context's own passes and the adapters that run a
// pass's render half with its payload. A payload keeps its attachments alive, not the
// textures it names: those must outlive the frame's execution (callers guarantee it).

#include "image/texture/SparseTextureArray.h"
#include "image/texture/TextureResource.h"
#include "texproject/compositor/GraphRender.h"

namespace qorv {

struct CompositeTexturePayload : RenderPassPayload {
    CompositeTexturePayload(const LayerRenderConfig& c, GraphRender::Handle t, const rux::Texture* s)
        : config(c), target(std::move(t)), source(s) {}
    LayerRenderConfig config;
    GraphRender::Handle target;
    const rux::Texture* source; // not owned
};

struct CompositeColorPayload : RenderPassPayload {
    CompositeColorPayload(const LayerRenderConfig& c, GraphRender::Handle t, const vec4& col)
        : config(c), target(std::move(t)), color(col) {}
    LayerRenderConfig config;
    GraphRender::Handle target;
    vec4 color;
};

// The coverage is held by value: the caller's usually is a temporary that is gone by
// the time the pass runs.
struct CompositeAttachmentPayload : RenderPassPayload {
    CompositeAttachmentPayload(GraphRender::Handle s, GraphRender::Handle t, const LayerRenderConfig& c)
        : source(std::move(s)), target(std::move(t)), config(c) {}
    GraphRender::Handle source;
    GraphRender::Handle target;
    LayerRenderConfig config;
    bool hasCoverage = false;
    SparseData_t<16, 16> coverage;
};

struct ClearColorPayload : RenderPassPayload {
    ClearColorPayload(GraphRender::Handle t, const vec4& c) : target(std::move(t)), color(c) {}
    GraphRender::Handle target;
    vec4 color;
};

struct ClearAttachmentCfgPayload : RenderPassPayload {
    ClearAttachmentCfgPayload(const LayerRenderConfig& c, GraphRender::Handle t) : config(c), target(std::move(t)) {}
    LayerRenderConfig config;
    GraphRender::Handle target;
};

struct CopyAttachmentPayload : RenderPassPayload {
    CopyAttachmentPayload(GraphRender::Handle s, GraphRender::Handle t, uint32_t ch)
        : source(std::move(s)), target(std::move(t)), channel(ch) {}
    GraphRender::Handle source;
    GraphRender::Handle target;
    uint32_t channel;
};

struct CopyTexturePayload : RenderPassPayload {
    CopyTexturePayload(const rux::Texture* s, const ChannelFormat& f, GraphRender::Handle t, float x, float y,
                       const PaintingTile& pt)
        : source(s), sourceFormat(f), target(std::move(t)), offsetX(x), offsetY(y), tile(pt) {}
    const rux::Texture* source; // not owned
    ChannelFormat sourceFormat;
    GraphRender::Handle target;
    float offsetX;
    float offsetY;
    PaintingTile tile;
};

struct CompositePreviewPayload : RenderPassPayload {
    CompositePreviewPayload(GraphRender::Handle t, GraphRender::Handle s, bool l)
        : target(std::move(t)), source(std::move(s)), linear(l) {}
    GraphRender::Handle target;
    GraphRender::Handle source;
    bool linear;
};

struct SparseMaskPayload : RenderPassPayload {
    SparseMaskPayload(const LayerRenderConfig& c, GraphRender::Handle m, GraphRender::Handle o, const Layer* l,
                      uint64_t h, uint64_t k)
        : config(c), mask(std::move(m)), output(std::move(o)), layer(l), hash(h), key(k) {}
    LayerRenderConfig config;
    GraphRender::Handle mask;
    GraphRender::Handle output;
    const Layer* layer; // not owned: the project's tree outlives the frame
    uint64_t hash;
    uint64_t key;
};

// What a layer's mask cache entry keeps, held by the pass so the entry may go before
// the frame runs.
struct CachedMaskPayload : RenderPassPayload {
    CachedMaskPayload(GraphRender::Handle t, const SparseTextureArray& a, SmartReference<TextureResource> p)
        : target(std::move(t)), array(a), plain(std::move(p)) {}
    GraphRender::Handle target;
    SparseTextureArray array;
    SmartReference<TextureResource> plain;
};

struct MaskAttachmentPayload : RenderPassPayload {
    MaskAttachmentPayload(GraphRender::Handle t, const vec4& c, const UDIMTile& u)
        : target(std::move(t)), color(c), tile(u) {}
    GraphRender::Handle target;
    vec4 color;
    UDIMTile tile;
};

// Runs a const member of the owner with the executing context and the payload, both
// cast to their concrete types (null when the type differs).
template <class Owner, class Context, class Payload>
class RenderMethodFunction : public RenderMethod {
public:
    using Function = void (Owner::*)(const Context*, const Payload*) const;
    RenderMethodFunction(const Owner* owner, Function function) : mOwner(owner), mFunction(function) {}
    void execute(const RenderPassContext* context, const RenderPassPayload* payload) const override
    {
        (mOwner->*mFunction)(dynamic_cast<const Context*>(context), dynamic_cast<const Payload*>(payload));
    }

private:
    const Owner* mOwner; // not owned: outlives the graph's execution
    Function mFunction;
};

template <class Payload, class Context>
class RenderStaticFunction : public RenderMethod {
public:
    using Function = void (*)(const Context*, const Payload*);
    explicit RenderStaticFunction(Function function) : mFunction(function) {}
    void execute(const RenderPassContext* context, const RenderPassPayload* payload) const override
    {
        mFunction(dynamic_cast<const Context*>(context), dynamic_cast<const Payload*>(payload));
    }

private:
    Function mFunction;
};

// Binds the target's own output and clears colour attachment 0 to the colour.
void renderClearColor(const GraphRender* context, const ClearColorPayload* payload);
// A converting copy of the source attachment into the target.
void renderCopyAttachmentFunc(const GraphRender* context, const CopyAttachmentPayload* payload);
// The target restricted in place to the project's UV islands of the payload's tile.
void maskAttachmentToUVAreaRenderFunc(const GraphRender* context, const MaskAttachmentPayload* payload);

} // namespace qorv
