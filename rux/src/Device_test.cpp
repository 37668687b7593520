/*
 * Boots and releases the render device and checks what comes out: the dialogs shown, the requests
 * to terminate, the context, the identifier and the pipeline cache file. The fixture installs
 * recorders as hooks, and they write to the shared sHookLog; a test may then swap in its own
 * createDevice, call boot and compare the log. Hooks must be in place before boot, and the device
 * is released around every fixture test because boot keeps a device that already exists. The last
 * test works without the fixture and needs Render to be uninitialised.
 */
#include "rux/src/RenderDevice.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "rux/src/GpuTestSupport.h"
#include "rux/src/RUXCallbacks.h"
#include "rux/src/Render.h"
#include "rux/src/TextureDesc.h"
#include "rux/src/vulkan/VulkanDevice.h"
#include "rux/src/vulkan/VulkanPipelineCacheFile.h"

#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace rux {
namespace {

// What the hooks saw. Titles are joined with ";", so one string comparison checks which dialogs
// appeared, in what order and how often. The answer is what the dialog returns: 1 goes on, 0
// cancels.
struct HookLog {
    std::string titles;
    int urls = 0;
    int terminations = 0;
    int answer = 1;
};
HookLog sHookLog;

int recordDialog(const char* title, const char*, int)
{
    sHookLog.titles += std::string(title) + ";";
    return sHookLog.answer;
}
void recordURL(const char*) { ++sHookLog.urls; }
void recordTerminate() { ++sHookLog.terminations; }

// Fails as a machine without a device would: the probe is reset and no Vulkan call is made.
VulkanDevice* noDevice(DeviceProbe& probe)
{
    probe = DeviceProbe();
    return nullptr;
}

// The device is real, so boot can still succeed after OK. The missing feature is written after
// creation, so that nothing vulkanCreateDevice puts in the probe replaces it.
VulkanDevice* deviceLackingWanted(DeviceProbe& probe)
{
    VulkanDevice* device = vulkanCreateDevice(probe);
    snprintf(probe.missingWanted, sizeof(probe.missingWanted), "samplerAnisotropy");
    return device;
}

// Start-up paths, each in a fresh state: these tests manage the device themselves.
class DeviceBootTest : public ::testing::Test {
protected:
    // Creates and destroys a trial device first. Only a probe that found no device skips the test;
    // a device that was found but could not be created lets the test run and fail.
    void SetUp() override
    {
        DeviceProbe probe;
        VulkanDevice* device = vulkanCreateDevice(probe);
        if (device)
            vulkanDestroyDevice(device);
        if (!probe.deviceFound)
            GTEST_SKIP() << "no Vulkan device on this machine";
        qorv::RenderDevice::release();
        sHookLog = HookLog();
        qorv::RenderDevice::Hooks hooks;
        hooks.dialog = recordDialog;
        hooks.openURL = recordURL;
        hooks.terminate = recordTerminate;
        qorv::RenderDevice::setHooks(hooks);
    }
    void TearDown() override
    {
        qorv::RenderDevice::release();
        qorv::RenderDevice::setHooks(qorv::RenderDevice::Hooks());
        // A successful boot registers RUXCallbacks::Main as the callback instance, so it is
        // cleared here for the next test.
        Callback::setInstance(nullptr);
    }
};

TEST_F(DeviceBootTest, NoDeviceShowsTheFailureDialogAndAsksToTerminate)
{
    // Starts from the installed hooks so that only createDevice changes and the recorders stay.
    qorv::RenderDevice::Hooks hooks = qorv::RenderDevice::getHooks();
    hooks.createDevice = noDevice;
    qorv::RenderDevice::setHooks(hooks);
    EXPECT_FALSE(qorv::RenderDevice::boot(false, false));
    EXPECT_EQ("Graphics Initialization Failed;", sHookLog.titles);
    EXPECT_EQ(1, sHookLog.urls);
    EXPECT_EQ(1, sHookLog.terminations);
    EXPECT_FALSE(Render::getInitialized());
}

TEST_F(DeviceBootTest, MissingWantedFeaturesAskAndCancelEnds)
{
    qorv::RenderDevice::Hooks hooks = qorv::RenderDevice::getHooks();
    hooks.createDevice = deviceLackingWanted;
    qorv::RenderDevice::setHooks(hooks);
    sHookLog.answer = 0;
    EXPECT_FALSE(qorv::RenderDevice::boot(false, false));
    EXPECT_EQ("Graphics Compatibility;", sHookLog.titles);
    EXPECT_EQ(1, sHookLog.terminations);
    EXPECT_FALSE(Render::getInitialized());

    // The fresh log also sets the answer back to 1. The createDevice hook is still installed, so
    // the same question is asked again.
    sHookLog = HookLog(); // OK goes on
    EXPECT_TRUE(qorv::RenderDevice::boot(false, false));
    EXPECT_EQ("Graphics Compatibility;", sHookLog.titles);
    EXPECT_EQ(0, sHookLog.terminations);
    EXPECT_TRUE(Render::getInitialized());
}

TEST_F(DeviceBootTest, BootTwiceAndTheContext)
{
    ASSERT_TRUE(qorv::RenderDevice::boot(false, false));
    EXPECT_EQ(&qorv::RUXCallbacks::Main, (qorv::RUXCallbacks*)Callback::getInstance());
    VulkanDevice* device = qorv::RenderDevice::Device;
    EXPECT_TRUE(qorv::RenderDevice::boot(false, false));
    EXPECT_EQ(device, qorv::RenderDevice::Device);
    // A descriptor without a device makes init fail in a fresh state, so success here proves the
    // early return.
    DeviceDesc again;
    EXPECT_TRUE(Render::init(again)); // already initialised: nothing checked, nothing changed

    const Context& c = Render::getContext();
    EXPECT_STRNE("Unknown", c.deviceName);
    EXPECT_TRUE(c.computeShaders);
    EXPECT_FALSE(c.geometryShaders);
    EXPECT_FALSE(c.rayTracing);
    EXPECT_FALSE(c.barycentrics);
    EXPECT_TRUE(c.formats[PIXEL_FORMAT_RGBA8].texture);
    EXPECT_TRUE(c.formats[PIXEL_FORMAT_RGBA8].renderTarget);
    EXPECT_TRUE(c.formats[PIXEL_FORMAT_RGBA8].srgb);
    EXPECT_FALSE(c.formats[PIXEL_FORMAT_R8].srgb);
    EXPECT_TRUE(c.formats[PIXEL_FORMAT_DEPTH32].renderTarget);
    EXPECT_FALSE(c.formats[PIXEL_FORMAT_DEPTH32].loadStore);
    EXPECT_FALSE(c.formats[PIXEL_FORMAT_R8_UINT].mipGeneration);
    EXPECT_GE(c.maxTextureDimension, 4096u);
    EXPECT_EQ(8, c.maxRenderTargets);
    EXPECT_TRUE(c.textureOriginTopLeft);
    // Exactly one of the two sizes is zero: both zero or both non-zero fails.
    EXPECT_TRUE((c.sharedMemory == 0) != (c.dedicatedMemory == 0));
    EXPECT_EQ(c.unifiedMemory, c.sharedMemory != 0);

    const std::string id = qorv::RenderDevice::getIdentifier();
    EXPECT_TRUE(std::regex_match(id, std::regex("Vulkan_SM66_GLSLANG[A-Za-z0-9._-]+"))) << id;
    // The pattern above would accept "_Debug" too, since its character class includes the
    // underscore.
    EXPECT_EQ(std::string::npos, id.find("_Debug"));
}

TEST_F(DeviceBootTest, PipelineCacheFileRoundTripsAndForeignDataIsRefused)
{
    ASSERT_TRUE(qorv::RenderDevice::boot(false, false));
    char path[1024];
    ASSERT_TRUE(qorv::RenderDevice::getPipelineCachePath(path, sizeof(path)));
    EXPECT_NE(nullptr, strstr(path, qorv::RenderDevice::getIdentifier()));
    ASSERT_TRUE(qorv::RenderDevice::savePipelineCache());
    EXPECT_TRUE(vulkanLoadPipelineCacheFile(path));
    // Another writer's temporary file under a fixed name must not stop this save.
    const std::string otherWriter = std::string(path) + ".tmp";
    // A directory cannot be opened for writing as a file, so the save succeeds only if it uses
    // another temporary name. The save is checked with EXPECT so that rmdir still runs; a
    // directory left behind would make mkdir fail in the next run.
    ASSERT_EQ(0, mkdir(otherWriter.c_str(), 0700));
    EXPECT_TRUE(qorv::RenderDevice::savePipelineCache());
    rmdir(otherWriter.c_str());
    const std::string damaged = std::string(path) + ".damaged";
    FILE* file = fopen(damaged.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    // The rest of the array is zero and all 64 bytes are written, so the file opens and reads
    // normally and only its content can cause the refusal.
    const char garbage[64] = "not a pipeline cache of this device";
    fwrite(garbage, 1, sizeof(garbage), file);
    fclose(file);
    EXPECT_FALSE(vulkanLoadPipelineCacheFile(damaged.c_str()));
    EXPECT_FALSE(vulkanLoadPipelineCacheFile((std::string(path) + ".missing").c_str()));

    MemoryReport report = Render::context().getMemoryReport();
    EXPECT_GT(report.allocatedBytes, 0u); // the binding tables' dummies at least
    EXPECT_GT(report.budgetBytes, 0u);
    EXPECT_EQ(Render::getContext().textureCount, report.textureCount);
}

TEST_F(DeviceBootTest, DebugFlagsMarkTheIdentifier)
{
    ASSERT_TRUE(qorv::RenderDevice::boot(false, true));
    EXPECT_TRUE(Render::getContext().shaderDebugInfo);
    const std::string id = qorv::RenderDevice::getIdentifier();
    // "_Debug" has six characters. An identifier shorter than that would make the subtraction wrap
    // and substr throw.
    EXPECT_EQ("_Debug", id.substr(id.size() - 6));
}

TEST(DeviceDesc, MissingDeviceIsReportedByInit)
{
    // Once initialised, init returns true without looking at the descriptor, so there would be
    // nothing to check.
    if (Render::getInitialized())
        GTEST_SKIP();
    test::ReportCapture capture;
    DeviceDesc desc;
    EXPECT_FALSE(Render::init(desc));
    EXPECT_TRUE(capture.contains("no vulkan device specified"));
    EXPECT_TRUE(capture.contains("invalid render descriptor, check platform parameters"));
}

} // namespace
} // namespace rux
