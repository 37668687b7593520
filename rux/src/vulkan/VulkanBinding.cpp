/*
 * Supplies what draws and dispatches bind: descriptor sets from recycled pools, constant data in a
 * ring of mapped buffers, slots in one large global table, and zero-filled dummies for bindings
 * without a resource. Reuse hangs on submission numbers: a use is stamped with vulkanNextValue,
 * and the memory or slot is taken again once vulkanCompleted has reached that stamp. Global slots
 * given up through vulkanUnstageGlobalBinding wait in sPendingFree until onCommit, run as a commit
 * hook, points them at dummies. vulkanBindingInit has to run first and vulkanBindingShutdown last.
 * The state is file-wide and unlocked.
 */
#include "rux/src/vulkan/VulkanBinding.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <new>
#include <vector>

#include "rux/src/Callback.h"
#include "rux/src/vulkan/VulkanCommands.h"
#include "rux/src/vulkan/VulkanCore.h"
#include "rux/src/vulkan/VulkanMemory.h"
#include "rux/src/vulkan/VulkanSync.h"

namespace rux {

namespace {

// Per-draw pools. One pool serves many draws; it is reset once every submission that
// used it has completed.
constexpr uint32_t kSetsPerPool = 1024;

// The generation goes up with each reset. A VulkanSetTicket keeps the value it was made with, so a
// set from before the reset can be told from a living one.
struct DrawPool {
    VkDescriptorPool pool = VK_NULL_HANDLE;
    uint64_t lastUse = 0; // submission number of its last allocation
    uint32_t sets = 0; // allocated since the last reset; drivers need not refuse past maxSets
    uint64_t generation = 0;
};

// Constant ring: a buffer is handed back only when full, like the frame's descriptors.
constexpr uint32_t kConstantBufferSize = 524288;
// Offsets handed out are multiples of this step, so one buffer of 524288 bytes holds at most 2048
// pieces of constant data.
constexpr uint32_t kConstantStep = 256;

// The cursor is the next free byte. The fence value is set when the ring moves on from the buffer
// and names the submission that must complete before the bytes may be overwritten.
struct ConstantBuffer {
    VulkanBufferAllocation allocation;
    uint64_t fenceValue = 0;
    uint32_t cursor = 0;
};

// The global table starts with room for 2048 slots and grows by half; its Vulkan arrays
// hold up to the capacity fixed at start-up.
constexpr uint32_t kGlobalInitialSlots = 2048;
// An upper bound only: createGlobalTable lowers it to what the device limits allow.
constexpr uint32_t kGlobalMaxCapacity = 8192;

// A slot whose old views may still be read by the GPU until submission `value` completes. With
// `release` set the slot then goes back to the allocator; otherwise it stays part of a range that
// its owner returns itself.
struct PendingFree {
    uint32_t slot;
    uint64_t value;
    bool release;
    // Bindings of the slot a new resource wrote since: its views must survive the fill.
    uint32_t rewritten = 0;
};

// One bit per binding of a slot, for PendingFree::rewritten.
enum : uint32_t {
    // Bits 0 to 3 must follow the order of the kinds array in fillSlotWithDummies, which tests bit
    // k for kinds[k].
    kSlotTex2D = 1u << 0,
    kSlotTex2DArray = 1u << 1,
    kSlotTex3D = 1u << 2,
    kSlotCube = 1u << 3,
    kSlotTexelBuffer = 1u << 4,
};

// A one-texel image cleared to zero, with the view that gets bound and the sync state used while
// it is being cleared.
struct DummyImage {
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VulkanSyncState sync;
};

std::vector<DrawPool> sPools;
// An index and not a pointer, because sPools can move its elements when it grows; -1 means there
// is no pool yet.
int sCurrentPool = -1;
std::vector<ConstantBuffer*> sConstants;
int sCurrentConstants = -1;

VkDescriptorSetLayout sGlobalLayout = VK_NULL_HANDLE;
VkDescriptorSetLayout sDebugLayout = VK_NULL_HANDLE;
VkDescriptorPool sGlobalPool = VK_NULL_HANDLE;
VkDescriptorSet sGlobalSet = VK_NULL_HANDLE;
// Stays 0 without a table, which makes the slot checks in the write functions reject every index.
uint32_t sGlobalCapacity = 0;
uint32_t sGlobalSlotLimit = 0; // tests: fewer usable slots than the capacity; 0 for all
BitmapAllocator sGlobalSlots;
// Entries are appended with the number of the next submission, so the oldest stands at the front
// and onCommit can stop at the first one that is not finished.
std::deque<PendingFree> sPendingFree;

// Filled on demand by vulkanDummyImageView, one image for each pair of kind and numeric type that
// is asked for.
DummyImage sDummyImages[(int)VulkanViewKind::Count][(int)VulkanNumeric::Count];
VkSampler sDummySampler = VK_NULL_HANDLE;
VulkanBufferAllocation sDummyBuffer;
VulkanBufferAllocation sDebugNullBuffer;
VulkanSyncState sDebugNullSync;
VkBufferView sDummyTexel[(int)VulkanNumeric::Count] = {};

// The view format has to match the numeric type the shader reads, so floats, signed and unsigned
// integers each need their own dummy. Texel buffers use 32 bits per channel, images 8.
VkFormat numericFormat(VulkanNumeric numeric, bool texel)
{
    switch (numeric) {
    case VulkanNumeric::Uint: return texel ? VK_FORMAT_R32G32B32A32_UINT : VK_FORMAT_R8G8B8A8_UINT;
    case VulkanNumeric::Sint: return texel ? VK_FORMAT_R32G32B32A32_SINT : VK_FORMAT_R8G8B8A8_SINT;
    default: return texel ? VK_FORMAT_R32G32B32A32_SFLOAT : VK_FORMAT_R8G8B8A8_UNORM;
    }
}

// The sizes are totals shared by the whole pool, not limits per set: 1024 * 8 gives 8192 sampled
// images. Sets that use more than the average empty the pool before 1024 sets are reached, which
// vulkanAllocateSet answers by switching pools.
bool createDrawPool(DrawPool& out)
{
    const VkDescriptorPoolSize sizes[] = {
        {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, kSetsPerPool * 2},
        {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, kSetsPerPool},
        {VK_DESCRIPTOR_TYPE_SAMPLER, kSetsPerPool * 4},
        {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, kSetsPerPool * 8},
        {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, kSetsPerPool * 2},
        {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, kSetsPerPool * 4},
        {VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER, kSetsPerPool * 2},
        {VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER, kSetsPerPool},
    };
    auto info = vkStruct<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
    info.maxSets = kSetsPerPool;
    info.poolSizeCount = (uint32_t)(sizeof(sizes) / sizeof(sizes[0]));
    info.pPoolSizes = sizes;
    const VkResult result = vkCreateDescriptorPool(vkDevice(), &info, nullptr, &out.pool);
    if (result != VK_SUCCESS) {
        vulkanCheckResult(result, "createDrawPool", __LINE__);
        return false;
    }
    return true;
}

// The pool in use is handed back; the first pool the GPU is done with, or a new one,
// becomes current.
bool switchDrawPool()
{
    const uint64_t completed = vulkanCompleted();
    for (size_t i = 0; i < sPools.size(); ++i) {
        // The current pool is skipped because it is the one being left. Any other qualifies when
        // the last submission that used one of its sets has completed; resetting it earlier would
        // free sets the GPU still reads.
        if ((int)i != sCurrentPool && sPools[i].lastUse <= completed) {
            vkResetDescriptorPool(vkDevice(), sPools[i].pool, 0);
            sPools[i].sets = 0;
            // Makes vulkanReuseSet refuse tickets for the sets this reset has just freed.
            ++sPools[i].generation;
            sCurrentPool = (int)i;
            return true;
        }
    }
    // Reached only when every other pool is still in flight, so the number of pools settles at
    // what the frames in flight need.
    DrawPool pool;
    if (!createDrawPool(pool))
        return false;
    sPools.push_back(pool);
    sCurrentPool = (int)sPools.size() - 1;
    return true;
}

// Creates the image and its view, then records a clear into the transfer command buffer. The
// handles go straight into the dummy, so after a failure half way destroyDummies still finds what
// was made.
bool createDummyImage(DummyImage& dummy, VulkanViewKind kind, VulkanNumeric numeric)
{
    const bool cube = kind == VulkanViewKind::Cube || kind == VulkanViewKind::CubeArray;
    auto info = vkStruct<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
    info.imageType = kind == VulkanViewKind::Tex3D ? VK_IMAGE_TYPE_3D : VK_IMAGE_TYPE_2D;
    info.format = numericFormat(numeric, false);
    info.extent = {1, 1, 1};
    info.mipLevels = 1;
    // A cube view needs six layers, and a cube array of one cube needs the same six.
    info.arrayLayers = cube ? 6 : 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    info.flags = cube ? VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT : 0;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (vkCreateImage(vkDevice(), &info, nullptr, &dummy.image) != VK_SUCCESS)
        return false;
    if (!vulkanAllocateImage(dummy.image, dummy.memory))
        return false;
    auto view = vkStruct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
    view.image = dummy.image;
    view.viewType = vulkanViewType(kind);
    view.format = info.format;
    view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, info.arrayLayers};
    if (vkCreateImageView(vkDevice(), &view, nullptr, &dummy.view) != VK_SUCCESS)
        return false;
    // Dummies read as zero, never as leftovers.
    vulkanInitImageLayout(dummy.sync, dummy.image, VK_IMAGE_ASPECT_COLOR_BIT);
    // Declared before the clear is recorded, so that the clear is the write which the two reads
    // below wait for.
    vulkanUse(dummy.sync, VulkanUse::TransferWrite);
    VkCommandBuffer cmd = vulkanTransfer();
    VkClearColorValue zero = {};
    VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, info.arrayLayers};
    vkCmdClearColorImage(cmd, dummy.image, VK_IMAGE_LAYOUT_GENERAL, &zero, 1, &range);
    // Later reads come from any shader stage.
    vulkanUse(dummy.sync, VulkanUse::GraphicsRead);
    // GraphicsRead covers only the vertex and fragment stages, so compute is declared separately.
    // vulkanDummyImageView hands out the bare view without its sync state, so the clear has to be
    // made visible to all three stages here.
    vulkanUse(dummy.sync, VulkanUse::ComputeRead);
    return true;
}

// Handles are checked and reset one by one, so this also works when only some dummies were
// created, and they can be created anew afterwards. Views go before the image or buffer they refer
// to. Vulkan requires that the GPU no longer uses any of them.
void destroyDummies()
{
    for (auto& row : sDummyImages) {
        for (DummyImage& d : row) {
            if (d.view)
                vkDestroyImageView(vkDevice(), d.view, nullptr);
            if (d.image)
                vkDestroyImage(vkDevice(), d.image, nullptr);
            if (d.memory)
                vulkanFreeMemory(d.memory);
            d = DummyImage();
        }
    }
    for (VkBufferView& v : sDummyTexel) {
        if (v)
            vkDestroyBufferView(vkDevice(), v, nullptr);
        v = VK_NULL_HANDLE;
    }
    if (sDummyBuffer.buffer) {
        vkDestroyBuffer(vkDevice(), sDummyBuffer.buffer, nullptr);
        vulkanFreeMemory(sDummyBuffer.memory);
        sDummyBuffer = VulkanBufferAllocation();
    }
    if (sDebugNullBuffer.buffer) {
        vkDestroyBuffer(vkDevice(), sDebugNullBuffer.buffer, nullptr);
        vulkanFreeMemory(sDebugNullBuffer.memory);
        sDebugNullBuffer = VulkanBufferAllocation();
    }
    sDebugNullSync = VulkanSyncState();
    if (sDummySampler)
        vkDestroySampler(vkDevice(), sDummySampler, nullptr);
    sDummySampler = VK_NULL_HANDLE;
}

// Writes one array element of the binding that belongs to the kind. Cube arrays have no binding in
// the table and are ignored, as are a missing table, a slot past the capacity and a null view. It
// does not mark the slot as rewritten, so the dummy fill can use it too.
void writeGlobalImage(uint32_t slot, VulkanViewKind kind, VkImageView view)
{
    if (!sGlobalSet || slot >= sGlobalCapacity || !view)
        return;
    uint32_t binding = kGlobalTex2D;
    switch (kind) {
    case VulkanViewKind::Tex2DArray: binding = kGlobalTex2DArray; break;
    case VulkanViewKind::Tex3D: binding = kGlobalTex3D; break;
    case VulkanViewKind::Cube: binding = kGlobalCube; break;
    case VulkanViewKind::CubeArray: return;
    default: break;
    }
    // The layout named here must be the one the image is in when a shader reads it; images are
    // kept in GENERAL, so the descriptor needs no update later.
    VkDescriptorImageInfo image{VK_NULL_HANDLE, view, VK_IMAGE_LAYOUT_GENERAL};
    auto write = vkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
    write.dstSet = sGlobalSet;
    write.dstBinding = binding;
    write.dstArrayElement = slot;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    write.pImageInfo = &image;
    vkUpdateDescriptorSets(vkDevice(), 1, &write, 0, nullptr);
}

void writeGlobalTexelBuffer(uint32_t slot, VkBufferView view)
{
    if (!sGlobalSet || slot >= sGlobalCapacity || !view)
        return;
    auto write = vkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
    write.dstSet = sGlobalSet;
    write.dstBinding = kGlobalTexelBuffer;
    write.dstArrayElement = slot;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER;
    write.pTexelBufferView = &view;
    vkUpdateDescriptorSets(vkDevice(), 1, &write, 0, nullptr);
}

// A slot handed back by a caller's range can be given out and written again before the
// GPU is done with its old resource; the deferred fill must then leave the new views.
void markSlotRewritten(uint32_t slot, uint32_t bindings)
{
    // The whole queue is searched because a slot can wait in it more than once, and each of those
    // entries would otherwise overwrite the new view.
    for (PendingFree& pending : sPendingFree) {
        if (pending.slot == slot)
            pending.rewritten |= bindings;
    }
}

// Points the slot at dummies except for the bindings in `keep`. With keep = kSlotCube (8) the 2D,
// 2D array, 3D and texel buffer bindings are replaced and the cube view stays.
void fillSlotWithDummies(uint32_t slot, uint32_t keep = 0)
{
    if (!sGlobalSet || slot >= sGlobalCapacity)
        return;
    const VulkanViewKind kinds[4] = {VulkanViewKind::Tex2D, VulkanViewKind::Tex2DArray,
                                     VulkanViewKind::Tex3D, VulkanViewKind::Cube};
    for (int k = 0; k < 4; ++k) {
        if (!(keep & (1u << k)))
            writeGlobalImage(slot, kinds[k], vulkanDummyImageView(kinds[k], VulkanNumeric::Float, false));
    }
    if (!(keep & kSlotTexelBuffer))
        writeGlobalTexelBuffer(slot, vulkanDummyTexelView(VulkanNumeric::Uint, false));
}

void onCommit(uint64_t completed)
{
    // With entries stamped 7, 7 and 9 and completed at 8, the first two are handled and the third
    // waits for a later commit.
    while (!sPendingFree.empty() && sPendingFree.front().value <= completed) {
        // The slot's old views are about to be destroyed: point it at dummies first.
        fillSlotWithDummies(sPendingFree.front().slot, sPendingFree.front().rewritten);
        // Done after the fill, so a slot is back in the allocator only when its old views are gone
        // from the table.
        if (sPendingFree.front().release)
            sGlobalSlots.deallocate(sPendingFree.front().slot, 1);
        sPendingFree.pop_front();
    }
}

// Slots handed out stay below the table's capacity (the bitmap grows in whole bytes and
// may hold a few more) and below a test's limit.
uint32_t usableSlots()
{
    return sGlobalSlotLimit ? std::min(sGlobalSlotLimit, sGlobalCapacity) : sGlobalCapacity;
}

// Finds a run of `count` neighbouring slots and enlarges the bitmap when needed; returns kInvalid
// when no run fits below the usable limit.
uint32_t allocateInTable(uint32_t count)
{
    auto grow = [&](uint32_t wanted) {
        const uint32_t capacity = sGlobalSlots.slotCount();
        // Growth by half is raised to the wanted count if that is more. From 2048 slots a request
        // for 10 grows to 3072, while one for 1500 grows to 3548. Both are then capped at the
        // table's capacity, since no descriptors exist beyond it.
        uint32_t target = capacity + capacity / 2;
        if (target - capacity < wanted)
            target = capacity + wanted;
        target = std::min(target, sGlobalCapacity);
        sGlobalSlots.resize(target);
    };
    if (sGlobalSlots.freeCount < count)
        grow(count);
    uint32_t first = sGlobalSlots.allocate(count);
    // Enough free slots in total does not mean enough in a row. When fragmentation defeats the
    // first try, growing adds new slots at the end and the search runs once more.
    if (first == BitmapAllocator::kInvalid) {
        grow(count);
        first = sGlobalSlots.allocate(count);
    }
    // First fit gives the lowest run that fits: one ending past the usable slots means
    // none fits below them.
    if (first != BitmapAllocator::kInvalid && first + count > usableSlots()) {
        sGlobalSlots.deallocate(first, count);
        first = BitmapAllocator::kInvalid;
    }
    return first;
}

// Sizes the table from the device limits, then creates layout, pool and the single set. On failure
// the handles made so far stay in the globals for vulkanBindingInit to destroy.
bool createGlobalTable()
{
    auto p12 = vkStruct<VkPhysicalDeviceVulkan12Properties>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_PROPERTIES);
    auto p = vkStruct<VkPhysicalDeviceProperties2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2);
    p.pNext = &p12;
    vkGetPhysicalDeviceProperties2(vulkan_device->physical, &p);
    // Four image arrays share the per-stage sampled-image limit.
    uint32_t capacity = kGlobalMaxCapacity;
    // A device that allows 16384 sampled images per stage gets 16384 / 4 = 4096 slots.
    capacity = std::min(capacity, p12.maxPerStageDescriptorUpdateAfterBindSampledImages / 4);
    capacity = std::min(capacity, p12.maxDescriptorSetUpdateAfterBindSampledImages / 4);
    // This limit counts the resources of a stage together, so dividing by eight leaves room beside
    // the four image arrays and the texel buffer array.
    capacity = std::min(capacity, p12.maxPerStageUpdateAfterBindResources / 8);
    // A table this small is refused, and vulkanBindingInit carries on without one.
    if (capacity < 16)
        return false;

    VkDescriptorSetLayoutBinding bindings[kGlobalBindingCount] = {};
    VkDescriptorBindingFlags flags[kGlobalBindingCount];
    for (uint32_t i = 0; i < kGlobalBindingCount; ++i) {
        bindings[i].binding = i;
        bindings[i].descriptorType =
            i == kGlobalTexelBuffer ? VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER : VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
        bindings[i].descriptorCount = capacity;
        bindings[i].stageFlags = VK_SHADER_STAGE_ALL_GRAPHICS | VK_SHADER_STAGE_COMPUTE_BIT;
        // The flags let slots change while the set is in use: writes after the set was bound,
        // slots left unwritten as long as no shader reads them, and updates of slots that pending
        // work does not touch. Without them every new resource would have to wait for the GPU.
        flags[i] = VK_DESCRIPTOR_BINDING_UPDATE_AFTER_BIND_BIT | VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT |
                   VK_DESCRIPTOR_BINDING_UPDATE_UNUSED_WHILE_PENDING_BIT;
    }
    auto flagInfo = vkStruct<VkDescriptorSetLayoutBindingFlagsCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_BINDING_FLAGS_CREATE_INFO);
    flagInfo.bindingCount = kGlobalBindingCount;
    flagInfo.pBindingFlags = flags;
    auto layout = vkStruct<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
    layout.pNext = &flagInfo;
    // Vulkan demands this flag when a binding may be updated after binding, and the pool the set
    // comes from needs the matching flag below.
    layout.flags = VK_DESCRIPTOR_SET_LAYOUT_CREATE_UPDATE_AFTER_BIND_POOL_BIT;
    layout.bindingCount = kGlobalBindingCount;
    layout.pBindings = bindings;
    if (vkCreateDescriptorSetLayout(vkDevice(), &layout, nullptr, &sGlobalLayout) != VK_SUCCESS)
        return false;

    const VkDescriptorPoolSize sizes[] = {
        {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, capacity * 4},
        {VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER, capacity},
    };
    auto poolInfo = vkStruct<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
    poolInfo.flags = VK_DESCRIPTOR_POOL_CREATE_UPDATE_AFTER_BIND_BIT;
    poolInfo.maxSets = 1;
    poolInfo.poolSizeCount = 2;
    poolInfo.pPoolSizes = sizes;
    if (vkCreateDescriptorPool(vkDevice(), &poolInfo, nullptr, &sGlobalPool) != VK_SUCCESS)
        return false;
    auto alloc = vkStruct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
    alloc.descriptorPool = sGlobalPool;
    alloc.descriptorSetCount = 1;
    alloc.pSetLayouts = &sGlobalLayout;
    if (vkAllocateDescriptorSets(vkDevice(), &alloc, &sGlobalSet) != VK_SUCCESS)
        return false;
    // Set only after every step has succeeded; until then the capacity is 0 and slot writes are
    // refused.
    sGlobalCapacity = capacity;
    return true;
}

} // namespace

VkImageViewType vulkanViewType(VulkanViewKind kind)
{
    switch (kind) {
    case VulkanViewKind::Tex2DArray: return VK_IMAGE_VIEW_TYPE_2D_ARRAY;
    case VulkanViewKind::Tex3D: return VK_IMAGE_VIEW_TYPE_3D;
    case VulkanViewKind::Cube: return VK_IMAGE_VIEW_TYPE_CUBE;
    case VulkanViewKind::CubeArray: return VK_IMAGE_VIEW_TYPE_CUBE_ARRAY;
    default: return VK_IMAGE_VIEW_TYPE_2D;
    }
}

// The order matters: the dummy buffer must exist before the table, because filling slot 0 creates
// a texel view on it. Failing to create the debug layout, dummy buffers or sampler ends the
// start-up, while failing to create the table only leaves the backend without one.
bool vulkanBindingInit()
{
    // Debug buffer set.
    VkDescriptorSetLayoutBinding debug{};
    debug.binding = 0;
    debug.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    debug.descriptorCount = 1;
    debug.stageFlags = VK_SHADER_STAGE_ALL_GRAPHICS | VK_SHADER_STAGE_COMPUTE_BIT;
    auto debugInfo = vkStruct<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
    debugInfo.bindingCount = 1;
    debugInfo.pBindings = &debug;
    if (vkCreateDescriptorSetLayout(vkDevice(), &debugInfo, nullptr, &sDebugLayout) != VK_SUCCESS) {
        RUX_ERROR("cannot create the debug set layout");
        return false;
    }

    // The usage flags cover uniform, storage and both texel buffer kinds, so this one buffer can
    // stand in for a missing buffer of any of them.
    if (!sDummyBuffer.create(256,
                             VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT |
                                 VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT |
                                 VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT,
                             VulkanMemoryKind::Upload)) {
        RUX_ERROR("cannot create the dummy buffer");
        return false;
    }
    memset(sDummyBuffer.mapped, 0, 256);
    if (!sDebugNullBuffer.create(16, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, VulkanMemoryKind::Upload)) {
        RUX_ERROR("cannot create the empty debug buffer");
        return false;
    }
    memset(sDebugNullBuffer.mapped, 0, 16);
    auto sampler = vkStruct<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
    sampler.magFilter = sampler.minFilter = VK_FILTER_NEAREST;
    sampler.addressModeU = sampler.addressModeV = sampler.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sampler.maxLod = VK_LOD_CLAMP_NONE;
    if (vkCreateSampler(vkDevice(), &sampler, nullptr, &sDummySampler) != VK_SUCCESS) {
        RUX_ERROR("cannot create the dummy sampler");
        return false;
    }

    if (vulkan_device->descriptorIndexing) {
        if (!createGlobalTable()) {
            RUX_ERROR("cannot create the global resource table");
            // createGlobalTable may have stopped at any step, so each handle is checked. Clearing
            // sGlobalLayout makes the code below create the empty layout, and a null sGlobalSet
            // turns the global functions into no-ops.
            if (sGlobalPool)
                vkDestroyDescriptorPool(vkDevice(), sGlobalPool, nullptr);
            if (sGlobalLayout)
                vkDestroyDescriptorSetLayout(vkDevice(), sGlobalLayout, nullptr);
            sGlobalPool = VK_NULL_HANDLE;
            sGlobalLayout = VK_NULL_HANDLE;
            sGlobalSet = VK_NULL_HANDLE;
            sGlobalCapacity = 0;
        } else {
            // A device with fewer than 2048 slots starts at its full capacity; on others the
            // bitmap grows on demand in allocateInTable.
            sGlobalSlots.resize(std::min(kGlobalInitialSlots, sGlobalCapacity));
            // Slot 0 is taken for good: a zero index never reaches a live resource.
            const uint32_t first = sGlobalSlots.allocate(1);
            // Gives slot 0 valid zero descriptors in each binding, so a shader that reads index 0
            // gets zeros.
            fillSlotWithDummies(first);
        }
    }
    if (!sGlobalLayout) {
        // Pipeline layouts always have three sets; without a table set 1 is empty.
        auto empty = vkStruct<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
        vkCreateDescriptorSetLayout(vkDevice(), &empty, nullptr, &sGlobalLayout);
    }
    // From here on each commit drains the finished part of sPendingFree.
    vulkanAddCommitHook(onCommit);
    return switchDrawPool();
}

// The GPU must have finished all work, as everything is destroyed without a check of submission
// numbers. Destroying a pool also frees its sets, so neither the draw sets nor the global set are
// freed one by one.
void vulkanBindingShutdown()
{
    for (DrawPool& pool : sPools)
        vkDestroyDescriptorPool(vkDevice(), pool.pool, nullptr);
    sPools.clear();
    sCurrentPool = -1;
    for (ConstantBuffer* buffer : sConstants) {
        vkDestroyBuffer(vkDevice(), buffer->allocation.buffer, nullptr);
        vulkanFreeMemory(buffer->allocation.memory);
        delete buffer;
    }
    sConstants.clear();
    sCurrentConstants = -1;
    destroyDummies();
    if (sGlobalPool)
        vkDestroyDescriptorPool(vkDevice(), sGlobalPool, nullptr);
    if (sGlobalLayout)
        vkDestroyDescriptorSetLayout(vkDevice(), sGlobalLayout, nullptr);
    if (sDebugLayout)
        vkDestroyDescriptorSetLayout(vkDevice(), sDebugLayout, nullptr);
    sGlobalPool = VK_NULL_HANDLE;
    sGlobalLayout = sDebugLayout = VK_NULL_HANDLE;
    sGlobalSet = VK_NULL_HANDLE;
    sGlobalCapacity = 0;
    // Destroying and rebuilding in place brings the allocator back to its initial state. A live
    // object has to be there again, because the static's destructor still runs at program exit.
    sGlobalSlots.~BitmapAllocator();
    new (&sGlobalSlots) BitmapAllocator();
    sPendingFree.clear();
}

// Without a table this returns the empty layout for set 1, while vulkanGlobalSet returns null;
// test the set, not the layout, to learn whether a table exists.
VkDescriptorSetLayout vulkanGlobalSetLayout() { return sGlobalLayout; }
VkDescriptorSetLayout vulkanDebugSetLayout() { return sDebugLayout; }
VkDescriptorSet vulkanGlobalSet() { return sGlobalSet; }
uint32_t vulkanGlobalCapacity() { return sGlobalCapacity; }
uint32_t vulkanDescriptorPoolCount() { return (uint32_t)sPools.size(); }
uint32_t vulkanConstantBufferCount() { return (uint32_t)sConstants.size(); }
const BitmapAllocator& vulkanGlobalSlots() { return sGlobalSlots; }

// A ticket holds as long as its pool exists, has not been reset and the destruction epoch has not
// moved. A ticket from generation 3 fails once the pool is reset to generation 4, and the caller
// has to allocate and write a new set.
bool vulkanReuseSet(const VulkanSetTicket& ticket)
{
    if (ticket.pool >= sPools.size() || sPools[ticket.pool].generation != ticket.generation ||
        ticket.epoch != vulkanDestructionEpoch())
        return false;
    // Extends the pool's life to the submission being recorded; otherwise switchDrawPool could
    // reset it while that work still reads the reused set.
    sPools[ticket.pool].lastUse = vulkanNextValue();
    return true;
}

// Takes a set from the current pool and moves to another when it is full. Two attempts are enough:
// the second runs on a new or freshly reset pool, so if that is also too small the layout can not
// fit at all. The ticket is written only on success.
VkDescriptorSet vulkanAllocateSet(VkDescriptorSetLayout layout, VulkanSetTicket* ticket)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (sCurrentPool < 0 && !switchDrawPool())
            return VK_NULL_HANDLE;
        // The count is checked by hand because a driver may let more than maxSets through.
        if (sPools[(size_t)sCurrentPool].sets >= kSetsPerPool && !switchDrawPool())
            return VK_NULL_HANDLE;
        // Taken anew in each attempt, since switchDrawPool may append to sPools and move its
        // elements.
        DrawPool& pool = sPools[(size_t)sCurrentPool];
        auto info = vkStruct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
        info.descriptorPool = pool.pool;
        info.descriptorSetCount = 1;
        info.pSetLayouts = &layout;
        VkDescriptorSet set = VK_NULL_HANDLE;
        const VkResult result = vkAllocateDescriptorSets(vkDevice(), &info, &set);
        if (result == VK_SUCCESS) {
            pool.lastUse = vulkanNextValue();
            ++pool.sets;
            if (ticket)
                *ticket = {(uint32_t)sCurrentPool, pool.generation, vulkanDestructionEpoch()};
            return set;
        }
        // Only a lack of room is cured by another pool. Other errors, such as running out of
        // device memory, are reported and given up on.
        if (result != VK_ERROR_OUT_OF_POOL_MEMORY && result != VK_ERROR_FRAGMENTED_POOL) {
            vulkanCheckResult(result, "vulkanAllocateSet", __LINE__);
            return VK_NULL_HANDLE;
        }
        if (!switchDrawPool())
            return VK_NULL_HANDLE;
    }
    RUX_ERROR("descriptor set does not fit in an empty pool");
    return VK_NULL_HANDLE;
}

// Copies constants into mapped memory and returns the buffer and offset to bind. Data is only
// appended within a buffer, so earlier draws of the same frame keep their values. The length check
// comes first because larger data would not fit even in an empty buffer.
bool vulkanStageConstants(const void* data, uint32_t length, VkBuffer& buffer, uint32_t& offset)
{
    if (length > kConstantBufferSize) {
        RUX_ERRORF("constant data of %u bytes exceeds the staging buffer size", length);
        return false;
    }
    auto makeBuffer = [&]() -> bool {
        auto* b = new ConstantBuffer();
        if (!b->allocation.create(kConstantBufferSize, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT,
                                  VulkanMemoryKind::Upload)) {
            delete b;
            return false;
        }
        sConstants.push_back(b);
        sCurrentConstants = (int)sConstants.size() - 1;
        return true;
    };
    if (sCurrentConstants < 0 && !makeBuffer())
        return false;
    ConstantBuffer* current = sConstants[(size_t)sCurrentConstants];
    // At cursor 524032 a piece of 256 bytes still fits exactly, while 300 bytes would end at
    // 524332 and move to another buffer. The sum can not overflow, as both parts are at most
    // 524288.
    if (current->cursor + length > kConstantBufferSize) {
        current->cursor = 0;
        // Stamped with the next submission, not the last one, because commands recorded but not
        // yet submitted may refer to this buffer.
        current->fenceValue = vulkanNextValue();
        const uint64_t completed = vulkanCompleted();
        int found = -1;
        for (size_t i = 0; i < sConstants.size(); ++i) {
            if ((int)i != sCurrentConstants && sConstants[i]->fenceValue <= completed) {
                found = (int)i;
                break;
            }
        }
        if (found >= 0)
            sCurrentConstants = found;
        else if (!makeBuffer())
            return false;
        current = sConstants[(size_t)sCurrentConstants];
        current->cursor = 0;
    }
    // With length 0 the data pointer is not touched, so it may be null.
    if (length)
        memcpy((uint8_t*)current->allocation.mapped + current->cursor, data, length);
    buffer = current->allocation.buffer;
    offset = current->cursor;
    // Rounds up to the next step: 300 bytes take (300 + 255) / 256 * 256 = 512.
    current->cursor += (length + kConstantStep - 1) / kConstantStep * kConstantStep;
    if (!length)
        current->cursor += kConstantStep; // an empty stage still gets a slot of its own
    return true;
}

// Returns the first slot of a run, or kInvalid when there is no table, the count is 0 or nothing
// fits. The slots are not written here: they hold what was there before, or nothing if the bitmap
// has just grown, until the caller writes its views.
uint32_t vulkanAllocateGlobalBindings(uint32_t count)
{
    if (!sGlobalSet || count == 0)
        return BitmapAllocator::kInvalid;
    uint32_t first = allocateInTable(count);
    if (first == BitmapAllocator::kInvalid && !sPendingFree.empty()) {
        // A dropped resource's slot comes back only once a submission has passed it, and
        // a caller that makes and drops resources without drawing (a script reading
        // thousands of files) submits nothing: finish the work recorded so far, so the
        // slots it held come back now, rather than refusing with the table full of dead
        // resources.
        vulkanFinish();
        // Handles the entries that finishing has completed, so their slots are free before the
        // second try.
        onCommit(vulkanCompleted());
        first = allocateInTable(count);
    }
    if (first == BitmapAllocator::kInvalid)
        RUX_ERRORF("global resource table is full (%u slots)", usableSlots());
    return first;
}

void vulkanLimitGlobalSlotsForTests(uint32_t slots) { sGlobalSlotLimit = slots; }

// Returns the range at once, without waiting for the GPU or writing dummies. The old views in it
// are dealt with by entries queued with release off, which may run after the slots already belong
// to someone else.
void vulkanDeallocateGlobalBindings(uint32_t first, uint32_t count)
{
    sGlobalSlots.deallocate(first, count);
}

// The stamp is the next submission because commands being recorded may still read the slot. Until
// that submission completes, the old views have to stay alive.
void vulkanUnstageGlobalBinding(uint32_t slot, bool release)
{
    if (slot == BitmapAllocator::kInvalid || !sGlobalSet)
        return;
    sPendingFree.push_back({slot, vulkanNextValue(), release});
}

// The entry point for real resources: it marks the binding in waiting entries before writing,
// which the dummy fill must not do. Only the binding of this kind is marked. If slot 5 held a 2D
// view and now gets a cube, the later fill still replaces the stale 2D view.
void vulkanWriteGlobalImage(uint32_t slot, VulkanViewKind kind, VkImageView view)
{
    if (!sGlobalSet || slot >= sGlobalCapacity || !view)
        return;
    switch (kind) {
    case VulkanViewKind::Tex2DArray: markSlotRewritten(slot, kSlotTex2DArray); break;
    case VulkanViewKind::Tex3D: markSlotRewritten(slot, kSlotTex3D); break;
    case VulkanViewKind::Cube: markSlotRewritten(slot, kSlotCube); break;
    case VulkanViewKind::CubeArray: return;
    default: markSlotRewritten(slot, kSlotTex2D); break;
    }
    writeGlobalImage(slot, kind, view);
}

void vulkanWriteGlobalTexelBuffer(uint32_t slot, VkBufferView view)
{
    if (!sGlobalSet || slot >= sGlobalCapacity || !view)
        return;
    markSlotRewritten(slot, kSlotTexelBuffer);
    writeGlobalTexelBuffer(slot, view);
}

// Creates the dummy on first request, which records a clear, so that call needs a state in which
// transfer commands can be recorded. Returns null for values out of range or when creation fails.
VkImageView vulkanDummyImageView(VulkanViewKind kind, VulkanNumeric numeric, bool)
{
    if (kind >= VulkanViewKind::Count || numeric >= VulkanNumeric::Count)
        return VK_NULL_HANDLE;
    // Without the device feature a cube array view can not be created, so the plain cube dummy
    // takes its place.
    if (kind == VulkanViewKind::CubeArray && !vulkan_device->imageCubeArray)
        kind = VulkanViewKind::Cube;
    DummyImage& dummy = sDummyImages[(int)kind][(int)numeric];
    if (!dummy.view && !createDummyImage(dummy, kind, numeric))
        RUX_ERROR("cannot create a dummy image");
    return dummy.view;
}

VkSampler vulkanDummySampler() { return sDummySampler; }
VkBuffer vulkanDummyBuffer() { return sDummyBuffer.buffer; }
VkBuffer vulkanDebugNullBuffer() { return sDebugNullBuffer.buffer; }
VulkanSyncState& vulkanDebugNullSync() { return sDebugNullSync; }
const uint32_t* vulkanDebugNullWords() { return (const uint32_t*)sDebugNullBuffer.mapped; }

// The view spans the whole 256-byte dummy buffer, which at 16 bytes per texel gives 16 zero
// texels.
VkBufferView vulkanDummyTexelView(VulkanNumeric numeric, bool)
{
    if (numeric >= VulkanNumeric::Count)
        return VK_NULL_HANDLE;
    VkBufferView& view = sDummyTexel[(int)numeric];
    if (!view) {
        auto info = vkStruct<VkBufferViewCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_VIEW_CREATE_INFO);
        info.buffer = sDummyBuffer.buffer;
        info.format = numericFormat(numeric, true);
        info.offset = 0;
        info.range = VK_WHOLE_SIZE;
        if (vkCreateBufferView(vkDevice(), &info, nullptr, &view) != VK_SUCCESS) {
            // Kept null after a failure, so the next request tries again and callers can test the
            // result.
            view = VK_NULL_HANDLE;
            RUX_ERROR("cannot create a dummy texel buffer view");
        }
    }
    return view;
}

} // namespace rux
