#include "rux/src/RenderDevice.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/FileSystem.h"
#include "core/Log.h"
#include "rux/src/Callback.h"
#include "rux/src/RUXCallbacks.h"
#include "rux/src/Render.h"
#include "rux/src/shader/ShaderCompilerCache.h"
#include "rux/src/vulkan/VulkanDevice.h"
#include "rux/src/vulkan/VulkanPipelineCacheFile.h"

namespace qorv {

rux::VulkanDevice* RenderDevice::Device = nullptr;

namespace {

RenderDevice::Hooks sDeviceHooks;

std::vector<void (*)()>& releaseHooks()
{
    static std::vector<void (*)()> sReleaseHooks;
    return sReleaseHooks;
}

void defaultOpenURL(const char* url)
{
    // A run without windows has nobody to read the page.
    if (!FileSystem::isHeadless())
        FileSystem::launchURL(url);
}

void requestTermination()
{
    if (sDeviceHooks.terminate)
        sDeviceHooks.terminate();
}

} // namespace

void RenderDevice::setHooks(const Hooks& hooks) { sDeviceHooks = hooks; }
const RenderDevice::Hooks& RenderDevice::getHooks() { return sDeviceHooks; }

int RenderDevice::dialog(const char* title, const char* text, int buttons)
{
    if (sDeviceHooks.dialog && !FileSystem::isHeadless())
        return sDeviceHooks.dialog(title, text, buttons);
    Log::warn("%s: %s", title, text);
    return 1;
}

bool RenderDevice::isBooted() { return Device != nullptr && rux::Render::getInitialized(); }

bool RenderDevice::boot(bool debug, bool shaderDebugInfo)
{
    if (Device)
        return true;
    rux::DeviceProbe probe;
    Device = sDeviceHooks.createDevice ? sDeviceHooks.createDevice(probe) : rux::vulkanCreateDevice(probe);
    void (*openURL)(const char*) = sDeviceHooks.openURL ? sDeviceHooks.openURL : defaultOpenURL;
    if (!Device) {
        if (probe.deviceFound && probe.missingRequired[0])
            Log::error("RenderDevice::boot - %s lacks %s", probe.deviceName, probe.missingRequired);
        dialog("Graphics Initialization Failed",
               "Quorvane Lantrix could not initialize Vulkan. Please verify that this computer meets the minimum "
               "system requirements.",
               1);
        openURL(kSupportPage);
        requestTermination();
        return false;
    }
    if (probe.missingWanted[0]) {
        Log::warn("RenderDevice::boot - %s lacks %s", probe.deviceName, probe.missingWanted);
        const int answer = dialog("Graphics Compatibility",
                                  "Quorvane Lantrix may not be able to render correctly on this GPU. Please verify "
                                  "that this system meets the minimum requirements. Press \"OK\" to try to continue.",
                                  2);
        if (answer != 1) {
            openURL(kSupportPage);
            requestTermination();
            rux::vulkanDestroyDevice(Device);
            Device = nullptr;
            return false;
        }
    }
    rux::Callback::setInstance(&RUXCallbacks::Main);
    rux::DeviceDesc desc;
    desc.device = Device;
    desc.appDirectory = FileSystem::getAppDirectory();
    desc.debug = debug;
    desc.shaderDebugInfo = shaderDebugInfo;
    if (!rux::Render::init(desc))
        return false;
    char path[1024];
    if (getPipelineCachePath(path, sizeof(path)))
        rux::vulkanLoadPipelineCacheFile(path);
    // A shared shader cache named by the environment serves every process from the start
    // (the test suite's processes); the program lists its per-user cache otherwise.
    ShaderCompilerCache::buildSharedListing(getIdentifier());
    return true;
}

void RenderDevice::release()
{
    if (!Device)
        return;
    // Caches first: what they hold is destroyed through the device layer.
    const std::vector<void (*)()> hooks = releaseHooks();
    for (auto hook = hooks.rbegin(); hook != hooks.rend(); ++hook)
        (*hook)();
    savePipelineCache();
    rux::Render::destroy(true);
    rux::vulkanDestroyDevice(Device);
    Device = nullptr;
}

void RenderDevice::addReleaseHook(void (*hook)())
{
    std::vector<void (*)()>& hooks = releaseHooks();
    if (hook && std::find(hooks.begin(), hooks.end(), hook) == hooks.end())
        hooks.push_back(hook);
}

const char* RenderDevice::getIdentifier()
{
    static char sIdentifier[64];
    const rux::Context& context = rux::Render::getContext();
    snprintf(sIdentifier, sizeof(sIdentifier), "Vulkan_SM%x_GLSLANG%s%s", 0x66, context.compilerVersion,
             context.debug || context.shaderDebugInfo ? "_Debug" : "");
    for (char* c = sIdentifier; *c; ++c) {
        const bool ok = (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') ||
                        *c == '.' || *c == '_' || *c == '-';
        if (!ok)
            *c = '_';
    }
    return sIdentifier;
}

bool RenderDevice::getPipelineCachePath(char* out, uint32_t size)
{
    std::string folder;
    if (!out || !size || !FileSystem::getUserDirectory(folder, FileSystem::AppDirectoryName))
        return false;
    folder += "/cache/";
    folder += getIdentifier();
    const int written = snprintf(out, size, "%s/vulkan_pipelines.bin", folder.c_str());
    return written > 0 && (uint32_t)written < size;
}

bool RenderDevice::savePipelineCache()
{
    if (!Device)
        return false;
    char path[1024];
    if (!getPipelineCachePath(path, sizeof(path)))
        return false;
    std::string folder = FileSystem::getDirectoryOf(path);
    // Create the chain of folders: the user folder may be new.
    for (size_t i = 1; i < folder.size(); ++i)
        if (folder[i] == '/')
            FileSystem::createFolder(folder.substr(0, i).c_str());
    return rux::vulkanSavePipelineCacheFile(path);
}

} // namespace qorv
