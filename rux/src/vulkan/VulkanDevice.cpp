/*
 * Brings up a Vulkan 1.3 instance, picks a physical device and creates a logical device with one
 * graphics and compute queue, noting in the probe how far it got. The instance extension names are
 * read during creation, so they must be set before it. Features are queried into one FeatureChain
 * and enabled through another, and the flags on VulkanDevice record which optional ones were
 * turned on. Creation leaves vulkan_device alone, while destruction clears it if it points to the
 * device being destroyed. The messenger callback feeds a message count that outlives single
 * devices.
 */
#include "rux/src/vulkan/VulkanDevice.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rux/src/Callback.h"
#include "rux/src/vulkan/VulkanCore.h"

namespace rux {

VulkanDevice* vulkan_device = nullptr;

namespace {

// Owned copies of the names. Creation hands their c_str pointers to Vulkan and later looks here
// for the surface extension.
std::vector<std::string> sInstanceExtensions;
// Atomic because Vulkan may run the messenger callback on whichever thread made the call that
// triggered it. Not reset when a device goes away.
std::atomic<uint32_t> sValidationMessages{0};

// Returns VK_FALSE on each path, so the Vulkan call that caused the message is not aborted. The
// last-but-one argument given to reportArgs is 1 for warnings and 0 for errors.
VKAPI_ATTR VkBool32 VKAPI_CALL debugMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                            VkDebugUtilsMessageTypeFlagsEXT types,
                                            const VkDebugUtilsMessengerCallbackDataEXT* data, void*)
{
    // Severity bits grow with seriousness (verbose, info, warning, error), so plain comparisons
    // work as thresholds.
    if (severity < VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT)
        return VK_FALSE;
    const bool warning = severity < VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    const char* message = data && data->pMessage ? data->pMessage : "(no message)";
    // The loader speaks through the same messenger, as general messages: that layers
    // named in VK_INSTANCE_LAYERS are added, for one. Such a warning says nothing about
    // how we use the device, so it is not reported as a validation finding.
    const VkDebugUtilsMessageTypeFlagsEXT checks =
        VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    // Only warnings leave here. An error goes on to be counted and reported, whatever its type
    // bits are.
    if (warning && !(types & checks)) {
        Callback::reportArgs("vulkan loader: %s", __FILE__, "validation", __LINE__, 1, message);
        return VK_FALSE;
    }
    if (!warning)
        sValidationMessages.fetch_add(1);
    Callback::reportArgs("vulkan validation: %s", __FILE__, "validation", __LINE__, warning ? 1 : 0, message);
    return VK_FALSE;
}

bool hasExtension(const std::vector<VkExtensionProperties>& list, const char* name)
{
    for (const VkExtensionProperties& e : list)
        if (strcmp(e.extensionName, name) == 0)
            return true;
    return false;
}

// Adds a name to a ", " separated list in a fixed buffer, which must already be terminated. With
// "dynamicRendering" in it, adding "synchronization2" gives "dynamicRendering, synchronization2".
// When space runs out snprintf cuts the text and still terminates it, so a long list loses its
// tail.
void appendName(char* out, size_t size, const char* name)
{
    const size_t used = strlen(out);
    snprintf(out + used, size - used, "%s%s", used ? ", " : "", name);
}

// Lower is better. The default takes in virtual GPUs and unknown types, which therefore rank
// behind a CPU device.
int typeRank(VkPhysicalDeviceType type)
{
    switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return 0;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return 1;
    case VK_PHYSICAL_DEVICE_TYPE_CPU: return 2;
    default: return 3;
    }
}

// Takes the first family that offers both graphics and compute, since the backend runs on a single
// queue. On failure family keeps its old value, so callers must check the result.
bool findQueueFamily(VkPhysicalDevice physical, uint32_t& family)
{
    uint32_t count = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physical, &count, nullptr);
    std::vector<VkQueueFamilyProperties> families(count);
    vkGetPhysicalDeviceQueueFamilyProperties(physical, &count, families.data());
    // Graphics and compute queues can always transfer.
    const VkQueueFlags need = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT;
    for (uint32_t i = 0; i < count; ++i) {
        if ((families[i].queueFlags & need) == need) {
            family = i;
            return true;
        }
    }
    return false;
}

// Feature structures linked core, 1.2, 1.3, so passing the core one to Vulkan covers all three.
// They start zeroed: a chain used for a query gets filled in by the driver, one used for device
// creation asks for nothing until fields are set.
struct FeatureChain {
    VkPhysicalDeviceFeatures2 core = vkStruct<VkPhysicalDeviceFeatures2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2);
    VkPhysicalDeviceVulkan12Features v12 =
        vkStruct<VkPhysicalDeviceVulkan12Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES);
    VkPhysicalDeviceVulkan13Features v13 =
        vkStruct<VkPhysicalDeviceVulkan13Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES);

    FeatureChain()
    {
        core.pNext = &v12;
        v12.pNext = &v13;
    }
    // A copy's pNext pointers would still lead into the source object, so copying is ruled out.
    FeatureChain(const FeatureChain&) = delete;
};

// What the global table's arrays need: the descriptor-indexing set, and indexing the
// arrays (sampled images and texel buffers) with values computed in the shader.
bool descriptorIndexingSet(const VkPhysicalDeviceFeatures& core, const VkPhysicalDeviceVulkan12Features& f)
{
    // All or nothing. The same ten features are switched on one by one in vulkanCreateDevice; a
    // feature added here has to be added there too, or the table would rely on something that was
    // never enabled.
    return core.shaderSampledImageArrayDynamicIndexing && f.shaderUniformTexelBufferArrayDynamicIndexing &&
           f.descriptorIndexing && f.runtimeDescriptorArray && f.descriptorBindingPartiallyBound &&
           f.descriptorBindingSampledImageUpdateAfterBind &&
           f.descriptorBindingUniformTexelBufferUpdateAfterBind &&
           f.descriptorBindingUpdateUnusedWhilePending &&
           f.shaderSampledImageArrayNonUniformIndexing &&
           f.shaderUniformTexelBufferArrayNonUniformIndexing;
}

} // namespace

// Replaces the earlier list instead of adding to it. Null entries are skipped, and a null names
// array leaves the list empty whatever the count. A device that already exists is not affected.
void vulkanSetInstanceExtensions(const char* const* names, uint32_t count)
{
    sInstanceExtensions.clear();
    for (uint32_t i = 0; i < count; ++i)
        if (names && names[i])
            sInstanceExtensions.emplace_back(names[i]);
}

uint32_t vulkanValidationMessageCount() { return sValidationMessages.load(); }

// On success the caller owns the result and ends it with vulkanDestroyDevice. Null with
// deviceFound false means that no instance could be made or no device qualified; null with
// deviceFound true means that missingRequired names the cause.
VulkanDevice* vulkanCreateDevice(DeviceProbe& probe)
{
    // Clears what an earlier attempt left, so the early returns below report no device and empty
    // lists.
    probe = DeviceProbe();

    uint32_t loaderVersion = VK_API_VERSION_1_0;
    // Checked before the instance exists, so there is nothing to release on this path.
    if (vkEnumerateInstanceVersion(&loaderVersion) != VK_SUCCESS || loaderVersion < VK_API_VERSION_1_3)
        return nullptr;

    uint32_t extensionCount = 0;
    vkEnumerateInstanceExtensionProperties(nullptr, &extensionCount, nullptr);
    std::vector<VkExtensionProperties> instanceExtensions(extensionCount);
    vkEnumerateInstanceExtensionProperties(nullptr, &extensionCount, instanceExtensions.data());

    std::vector<const char*> enabled;
    // Names from the window system are passed on without a look at the available list; one the
    // loader doesn't support makes vkCreateInstance fail. The pointers belong to
    // sInstanceExtensions, which must not change until that call returns.
    for (const std::string& name : sInstanceExtensions)
        enabled.push_back(name.c_str());
    const bool debugUtils = hasExtension(instanceExtensions, VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    if (debugUtils)
        enabled.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);

    auto app = vkStruct<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
    app.pApplicationName = "Lantrix";
    app.applicationVersion = VK_MAKE_API_VERSION(0, 5, 0, 0);
    app.pEngineName = "rux";
    app.apiVersion = VK_API_VERSION_1_3;

    auto messengerInfo = vkStruct<VkDebugUtilsMessengerCreateInfoEXT>(VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT);
    messengerInfo.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT |
                                    VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    // Performance advice is left out: images live in the GENERAL layout on purpose.
    messengerInfo.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                                VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT;
    messengerInfo.pfnUserCallback = debugMessage;

    auto instanceInfo = vkStruct<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
    instanceInfo.pApplicationInfo = &app;
    instanceInfo.enabledExtensionCount = (uint32_t)enabled.size();
    instanceInfo.ppEnabledExtensionNames = enabled.data();
    // Chained here, the messenger also covers vkCreateInstance and vkDestroyInstance, during which
    // no separately created messenger can exist.
    if (debugUtils)
        instanceInfo.pNext = &messengerInfo;


    VkInstance instance = VK_NULL_HANDLE;
    if (vkCreateInstance(&instanceInfo, nullptr, &instance) != VK_SUCCESS)
        return nullptr;

    uint32_t physicalCount = 0;
    vkEnumeratePhysicalDevices(instance, &physicalCount, nullptr);
    std::vector<VkPhysicalDevice> physicals(physicalCount);
    vkEnumeratePhysicalDevices(instance, &physicalCount, physicals.data());

    // Best type first; among devices of one rank, the first that has every required
    // feature wins; failing that, the best one reports what it lacks.
    VkPhysicalDevice chosen = VK_NULL_HANDLE;
    // Best device by type alone, complete or not. It is used only when no complete device was
    // found, to name what is lacking.
    VkPhysicalDevice fallback = VK_NULL_HANDLE;
    uint32_t chosenFamily = 0;
    // Starts above every value typeRank can return, so the first candidate is accepted.
    int chosenRank = 99, fallbackRank = 99;
    for (VkPhysicalDevice physical : physicals) {
        VkPhysicalDeviceProperties properties;
        vkGetPhysicalDeviceProperties(physical, &properties);
        uint32_t family = 0;
        // Has to come before the feature query: the 1.2 and 1.3 feature structures are only
        // defined for devices of those versions. Devices dropped here count as not found.
        if (properties.apiVersion < VK_API_VERSION_1_3 || !findQueueFamily(physical, family))
            continue;
        FeatureChain f;
        vkGetPhysicalDeviceFeatures2(physical, &f.core);
        const int rank = typeRank(properties.deviceType);
        const bool required = f.v13.dynamicRendering && f.v13.synchronization2 && f.v12.timelineSemaphore;
        // Strictly less keeps the earlier device among equals. Example: a discrete GPU (rank 0)
        // without timelineSemaphore and a complete integrated one (rank 1) give fallback =
        // discrete and chosen = integrated, and the integrated one is used.
        if (required && rank < chosenRank) {
            chosen = physical;
            chosenRank = rank;
            chosenFamily = family;
        }
        if (rank < fallbackRank) {
            fallback = physical;
            fallbackRank = rank;
        }
    }
    if (!chosen && !fallback) {
        vkDestroyInstance(instance, nullptr);
        return nullptr;
    }
    // Says only that version and queue were suitable; required features may still be missing.
    probe.deviceFound = true;

    if (!chosen) {
        VkPhysicalDeviceProperties properties;
        vkGetPhysicalDeviceProperties(fallback, &properties);
        // Vulkan device names can be up to 255 characters. The precision cuts them to the 63 that
        // fit beside the terminator.
        snprintf(probe.deviceName, sizeof(probe.deviceName), "%.63s", properties.deviceName);
        // Queried again because the chain filled in the selection loop lasted for one iteration
        // only.
        FeatureChain f;
        vkGetPhysicalDeviceFeatures2(fallback, &f.core);
        if (!f.v13.dynamicRendering)
            appendName(probe.missingRequired, sizeof(probe.missingRequired), "dynamicRendering");
        if (!f.v13.synchronization2)
            appendName(probe.missingRequired, sizeof(probe.missingRequired), "synchronization2");
        if (!f.v12.timelineSemaphore)
            appendName(probe.missingRequired, sizeof(probe.missingRequired), "timelineSemaphore");
        vkDestroyInstance(instance, nullptr);
        return nullptr;
    }
    probe.requiredFeatures = true;

    // From here the new object owns the instance, so a later failure cleans up through
    // vulkanDestroyDevice and not by a bare vkDestroyInstance.
    VulkanDevice* device = new VulkanDevice();
    device->instance = instance;
    // From here on validation messages about the device reach the callback too.
    if (debugUtils) {
        // Extension functions are fetched through the instance. If the lookup gives null, the
        // messenger stays null and destruction skips it.
        auto create = (PFN_vkCreateDebugUtilsMessengerEXT)vkGetInstanceProcAddr(
            instance, "vkCreateDebugUtilsMessengerEXT");
        if (create)
            create(instance, &messengerInfo, nullptr, &device->messenger);
    }
    device->physical = chosen;
    device->queueFamily = chosenFamily;
    device->debugUtils = debugUtils;
    vkGetPhysicalDeviceProperties(chosen, &device->properties);
    vkGetPhysicalDeviceMemoryProperties(chosen, &device->memory);
    snprintf(probe.deviceName, sizeof(probe.deviceName), "%.63s", device->properties.deviceName);

    uint32_t familyCount = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(chosen, &familyCount, nullptr);
    std::vector<VkQueueFamilyProperties> families(familyCount);
    vkGetPhysicalDeviceQueueFamilyProperties(chosen, &familyCount, families.data());
    // Zero here means that the queue can't write timestamps.
    device->timestampValidBits = families[chosenFamily].timestampValidBits;

    // What the chosen device offers; want below holds what will be enabled. Asking for a feature
    // that have lacks would make vkCreateDevice fail.
    FeatureChain have;
    vkGetPhysicalDeviceFeatures2(chosen, &have.core);

    // Enable what is required and what is wanted and present; report what is wanted and absent.
    FeatureChain want;
    want.v13.dynamicRendering = VK_TRUE;
    want.v13.synchronization2 = VK_TRUE;
    want.v12.timelineSemaphore = VK_TRUE;
    // Copied straight across: features set this way are enabled when present, and their absence is
    // not listed in missingWanted.
    want.v12.hostQueryReset = have.v12.hostQueryReset;
    device->hostQueryReset = have.v12.hostQueryReset;
    want.core.features.independentBlend = have.core.features.independentBlend;
    want.core.features.depthClamp = have.core.features.depthClamp;
    want.core.features.depthBiasClamp = have.core.features.depthBiasClamp;
    want.core.features.shaderStorageImageExtendedFormats = have.core.features.shaderStorageImageExtendedFormats;
    want.core.features.multiDrawIndirect = have.core.features.multiDrawIndirect;
    want.core.features.drawIndirectFirstInstance = have.core.features.drawIndirectFirstInstance;
    // Arrays of resources in a draw's own set may be indexed with computed values too.
    want.core.features.shaderUniformBufferArrayDynamicIndexing = have.core.features.shaderUniformBufferArrayDynamicIndexing;
    want.core.features.shaderStorageBufferArrayDynamicIndexing = have.core.features.shaderStorageBufferArrayDynamicIndexing;
    want.core.features.shaderStorageImageArrayDynamicIndexing = have.core.features.shaderStorageImageArrayDynamicIndexing;
    want.v12.shaderStorageTexelBufferArrayDynamicIndexing = have.v12.shaderStorageTexelBufferArrayDynamicIndexing;

    char* missing = probe.missingWanted;
    const size_t missingSize = sizeof(probe.missingWanted);
    // Handles one wanted feature: enables it or adds its name to missingWanted, and returns its
    // presence, so the device flag agrees with what is enabled. Without fillModeNonSolid, for
    // example, enable stays false, the name is listed and the flag becomes false.
    auto wanted = [&](VkBool32 present, VkBool32& enable, const char* name) {
        if (present)
            enable = VK_TRUE;
        else
            appendName(missing, missingSize, name);
        return present != VK_FALSE;
    };
    if (descriptorIndexingSet(have.core.features, have.v12)) {
        want.core.features.shaderSampledImageArrayDynamicIndexing = VK_TRUE;
        want.v12.shaderUniformTexelBufferArrayDynamicIndexing = VK_TRUE;
        want.v12.descriptorIndexing = VK_TRUE;
        want.v12.runtimeDescriptorArray = VK_TRUE;
        want.v12.descriptorBindingPartiallyBound = VK_TRUE;
        want.v12.descriptorBindingSampledImageUpdateAfterBind = VK_TRUE;
        want.v12.descriptorBindingUniformTexelBufferUpdateAfterBind = VK_TRUE;
        want.v12.descriptorBindingUpdateUnusedWhilePending = VK_TRUE;
        want.v12.shaderSampledImageArrayNonUniformIndexing = VK_TRUE;
        want.v12.shaderUniformTexelBufferArrayNonUniformIndexing = VK_TRUE;
        // Not part of the required set, so its absence neither disables the global table nor gets
        // reported.
        want.v12.descriptorBindingVariableDescriptorCount = have.v12.descriptorBindingVariableDescriptorCount;
        device->descriptorIndexing = true;
    } else {
        // One collective name stands for the whole set, whichever member is absent.
        appendName(missing, missingSize, "descriptorIndexing");
    }
    // Kept as two separate calls: joined directly with &&, an absent read feature would skip the
    // write call, which would then be neither enabled nor listed. The flag needs both.
    const bool readWithout = wanted(have.core.features.shaderStorageImageReadWithoutFormat,
                                    want.core.features.shaderStorageImageReadWithoutFormat,
                                    "shaderStorageImageReadWithoutFormat");
    const bool writeWithout = wanted(have.core.features.shaderStorageImageWriteWithoutFormat,
                                     want.core.features.shaderStorageImageWriteWithoutFormat,
                                     "shaderStorageImageWriteWithoutFormat");
    device->storageWithoutFormat = readWithout && writeWithout;
    device->fillModeNonSolid = wanted(have.core.features.fillModeNonSolid,
                                      want.core.features.fillModeNonSolid, "fillModeNonSolid");
    device->samplerAnisotropy = wanted(have.core.features.samplerAnisotropy,
                                       want.core.features.samplerAnisotropy, "samplerAnisotropy");
    device->textureCompressionBC = wanted(have.core.features.textureCompressionBC,
                                          want.core.features.textureCompressionBC, "textureCompressionBC");
    device->fragmentStores = wanted(have.core.features.fragmentStoresAndAtomics,
                                    want.core.features.fragmentStoresAndAtomics, "fragmentStoresAndAtomics");
    device->vertexStores = wanted(have.core.features.vertexPipelineStoresAndAtomics,
                                  want.core.features.vertexPipelineStoresAndAtomics,
                                  "vertexPipelineStoresAndAtomics");
    device->imageCubeArray = wanted(have.core.features.imageCubeArray,
                                    want.core.features.imageCubeArray, "imageCubeArray");

    uint32_t deviceExtensionCount = 0;
    vkEnumerateDeviceExtensionProperties(chosen, nullptr, &deviceExtensionCount, nullptr);
    std::vector<VkExtensionProperties> deviceExtensions(deviceExtensionCount);
    vkEnumerateDeviceExtensionProperties(chosen, nullptr, &deviceExtensionCount, deviceExtensions.data());
    std::vector<const char*> deviceEnabled;
    // Asking for an absent extension would fail device creation, so each one is looked up first.
    if (hasExtension(deviceExtensions, VK_EXT_MEMORY_BUDGET_EXTENSION_NAME)) {
        deviceEnabled.push_back(VK_EXT_MEMORY_BUDGET_EXTENSION_NAME);
        device->memoryBudget = true;
    }
    // Swapchains need the window system's surface extension on the instance.
    bool surfaces = false;
    for (const std::string& name : sInstanceExtensions)
        surfaces = surfaces || name == VK_KHR_SURFACE_EXTENSION_NAME;
    // The swapchain extension depends on the surface extension of the instance. Without surfaces
    // the device is created for offscreen work only.
    if (surfaces && hasExtension(deviceExtensions, VK_KHR_SWAPCHAIN_EXTENSION_NAME))
        deviceEnabled.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);

    const float priority = 1.0f;
    auto queueInfo = vkStruct<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
    queueInfo.queueFamilyIndex = chosenFamily;
    queueInfo.queueCount = 1;
    queueInfo.pQueuePriorities = &priority;

    auto deviceInfo = vkStruct<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO);
    // The feature chain goes in through pNext, and pEnabledFeatures stays null, as Vulkan demands
    // when VkPhysicalDeviceFeatures2 is chained.
    deviceInfo.pNext = &want.core;
    deviceInfo.queueCreateInfoCount = 1;
    deviceInfo.pQueueCreateInfos = &queueInfo;
    deviceInfo.enabledExtensionCount = (uint32_t)deviceEnabled.size();
    deviceInfo.ppEnabledExtensionNames = deviceEnabled.data();
    if (vkCreateDevice(chosen, &deviceInfo, nullptr, &device->device) != VK_SUCCESS) {
        // Resets the handle so that vulkanDestroyDevice skips the wait and frees just the
        // messenger, the instance and the object.
        device->device = VK_NULL_HANDLE;
        vulkanDestroyDevice(device);
        // Withdrawn although the features are present, so callers who check this flag see a
        // failure. deviceFound stays true and "device creation" is given as the reason.
        probe.requiredFeatures = false;
        appendName(probe.missingRequired, sizeof(probe.missingRequired), "device creation");
        return nullptr;
    }
    vkGetDeviceQueue(device->device, chosenFamily, 0, &device->queue);

    return device;
}

// Accepts null and partly built devices, as each handle is tested. Objects created from the device
// must be gone already. The order matters: the logical device goes before the instance, and so
// does the messenger, whose destroy function is fetched through the instance.
void vulkanDestroyDevice(VulkanDevice* device)
{
    if (!device)
        return;
    if (device->device) {
        vkDeviceWaitIdle(device->device);
        vkDestroyDevice(device->device, nullptr);
    }
    if (device->messenger) {
        auto destroy = (PFN_vkDestroyDebugUtilsMessengerEXT)vkGetInstanceProcAddr(
            device->instance, "vkDestroyDebugUtilsMessengerEXT");
        if (destroy)
            destroy(device->instance, device->messenger, nullptr);
    }
    if (device->instance)
        vkDestroyInstance(device->instance, nullptr);
    // Leaves no dangling global, but spares it when another device is the current one.
    if (vulkan_device == device)
        vulkan_device = nullptr;
    delete device;
}

// Returns string literals, so nothing needs freeing. Codes not listed, positive status codes
// included, come back as VK_ERROR_UNKNOWN; the name alone does not prove that exact code.
const char* vulkanResultName(VkResult result)
{
    switch (result) {
    case VK_SUCCESS: return "VK_SUCCESS";
    case VK_NOT_READY: return "VK_NOT_READY";
    case VK_TIMEOUT: return "VK_TIMEOUT";
    case VK_INCOMPLETE: return "VK_INCOMPLETE";
    case VK_ERROR_OUT_OF_HOST_MEMORY: return "VK_ERROR_OUT_OF_HOST_MEMORY";
    case VK_ERROR_OUT_OF_DEVICE_MEMORY: return "VK_ERROR_OUT_OF_DEVICE_MEMORY";
    case VK_ERROR_INITIALIZATION_FAILED: return "VK_ERROR_INITIALIZATION_FAILED";
    case VK_ERROR_DEVICE_LOST: return "VK_ERROR_DEVICE_LOST";
    case VK_ERROR_MEMORY_MAP_FAILED: return "VK_ERROR_MEMORY_MAP_FAILED";
    case VK_ERROR_FEATURE_NOT_PRESENT: return "VK_ERROR_FEATURE_NOT_PRESENT";
    case VK_ERROR_FORMAT_NOT_SUPPORTED: return "VK_ERROR_FORMAT_NOT_SUPPORTED";
    case VK_ERROR_FRAGMENTED_POOL: return "VK_ERROR_FRAGMENTED_POOL";
    case VK_ERROR_OUT_OF_POOL_MEMORY: return "VK_ERROR_OUT_OF_POOL_MEMORY";
    case VK_ERROR_INVALID_SHADER_NV: return "VK_ERROR_INVALID_SHADER_NV";
    default: return "VK_ERROR_UNKNOWN";
    }
}

} // namespace rux
