#include "material/MaterialLinker.h"

#include <utility>

namespace qorv {

std::vector<MaterialLinker::Call> MaterialLinker::sCalls;

namespace {

// Material slots a project channel can feed.
enum LinkerSlot : uint32_t {
    kLinkerSlotDisplacement = 0,
    kLinkerSlotSurface = 1,
    kLinkerSlotAlbedo = 2,
    kLinkerSlotDiffusion = 3,
    kLinkerSlotTransmission = 4,
    kLinkerSlotReflection = 5,
    kLinkerSlotMicrosurface = 6,
    kLinkerSlotReflectivity = 7,
    kLinkerSlotEmission = 11,
    kLinkerSlotOcclusion = 12,
    kLinkerSlotTransparency = 13,
};

}  // namespace

MaterialLinker::MaterialLinker(const LayerProject* project, uint32_t channelWord, uint32_t workflow)
    : mProject(project), mChannels(channelWord & 0xFFFFFFu), mWorkflow(workflow)
{
}

void MaterialLinker::record(const char* operation, const Material* material, uint32_t channels, bool fireEvents,
                            bool force) const
{
    if (!material)
        return;
    Call call;
    call.operation = operation;
    call.project = mProject;
    call.material = material;
    call.channels = channels;
    call.fireEvents = fireEvents;
    call.force = force;
    sCalls.push_back(std::move(call));
}

void MaterialLinker::linkMaterial(const Material* material, uint32_t channels, bool fireEvents)
{
    record("linkMaterial", material, channels, fireEvents);
}

void MaterialLinker::unlinkMaterial(const Material* material, bool fireEvents)
{
    record("unlinkMaterial", material, 0, fireEvents);
}

void MaterialLinker::linkChannel(const Material* material, int32_t channel, bool fireEvents)
{
    record("linkChannel", material, channel >= 0 && channel < 24 ? 1u << channel : 0u, fireEvents);
}

void MaterialLinker::unlinkChannel(const Material* material, int32_t channel, bool fireEvents)
{
    record("unlinkChannel", material, channel >= 0 && channel < 24 ? 1u << channel : 0u, fireEvents);
}

void MaterialLinker::unlinkSubroutines(const Material* material, uint32_t channels, bool fireEvents)
{
    record("unlinkSubroutines", material, channels, fireEvents);
}

void MaterialLinker::assignTextures(const Material* material, uint32_t channels, bool fireEvents, bool force)
{
    record("assignTextures", material, channels, fireEvents, force);
}

void MaterialLinker::clearTextures(const Material* material, bool fireEvents)
{
    record("clearTextures", material, 0, fireEvents);
}

void MaterialLinker::linkInputs(const Material* material) { record("linkInputs", material, 0, false); }

void MaterialLinker::linkMaskPreview(const Material* material, const TextureResource* texture)
{
    if (texture)
        record("linkMaskPreview", material, 1u, false);
}

void MaterialLinker::linkCustomTextures(const Material* material, uint32_t channels,
                                        const TextureResource* const* textures, const uint32_t* swizzle,
                                        bool fireEvents)
{
    if (!material)
        return;
    record("linkCustomTextures", material, channels, fireEvents);
    Call& call = sCalls.back();
    call.textures.assign(24, nullptr);
    call.swizzle.assign(24, 0);
    for (uint32_t c = 0; c < 24; ++c) {
        if (textures)
            call.textures[c] = textures[c];
        if (swizzle)
            call.swizzle[c] = swizzle[c];
    }
}

uint32_t MaterialLinker::getChannelSubroutineSlot(int32_t channel) const
{
    const bool metalness = mWorkflow == kWorkflowMetalness;
    switch (channel) {
    case 1: return kLinkerSlotSurface;
    case 2: return kLinkerSlotAlbedo;
    case 3:
    case 6:
        // Specular alone in the specular workflow; either in the metalness workflow.
        if (!metalness)
            return channel == 3 ? kLinkerSlotReflectivity : kNoSlot;
        return has(3) || has(6) ? kLinkerSlotReflectivity : kNoSlot;
    case 4:
    case 5: return kLinkerSlotMicrosurface;
    case 7:
    case 8: return kLinkerSlotOcclusion;
    case 9: return kLinkerSlotTransparency;
    case 10: return kLinkerSlotDisplacement;
    case 13: return kLinkerSlotEmission;
    case 14:
    case 15:
    case 17:
    case 21: return kLinkerSlotTransmission;
    case 16:
    case 22:
    case 23: return kLinkerSlotReflection;
    case 18:
    case 19: return kLinkerSlotDiffusion;
    default: return kNoSlot;
    }
}

}  // namespace qorv
