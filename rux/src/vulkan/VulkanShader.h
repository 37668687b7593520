#pragma once

// The Vulkan delegate of a shader program. finalize walks the stages (compute down to
// vertex) in the order of the program's root parameters and turns each stage's
// constants, samplers, textures and buffers, load/store registers and unbounded arrays
// into bindings of descriptor set 0 (set 1 is the global table, set 2 the debug buffer);
// it gives each stage's SPIR-V those numbers, makes the shader modules and the pipeline
// layout, and for compute programs the pipeline. Graphics pipelines are made at the
// first draw that needs them and cached under a key of the attachment formats, blend
// state, fill mode, topology class, samples and vertex layout; failures are cached too.
// At every draw or dispatch the bound resources are staged into a set 0 of their own.

#include <cstdint>
#include <string>
#include <vector>

#include "rux/src/Shader.h"
#include "rux/src/vulkan/VulkanHandles.h"

namespace rux {

// Where one stage's parameters sit among the program's root parameters; -1 means none.
struct VulkanRootSignatureParams {
    int8_t constantsIndex = -1;
    int8_t accelerationIndex = -1;
    int8_t samplerTable = -1;
    int8_t resourceTable = -1;
    int8_t loadStoreTable = -1;
    int8_t globalTables[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    uint16_t samplerCount = 0; // registers the sampler table covers
    uint16_t resourceCount = 0;
    uint16_t globalCount = 0;
    uint16_t loadStoreCount = 0;
    uint16_t loadStoreBase = 0; // first load/store register (after the render targets)
};

// Render pipelines of one program, by a 64-bit key of what they were made for.
class VulkanPipelineCache {
public:
    static constexpr uint32_t kBuckets = 64;

    VulkanPipelineCache() = default;
    ~VulkanPipelineCache() { clear(); }
    VulkanPipelineCache(const VulkanPipelineCache&) = delete;
    VulkanPipelineCache& operator=(const VulkanPipelineCache&) = delete;

    // found is false on a miss; a hit may hold a null pipeline (creation failed before).
    VkPipeline get(uint64_t key, bool& found) const;
    void add(uint64_t key, VkPipeline pipeline);
    // Hands every pipeline to deferred deletion.
    void clear();
    uint32_t size() const;

private:
    struct Entry {
        uint64_t key;
        VkPipeline pipeline;
    };
    struct Bucket {
        Entry* entries = nullptr;
        uint32_t count = 0;
    };
    Bucket* mBuckets = nullptr; // allocated at the first add
};

class VulkanShader : public ShaderDelegate {
public:
    // A binding of set 0: which stage table entry it is staged from.
    struct SetBinding {
        uint32_t vkBinding = 0;
        uint32_t descriptorType = 0; // VkDescriptorType
        uint32_t count = 1; // array elements
        uint16_t stage = 0;
        uint16_t reg = 0; // first register within its table
        uint8_t table = 0; // kTableConstants, kTableSamplers, kTableResources, kTableLoadStore, kTableExtraConstants
        uint8_t viewKind = 0; // VulkanViewKind of images
        uint8_t numeric = 0; // VulkanNumeric of images and texel buffers
        std::string name;
    };
    enum Table : uint8_t {
        kTableConstants,
        kTableSamplers,
        kTableResources,
        kTableLoadStore,
        kTableExtraConstants, // constant buffers beyond the stage's first: given an empty buffer
    };

    VulkanShader();
    ~VulkanShader() override;

    bool finalize(const Shader& shader) override;
    void release() override;

    // Front end, main thread.
    void onBind() const;
    static void onBindNone();
    // Stage resources, open the scope and bind pipeline and sets; false: skip the draw.
    bool onPrepareForDraw(const Shader& shader);
    bool onPrepareForDispatch(const Shader& shader);

    bool isCompute() const { return mCompute; }
    const VulkanRootSignatureParams& layout(uint32_t stage) const { return mLayouts[stage]; }
    const std::vector<SetBinding>& setBindings() const { return mSetBindings; }
    uint32_t rootParameterCount() const { return mRootParameterCount; }
    // The SPIR-V a stage's module was made from (renumbered bindings).
    const std::vector<uint32_t>& stageWords(uint32_t stage) const { return mWords[stage]; }
    const VulkanPipelineCache& pipelines() const { return mPipelines; }
    VkPipelineLayout pipelineLayout() const { return mPipelineLayout; }
    // The set 0 written by the last draw or dispatch (benchmarks compare against it).
    VkDescriptorSet lastDescriptorSet() const { return mLastSet; }

    // Pipeline-key of the current graphics state (exposed for tests).
    static uint64_t currentPipelineKey();

private:
    bool buildRootSignature(const Shader& shader);
    bool createModules();
    bool stage(const Shader& shader, bool compute);
    VkPipeline graphicsPipeline();

    bool mCompute = false;
    bool mUsesGlobals = false;
    bool mUsesDebug = false;
    uint32_t mRootParameterCount = 0;
    VulkanRootSignatureParams mLayouts[kShaderStageCount];
    std::vector<SetBinding> mSetBindings;
    std::vector<uint32_t> mWords[kShaderStageCount];
    VkShaderModule mModules[kShaderStageCount] = {};
    VkDescriptorSetLayout mSetLayout = nullptr;
    VkPipelineLayout mPipelineLayout = nullptr;
    VkPipeline mComputePipeline = nullptr;
    uint32_t mThreadGroupSize[3] = {1, 1, 1};
    VulkanPipelineCache mPipelines;
    // The last set 0 bound, reused while no binding changed and it still exists.
    VkDescriptorSet mLastSet = nullptr;
    VkBuffer mLastConstantBuffer = nullptr;
    uint32_t mLastTicket[6] = {}; // a VulkanSetTicket, kept opaque here
    // Recently written sets by a hash of their contents: rebinding a combination seen
    // shortly before costs no descriptor writes.
    struct CachedSet {
        uint64_t hash = 0;
        VkDescriptorSet set = nullptr;
        uint32_t ticket[6] = {};
    };
    static constexpr uint32_t kSetCacheSize = 8;
    CachedSet mSetCache[kSetCacheSize];
    uint32_t mSetCacheNext = 0;
};

// Installed as the programs' delegate factory while the device is up.
ShaderDelegate* vulkanCreateShaderDelegate();

} // namespace rux
