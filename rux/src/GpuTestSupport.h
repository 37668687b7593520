#pragma once

// Shared by the device layer's tests: a fixture that brings the device up once per
// test program (skipping only when the machine has no Vulkan device at all), a callback
// that records reports, and small helpers.
// Test programs only: it includes the backend through vulkan/VulkanForTests.h.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Resource.h"
#include "rux/src/Callback.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/Render.h"
#include "rux/src/vulkan/VulkanForTests.h"

namespace rux::test {

// Records every report while installed; puts the previous callback back when destroyed.
class ReportCapture : public Callback {
public:
    ReportCapture() : mPrevious(Callback::getInstance()) { Callback::setInstance(this); }
    ~ReportCapture() override { Callback::setInstance(mPrevious == this ? nullptr : mPrevious); }

    void catchError(const Error& error) override
    {
        messages.push_back(error.message);
        functions.push_back(error.function);
        warnings.push_back(error.warning);
    }
    void catchDebugException() override { ++debugExceptions; }

    bool contains(const std::string& text) const
    {
        for (const std::string& m : messages)
            if (m.find(text) != std::string::npos)
                return true;
        return false;
    }
    std::string all() const
    {
        std::string out;
        for (const std::string& m : messages)
            out += m + "\n";
        return out;
    }

    std::vector<std::string> messages;
    std::vector<std::string> functions;
    std::vector<bool> warnings;
    int debugExceptions = 0;

private:
    Callback* mPrevious;
};

// The profile groups opened while it listens, in order, each name preceded by one '>'
// per level of nesting ("Prepass", ">Solid Meshes"): a frame's passes as the tests
// compare them.
class ProfileGroupLog : public Render::ProfileListener {
public:
    ProfileGroupLog() : mPrevious(Render::setProfileListener(this)) {}
    ~ProfileGroupLog() override { Render::setProfileListener(mPrevious); }
    void onPushProfileGroup(const char* name, int depth) override
    {
        names.push_back(std::string(size_t(depth > 0 ? depth : 0), '>') + name);
    }
    void onPopProfileGroup(const char*, int) override {}

    std::vector<std::string> names;

private:
    Render::ProfileListener* mPrevious;
};

// Releases the device when the test program ends, so leak checkers see an orderly exit:
// first what the tests left in the resource registry, then (through the device's release
// hooks) what long-lived caches hold. Every object still alive when the device ends is
// named by the validation layer as it goes; such messages fail the test program, as they
// fail a test while it runs.
class DeviceEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        if (qorv::RenderDevice::isBooted()) {
            Render::setOutput(nullptr);
            Render::finish();
        }
        const uint32_t before = vulkanValidationMessageCount();
        releaseRegistry();
        qorv::RenderDevice::release();
        EXPECT_EQ(vulkanValidationMessageCount() - before, 0u)
            << "validation layers reported problems while the device was released (objects left alive?)";
    }

private:
    // Removes the registry's entries one at a time from the first: each removal may drop
    // the last reference to resources stored under other names.
    static void releaseRegistry()
    {
        for (;;) {
            qorv::SmartReference<qorv::SmartReferenceObject> walk;
            const char* name = nullptr;
            if (!qorv::Resource::iterate(walk, &name) || !name)
                return;
            const std::string key = name;
            walk = nullptr;
            if (!qorv::Resource::remove(key.c_str()))
                return;
        }
    }
};
inline ::testing::Environment* const kDeviceEnvironment = ::testing::AddGlobalTestEnvironment(new DeviceEnvironment);

// Brings the device up for the whole test program. Tests skip only when the machine
// has no Vulkan device; any other start-up failure fails them.
class GpuTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (qorv::RenderDevice::isBooted())
            return;
        DeviceProbe probe;
        VulkanDevice* device = vulkanCreateDevice(probe);
        sNoDevice = !probe.deviceFound;
        if (device)
            vulkanDestroyDevice(device);
        if (!sNoDevice)
            sBooted = qorv::RenderDevice::boot(false, false);
    }

    void SetUp() override
    {
        if (sNoDevice)
            GTEST_SKIP() << "no Vulkan device on this machine";
        ASSERT_TRUE(sBooted) << "a Vulkan device exists but the device layer did not start";
        mValidationBefore = vulkanValidationMessageCount();
    }

    void TearDown() override
    {
        if (sNoDevice || !sBooted)
            return;
        Render::setOutput(nullptr);
        Render::finish();
        EXPECT_EQ(mValidationBefore, vulkanValidationMessageCount()) << "validation layers reported problems";
    }

    static inline bool sNoDevice = false;
    static inline bool sBooted = false;
    uint32_t mValidationBefore = 0;
};

// A session's end and the next one's start: the device released (with what its release
// hooks let go) and started again. The caller lets go of its own device objects first.
inline void restartDevice()
{
    Render::setOutput(nullptr);
    Render::finish();
    qorv::RenderDevice::release();
    ASSERT_TRUE(qorv::RenderDevice::boot(false, false)) << "the device did not start again";
}

} // namespace rux::test
