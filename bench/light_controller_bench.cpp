// A light controller's click on a mesh point: aiming the light alone, and with "Use
// Normal Map" reading the material's normal map texel under the point back from the
// device, against a bare fence (an empty submission waited for).
//   cmake -S . -B build-bench -DLANTRIX_BENCH=ON -DLANTRIX_TESTS=OFF && ninja -C build-bench lantrix_bench
//   cd build-bench/share/lantrix && ../../bench/lantrix_bench --benchmark_filter=LightController
#include <benchmark/benchmark.h>

#include "BenchEditor.h"

#include "material/Material.h"
#include "material/subroutines/SRSurface.h"
#include "material/subroutines/SubroutineTestSupport.h"
#include "render/Light.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "scene/Editor.h"
#include "scene/LightSceneObject.h"
#include "scene/Scene.h"
#include "scene/VPToolLightController.h"

using namespace qorv;

namespace {

// normalMap 0: the click aims the light; 1: it also reads the normal map on the device.
void BM_LightControllerClick(benchmark::State& state)
{
    if (!RenderDevice::boot(false, false)) {
        state.SkipWithError("no device");
        return;
    }
    bench::GuiBenchEditor bench(1);
    Scene* scene = bench.editor.getScene();
    SmartReference<LightSceneObject> light(new LightSceneObject(scene));
    scene->root->addChild(light.get(), false);
    light->getLight().type = Light::Spot;
    matrix at;
    at.m[14] = 5.0f;
    light->setWorldTransform(at);

    SmartReference<Material> material = testing::materialWith("SRSurface", "SRSurfaceNormalMap");
    auto* data = material ? dynamic_cast<SRSurfaceNormalMapData*>(material->getSubroutine(1)->getLayerData(0)) : nullptr;
    if (!data) {
        state.SkipWithError("no normal-map material");
        return;
    }
    data->map = TextureResourceSet::create(testing::texelTexture(
        64, 64, 0, [](uint32_t x, uint32_t y) { return testing::TexelRGB{uint8_t(x * 4), uint8_t(y * 4), 255}; }));

    VPToolLightController tool(scene, light->id);
    tool.loadSettings();
    tool.settings().useNormalMap = state.range(0) != 0;
    VPToolLightController::PointerEvent click;
    click.fromViewport = click.clickHeld = click.picked = true;
    click.viewZ = vec3(0.0f, 0.0f, 1.0f);
    click.cameraPosition = vec3(0.0f, 0.0f, 10.0f);
    click.point.position = vec3(0.0f, 0.0f, 0.0f);
    click.point.normal = vec3(0.0f, 0.0f, 1.0f);
    click.point.hasUV = true;
    click.point.uv[0] = click.point.uv[1] = 0.3f;
    click.point.material = material.get();
    for (auto _ : state) {
        tool.press(click);
        benchmark::DoNotOptimize(tool.getLightDirection());
    }
    scene->root->removeChild(light.get());
}
BENCHMARK(BM_LightControllerClick)->Arg(0)->Arg(1)->ArgName("normalMap")->Unit(benchmark::kMicrosecond);

void BM_LightControllerBareFence(benchmark::State& state)
{
    if (!RenderDevice::boot(false, false)) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state)
        rux::Render::finish();
}
BENCHMARK(BM_LightControllerBareFence)->Unit(benchmark::kMicrosecond);

}  // namespace
