#pragma once

// Binds a texture project's channel textures into a material's shading subroutines.
// Until the material editor's linker lands this one only records what it is asked, in
// call order, so that the project's link decisions (which material, which channels,
// whether events fire) can be checked; it changes no material.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class LayerProject;
class Material;
class TextureResource;

class MaterialLinker {
public:
    // Whether linking changes materials. This one only records: a caller that would
    // throw away its only copy of the textures once they are linked must not rely on it.
    static constexpr bool kChangesMaterials = false;
    // A slot number meaning "feeds no slot".
    static constexpr uint32_t kNoSlot = 16;
    // The reflection workflow of a project: metalness (0) or specular (any other).
    static constexpr uint32_t kWorkflowMetalness = 0;

    struct Call {
        std::string operation;
        const LayerProject* project = nullptr;
        // Identity only: the linker never reaches through it.
        const Material* material = nullptr;
        // The channel word, or the one channel, the call names (0 when it names none).
        uint32_t channels = 0;
        bool fireEvents = false;
        bool force = false;
        // linkCustomTextures: what each channel was given.
        std::vector<const TextureResource*> textures;
        std::vector<uint32_t> swizzle;
    };

    // What the linker needs of the project: its channel word (bits 0 to 23) and its
    // reflection workflow; the project itself is kept only to name it in the record.
    MaterialLinker(const LayerProject* project, uint32_t channelWord, uint32_t workflow);

    void linkMaterial(const Material* material, uint32_t channels, bool fireEvents);
    void unlinkMaterial(const Material* material, bool fireEvents);
    void linkChannel(const Material* material, int32_t channel, bool fireEvents);
    void unlinkChannel(const Material* material, int32_t channel, bool fireEvents);
    void unlinkSubroutines(const Material* material, uint32_t channels, bool fireEvents);
    void assignTextures(const Material* material, uint32_t channels, bool fireEvents, bool force);
    void clearTextures(const Material* material, bool fireEvents);
    void linkInputs(const Material* material);
    void linkMaskPreview(const Material* material, const TextureResource* texture);
    // Links given textures (24, by channel; null for none) of the channels into the
    // material; `swizzle` (24 entries or null) names the component each channel reads.
    void linkCustomTextures(const Material* material, uint32_t channels, const TextureResource* const* textures,
                            const uint32_t* swizzle, bool fireEvents);

    // The material slot (0 to 15) the channel's texture feeds, kNoSlot for none; it
    // depends on the workflow and, for Specular, Metalness and Gloss, on the channels
    // the project has.
    uint32_t getChannelSubroutineSlot(int32_t channel) const;

    // Every call of every linker since the last clear. A null material records nothing
    // (each operation is a no-op for it).
    static std::vector<Call> sCalls;
    static void clearCalls() { sCalls.clear(); }

private:
    void record(const char* operation, const Material* material, uint32_t channels, bool fireEvents,
                bool force = false) const;
    bool has(int32_t channel) const { return channel >= 0 && channel < 24 && (mChannels >> channel) & 1u; }

    const LayerProject* mProject;
    uint32_t mChannels;
    uint32_t mWorkflow;
};

}  // namespace qorv
