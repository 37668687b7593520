#pragma once
// The base of every layer effect of a texture project. An effect belongs to one layer
// (not owned), carries a process-unique id, the channels it writes and one stored hash
// per channel, writes the block "EfBase" before blocks of its own, hashes its state per
// channel and tile so the compositor reuses unchanged results, clones itself by writing
// and reading its blocks, and declares the passes of each (channel, tile) the graph
// compositor asks for.
//
// Main thread only.

#include "core/Hash.h"
#include "texproject/Channels.h"
#include "texproject/LayerEffect.h"
#include "texproject/compositor/GraphEffect.h"
#include "texproject/compositor/GraphRenderPasses.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <typeinfo>

namespace qorv {

class AutoWindow;
class CheckBox;
class LayerProject;
class LayerRenderConfig;
class MaterialSurface;
class ProjectVRAMDetails;
class TextureResource;
class Projector;
class RenderPass;
class Slider;
struct ControlCallback;

class Effect : public LayerEffect, public GraphCompositeEffect {
public:
    static constexpr uint32_t kEffectChannels = 24;
    // The blend mode that blends nothing: the layer's result replaces what lay below.
    static constexpr uint32_t kBlendModeReplace = 4;

    // A fresh id, every channel set, stored hashes 0, no layer.
    Effect();
    ~Effect() override;

    // ---- LayerEffect ----
    void setOwner(Layer* owner) override { mOwner = owner; }
    // "EfBase"; derived effects write it first and then their own blocks.
    void write(Serializer& serializer) const override;
    // Reads "EfBase" (derived effects first, then their own blocks). A missing block
    // changes nothing; a missing or wrongly sized field keeps its value; a stored count
    // of hashes above 24 keeps the first 24; a stored id of 0, or with the top bit set,
    // is replaced by a fresh one, any other raises the process's id counter to it.
    void read(Serializer& serializer) override;
    // A new effect of the same type code for the same layer, made by the factory and
    // given this effect's blocks, with its own fresh id; null when the factory cannot
    // make the type. cloneFinalize is the caller's next step.
    SmartReference<LayerEffect> clone() const override;
    // FNV-1 of the channel, the tile's u and v and the project sub-hash (the viewport
    // level of detail and, for a mesh-dependent effect on a channel it writes, the
    // linked meshes' hash); derived effects chain their settings onto it.
    uint64_t getHash(uint32_t channel, const UDIMTile& tile) const override;
    uint64_t getUID() const override { return mUID; }
    void regenerateUID() override;
    // Through the members published to scripts.
    bool setParameter(const char* name, float value) override;
    // The paint selection tools: an effect without a placement of its own is still
    // masked with them.
    void placeTools(std::vector<SmartReference<VPTool>>& tools) override;
    // A hidden layer stays set up for the channels the effect writes when it asks to be
    // updated while invisible; it must then leave what lies below as it is.
    bool isRelevantWhenHidden(uint32_t channel, const UDIMTile& tile, uint32_t flags) const override
    {
        (void)tile, (void)flags;
        return updateIfInvisible() && relevant(channel);
    }
    // Whether the effect keeps something of its own current while its layer is hidden
    // (an analysis a panel shows).
    virtual bool updateIfInvisible() const { return false; }
    // With a projector, its translation, rotation, scale and full transform gizmos, each
    // on a target of its own; then the paint selection tools in the tool bar's order.
    static void placeProjectorAndSelectionTools(std::vector<SmartReference<VPTool>>& tools, Projector* projector);

    // ---- GraphCompositeEffect ----
    // Every work item by ascending channel and tile: its result is setupTile's for the
    // channels in the effect's mask, the input for the others.
    void setupTilesAndChannels(GraphRender& context, std::vector<GraphEffectWork>& work) const override;
    // The pass set-up of one channel of the mask over its tiles (by ascending tile): the
    // base takes each item's result from setupTile. Effects that prepare something once
    // per channel for all tiles override it.
    virtual void setupTiles(GraphRender& context, uint32_t channel, const std::vector<GraphEffectWork*>& tiles) const;

    // The pass set-up of one (channel, tile): the attachment holding the stack up to and
    // including this layer, or null when the layer adds nothing. The base passes an
    // input through unchanged; without input and with a stage that blends nothing it
    // returns null; otherwise it composites transparent black through the stage.
    virtual GraphRender::Handle setupTile(GraphRender& context, const GraphRender::Handle& input,
                                          const PaintingTile& tile, uint32_t channel,
                                          const LayerBlendStage& stage) const;

    // ---- Pass set-up helpers ----
    // A new attachment of the tile's size in the channel's format, keyed by getKey.
    GraphRender::Handle declareAttachment(GraphRender& context, const LayerRenderConfig& config) const;
    // Where a pass writes and how that place starts (a copy of the input, or cleared to
    // the colour); null when the layer covers nothing of the tile (sparse compositing on,
    // a mask coverage of exactly 0, the dense flag clear). A positional projection, the
    // dense flag or a sparse composite of a large tile start from a clear (alpha, and for
    // one- or two-component formats the second component, zeroed unless the target is
    // tiny or dense); `copyInput` starts from a copy of the input. The pass gets the
    // copy or the cleared attachment as input; every answer but a plain new attachment is
    // an alias under getKey. Only the raster path is taken: effect passes have no compute
    // variants yet.
    GraphRender::Handle declareResultAttachment(GraphRender& context, const GraphRender::Handle& input,
                                                RenderPass& pass, LayerRenderConfig& config, vec4 clearColor,
                                                bool copyInput) const;
    // The one result pass most effects declare for a (channel, tile): a new pass carrying
    // the configuration's dependencies, its result from declareResultAttachment (started
    // from a clear to `clearColor`), the input (when there is one) as pass input and the
    // result as pass output. Without a result (the layer covers nothing of the tile) the
    // pass stays declared but empty and the answer is false: callers fall back.
    struct ResultPass {
        SmartReference<RenderPass> pass;
        GraphRender::Handle result;
        explicit operator bool() const { return bool(result); }
    };
    ResultPass declareResultPass(GraphRender& context, const GraphRender::Handle& input, LayerRenderConfig& config,
                                 const vec4& clearColor) const;
    // Adds the input maps the effect's passes read to the configuration's input-map
    // stage (their textures, scales and the shader variant's "USE_INPUT_..." defines):
    // with a layer and a project, the project's Normal map (sync map first) for the tile
    // under a tri-planar (2) or planar (16, 128) projection. Effects reading more maps
    // add theirs after the base's.
    virtual void configureInputs(LayerRenderConfig& config) const;
    // Makes `render` of `owner` over `payload` the pass's work.
    template <class Owner, class Payload>
    static void setPassRender(RenderPass& pass, const Owner* owner,
                              void (Owner::*render)(const GraphRender*, const Payload*) const,
                              const SmartReference<Payload>& payload)
    {
        pass.setExecuteCallback(SmartReference<RenderMethod>(
                                    new RenderMethodFunction<Owner, GraphRender, Payload>(owner, render)),
                                payload);
    }
    // The layer's effective mask coverage of the tile; full in thumbnail renders and
    // without a layer.
    SparseData_t<16, 16> getEffectiveMaskCoverage(const GraphRender* context, const UDIMTile& tile) const;
    // Whether the owner layer composites sparsely on the tile.
    virtual bool shouldUseSparseCompute(const UDIMTile& tile) const;
    virtual bool canUseComputeShader() const { return false; }
    // (0.5, 0.5, 0.5, 1) for Displacement (10) and Bump (12), else the project default
    // colour of the channel.
    static vec4 getDefaultClearColor(uint32_t channel);
    // The layer is a mask, or it or an ancestor is a mask child.
    bool isMaskDescendant() const;

    // ---- GPU memory report ----
    // Counts a texture resource's device texture under the category; nothing for null.
    static void countVRAM(ProjectVRAMDetails* details, const TextureResource* texture, uint32_t category);
    // Every texture of the surface's channels under "Texture Refs" (category 0).
    static void countSurfaceVRAM(ProjectVRAMDetails* details, const MaterialSurface& surface);

    // ---- Identity and hashes ----
    Layer* getOwner() const { return mOwner; }
    // The owner is hidden and the composite honours visibility: the layer is set up only
    // because the effect updates while invisible, and shows nothing.
    bool setUpWhileHidden(const GraphRender& context) const;
    // The owner's project, or null.
    LayerProject* getProject() const;
    // Whether the effect writes the channel; false for channels of 24 and above.
    bool relevant(uint32_t channel) const;
    // A timing group on the texture projects' profiler named the layer base name followed
    // by the label ("FillRender"); perfCollect closes it. Brackets set-up or pass work.
    void perfStart(const char* label) const;
    void perfCollect() const;
    // FNV-1 of the channel, the tile's u and v and the id: the key of the effect's result
    // attachment in the render graph's cache.
    uint64_t getKey(uint32_t channel, const UDIMTile& tile) const;
    // FNV-1 of the id and, when the layer's project has an owning scene object, that
    // object's id: derived effects key their stasis payloads with it.
    uint64_t getEffectStasisToken() const;
    // The type code as its four letters, most significant byte first; bytes outside
    // printable ASCII as \xNN.
    static std::string typeCodeText(uint32_t code);

    // ---- Settings panels ----
    // One row each: a slider with the label and a text box bound to the value (range
    // minimum..maximum, a log exponent of 0 or less is linear), or a check box; the
    // controls share the tooltip id and the callback. Returns the slider or check box.
    static Slider* placeFloat(AutoWindow* panel, const char* label, const char* tooltip, float& value, float minimum,
                              float maximum, float logExponent, const ControlCallback& callback);
    static Slider* placeInt(AutoWindow* panel, const char* label, const char* tooltip, int& value, int minimum,
                            int maximum, const ControlCallback& callback);
    static CheckBox* placeBool(AutoWindow* panel, const char* label, const char* tooltip, bool& value,
                               const ControlCallback& callback);
    // A drawer "<base name> Settings" added to the panel with a row break; returns its
    // empty contents for the caller to fill.
    AutoWindow* placeSettingsDrawer(AutoWindow* panel) const;

    // Members published to the scripting layer: one attribute per entry, read and
    // written through the pointer as the type record says. The members must live as
    // long as the effect.
    struct PyGetSetVars {
        struct Var {
            const std::type_info* type = nullptr;
            void* member = nullptr;
        };
        // A name already present keeps its first entry.
        template <typename T>
        void trackValue(const char* name, T* member)
        {
            vars.try_emplace(name, Var{&typeid(T), member});
        }
        std::map<std::string, Var> vars;
    };
    PyGetSetVars pyVars;

    ChannelBitmask channelMask{0xFFFFFFu};
    std::array<uint64_t, kEffectChannels> storedHashes{};

protected:
    // Copies the id from `uid` (clone keeps its own id).
    void setUID(uint64_t uid) { mUID = uid; }

private:
    Layer* mOwner = nullptr; // not owned
    uint64_t mUID = 0;
};

} // namespace qorv
