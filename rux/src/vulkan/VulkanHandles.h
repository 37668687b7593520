#pragma once

// Vulkan handle types for headers that hold them without including Vulkan: the same
// declarations the Vulkan headers make on 64-bit platforms.

typedef struct VkImage_T* VkImage;
typedef struct VkImageView_T* VkImageView;
typedef struct VkBuffer_T* VkBuffer;
typedef struct VkBufferView_T* VkBufferView;
typedef struct VkDeviceMemory_T* VkDeviceMemory;
typedef struct VkSampler_T* VkSampler;
typedef struct VkPipeline_T* VkPipeline;
typedef struct VkPipelineLayout_T* VkPipelineLayout;
typedef struct VkDescriptorSetLayout_T* VkDescriptorSetLayout;
typedef struct VkDescriptorSet_T* VkDescriptorSet;
typedef struct VkShaderModule_T* VkShaderModule;
typedef struct VkQueryPool_T* VkQueryPool;
