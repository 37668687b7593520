#pragma once

// The device fixture of the traced renderers' tests: a scene with the generic trace back
// end under a uniform white sky of radiance 1 (background 1), seen straight down
// (TopDownSceneTestSupport.h), fog off. Each renderer's fixture names its sky and sets
// its own renderer, sample and denoise options after prepareTopDown(); it drops what it
// holds of the scene (its renderers) before calling TearDown() here.

#include "core/SmartReference.h"
#include "render/DenoiseBackend.h"
#include "render/PassTestSupport.h"
#include "render/SceneRenderTypes.h"
#include "render/SceneRenderer.h"
#include "render/SkyBoxResource.h"
#include "render/TraceBackend.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/TopDownSceneTestSupport.h"

#include <cstdint>
#include <vector>

namespace qorv::testing {

class TopDownTracedGpuTest : public passtest::PassGpuTest {
protected:
    void prepareTopDown(const char* skyName, uint32_t size)
    {
        trace = SmartReference<TraceBackend>(new TraceBackend());
        trace->setType(TraceBackend::Generic);
        scene = new Scene(trace.get(), false);
        sky = SkyBoxResource::createConstant(skyName);
        sky->setColor(1.0f, 1.0f, 1.0f);
        sky->brightness = 1.0f;
        sky->backgroundBrightness = 1.0f;
        scene->activeSkyResource = sky;
        options.componentViewMode = 0;
        lookStraightDown(options, size);
        options.fogEnabled = false;
        desc.traceBackend = trace;
    }
    // An object of one sub-mesh of `material` into the scene.
    void add(SmartReference<Mesh> mesh, const char* name, SmartReference<Material> material)
    {
        objects.push_back(addTopDownObject(*scene, mesh, name, material));
    }
    // The scene's objects into the traced structure.
    void traceScene()
    {
        scene->update();
        ASSERT_TRUE(scene->updateRayTracing(false, false));
        ASSERT_NE(scene->getTraceableScene(), nullptr);
    }
    // A renderer made by the factory for `o` (of type `expected`), updated and sized.
    SmartReference<SceneRenderer> made(const SceneRenderOptions& o, SceneRenderer::Type expected)
    {
        SmartReference<SceneRenderer> r = SceneRenderer::create(SceneRenderer::choose(o), desc);
        EXPECT_TRUE(r && r->getType() == expected);
        if (!r)
            return r;
        r->update(*scene, o);
        EXPECT_TRUE(r->resizeBuffers(o));
        return r;
    }
    void TearDown() override
    {
        objects.clear();
        scene = nullptr;
        if (sky)
            sky->releaseTextures();
        sky = nullptr;
        desc = SceneRendererDesc();
        trace = nullptr;
        passtest::PassGpuTest::TearDown();
    }

    SmartReference<TraceBackend> trace;
    SmartReference<Scene> scene;
    SmartReference<SkyBoxResource> sky;
    std::vector<SmartReference<MeshSceneObject>> objects;
    SceneRendererDesc desc;
    SceneRenderOptions options;
};

}  // namespace qorv::testing
