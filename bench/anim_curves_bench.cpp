// The Keyframes window's curve editor at full width: 20 curves of 200 spline keys drawn
// into a 2,000-point view, offscreen on the device, as one frame of the window.

#include "anim/AnimatedProperty.h"
#include "anim/PropertyCurveEditor.h"
#include "anim/Timeline.h"
#include "bench/BenchOffscreenGui.h"
#include "gui/GUIDraw.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The property is handed the address of the value beside it, so an instance has to stay where it
// was built. Holding each one through a unique_ptr keeps that address fixed while the vector of
// them grows.
struct CurvesBenchProperty {
    float value = 0.0f;
    qorv::AnimatedPropertyScalar<float> property{&value};
};

void BM_AnimCurveEditorFrame(benchmark::State& state)
{
    constexpr uint32_t width = 2000, height = 600;
    qorv::bench::OffscreenGui offscreen(width, height);
    if (!offscreen.ready) {
        state.SkipWithError("no device or target");
        return;
    }
    qorv::Timeline timeline;
    std::vector<std::unique_ptr<CurvesBenchProperty>> properties;
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> value(-10.0, 10.0);
    qorv::SmartReference<qorv::PropertyCurveEditor> editor(new qorv::PropertyCurveEditor("Curves"));
    editor->timelineSource = [&timeline] { return &timeline; };
    editor->setBounds(qorv::GUIRect(0.0f, 0.0f, float(width), float(height)));
    for (int c = 0; c < 20; ++c) {
        auto p = std::make_unique<CurvesBenchProperty>();
        p->property.name = "Channel " + std::to_string(c);
        // Integer division spaces the keys unevenly but never puts two on one frame: k = 0, 1, 2,
        // 3 gives frames 0, 1, 3, 4, and k = 199 gives 298.
        for (uint32_t k = 0; k < 200; ++k)
            p->property.sequence.setValueAtFrameIndex(value(rng), k * 3 / 2,
                                                      qorv::KeyFrameInterpolationStyle::Spline);
        // The editor gets a raw pointer. Moving p into the vector afterwards transfers ownership
        // without moving the object, so the pointer stays good.
        editor->registerCurveDataForObject(&p->property, uint64_t(c + 1));
        properties.push_back(std::move(p));
    }
    editor->animate();
    for (auto _ : state) {
        rux::Render::clear(rux::CLEAR_COLOR0, 0, 0, 0, 1);
        qorv::GUIDraw::beginScene(true);
        editor->draw();
        qorv::GUIDraw::endScene();
        // Waiting here puts the device's drawing into the measured time, not just the recording of
        // commands.
        rux::Render::finish();
    }
    state.counters["curves"] = double(editor->numCurves());
    editor = nullptr;
}
BENCHMARK(BM_AnimCurveEditorFrame)->Unit(benchmark::kMillisecond);

}  // namespace
