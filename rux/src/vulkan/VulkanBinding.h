#pragma once

// Where shader resources come from at a draw:
//   set 0, per pipeline layout: each stage's constant buffer b0 as a dynamic uniform
//          buffer (its data staged into the constant ring), its t, s and u registers;
//          allocated per draw from a ring of descriptor pools;
//   set 1, shared: the global (bindless) table, one partially bound, update-after-bind
//          array per resource kind, every kind indexed by the same slot numbers;
//   set 2, shared: the shader debugger's buffer.
// Unbound entries are reported by the caller and then filled with dummy descriptors.

#include <vulkan/vulkan.h>

#include <cstdint>

#include "rux/src/BitmapAllocator.h"

namespace rux {

struct VulkanSyncState;

// The kinds of image the shaders declare; views are made per kind.
enum class VulkanViewKind : uint8_t { Tex2D, Tex2DArray, Tex3D, Cube, CubeArray, Count };

// The component type a shader reads from an image or texel buffer.
enum class VulkanNumeric : uint8_t { Float, Uint, Sint, Count };

// Bindings of the global table (set 1).
enum VulkanGlobalBinding : uint32_t {
    kGlobalTex2D = 0,
    kGlobalTex2DArray = 1,
    kGlobalTex3D = 2,
    kGlobalCube = 3,
    kGlobalTexelBuffer = 4,
    kGlobalBindingCount = 5,
};

bool vulkanBindingInit();
void vulkanBindingShutdown();

VkDescriptorSetLayout vulkanGlobalSetLayout();
VkDescriptorSetLayout vulkanDebugSetLayout();
VkDescriptorSet vulkanGlobalSet(); // null when the device has no global table
uint32_t vulkanGlobalCapacity(); // slots the set 1 arrays hold

// Per-draw sets: a ring of pools recycled once the GPU passed their last use.
// The ticket tells later whether the set still exists (vulkanReuseSet).
struct VulkanSetTicket {
    uint32_t pool = 0;
    uint64_t generation = 0; // of the pool: advances at every reset
    uint64_t epoch = 0; // of destructions: a set naming a destroyed object is not reused
};
VkDescriptorSet vulkanAllocateSet(VkDescriptorSetLayout layout, VulkanSetTicket* ticket = nullptr);
// True when the set of the ticket still exists and names no destroyed object; its pool
// is then kept until the GPU has passed the submission open now.
bool vulkanReuseSet(const VulkanSetTicket& ticket);
uint32_t vulkanDescriptorPoolCount();

// Copies constants into the ring (256-byte steps, 512 KiB buffers). Returns false when
// the data cannot be staged.
bool vulkanStageConstants(const void* data, uint32_t length, VkBuffer& buffer, uint32_t& offset);
uint32_t vulkanConstantBufferCount();

// Global table slots.
// The first slot of a run of count, or 0xFFFFFFFF (reported) when the table holds no such
// run even after the slots of dropped resources came back: when none is free the work
// recorded so far is submitted and waited for, so those slots return at once.
uint32_t vulkanAllocateGlobalBindings(uint32_t count);
// Tests: only slots below `slots` are handed out (0 lifts the limit).
void vulkanLimitGlobalSlotsForTests(uint32_t slots);
void vulkanDeallocateGlobalBindings(uint32_t first, uint32_t count);
// Once the GPU passed the submission open now, the slot gets dummy descriptors and,
// with release, goes back to the allocator (without, it stays reserved for its owner).
void vulkanUnstageGlobalBinding(uint32_t slot, bool release = true);
// Writes an image view into the image array of its kind, or a texel buffer view, at slot.
void vulkanWriteGlobalImage(uint32_t slot, VulkanViewKind kind, VkImageView view);
void vulkanWriteGlobalTexelBuffer(uint32_t slot, VkBufferView view);
const BitmapAllocator& vulkanGlobalSlots();

// Dummies for unbound entries.
VkImageView vulkanDummyImageView(VulkanViewKind kind, VulkanNumeric numeric, bool storage);
VkSampler vulkanDummySampler();
VkBuffer vulkanDummyBuffer(); // uniform and storage
VkBufferView vulkanDummyTexelView(VulkanNumeric numeric, bool storage);
// What the debug buffer (set 2) names while no debug output is bound: four zero words,
// so its capacity is 0 and the debug-print helpers write nothing. Kept apart from the
// dummy buffer, which unbound load/store registers may scribble on.
VkBuffer vulkanDebugNullBuffer();
VulkanSyncState& vulkanDebugNullSync();
// Its four words as the GPU left them (tests check that nothing wrote them).
const uint32_t* vulkanDebugNullWords();

VkImageViewType vulkanViewType(VulkanViewKind kind);

} // namespace rux
