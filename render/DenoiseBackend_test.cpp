// The denoise back-end factory: which types this machine runs, and the one log line
// for a type it cannot create; the CPU back end's storages without a device.

#include "render/DenoiseBackend.h"

#include "core/Log.h"
#include "render/DenoiseBackendCPU.h"
#include "render/RenderState.h"
#include "rux/src/Texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace qorv;

TEST(DenoiseBackendFactory, GpuTypeIsUnsupportedAndNotCreated)
{
    EXPECT_TRUE(DenoiseBackend::checkSupport(DenoiseBackend::CPU));
    EXPECT_FALSE(DenoiseBackend::checkSupport(DenoiseBackend::GPU));
    EXPECT_TRUE(DenoiseBackend::checkSupport(DenoiseBackend::ASVGF));
    EXPECT_FALSE(DenoiseBackend::checkSupport(7));
    EXPECT_EQ(DenoiseBackend::resolveType(DenoiseBackend::GPU), DenoiseBackend::CPU);

    std::string before, after;
    Log::getBuffer(before, true);
    EXPECT_EQ(DenoiseBackend::create(DenoiseBackend::GPU), nullptr);
    Log::getBuffer(after, true);
    const std::string added = after.substr(std::min(before.size(), after.size()));
    EXPECT_NE(added.find("cannot create denoise backend (accumulation/denoising will be disabled)"), std::string::npos);
    EXPECT_EQ(added.find('\n'), added.rfind('\n')) << "one line: " << added;

    for (int32_t type : { DenoiseBackend::CPU, DenoiseBackend::ASVGF }) {
        std::shared_ptr<DenoiseBackend> backend = DenoiseBackend::create(type);
        ASSERT_NE(backend, nullptr);
        EXPECT_EQ(backend->getType(), type);
        // The temporal filter writes floats in place and the CPU back end sums samples in
        // floats: a packed colour would lose what they keep.
        EXPECT_FALSE(backend->acceptsPackedRadiance());
    }
}

// The CPU back end keeps a job only where it denoises (the path tracer with a denoise
// mode, outside final renders); a storage made for other options is replaced; before the
// target nothing starts, and a restart returns to idle.
TEST(CPUDenoiseBackendStorage, AJobOnlyWhereThePathTracerDenoises)
{
    std::shared_ptr<CPUDenoiseBackend> backend = CPUDenoiseBackend::create();
    ASSERT_NE(backend, nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<CPUDenoiseBackend>(DenoiseBackend::create(DenoiseBackend::CPU)) != nullptr,
              true);
    struct Case {
        int32_t renderer, mode;
        bool finalRender, wants;
    } cases[] = {{2, 1, false, true}, {2, 0, false, false}, {0, 1, false, false}, {2, 1, true, false}};
    rux::Texture colour;
    DenoiseBackendFrameStorage::Input input;
    input.color = &colour;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.renderer << " " << c.mode << " " << c.finalRender);
        SceneRenderOptions o;
        o.renderer = c.renderer;
        o.denoise.rayTraceDenoiseMode = c.mode;
        o.finalRender = c.finalRender;
        EXPECT_EQ(CPUDenoiseBackend::wantsDenoising(o), c.wants);
        SmartReference<DenoiseBackendFrameStorage> storage = backend->createFrameStorage(o, input);
        auto* s = dynamic_cast<CPUDenoiseBackendFrameStorage*>(storage.get());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->hasJob(), c.wants);
        EXPECT_TRUE(s->isCompatible(o, false));
        SceneRenderOptions other = o;
        other.denoise.rayTraceDenoiseMode = c.mode ? 0 : 1;
        EXPECT_EQ(s->isCompatible(other, false), !CPUDenoiseBackend::wantsDenoising(other) == !c.wants);

        o.raytraceAccumFrameCount = 8;
        RenderState state(o);
        state.countsForDenoise = true;
        backend->processFrame(storage.get(), o, state);
        EXPECT_EQ(storage->getSampleCount(), 1u);
        EXPECT_EQ(s->getStatus(), CPUDenoiseBackendFrameStorage::Idle) << "nothing starts before the target";
        EXPECT_EQ(backend->isFrameDone(storage.get()), !c.wants);
        backend->restartFrame(storage.get(), true);
        EXPECT_EQ(storage->getSampleCount(), 0u);
        EXPECT_EQ(s->getStatus(), CPUDenoiseBackendFrameStorage::Idle);
    }
    EXPECT_EQ(backend->createFrameStorage(SceneRenderOptions(), DenoiseBackendFrameStorage::Input()), nullptr);
}

// The CPU back end accumulates the path tracer's samples only (the occlusion and
// component-view renderers of the method keep their own means), where more than one
// sample is asked for, denoising is on or the frame is final.
TEST(CPUDenoiseBackendStorage, AccumulatesOnlyThePathTracersSamples)
{
    struct Case {
        int32_t renderer, view, target, mode;
        bool finalRender, accumulates;
    } cases[] = {
        {2, 0, 8, 0, false, true},   {2, 24, 8, 0, false, true}, {2, 0, 1, 0, false, false},
        {2, 0, 1, 1, false, true},   {2, 0, 1, 0, true, true},   {2, 21, 8, 1, false, false},
        {2, 5, 8, 0, true, false},   {0, 0, 8, 1, false, false}, {1, 0, 8, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.renderer << " " << c.view << " " << c.target << " " << c.mode << " "
                                        << c.finalRender);
        SceneRenderOptions o;
        o.renderer = c.renderer;
        o.componentViewMode = c.view;
        o.raytraceAccumFrameCount = c.target;
        o.denoise.rayTraceDenoiseMode = c.mode;
        o.finalRender = c.finalRender;
        EXPECT_EQ(CPUDenoiseBackend::accumulatesFor(o), c.accumulates);
    }
}
