/*
 * Keeps one driver pipeline cache for the device and moves its contents to and from a file. Init
 * installs an empty cache; a load reads the file, checks that its header names this device, then
 * swaps in a cache filled from it. A save asks the driver for the bytes and writes them out. All
 * of them share the one handle in sCache, so init or a successful load must come before a save,
 * which returns false without a cache.
 */
#include "rux/src/vulkan/VulkanPipelineCache.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/AtomicFile.h"
#include "rux/src/Callback.h"
#include "rux/src/vulkan/VulkanCore.h"

namespace rux {

namespace {

VkPipelineCache sCache = VK_NULL_HANDLE;
// Far above what a session's pipelines take; a larger file is not ours.
constexpr long kMaxFileBytes = 512l * 1024 * 1024;

bool createCache(const void* data, size_t size)
{
    auto info = vkStruct<VkPipelineCacheCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO);
    info.initialDataSize = size;
    info.pInitialData = data;
    VkPipelineCache cache = VK_NULL_HANDLE;
    // The new cache is made before the old one is destroyed, so a failure keeps the one in use.
    if (vkCreatePipelineCache(vkDevice(), &info, nullptr, &cache) != VK_SUCCESS)
        return false;
    if (sCache)
        vkDestroyPipelineCache(vkDevice(), sCache, nullptr);
    sCache = cache;
    return true;
}

// The header every Vulkan pipeline cache starts with, checked before the driver sees
// the data.
bool headerMatches(const std::vector<uint8_t>& data)
{
    if (data.size() < sizeof(VkPipelineCacheHeaderVersionOne))
        return false;
    VkPipelineCacheHeaderVersionOne header;
    memcpy(&header, data.data(), sizeof(header));
    const VkPhysicalDeviceProperties& p = vulkan_device->properties;
    // The header states its own length, which must cover the known fields and fit inside the data.
    return header.headerSize >= sizeof(header) && header.headerSize <= data.size() &&
           header.headerVersion == VK_PIPELINE_CACHE_HEADER_VERSION_ONE && header.vendorID == p.vendorID &&
           header.deviceID == p.deviceID && memcmp(header.pipelineCacheUUID, p.pipelineCacheUUID, VK_UUID_SIZE) == 0;
}

} // namespace

bool vulkanPipelineCacheInit() { return createCache(nullptr, 0); }

void vulkanPipelineCacheShutdown()
{
    if (sCache)
        vkDestroyPipelineCache(vkDevice(), sCache, nullptr);
    sCache = VK_NULL_HANDLE;
}

VkPipelineCache vulkanPipelineCache() { return sCache; }

bool vulkanPipelineCacheLoad(const char* path)
{
    if (!vulkan_device || !path)
        return false;
    FILE* file = fopen(path, "rb");
    if (!file)
        return false;
    std::vector<uint8_t> data;
    bool ok = fseek(file, 0, SEEK_END) == 0;
    // ftell gives -1 on failure; the test for a positive size rejects that as well as an empty
    // file.
    const long size = ok ? ftell(file) : -1;
    ok = ok && size > 0 && size <= kMaxFileBytes && fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        data.resize((size_t)size);
        ok = fread(data.data(), 1, data.size(), file) == data.size();
    }
    fclose(file);
    if (!ok || !headerMatches(data))
        return false;
    return createCache(data.data(), data.size());
}

bool vulkanPipelineCacheSave(const char* path)
{
    if (!vulkan_device || !sCache || !path)
        return false;
    // The first call asks for the size and the second fills the buffer and may lower size, so the
    // write below takes size and not data.size().
    size_t size = 0;
    if (vkGetPipelineCacheData(vkDevice(), sCache, &size, nullptr) != VK_SUCCESS || !size)
        return false;
    std::vector<uint8_t> data(size);
    if (vkGetPipelineCacheData(vkDevice(), sCache, &size, data.data()) != VK_SUCCESS)
        return false;
    // A unique temporary name: two copies of the program (or two tests) may save at once.
    if (!qorv::writeFileAtomic(path, data.data(), size)) {
        RUX_ERRORF("cannot write the pipeline cache %s", path);
        return false;
    }
    return true;
}

} // namespace rux

#include "rux/src/vulkan/VulkanPipelineCacheFile.h"

namespace rux {

bool vulkanLoadPipelineCacheFile(const char* path) { return vulkanPipelineCacheLoad(path); }
bool vulkanSavePipelineCacheFile(const char* path) { return vulkanPipelineCacheSave(path); }

} // namespace rux
