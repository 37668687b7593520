#pragma once

// Binds a texture project's channel textures into a material's shading subroutines.
// The channel table says which slot takes which subroutine kind, which texture field
// takes the channel's texture and which settings it gets; the operations put the
// project's textures (or given ones) into a material, take them out again, and post the
// material events the editor follows. This library sits below the project model: the
// project hands its tile mode and channel textures in as `ProjectTextures`.
//
// Every project operation is also noted in `sCalls`, in call order, so that the
// project's link decisions can be checked without looking into materials.
//
// Main thread only.

#include "core/SmartReference.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qorv {

class LayerProject;
class Material;
class TextureResource;
class TextureResourceSet;
struct UDIMTile;

class MaterialLinker {
public:
    // A slot number meaning "feeds no slot".
    static constexpr uint32_t kNoSlot = 16;
    static constexpr uint32_t kChannelCount = 24;
    // The reflection workflows of a project; any other value links neither Specular nor
    // Metalness.
    static constexpr uint32_t kWorkflowMetalness = 0;
    static constexpr uint32_t kWorkflowSpecular = 1;
    // Textures a texture project made for its outputs carry this load flag: a field
    // holding one is the project's to overwrite or clear, any other is the user's.
    static constexpr uint32_t kProjectTextureFlag = 0x20;

    // The project's tile modes.
    static constexpr uint32_t kTileModeSingle = 0;
    static constexpr uint32_t kTileModeMultipleSets = 1;
    static constexpr uint32_t kTileModeUDIM = 2;

    // The project's options the channel table reads.
    struct ProjectOptions {
        uint32_t channels = 0;  // bit n: the project has channel n
        uint32_t workflow = kWorkflowMetalness;
        bool leftHandedTangents = false;
        bool heightAsParallax = false;
        uint32_t tileMode = kTileModeSingle;
    };

    // The project's channel textures; an unset function gives none.
    struct ProjectTextures {
        // The channel's composited texture on a tile.
        std::function<SmartReference<TextureResource>(uint32_t channel, const UDIMTile& tile)> channelTexture;
        // The channel's textures over all tiles.
        std::function<SmartReference<TextureResourceSet>(uint32_t channel)> channelSet;
        // The material's tile under "Multiple Texture Sets".
        std::function<UDIMTile(const Material* material)> tileOf;
    };

    // Set by the material windows: hands the palette's selected material to the
    // material editor again, so that its controls show what a link changed; and whether
    // a material is the one the editor shows (its slot drawers then open at once).
    static std::function<void()> refreshEditor;
    static std::function<bool(const Material* material)> isEditorMaterial;

    // One channel's link: the subroutine kind (display name) its slot must hold, the
    // texture field that takes its texture (else the first fallback that exists) and
    // the settings the subroutine is given. `slot` is kNoSlot when the channel links to
    // nothing.
    struct ChannelSlotLink {
        std::string subroutineName;
        std::string fieldName;
        std::vector<std::string> fallbackFieldNames;
        uint32_t slot = kNoSlot;
        std::map<std::string, float> floatValues;
        std::map<std::string, std::array<float, 4>> colorValues;
        std::map<std::string, bool> boolValues;
        std::map<std::string, int32_t> enumValues;
    };

    struct Call {
        std::string operation;
        const LayerProject* project = nullptr;
        // Identity only: the linker never reaches through it.
        const Material* material = nullptr;
        // The channel word, or the one channel, the call names (0 when it names none).
        uint32_t channels = 0;
        bool fireEvents = false;
        bool force = false;
        // linkCustomTextures: what each channel was given (linkCustomTextureSets: the
        // first texture of each channel's set, and the sets).
        std::vector<const TextureResource*> textures;
        std::vector<const TextureResourceSet*> sets;
        std::vector<uint32_t> swizzle;
    };

    // What the linker needs of the project: its channel word (bits 0 to 23) and its
    // reflection workflow; the project itself is kept only to name it in the record.
    MaterialLinker(const LayerProject* project, uint32_t channelWord, uint32_t workflow);
    MaterialLinker(const LayerProject* project, const ProjectOptions& options, ProjectTextures textures = {});

    // ---- the channel table
    // The channel's link; with a material the transmission channels keep the kind of
    // Transmission subroutine the material already has where it fits.
    ChannelSlotLink getChannelSlotLink(int32_t channel, const Material* material) const;
    // The OR of 1 << slot over the channels of the word (1 << 16 for a channel without one).
    uint32_t getChannelSubroutineSlotMask(uint32_t channels) const;

    // ---- subroutines (no rebuild; each returns whether a slot's subroutine changed)
    // Puts the channel's subroutine kind into its slot and gives it the link's settings.
    bool addSubroutinesForChannel(Material* material, int32_t channel) const;
    bool addSubroutinesForChannels(Material* material, uint32_t channels) const;
    // Empties the slots of the channels.
    bool clearSubroutinesForChannels(Material* material, uint32_t channels) const;
    // Fills empty slots a material cannot shade without (Displacement and Occlusion too
    // with `fillDefaults`) and rebuilds the material once when anything changed, this
    // call or before it (`changed`). Returns whether anything changed.
    bool finalizeSubroutinesForChannels(Material* material, uint32_t channels, bool fillDefaults,
                                        bool changed) const;

    // ---- textures (24 entries by channel, each may be null; `swizzle` 24 or null)
    // Puts each channel's texture into its field: a field holding nothing takes it, a
    // project texture is replaced, a user's texture only with `force`. Unless `quiet`,
    // fields notify and their toggles are switched on. Returns the mask of slots whose
    // texture changed.
    uint32_t setTexturesForChannels(Material* material, uint32_t channels,
                                    const SmartReference<TextureResource>* textures, const uint32_t* swizzle,
                                    bool force, bool quiet) const;
    uint32_t setSetsForChannels(Material* material, uint32_t channels,
                                const SmartReference<TextureResourceSet>* sets, const uint32_t* swizzle, bool force,
                                bool quiet) const;
    // The material as a preview of those channels only (scratch materials; no events).
    void linkPreview(Material* material, uint32_t channels, const SmartReference<TextureResource>* textures) const;
    // The user's texture in a slot's field: null for an empty slot, a missing field, a
    // project texture or one of the program's own ".qimg" pictures.
    static TextureResource* getTextureResourceFromSlot(const Material* material, uint32_t slot,
                                                       const char* fieldName);
    // The texture the material shows in the channel's field (or fallbacks), project
    // textures included.
    TextureResource* getMaterialTextureResourceForChannel(const Material* material, int32_t channel) const;

    // ---- the project's links. The materials are the scene's: a linked material is
    // named by const pointer in the project, and these change it. `fireEvents` posts
    // the material events (the project is in the editor's scene); scratch work posts none.

    // A fresh link of the channels: subroutines, the project's textures (over the user's
    // too), the slots a material needs, one rebuild at most.
    void linkMaterial(const Material* material, uint32_t channels, bool fireEvents);
    // Empties every field holding a project texture; subroutines and settings stay.
    void unlinkMaterial(const Material* material, bool fireEvents);
    // A channel added to the project: its subroutine and its texture of tile 1001.
    void linkChannel(const Material* material, int32_t channel, bool fireEvents);
    // A channel removed from the project: the fields holding its tile-1001 texture are
    // emptied; Displacement also empties its slot.
    void unlinkChannel(const Material* material, int32_t channel, bool fireEvents);
    void unlinkSubroutines(const Material* material, uint32_t channels, bool fireEvents);
    // The project's textures again, over the user's only with `force`; subroutines stay.
    void assignTextures(const Material* material, uint32_t channels, bool fireEvents, bool force);
    void clearTextures(const Material* material, bool fireEvents);
    // Noted only: the project reads the material's textures into its input maps
    // itself (`inputMapSources`), the input maps being the project's.
    void linkInputs(const Material* material);
    // A scratch material showing one mask: unlit, the mask in "Albedo Map".
    void linkMaskPreview(const Material* material, const TextureResource* texture);
    // Links given textures (24, by channel; null for none) of the channels into the
    // material; `swizzle` (24 entries or null) names the component each channel reads.
    void linkCustomTextures(const Material* material, uint32_t channels, const TextureResource* const* textures,
                            const uint32_t* swizzle, bool fireEvents);
    // The same with a UDIM texture set per channel (null for none); the material reads
    // its textures by UDIM tile from then on.
    void linkCustomTextureSets(const Material* material, uint32_t channels,
                               const SmartReference<TextureResourceSet>* sets, const uint32_t* swizzle,
                               bool fireEvents);

    // One input map the material can give a project: its id, the user's texture the
    // material shows for it, and what taking it changes in the project's options.
    struct InputSource {
        uint32_t inputMap = 0;
        TextureResource* texture = nullptr;
        enum Effect : uint32_t { kNone, kUseGloss, kUseRoughness, kMetalnessWorkflow, kSpecularWorkflow, kParallax };
        Effect effect = kNone;
    };
    // The input maps (ids 0 to 29 in order) the material holds user textures for.
    static std::vector<InputSource> inputMapSources(const Material* material);

    // The material slot (0 to 15) the channel's texture feeds, kNoSlot for none; it
    // depends on the workflow and, for Specular, Metalness and Gloss, on the channels
    // the project has.
    uint32_t getChannelSubroutineSlot(int32_t channel) const;

    // Every call of every linker since the last clear. A null material records nothing
    // (each operation is a no-op for it).
    static std::vector<Call> sCalls;
    static void clearCalls() { sCalls.clear(); }

private:
    void fireTextureEvents(Material* material, uint32_t slotMask) const;
    void fireSubroutineEvents(Material* material, uint32_t channels) const;
    void fireProjectEvent(Material* material, bool assigned) const;
    void refreshAnimator(Material* material) const;
    // After a link: the animator and subroutine events when the subroutines changed, then
    // the texture and project events.
    void fireLinkEvents(Material* material, uint32_t channels, uint32_t slots, bool subroutinesChanged) const;
    // The channels' textures (tile mode "Multiple Texture Sets": the material's tile)
    // into their fields; the mask of slots whose texture changed.
    uint32_t setProjectTextures(Material* material, uint32_t channels, bool force, bool quiet) const;
    void fillTexturesOfTile(SmartReference<TextureResource>* textures, const UDIMTile& tile) const;

    void record(const char* operation, const Material* material, uint32_t channels, bool fireEvents,
                bool force = false) const;
    bool has(int32_t channel) const
    {
        return channel >= 0 && channel < int32_t(kChannelCount) && (mOptions.channels >> channel) & 1u;
    }

    const LayerProject* mProject;
    ProjectOptions mOptions;
    ProjectTextures mTextures;
};

}  // namespace qorv
