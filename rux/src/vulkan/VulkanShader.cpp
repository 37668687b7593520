/*
 * Turns a compiled shader program into Vulkan objects and binds its resources for each draw or
 * dispatch. Finalizing numbers the reflected bindings, patches those numbers into a copy of the
 * shader words, then builds modules, layouts and, for compute, the pipeline. Preparing a draw or
 * dispatch reads the tables in the shared vulkan_state, declares resource uses for barriers, picks
 * the pipeline and binds up to three sets: the program's own, the global table and the debug
 * buffer. A program must be bound before its textures, buffers and samplers, because binding it
 * empties the stage tables.
 */
#include "rux/src/vulkan/VulkanShader.h"

#include <algorithm>
#include <cstring>

#include "rux/src/Callback.h"
#include "rux/src/TextureDesc.h"
#include "rux/src/vulkan/VulkanBinding.h"
#include "rux/src/vulkan/VulkanBuffer.h"
#include "rux/src/vulkan/VulkanCommands.h"
#include "rux/src/vulkan/VulkanCore.h"
#include "rux/src/vulkan/VulkanDraw.h"
#include "rux/src/vulkan/VulkanOutput.h"
#include "rux/src/vulkan/VulkanPipelineCache.h"
#include "rux/src/vulkan/VulkanSampler.h"
#include "rux/src/vulkan/VulkanState.h"
#include "rux/src/vulkan/VulkanTexture.h"

namespace rux {

namespace {

// Root parameters are only counted here, over all stages together: one for a stage's constants,
// one for each table it uses and one for each global array.
constexpr uint32_t kMaxRootParameters = 32;
// Per stage. The list of globals is cut to this length before its entries are written into the
// layout.
constexpr uint32_t kMaxGlobalTables = 8;
constexpr uint32_t kDebugSpace = 1; // the shader debugger's buffer: u0 in space 1
// A binding in this register space is treated as an acceleration structure whatever its descriptor
// type, and the program is refused.
constexpr uint32_t kAccelerationSpace = 9;

// Indexed by the shader stage number, so the order must follow the stage constants.
const VkShaderStageFlagBits sStageBits[kShaderStageCount] = {
    VK_SHADER_STAGE_VERTEX_BIT,   VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT, VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT,
    VK_SHADER_STAGE_GEOMETRY_BIT, VK_SHADER_STAGE_FRAGMENT_BIT,              VK_SHADER_STAGE_COMPUTE_BIT,
};

// Supported turns false only for sampled or storage images of a shape not listed here. Buffers and
// samplers also reach the default case; they have no view, and the Tex2D they get is just a
// filler.
VulkanViewKind viewKindOf(const ShaderBinding& b, bool& supported)
{
    supported = true;
    switch (b.dim) {
    case ShaderImageDim::Dim2D: return b.arrayed ? VulkanViewKind::Tex2DArray : VulkanViewKind::Tex2D;
    case ShaderImageDim::Dim3D: return VulkanViewKind::Tex3D;
    case ShaderImageDim::Cube: return b.arrayed ? VulkanViewKind::CubeArray : VulkanViewKind::Cube;
    default: supported = b.descriptor != ShaderDescriptor::SampledImage && b.descriptor != ShaderDescriptor::StorageImage;
             return VulkanViewKind::Tex2D;
    }
}

// Whatever is neither unsigned nor signed integer counts as float. The result picks a dummy view
// of a matching type and decides whether a depth buffer may fill the binding.
VulkanNumeric shaderNumericOf(const ShaderBinding& b)
{
    return b.numeric == ShaderNumeric::Uint ? VulkanNumeric::Uint
           : b.numeric == ShaderNumeric::Sint ? VulkanNumeric::Sint
                                                : VulkanNumeric::Float;
}

// Constant buffers map to the plain uniform type here, but buildRootSignature passes the dynamic
// type itself for the constants it stages. Kinds without a case give the MAX_ENUM value.
VkDescriptorType descriptorTypeOf(ShaderDescriptor d)
{
    switch (d) {
    case ShaderDescriptor::ConstantBuffer: return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    case ShaderDescriptor::SampledImage: return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    case ShaderDescriptor::Sampler: return VK_DESCRIPTOR_TYPE_SAMPLER;
    case ShaderDescriptor::TexelBuffer: return VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER;
    case ShaderDescriptor::StorageBuffer: return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    case ShaderDescriptor::StorageImage: return VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    case ShaderDescriptor::StorageTexelBuffer: return VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER;
    default: return VK_DESCRIPTOR_TYPE_MAX_ENUM;
    }
}

// The global-table binding an unbounded array reads, or -1.
int globalBindingOf(const ShaderBinding& b)
{
    // The global table is for reading, so a writable array has no place in it. Arrays of cube
    // arrays and of storage buffers have none either, and buildRootSignature reports a result of
    // -1 as an error.
    if (b.writable)
        return -1;
    if (b.descriptor == ShaderDescriptor::TexelBuffer)
        return kGlobalTexelBuffer;
    if (b.descriptor != ShaderDescriptor::SampledImage)
        return -1;
    switch (b.dim) {
    case ShaderImageDim::Dim2D: return b.arrayed ? (int)kGlobalTex2DArray : (int)kGlobalTex2D;
    case ShaderImageDim::Dim3D: return kGlobalTex3D;
    case ShaderImageDim::Cube: return b.arrayed ? -1 : (int)kGlobalCube;
    default: return -1;
    }
}

// Topology is dynamic state, but Vulkan wants the one set at draw time to be of the same class as
// the pipeline's. Keying on the class lets a line list and a line strip share one pipeline.
uint32_t topologyClass(VkPrimitiveTopology topology)
{
    switch (topology) {
    case VK_PRIMITIVE_TOPOLOGY_POINT_LIST: return 0;
    case VK_PRIMITIVE_TOPOLOGY_LINE_LIST:
    case VK_PRIMITIVE_TOPOLOGY_LINE_STRIP: return 1;
    default: return 2;
    }
}

// The name of the parameter that stages from a table entry; the reflected binding name
// when the list has none.
const char* unboundName(const Shader& shader, uint16_t stage, bool sampler, uint32_t index, const char* fallback)
{
    const ShaderParamList& list = shader.getParameters();
    for (uint16_t i = 0; i < list.count; ++i) {
        const ShaderParam& p = list.params[i];
        if (p.stage != stage || (p.type != PARAM_TEXTURE && p.type != PARAM_BUFFER))
            continue;
        const ParamSlots slots = ParamSlots::fromStorage(p.storage);
        // Slots are stored from 1 while table entries count from 0, so entry 2 is looked up as
        // slot 3. A parameter whose slot is 0 never matches.
        if ((sampler ? slots.sampler : slots.resource) == index + 1)
            return p.name;
    }
    return fallback && *fallback ? fallback : "Unknown";
}

} // namespace

// ---- VulkanPipelineCache ----

VkPipeline VulkanPipelineCache::get(uint64_t key, bool& found) const
{
    // Found is separate from the result because a null pipeline can be a valid entry: it records a
    // combination that failed to build. Callers must test found, not the handle.
    found = false;
    if (!mBuckets)
        return VK_NULL_HANDLE;
    // The mask keeps the low bits of the key, which selects a bucket evenly only if kBuckets is a
    // power of two.
    const Bucket& bucket = mBuckets[key & (kBuckets - 1)];
    for (uint32_t i = 0; i < bucket.count; ++i) {
        if (bucket.entries[i].key == key) {
            found = true;
            return bucket.entries[i].pipeline;
        }
    }
    return VK_NULL_HANDLE;
}

// Appends without looking for the key, so the caller must have tried get first; of two equal keys,
// get would return the older. The bucket's array is reallocated one entry larger on each call,
// which is acceptable because adding happens once per new state combination and not per draw.
void VulkanPipelineCache::add(uint64_t key, VkPipeline pipeline)
{
    if (!mBuckets)
        mBuckets = new Bucket[kBuckets];
    Bucket& bucket = mBuckets[key & (kBuckets - 1)];
    auto* grown = new Entry[bucket.count + 1];
    if (bucket.count)
        memcpy(grown, bucket.entries, sizeof(Entry) * bucket.count);
    grown[bucket.count] = {key, pipeline};
    delete[] bucket.entries;
    bucket.entries = grown;
    ++bucket.count;
}

// Frees the pipelines, then each bucket's array, then the buckets. Setting the pointer to null
// lets get and a second clear return early, and the next add starts afresh.
void VulkanPipelineCache::clear()
{
    if (!mBuckets)
        return;
    for (uint32_t b = 0; b < kBuckets; ++b) {
        for (uint32_t i = 0; i < mBuckets[b].count; ++i)
            vulkanDeallocate(mBuckets[b].entries[i].pipeline);
        delete[] mBuckets[b].entries;
    }
    delete[] mBuckets;
    mBuckets = nullptr;
}

// Counts failed combinations too, since they are stored as entries with a null pipeline.
uint32_t VulkanPipelineCache::size() const
{
    uint32_t total = 0;
    if (mBuckets)
        for (uint32_t b = 0; b < kBuckets; ++b)
            total += mBuckets[b].count;
    return total;
}

// ---- VulkanShader ----

ShaderDelegate* vulkanCreateShaderDelegate() { return new VulkanShader(); }

VulkanShader::VulkanShader() = default;
VulkanShader::~VulkanShader() { release(); }

// Releasing first lets the same object be finalized again for a rebuilt program. When a step
// fails, the objects made so far stay until the next release, which the destructor also calls.
bool VulkanShader::finalize(const Shader& shader)
{
    release();
    if (!vulkan_device) {
        RUX_ERROR("the device layer is not initialized");
        return false;
    }
    return buildRootSignature(shader) && createModules();
}

// Sorts each stage's reflected bindings into lists by register class, then gives them binding
// numbers in set 0 and records where stage() finds their contents. Most problems clear ok and let
// the walk go on, so one call can report several of them; a hull, domain or geometry stage ends it
// at once.
bool VulkanShader::buildRootSignature(const Shader& shader)
{
    mCompute = shader.isCompute();
    mSetBindings.clear();
    mUsesGlobals = mUsesDebug = false;
    // Both counters run on across the stages, because all stages share set 0 and its binding
    // numbers must be unique. A pixel stage with constants and two textures takes bindings 0 to 2,
    // and the vertex stage's constants then get binding 3. The same pixel stage uses root indices
    // 0 and 1, as its textures form one table.
    uint32_t rootIndex = 0;
    uint32_t nextBinding = 0;
    bool ok = true;
    const uint32_t uniformLimit = vulkan_device->properties.limits.maxUniformBufferRange;

    // Runs from the highest stage number down, so pixel bindings are numbered before vertex ones.
    // A compute program looks at its compute stage alone.
    for (int s = (int)SHADER_COMPUTE; s >= 0; --s) {
        const ShaderBinary* binary = shader.getStage((uint32_t)s);
        if (!binary || (mCompute && s != SHADER_COMPUTE))
            continue;
        if (s != SHADER_VERTEX && s != SHADER_PIXEL && s != SHADER_COMPUTE) {
            RUX_ERROR_IN("buildRootSignature", "hull, domain and geometry stages are not supported on this device");
            return false;
        }
        const ShaderReflection& r = binary->reflection;
        VulkanRootSignatureParams& layout = mLayouts[s];
        layout = VulkanRootSignatureParams();
        // A copy, because renumber writes into it. The shader's own binary keeps its register
        // numbers, so a later finalize starts from the same input.
        mWords[s] = binary->words;
        std::vector<uint32_t>& words = mWords[s];
        // setWord and bindingWord are positions in the shader words that hold the binding's set
        // and binding numbers. If either lies past the end, both words are left as they are.
        auto renumber = [&](const ShaderBinding& b, uint32_t set, uint32_t binding) {
            if (b.setWord < words.size() && b.bindingWord < words.size()) {
                words[b.setWord] = set;
                words[b.bindingWord] = binding;
            }
        };
        // Render targets and load/store resources share the u registers of a pixel stage. With two
        // targets, u0 and u1 are taken and load/store starts at u2.
        const uint32_t renderTargets = s == SHADER_PIXEL ? r.renderTargetCount : 0;

        std::vector<const ShaderBinding*> samplers, resources, loadStores, globals, extraConstants;
        const ShaderBinding* constants = nullptr;
        uint32_t accelerations = 0;
        for (size_t i = 0; i < r.bindings.size(); ++i) {
            const ShaderBinding& b = r.bindings[i];
            // Counted rather than reported here, so a stage gets one message about missing support
            // however many it declares.
            if (b.descriptor == ShaderDescriptor::AccelerationStructure || b.set == kAccelerationSpace) {
                ++accelerations;
                continue;
            }
            // An array size of 0 marks an unbounded array. Such arrays are not given a binding in
            // set 0 but read the shared global table in set 1.
            if (b.arraySize == 0) {
                if (globalBindingOf(b) < 0) {
                    RUX_ERROR_IN("buildRootSignature", "unknown global shader parameter type");
                    ok = false;
                } else {
                    globals.push_back(&b);
                }
                continue;
            }
            if (b.set == kDebugSpace && b.registerClass == REGISTER_U && b.reg == 0 &&
                b.descriptor == ShaderDescriptor::StorageBuffer) {
                // The debug buffer lives alone in set 2 at binding 0. This case must come before
                // the register space check below, which would refuse space 1.
                renumber(b, 2, 0);
                mUsesDebug = true;
                continue;
            }
            if (b.set != 0) {
                RUX_ERRORF_IN("buildRootSignature", "register space %u of \"%s\" is not supported", b.set,
                              b.name.c_str());
                ok = false;
                continue;
            }
            switch (b.registerClass) {
            case REGISTER_B:
                // constantBufferIndex is a position in r.bindings, not a register number. The
                // buffer it names is the one filled from the shader's constants; the other
                // constant buffers go on the extra list.
                if ((int32_t)i == r.constantBufferIndex)
                    constants = &b;
                else
                    extraConstants.push_back(&b);
                break;
            case REGISTER_S: samplers.push_back(&b); break;
            case REGISTER_T: resources.push_back(&b); break;
            case REGISTER_U:
                if (b.reg < renderTargets) {
                    RUX_ERRORF_IN("buildRootSignature", "load/store register u%u of \"%s\" overlaps the render targets",
                                  (unsigned)b.reg, b.name.c_str());
                    ok = false;
                } else {
                    loadStores.push_back(&b);
                }
                break;
            default:
                RUX_ERROR_IN("buildRootSignature", "unknown shader parameter type");
                break;
            }
        }
        if (accelerations > 1)
            RUX_ERROR_IN("buildRootSignature",
                         "at most one top level acceleration structure param can be declared per shader stage");
        if (accelerations) {
            RUX_ERROR_IN("buildRootSignature", "acceleration structures are not supported on this device");
            ok = false;
        }
        if (globals.size() > kMaxGlobalTables) {
            RUX_ERRORF_IN("buildRootSignature", "at most %d global resource params can be declared per shader stage",
                          (int)kMaxGlobalTables);
            ok = false;
            // Dropping the surplus keeps the loop that fills layout.globalTables within the limit,
            // even though the program is refused anyway.
            globals.resize(kMaxGlobalTables);
        }
        if (!globals.empty() && !vulkanGlobalSet()) {
            RUX_ERROR_IN("buildRootSignature", "global resource binding is not supported on this device");
            ok = false;
        }

        // Gives a binding the next number in set 0, records it for createModules and stage(), and
        // patches the number into the shader words. The reg argument is the entry in the stage's
        // table, which for load/store differs from the shader's register. Numbers rise in the
        // order of the calls, and so does mSetBindings.
        auto add = [&](const ShaderBinding& b, uint8_t table, uint16_t reg, VkDescriptorType type) {
            SetBinding sb;
            sb.vkBinding = nextBinding++;
            sb.descriptorType = (uint32_t)type;
            sb.count = std::max(1u, b.arraySize);
            sb.stage = (uint16_t)s;
            sb.reg = reg;
            sb.table = table;
            bool supported = true;
            sb.viewKind = (uint8_t)viewKindOf(b, supported);
            sb.numeric = (uint8_t)shaderNumericOf(b);
            sb.name = b.name;
            if (!supported) {
                RUX_ERRORF_IN("buildRootSignature", "the image kind of \"%s\" is not supported", b.name.c_str());
                ok = false;
            }
            renumber(b, 0, sb.vkBinding);
            mSetBindings.push_back(sb);
        };
        // Sorting by register puts the highest one at the back, which the table sizes below are
        // computed from.
        auto byRegister = [](std::vector<const ShaderBinding*>& v) {
            std::sort(v.begin(), v.end(), [](const ShaderBinding* a, const ShaderBinding* b) { return a->reg < b->reg; });
        };
        byRegister(samplers);
        byRegister(resources);
        byRegister(loadStores);

        if (constants) {
            layout.constantsIndex = (int8_t)rootIndex++;
            if (r.constantBufferSize > uniformLimit) {
                RUX_ERRORF_IN("buildRootSignature", "constant buffer of %u bytes exceeds the device limit of %u",
                              r.constantBufferSize, uniformLimit);
                ok = false;
            }
            // The dynamic type lets each draw move to a new offset in the ring buffer without
            // writing a new descriptor set.
            add(*constants, kTableConstants, 0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC);
        }
        for (const ShaderBinding* b : extraConstants) {
            RUX_ERRORF_IN("buildRootSignature", "only the first constant buffer of a stage is staged: \"%s\" reads zeros",
                          b->name.c_str());
            // The binding still needs a descriptor, or the set would not match the shader; stage()
            // gives it the dummy buffer.
            add(*b, kTableExtraConstants, b->reg, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
        }
        // Tables cover registers 0 up to the highest declared one, so every register
        // keeps its own table entry.
        if (!samplers.empty()) {
            layout.samplerTable = (int8_t)rootIndex++;
            // Samplers at s0 and s3 give a count of 3 + 1 = 4, with entries 1 and 2 left unused.
            // An array of two at s3 would give 5.
            layout.samplerCount = (uint16_t)(samplers.back()->reg + std::max(1u, samplers.back()->arraySize));
            for (const ShaderBinding* b : samplers)
                add(*b, kTableSamplers, b->reg, VK_DESCRIPTOR_TYPE_SAMPLER);
        }
        if (!resources.empty()) {
            layout.resourceTable = (int8_t)rootIndex++;
            layout.resourceCount = (uint16_t)(resources.back()->reg + std::max(1u, resources.back()->arraySize));
            for (const ShaderBinding* b : resources)
                add(*b, kTableResources, b->reg, descriptorTypeOf(b->descriptor));
        }
        if (!loadStores.empty()) {
            layout.loadStoreTable = (int8_t)rootIndex++;
            layout.loadStoreBase = (uint16_t)renderTargets;
            // Entries count from the first register after the render targets. With two targets and
            // resources at u2 and u4, the base is 2, the count is 4 + 1 - 2 = 3, and the resources
            // take entries 0 and 2.
            layout.loadStoreCount =
                (uint16_t)(loadStores.back()->reg + std::max(1u, loadStores.back()->arraySize) - renderTargets);
            for (const ShaderBinding* b : loadStores)
                add(*b, kTableLoadStore, (uint16_t)(b->reg - renderTargets), descriptorTypeOf(b->descriptor));
        }
        for (const ShaderBinding* b : globals) {
            if (!vulkanGlobalSet()) {
                // The device lacks descriptor indexing or dynamic indexing of resource
                // arrays (see the device's missing features): no global table exists.
                RUX_ERRORF_IN("buildRootSignature", "\"%s\" reads the global table, which this device does not offer",
                              b->name.c_str());
                ok = false;
                continue;
            }
            layout.globalTables[layout.globalCount++] = (int8_t)rootIndex++;
            // The number in set 1 comes from the fixed layout of the global table and not from
            // nextBinding, since that set does not belong to this program.
            renumber(*b, 1, (uint32_t)globalBindingOf(*b));
            mUsesGlobals = true;
        }
        for (const SetBinding& sb : mSetBindings) {
            if (sb.stage == s && sb.count > 1 && sb.table != kTableExtraConstants &&
                (uint32_t)sb.reg + sb.count >
                    (sb.table == kTableSamplers ? VulkanStageTables::kSamplers : VulkanStageTables::kResources)) {
                RUX_ERRORF_IN("buildRootSignature", "\"%s\" reaches beyond the registers a stage can bind",
                              sb.name.c_str());
                ok = false;
            }
        }
        if (s == SHADER_COMPUTE)
            memcpy(mThreadGroupSize, r.threadGroupSize, sizeof(mThreadGroupSize));
    }
    // Counted over all stages, so it is checked once here, after the loop.
    mRootParameterCount = rootIndex;
    if (rootIndex > kMaxRootParameters) {
        RUX_ERRORF_IN("buildRootSignature", "the stages need %u root parameters; at most %u are possible", rootIndex,
                      kMaxRootParameters);
        ok = false;
    }
    if (!mCompute && !shader.getStage(SHADER_VERTEX)) {
        RUX_ERROR_IN("buildRootSignature", "a graphics program needs a vertex stage");
        ok = false;
    }
    return ok;
}

// Builds the Vulkan objects from the patched words and recorded bindings, so it must follow a
// successful buildRootSignature. The order is given by need: the pipeline layout takes the set
// layout, and the compute pipeline takes the layout and module. Graphics pipelines are left to the
// first draw, because they depend on attachment formats and render state not known yet.
bool VulkanShader::createModules()
{
    VkDevice device = vkDevice();
    for (uint32_t s = 0; s < kShaderStageCount; ++s) {
        // Empty words mean the program lacks this stage. Its module stays null, which
        // graphicsPipeline uses to leave the stage out.
        if (mWords[s].empty())
            continue;
        auto info = vkStruct<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
        info.codeSize = mWords[s].size() * sizeof(uint32_t);
        info.pCode = mWords[s].data();
        const VkResult result = vkCreateShaderModule(device, &info, nullptr, &mModules[s]);
        if (result != VK_SUCCESS) {
            // The handle is set to null on failure so that release and later null checks do not
            // meet an undefined value.
            mModules[s] = VK_NULL_HANDLE;
            RUX_ERRORF_IN("transpileMetalIR", "shader module error: %s", vulkanResultName(result));
            return false;
        }
    }
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    for (const SetBinding& sb : mSetBindings) {
        VkDescriptorSetLayoutBinding b{};
        b.binding = sb.vkBinding;
        b.descriptorType = (VkDescriptorType)sb.descriptorType;
        b.descriptorCount = sb.count;
        // A binding is visible to one stage. A texture read by both vertex and pixel code
        // therefore has two bindings, each filled from its own stage's table.
        b.stageFlags = sStageBits[sb.stage];
        bindings.push_back(b);
    }
    auto setInfo = vkStruct<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
    setInfo.bindingCount = (uint32_t)bindings.size();
    setInfo.pBindings = bindings.data();
    VkResult result = vkCreateDescriptorSetLayout(device, &setInfo, nullptr, &mSetLayout);
    if (result != VK_SUCCESS) {
        mSetLayout = VK_NULL_HANDLE;
        RUX_ERRORF_IN("buildRootSignature", "root signature error: %s", vulkanResultName(result));
        return false;
    }
    // The position in this array is the set number, so it must agree with the numbers renumber
    // wrote: 0 for own bindings, 1 for the global table, 2 for the debug buffer.
    const VkDescriptorSetLayout sets[3] = {mSetLayout, vulkanGlobalSetLayout(), vulkanDebugSetLayout()};
    auto layoutInfo = vkStruct<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
    layoutInfo.setLayoutCount = 3;
    layoutInfo.pSetLayouts = sets;
    result = vkCreatePipelineLayout(device, &layoutInfo, nullptr, &mPipelineLayout);
    if (result != VK_SUCCESS) {
        mPipelineLayout = VK_NULL_HANDLE;
        RUX_ERRORF_IN("buildRootSignature", "root signature error: %s", vulkanResultName(result));
        return false;
    }
    if (!mCompute)
        return true;
    auto stage = vkStruct<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
    stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    stage.module = mModules[SHADER_COMPUTE];
    stage.pName = "main";
    auto info = vkStruct<VkComputePipelineCreateInfo>(VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO);
    info.flags = VK_PIPELINE_CREATE_DISPATCH_BASE_BIT; // large grids are split into based dispatches
    info.stage = stage;
    info.layout = mPipelineLayout;
    // The driver's shared cache lets a pipeline compiled before, even in an earlier run whose
    // cache was loaded, be made without full compilation.
    result = vkCreateComputePipelines(device, vulkanPipelineCache(), 1, &info, nullptr, &mComputePipeline);
    if (result != VK_SUCCESS) {
        mComputePipeline = VK_NULL_HANDLE;
        RUX_ERRORF_IN("finalize", "compute pipeline error: %s", vulkanResultName(result));
        return false;
    }
    return true;
}

// Returns the object to its state before finalize, so it can be filled again.
void VulkanShader::release()
{
    // Runs on job threads for rebuilt programs; those are unbound, so the renderer's
    // state does not name these objects.
    mPipelines.clear();
    vulkanDeallocate(mComputePipeline);
    vulkanDeallocate(mPipelineLayout);
    vulkanDeallocate(mSetLayout);
    for (uint32_t s = 0; s < kShaderStageCount; ++s) {
        vulkanDeallocate(mModules[s]);
        mWords[s].clear();
        mLayouts[s] = VulkanRootSignatureParams();
    }
    mSetBindings.clear();
    mThreadGroupSize[0] = mThreadGroupSize[1] = mThreadGroupSize[2] = 1;
    // The remembered sets were allocated with the set layout freed above and must not be bound
    // again. A null mLastSet makes the next stage() write a fresh one.
    mLastSet = VK_NULL_HANDLE;
    mLastConstantBuffer = VK_NULL_HANDLE;
    for (CachedSet& cached : mSetCache)
        cached = CachedSet();
    mRootParameterCount = 0;
}

// Makes this the current program by emptying the texture, buffer and sampler tables of the stages,
// so nothing bound for the previous program leaks into this one. The load/store table is left
// alone. A graphics program installs no pipeline here, since graphicsPipeline picks one at each
// draw.
void VulkanShader::onBind() const
{
    VulkanState& s = vulkan_state;
    if (mCompute) {
        s.computePipeline = mComputePipeline;
        memcpy(s.threadsPerGroup, mThreadGroupSize, sizeof(mThreadGroupSize));
    }
    for (VulkanStageTables& stage : s.stages) {
        // Clearing stops at the counts, which binding raises to the highest slot used; entries
        // beyond them are already empty.
        for (uint32_t i = 0; i < stage.resourceCount; ++i)
            stage.resources[i] = VulkanBindingEntry();
        for (uint32_t i = 0; i < stage.samplerCount; ++i)
            stage.samplers[i] = VulkanBindingEntry();
        stage.resourceCount = stage.samplerCount = 0;
    }
    s.dirty |= kDirtyPipeline | kDirtyDescriptors;
}

void VulkanShader::onBindNone()
{
    VulkanState& s = vulkan_state;
    // Unlike onBind, this also drops the compute pipeline, so none stays current after the program
    // is unbound.
    s.computePipeline = VK_NULL_HANDLE;
    for (VulkanStageTables& stage : s.stages) {
        for (uint32_t i = 0; i < stage.resourceCount; ++i)
            stage.resources[i] = VulkanBindingEntry();
        for (uint32_t i = 0; i < stage.samplerCount; ++i)
            stage.samplers[i] = VulkanBindingEntry();
        stage.resourceCount = stage.samplerCount = 0;
    }
    s.dirty |= kDirtyPipeline | kDirtyDescriptors;
}

// Hashes the state that is baked into a graphics pipeline. It must keep step with
// graphicsPipeline: a field that goes into the pipeline but not into the key would let a draw pick
// up a pipeline built for another state. State declared dynamic there is left out, so changing it
// does not lead to a new pipeline.
uint64_t VulkanShader::currentPipelineKey()
{
    const VulkanState& s = vulkan_state;
    const VulkanPass& pass = vulkanCurrentPass();
    uint64_t key = 0xcbf29ce484222325ull;
    // Multiplying before the exclusive or makes the order count: mixing 1 then 2 gives another key
    // than 2 then 1. Swapping the source and destination blend factors therefore changes the key.
    auto mix = [&](uint64_t v) {
        key *= 0x100000001b3ull;
        key ^= v;
    };
    for (uint32_t i = 0; i < pass.colorCount; ++i) {
        if (!pass.color[i].view)
            continue;
        mix(pass.color[i].format);
        mix(s.writeMask);
        mix(s.blendEnable);
        mix(s.alphaOp);
        mix(s.rgbOp);
        mix(s.dstAlpha);
        mix(s.dstRGB);
        mix(s.srcAlpha);
        mix(s.srcRGB);
    }
    mix(pass.depth.view ? pass.depth.format : VK_FORMAT_UNDEFINED);
    mix(pass.stencil ? pass.depth.format : VK_FORMAT_UNDEFINED);
    mix(s.alphaToCoverage);
    mix(0); // alpha to one
    mix(1); // rasterization
    // Only the class, since the exact topology is set at draw time.
    mix(topologyClass(s.topology));
    mix(pass.samples);
    mix(s.fillMode);
    if (s.vertexAttributeCount) {
        mix(s.vertexAttributeCount);
        for (uint32_t i = 0; i < s.vertexAttributeCount; ++i) {
            const VulkanVertexAttribute& a = s.vertexAttributes[i];
            mix(a.location);
            mix(a.binding);
            mix(a.format);
            mix(a.offset);
            mix(a.stride);
            mix(a.rate);
        }
    }
    return key;
}

// Returns the pipeline for the current pass and render state, building it the first time the
// combination is seen. The result may be null, in which case stage() gives up the draw.
VkPipeline VulkanShader::graphicsPipeline()
{
    const uint64_t key = currentPipelineKey();
    bool found = false;
    VkPipeline pipeline = mPipelines.get(key, found);
    if (found)
        return pipeline;

    const VulkanState& s = vulkan_state;
    const VulkanPass& pass = vulkanCurrentPass();
    VkPipelineShaderStageCreateInfo stages[2];
    uint32_t stageCount = 0;
    // The pixel stage is optional, so a program with vertex code alone gives a stage count of 1.
    for (uint32_t stage : {(uint32_t)SHADER_VERTEX, (uint32_t)SHADER_PIXEL}) {
        if (!mModules[stage])
            continue;
        stages[stageCount] = vkStruct<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
        stages[stageCount].stage = sStageBits[stage];
        stages[stageCount].module = mModules[stage];
        stages[stageCount].pName = "main";
        ++stageCount;
    }

    // Both arrays hold 16 entries, so vertexAttributeCount must not exceed 16. There cannot be
    // more bindings than attributes, so one bound covers both.
    VkVertexInputBindingDescription vertexBindings[16];
    VkVertexInputAttributeDescription vertexAttributes[16];
    uint32_t bindingCount = 0;
    for (uint32_t i = 0; i < s.vertexAttributeCount; ++i) {
        const VulkanVertexAttribute& a = s.vertexAttributes[i];
        vertexAttributes[i] = {a.location, a.binding, (VkFormat)a.format, a.offset};
        // Vulkan takes one description per vertex buffer binding, while several attributes may
        // read from the same one. Two attributes on binding 0 and one on binding 1 give three
        // attributes but two bindings. The first attribute on a binding supplies its stride and
        // rate, so the others must agree.
        bool known = false;
        for (uint32_t b = 0; b < bindingCount; ++b)
            known = known || vertexBindings[b].binding == a.binding;
        if (!known)
            vertexBindings[bindingCount++] = {a.binding, a.stride, (VkVertexInputRate)a.rate};
    }
    auto vertexInput = vkStruct<VkPipelineVertexInputStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
    vertexInput.vertexBindingDescriptionCount = bindingCount;
    vertexInput.pVertexBindingDescriptions = vertexBindings;
    vertexInput.vertexAttributeDescriptionCount = s.vertexAttributeCount;
    vertexInput.pVertexAttributeDescriptions = vertexAttributes;

    auto assembly = vkStruct<VkPipelineInputAssemblyStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
    assembly.topology = s.topology;
    auto viewport = vkStruct<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
    // Only the counts are fixed here; the rectangles themselves are dynamic state.
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    auto raster = vkStruct<VkPipelineRasterizationStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
    raster.polygonMode = s.fillMode;
    // Culling and front face are dynamic, so these two values are ignored. The depth and stencil
    // tests missing below are dynamic as well.
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    raster.lineWidth = 1.0f;
    auto multisample = vkStruct<VkPipelineMultisampleStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
    // The sample count bits have the value of the count, so 4 samples convert directly. A pass
    // that gives 0 is treated as having 1, as 0 is no valid bit.
    multisample.rasterizationSamples = (VkSampleCountFlagBits)std::max(1u, pass.samples);
    multisample.alphaToCoverageEnable = s.alphaToCoverage;
    auto depthStencil = vkStruct<VkPipelineDepthStencilStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);
    depthStencil.minDepthBounds = 0.0f;
    depthStencil.maxDepthBounds = 1.0f;

    // Room for eight color attachments, which pass.colorCount must not exceed. They all share one
    // blend state and one write mask, so no independent blending is asked for.
    VkPipelineColorBlendAttachmentState blends[8];
    VkFormat formats[8];
    for (uint32_t i = 0; i < pass.colorCount; ++i) {
        blends[i] = {};
        blends[i].blendEnable = s.blendEnable;
        blends[i].srcColorBlendFactor = s.srcRGB;
        blends[i].dstColorBlendFactor = s.dstRGB;
        blends[i].colorBlendOp = s.rgbOp;
        blends[i].srcAlphaBlendFactor = s.srcAlpha;
        blends[i].dstAlphaBlendFactor = s.dstAlpha;
        blends[i].alphaBlendOp = s.alphaOp;
        blends[i].colorWriteMask = s.writeMask;
        formats[i] = pass.color[i].format;
    }
    auto blend = vkStruct<VkPipelineColorBlendStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
    blend.attachmentCount = pass.colorCount;
    blend.pAttachments = blends;

    // Values for these states must be recorded into the command buffer before a draw, as the
    // pipeline does not supply them. Moving a state out of this list means adding it to
    // currentPipelineKey and setting it in the structures above.
    const VkDynamicState dynamics[] = {
        VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR, VK_DYNAMIC_STATE_DEPTH_BIAS,
        VK_DYNAMIC_STATE_BLEND_CONSTANTS, VK_DYNAMIC_STATE_STENCIL_COMPARE_MASK, VK_DYNAMIC_STATE_STENCIL_WRITE_MASK,
        VK_DYNAMIC_STATE_STENCIL_REFERENCE, VK_DYNAMIC_STATE_CULL_MODE, VK_DYNAMIC_STATE_FRONT_FACE,
        VK_DYNAMIC_STATE_PRIMITIVE_TOPOLOGY, VK_DYNAMIC_STATE_DEPTH_TEST_ENABLE, VK_DYNAMIC_STATE_DEPTH_WRITE_ENABLE,
        VK_DYNAMIC_STATE_DEPTH_COMPARE_OP, VK_DYNAMIC_STATE_DEPTH_BOUNDS_TEST_ENABLE,
        VK_DYNAMIC_STATE_STENCIL_TEST_ENABLE, VK_DYNAMIC_STATE_STENCIL_OP, VK_DYNAMIC_STATE_DEPTH_BIAS_ENABLE,
        VK_DYNAMIC_STATE_PRIMITIVE_RESTART_ENABLE, VK_DYNAMIC_STATE_RASTERIZER_DISCARD_ENABLE,
    };
    auto dynamic = vkStruct<VkPipelineDynamicStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
    dynamic.dynamicStateCount = (uint32_t)(sizeof(dynamics) / sizeof(dynamics[0]));
    dynamic.pDynamicStates = dynamics;

    // The pipeline is made for dynamic rendering: it has no render pass object, and the attachment
    // formats chained through pNext take its place. They must match those of the pass being drawn
    // into, which is why the formats are part of the key.
    auto rendering = vkStruct<VkPipelineRenderingCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO);
    rendering.colorAttachmentCount = pass.colorCount;
    rendering.pColorAttachmentFormats = formats;
    rendering.depthAttachmentFormat = pass.depth.view ? pass.depth.format : VK_FORMAT_UNDEFINED;
    rendering.stencilAttachmentFormat = pass.stencil ? pass.depth.format : VK_FORMAT_UNDEFINED;

    auto info = vkStruct<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
    info.pNext = &rendering;
    info.stageCount = stageCount;
    info.pStages = stages;
    info.pVertexInputState = &vertexInput;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = &depthStencil;
    info.pColorBlendState = &blend;
    info.pDynamicState = &dynamic;
    info.layout = mPipelineLayout;
    const VkResult result = vkCreateGraphicsPipelines(vkDevice(), vulkanPipelineCache(), 1, &info, nullptr, &pipeline);
    if (result != VK_SUCCESS) {
        // Cached as a failure so the same combination is not tried at every draw.
        pipeline = VK_NULL_HANDLE;
        RUX_ERRORF_IN("onPrepareForDraw", "render pipeline error: %s", vulkanResultName(result));
    }
    mPipelines.add(key, pipeline);
    return pipeline;
}

// Refuses a compute program and one whose layouts were never built, and reports a draw with no
// attachments. Returning false means that nothing may be drawn.
bool VulkanShader::onPrepareForDraw(const Shader& shader)
{
    if (mCompute || !mPipelineLayout)
        return false;
    if (vulkanCurrentPass().empty()) {
        RUX_ERROR_IN("onPrepareForDraw", "drawing without an output");
        return false;
    }
    return stage(shader, false);
}

bool VulkanShader::onPrepareForDispatch(const Shader& shader)
{
    // The compute pipeline is the last thing createModules builds, so its presence shows that the
    // program was finalized.
    if (!mCompute || !mComputePipeline)
        return false;
    return stage(shader, true);
}

namespace {

// What one draw or dispatch gathers, kept from call to call so that drawing allocates
// nothing once the vectors have grown to the largest shader's needs. Main thread only,
// as all drawing is.
struct StageScratch {
    std::vector<VkWriteDescriptorSet> writes;
    std::vector<VkDescriptorImageInfo> images;
    std::vector<VkDescriptorBufferInfo> buffers;
    std::vector<VkBufferView> texels;
    std::vector<VkBuffer> constantBuffers;
    std::vector<uint32_t> dynamicOffsets;
};

StageScratch& stageScratch()
{
    static StageScratch sScratch;
    return sScratch;
}

} // namespace

// Gathers the resources of one draw or dispatch, declares their uses, binds the pipeline and then
// the descriptor sets. It returns false when constants cannot be staged, the pipeline or render
// command buffer is missing, or a set cannot be allocated; the caller must then skip the draw or
// dispatch. An unbound resource is not a failure: it is reported and replaced by a dummy.
bool VulkanShader::stage(const Shader& shader, bool compute)
{
    // Before anything is resolved: a split marks every binding dirty.
    vulkanSplitLongRecording();
    VulkanState& state = vulkan_state;
    static_assert(sizeof(VulkanSetTicket) <= sizeof(mLastTicket), "ticket storage");
    VulkanSetTicket lastTicket;
    // The class keeps tickets as raw bytes, so they are copied in and out with memcpy; the
    // assertion above guards the size.
    memcpy(&lastTicket, mLastTicket, sizeof(lastTicket));
    // The last set serves again if there is one, no binding has changed since, and its ticket
    // still allows reuse. Otherwise all descriptors are gathered anew.
    const bool rewrite = !mLastSet || (state.dirty & kDirtyDescriptors) || !vulkanReuseSet(lastTicket);

    // Resolve every binding: what it reads or writes (for barriers) and, when the set
    // must be rewritten, its descriptors. Unbound entries are reported and get dummies.
    // Pointers into images, buffers and texels go into writes: their capacity is
    // reserved for every descriptor first, so they never move while this call fills them.
    StageScratch& scratch = stageScratch();
    std::vector<VkWriteDescriptorSet>& writes = scratch.writes;
    std::vector<VkDescriptorImageInfo>& images = scratch.images;
    std::vector<VkDescriptorBufferInfo>& buffers = scratch.buffers;
    std::vector<VkBufferView>& texels = scratch.texels;
    writes.clear();
    images.clear();
    buffers.clear();
    texels.clear();
    size_t descriptorTotal = 0;
    for (const SetBinding& sb : mSetBindings)
        descriptorTotal += sb.count;
    images.reserve(descriptorTotal);
    buffers.reserve(descriptorTotal);
    texels.reserve(descriptorTotal);

    const VulkanUse readUse = compute ? VulkanUse::ComputeRead : VulkanUse::GraphicsRead;
    const VulkanUse writeUse = compute ? VulkanUse::ComputeWrite : VulkanUse::GraphicsWrite;
    const VkDeviceSize storageLimit = vulkan_device->properties.limits.maxStorageBufferRange;
    std::vector<VkBuffer>& constantBuffers = scratch.constantBuffers;
    std::vector<uint32_t>& dynamicOffsets = scratch.dynamicOffsets;
    constantBuffers.clear();
    dynamicOffsets.clear();
    writes.reserve(mSetBindings.size());

    for (const SetBinding& sb : mSetBindings) {
        if (compute != (sb.stage == SHADER_COMPUTE))
            continue;
        const VkDescriptorType type = (VkDescriptorType)sb.descriptorType;
        auto write = vkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
        write.dstBinding = sb.vkBinding;
        write.descriptorCount = sb.count;
        write.descriptorType = type;

        if (sb.table == kTableConstants) {
            const ShaderConstantBuffer& cb = shader.getConstants(sb.stage);
            VkBuffer ring = VK_NULL_HANDLE;
            uint32_t offset = 0;
            // Done on every call, even when the set is reused, since the constants may have
            // changed without marking the descriptors dirty.
            if (!vulkanStageConstants(cb.bytes, cb.size, ring, offset))
                return false;
            constantBuffers.push_back(ring);
            // Vulkan matches dynamic offsets to descriptors by rising binding number. The loop
            // follows mSetBindings, which is in that order, so pixel constants precede vertex
            // constants here.
            dynamicOffsets.push_back(offset);
            // The descriptor starts at 0 because the dynamic offset supplies the position. A range
            // of 0 is not allowed, so a stage with empty constants still describes 16 bytes.
            buffers.push_back({ring, 0, std::max<VkDeviceSize>(cb.size, 16)});
            write.pBufferInfo = &buffers.back();
            writes.push_back(write);
            continue;
        }
        if (sb.table == kTableExtraConstants) {
            buffers.push_back({vulkanDummyBuffer(), 0, VK_WHOLE_SIZE});
            write.pBufferInfo = &buffers.back();
            writes.push_back(write);
            continue;
        }
        // Marks where this binding's run begins. The elements of an array must lie next to each
        // other, as the write names just the first one and a count.
        const size_t firstImage = images.size(), firstBuffer = buffers.size(), firstTexel = texels.size();
        for (uint32_t e = 0; e < sb.count; ++e) {
            const uint32_t index = sb.reg + e;
            // Stays null for an index past the end of the table, which then counts as unbound
            // instead of reading outside it.
            const VulkanBindingEntry* entry = nullptr;
            if (sb.table == kTableSamplers)
                entry = index < VulkanStageTables::kSamplers ? &state.stages[sb.stage].samplers[index] : nullptr;
            else if (sb.table == kTableResources)
                entry = index < VulkanStageTables::kResources ? &state.stages[sb.stage].resources[index] : nullptr;
            else
                entry = index < VulkanState::kLoadStore ? &state.loadStore[index] : nullptr;

            // What the entry holds, if it fits the declaration.
            const VulkanTexture* texture = nullptr;
            const VulkanBuffer* buffer = nullptr;
            const VulkanRenderBuffer* depth = nullptr;
            VkSampler sampler = VK_NULL_HANDLE;
            if (entry && !entry->empty()) {
                switch (entry->kind) {
                case VulkanBindingKind::Texture: texture = (const VulkanTexture*)entry->object; break;
                case VulkanBindingKind::Buffer: buffer = (const VulkanBuffer*)entry->object; break;
                case VulkanBindingKind::Sampler: sampler = ((const VulkanSampler*)entry->object)->state(); break;
                case VulkanBindingKind::TextureSampler: sampler = ((const VulkanTexture*)entry->object)->sampler(); break;
                case VulkanBindingKind::DepthBuffer: depth = (const VulkanRenderBuffer*)entry->object; break;
                default: break;
                }
            }
            VkImageView view = VK_NULL_HANDLE;
            VkBufferView texel = VK_NULL_HANDLE;
            bool bound = false;
            // The declared type decides which handle is wanted. An entry of another kind, such as
            // a buffer where the shader declares a sampled image, yields no handle and is handled
            // as unbound.
            switch (type) {
            case VK_DESCRIPTOR_TYPE_SAMPLER: bound = sampler != VK_NULL_HANDLE; break;
            case VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE:
                view = texture ? texture->getSampledView(sb.viewKind) : VK_NULL_HANDLE;
                // A depth buffer is one 2D level of float depths.
                if (depth && sb.viewKind == (uint8_t)VulkanViewKind::Tex2D && sb.numeric == (uint8_t)VulkanNumeric::Float)
                    view = depth->depthView();
                bound = view != VK_NULL_HANDLE;
                break;
            case VK_DESCRIPTOR_TYPE_STORAGE_IMAGE:
                // Reading entry is valid here because texture can only have been set from a
                // non-null entry.
                view = texture ? texture->getStorageView(sb.viewKind, entry->mipLevel) : VK_NULL_HANDLE;
                bound = view != VK_NULL_HANDLE;
                break;
            case VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER:
            case VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER:
                texel = buffer ? buffer->typedView() : VK_NULL_HANDLE;
                bound = texel != VK_NULL_HANDLE;
                break;
            case VK_DESCRIPTOR_TYPE_STORAGE_BUFFER: bound = buffer && buffer->buffer(); break;
            default: break;
            }
            if (bound) {
                // Uses are declared even if the set is reused, because barriers depend on what
                // earlier commands did to the resource and not on the descriptors. Samplers hold
                // no data and need none. Load/store entries count as written even if the shader
                // just reads them.
                const VulkanUse use = sb.table == kTableLoadStore ? writeUse : readUse;
                if (texture)
                    vulkanUse(texture->sync(), use);
                else if (buffer)
                    vulkanUse(buffer->sync(), use);
                else if (depth)
                    vulkanUse(depth->sync(), use);
            } else if (rewrite) {
                // Reported only when descriptors are rewritten, so repeated draws with the same
                // bindings do not repeat the message.
                if (sb.table == kTableSamplers) {
                    RUX_ERRORF_IN("catchSamplerBindingException", "drawing with an unbound sampler (\"%s\") at index %i",
                                  unboundName(shader, sb.stage, true, index, sb.name.c_str()), (int)index);
                } else if (sb.table == kTableResources) {
                    RUX_ERRORF_IN("catchResourceBindingException",
                                  "drawing with an unbound shader resource (\"%s\") at index %i",
                                  unboundName(shader, sb.stage, false, index, sb.name.c_str()), (int)index);
                } else {
                    RUX_ERRORF_IN("catchUAVBindingException",
                                  "drawing with an unbound UAV (typically a load/store buffer) at index %i", (int)index);
                }
                Callback::sInstance->catchDebugException();
            }
            if (!rewrite)
                continue;
            const VulkanNumeric numeric = (VulkanNumeric)sb.numeric;
            switch (type) {
            case VK_DESCRIPTOR_TYPE_SAMPLER:
                images.push_back({bound ? sampler : vulkanDummySampler(), VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED});
                break;
            case VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE:
            case VK_DESCRIPTOR_TYPE_STORAGE_IMAGE:
                if (!bound)
                    view = vulkanDummyImageView((VulkanViewKind)sb.viewKind, numeric,
                                                type == VK_DESCRIPTOR_TYPE_STORAGE_IMAGE);
                // Sampled and storage images are both described in the general layout, so the
                // images must be in it when the shader runs.
                images.push_back({VK_NULL_HANDLE, view, VK_IMAGE_LAYOUT_GENERAL});
                break;
            case VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER:
            case VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER:
                texels.push_back(bound ? texel
                                       : vulkanDummyTexelView(numeric, type == VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER));
                break;
            default:
                // A nonzero range binds just that part of the buffer. Without one the whole buffer
                // is described, cut to what the device allows: with a limit of 128 MiB, a 200 MiB
                // buffer shows its first 128 MiB.
                if (bound && entry->range)
                    buffers.push_back({buffer->buffer(), entry->offset, entry->range});
                else if (bound)
                    buffers.push_back({buffer->buffer(), 0, std::min<VkDeviceSize>(buffer->size(), storageLimit)});
                else
                    buffers.push_back({vulkanDummyBuffer(), 0, VK_WHOLE_SIZE});
                break;
            }
        }
        if (!rewrite)
            continue;
        if (type == VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER || type == VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER)
            write.pTexelBufferView = &texels[firstTexel];
        else if (type == VK_DESCRIPTOR_TYPE_STORAGE_BUFFER)
            write.pBufferInfo = &buffers[firstBuffer];
        else
            write.pImageInfo = &images[firstImage];
        writes.push_back(write);
    }

    // Shaders that print append to the debug buffer: every such draw or dispatch writes it,
    // so the next one (and the readback) waits for the last. The empty buffer is never
    // written, but it is declared writable and counts as written for the same reason.
    const VulkanBuffer* debugBuffer = state.debugBuffer && state.debugBuffer->buffer() ? state.debugBuffer : nullptr;
    if (mUsesDebug)
        vulkanUse(debugBuffer ? debugBuffer->sync() : vulkanDebugNullSync(), writeUse);
    // Any resource of the global table may be read by index.
    if (mUsesGlobals)
        vulkanUseGlobalTable(readUse);

    VkCommandBuffer cmd = VK_NULL_HANDLE;
    VkPipelineBindPoint bindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    VkPipeline pipeline = VK_NULL_HANDLE;
    if (compute) {
        if (state.indirectBuffer)
            vulkanUse(state.indirectBuffer->sync(), VulkanUse::IndirectRead);
        // Taken after the uses have been declared, when the barriers this dispatch needs are
        // known.
        cmd = vulkanCompute();
        bindPoint = VK_PIPELINE_BIND_POINT_COMPUTE;
        pipeline = mComputePipeline;
    } else {
        // Vertex, index and indirect buffers are read without descriptors, so the loop above has
        // not seen them and their uses are declared here.
        for (const VulkanBuffer* b : state.vertexBuffers)
            if (b && b->buffer())
                vulkanUse(b->sync(), VulkanUse::VertexInput);
        if (state.indexBuffer && state.indexBuffer->buffer())
            vulkanUse(state.indexBuffer->sync(), VulkanUse::IndexInput);
        if (state.indirectBuffer)
            vulkanUse(state.indirectBuffer->sync(), VulkanUse::IndirectRead);
        // Looked up before the render command buffer is asked for, so a combination that failed to
        // build ends the draw here.
        pipeline = graphicsPipeline();
        if (!pipeline)
            return false;
        cmd = vulkanRender();
        if (!cmd)
            return false;
    }
    // Skips binding a pipeline that is already bound. This relies on boundPipeline being reset
    // whenever a new command buffer starts.
    if (state.boundPipeline != pipeline) {
        vkCmdBindPipeline(cmd, bindPoint, pipeline);
        state.boundPipeline = pipeline;
    }
    if (!compute)
        vulkanGraphicsStateSet(cmd);

    // A set written earlier in this submission is reused while nothing changed but the
    // constants' offsets; a new ring buffer needs a new set.
    bool newSet = rewrite;
    // A dynamic offset can move within a buffer but not to another one, so a change of ring buffer
    // makes the old set useless.
    if (!newSet && !constantBuffers.empty() && constantBuffers.front() != mLastConstantBuffer)
        newSet = true;
    // mLastConstantBuffer remembers the first buffer alone. If the vertex constants landed in
    // another ring buffer than the pixel constants, the old set cannot be checked against both and
    // a new one is made.
    for (VkBuffer b : constantBuffers)
        newSet = newSet || b != constantBuffers.front();
    if (newSet && !rewrite) {
        // Descriptors were not gathered: go round again with a rewrite.
        state.dirty |= kDirtyDescriptors;
        return stage(shader, compute);
    }
    if (newSet) {
        // The contents decide: a combination written shortly before is bound again.
        uint64_t hash = 0xcbf29ce484222325ull;
        auto mixBytes = [&](const void* data, size_t size) {
            const auto* bytes = (const uint8_t*)data;
            for (size_t i = 0; i < size; ++i) {
                hash ^= bytes[i];
                hash *= 0x100000001b3ull;
            }
        };
        // Covers the binding number, the type and the contents. The target set is left out, as it
        // has not been chosen yet, and counts need no mixing because they are fixed for each
        // binding of the program.
        for (const VkWriteDescriptorSet& w : writes) {
            mixBytes(&w.dstBinding, sizeof(w.dstBinding));
            mixBytes(&w.descriptorType, sizeof(w.descriptorType));
            // Field by field: the image record has padding whose bytes are undefined.
            for (uint32_t i = 0; w.pImageInfo && i < w.descriptorCount; ++i) {
                mixBytes(&w.pImageInfo[i].sampler, sizeof(VkSampler));
                mixBytes(&w.pImageInfo[i].imageView, sizeof(VkImageView));
                mixBytes(&w.pImageInfo[i].imageLayout, sizeof(VkImageLayout));
            }
            // This record is a handle and two sizes of 8 bytes each, with no padding, so it can be
            // hashed whole.
            if (w.pBufferInfo)
                mixBytes(w.pBufferInfo, sizeof(VkDescriptorBufferInfo) * w.descriptorCount);
            if (w.pTexelBufferView)
                mixBytes(w.pTexelBufferView, sizeof(VkBufferView) * w.descriptorCount);
        }
        VkDescriptorSet set = VK_NULL_HANDLE;
        VulkanSetTicket ticket;
        for (CachedSet& cached : mSetCache) {
            if (!cached.set || cached.hash != hash)
                continue;
            // A matching hash is not enough: the ticket tells whether the set may still be used. A
            // stale slot is emptied and the search stops, which leaves set null and leads to a new
            // allocation.
            memcpy(&ticket, cached.ticket, sizeof(ticket));
            if (vulkanReuseSet(ticket))
                set = cached.set;
            else
                cached = CachedSet();
            break;
        }
        if (!set) {
            // A new set is written instead of updating the last one, since commands already
            // recorded may still refer to that one and Vulkan forbids changing it under them.
            set = vulkanAllocateSet(mSetLayout, &ticket);
            if (!set)
                return false;
            for (VkWriteDescriptorSet& w : writes)
                w.dstSet = set;
            if (!writes.empty())
                vkUpdateDescriptorSets(vkDevice(), (uint32_t)writes.size(), writes.data(), 0, nullptr);
            // Slots are overwritten in turn, so the combination stored longest ago goes first.
            CachedSet& slot = mSetCache[mSetCacheNext++ % kSetCacheSize];
            slot.hash = hash;
            slot.set = set;
            memcpy(slot.ticket, &ticket, sizeof(ticket));
        }
        mLastSet = set;
        memcpy(mLastTicket, &ticket, sizeof(ticket));
        mLastConstantBuffer = constantBuffers.empty() ? VK_NULL_HANDLE : constantBuffers.front();
        // Cleared only now that a valid set is in place. If the allocation above fails, the flag
        // remains and the next call gathers everything again.
        state.dirty &= ~kDirtyDescriptors;
    }
    VkDescriptorSet sets[3] = {mLastSet, vulkanGlobalSet(), VK_NULL_HANDLE};
    uint32_t setCount = 1;
    if (mUsesGlobals)
        setCount = 2;
    if (mUsesDebug) {
        // Allocated and written on each call and not kept in the set cache, so it always names the
        // debug buffer current at this moment.
        VkDescriptorSet debug = vulkanAllocateSet(vulkanDebugSetLayout());
        if (!debug)
            return false;
        VkDescriptorBufferInfo info{debugBuffer ? debugBuffer->buffer() : vulkanDebugNullBuffer(), 0,
                                    debugBuffer ? std::min<VkDeviceSize>(debugBuffer->size(), storageLimit)
                                                : VK_WHOLE_SIZE};
        auto write = vkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
        write.dstSet = debug;
        write.dstBinding = 0;
        write.descriptorCount = 1;
        write.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        write.pBufferInfo = &info;
        vkUpdateDescriptorSets(vkDevice(), 1, &write, 0, nullptr);
        sets[2] = debug;
        setCount = 3;
        // One bind call covers consecutive set numbers. To reach set 2 in the same call, set 1
        // must be filled even though this program does not read it.
        if (!mUsesGlobals)
            sets[1] = vulkanGlobalSet();
        if (!sets[1]) {
            // Without a global table only sets 0 and 2 are bound.
            vkCmdBindDescriptorSets(cmd, bindPoint, mPipelineLayout, 0, 1, sets, (uint32_t)dynamicOffsets.size(),
                                    dynamicOffsets.data());
            vkCmdBindDescriptorSets(cmd, bindPoint, mPipelineLayout, 2, 1, &sets[2], 0, nullptr);
            if (!dynamicOffsets.empty())
                vulkanCountDynamicBind();
            return true;
        }
    }
    // The offsets belong to set 0, the only one with dynamic buffers from this program, and there
    // is one for each stage that has constants. They are passed even when the set itself is
    // unchanged, as this is how new constants reach the shader.
    vkCmdBindDescriptorSets(cmd, bindPoint, mPipelineLayout, 0, setCount, sets, (uint32_t)dynamicOffsets.size(),
                            dynamicOffsets.data());
    if (!dynamicOffsets.empty())
        vulkanCountDynamicBind();
    return true;
}

} // namespace rux
