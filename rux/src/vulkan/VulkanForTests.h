#pragma once

// The backend as test programs and benches see it: only they may include this header, and
// outside the device layer it is the one backend header they may include. Libraries never
// do; they reach the device through the front end (rux/src/*.h), which names no graphics
// API type. Tests use it to boot or skip the device, to count validation reports and to
// look at the halves behind front-end objects (getDelegate()); benches to compare the
// front end with bare API calls.

#include "rux/src/vulkan/VulkanBinding.h"
#include "rux/src/vulkan/VulkanBuffer.h"
#include "rux/src/vulkan/VulkanCommands.h"
#include "rux/src/vulkan/VulkanCore.h"
#include "rux/src/vulkan/VulkanDevice.h"
#include "rux/src/vulkan/VulkanMemory.h"
#include "rux/src/vulkan/VulkanShader.h"
