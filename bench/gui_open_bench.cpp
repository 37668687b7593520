// Opening latency of menus and tooltips in ticks and CPU time (headless frames, the
// recording draw layer), and the compiled-string cache of an idle window of controls
// drawn offscreen on the device: hits per lookup and compiles per frame once it has
// settled.
#include <benchmark/benchmark.h>

#include "bench/BenchOffscreenGui.h"
#include "core/FileSystem.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/Font.h"
#include "gui/GUI.h"
#include "gui/GUIDraw.h"
#include "gui/GuiTestSupport.h"
#include "gui/Menu.h"
#include "gui/MenuBar.h"
#include "gui/TextBox.h"
#include "gui/TooltipWindow.h"
#include "rux/src/Mat.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/Texture.h"

#include <algorithm>
#include <string>

namespace {

using namespace qorv;

using bench::useProgramFolder;

// A press on a menu bar caption until the menu's frame is in the frame list (it is
// drawn in the tick that lists it), then the close. Counter "ticks": ticks from the
// press to that tick, the press tick included.
void BM_MenuOpenTicks(benchmark::State& state)
{
    useProgramFolder();
    test::HeadlessGui gui;
    UIFrameHeadless* main = gui.start(400, 300, 100, 100);
    SmartReference<MenuBar> bar(new MenuBar());
    Menu* file = bar->addMenu("File");
    for (int i = 0; i < 12; ++i)
        file->addItem(("Item " + std::to_string(i)).c_str());
    bar->setBounds(GUIRect(0, 278, 400, 300));
    main->getRoot()->add(SmartReference<Control>(bar.get()));
    const float x = bar->getMenus()[0].x + bar->getMenus()[0].width * 0.5f;
    int worst = 0;
    for (auto _ : state) {
        int ticks = 0;
        gui.tick(x, 290, true);
        ++ticks;
        while (!(file->isOpen() && std::count(UIFrame::getFrames().begin(), UIFrame::getFrames().end(),
                                              file->getMenuFrame())) &&
               ticks < 10) {
            gui.tick(x, 290, true);
            ++ticks;
        }
        worst = std::max(worst, ticks);
        gui.tick(x, 290, false);
        file->close();
        gui.tick(-10, -10);
        gui.tick(-10, -10);
    }
    state.counters["ticks"] = worst;
    bar = nullptr;
}
BENCHMARK(BM_MenuOpenTicks)->Unit(benchmark::kMicrosecond);

double sNow = 0.0;

// The pointer rests on a control with a tooltip; the clock passes the delay; ticks until
// the tooltip's frame is in the frame list, then a move closes it. Counter "ticks" as
// above, from the first tick past the delay.
void BM_TooltipOpenTicks(benchmark::State& state)
{
    useProgramFolder();
    GUI::setClock([] { return sNow; });
    test::HeadlessGui gui;
    UIFrameHeadless* main = gui.start(400, 300, 100, 100);
    SmartReference<Button> button(new Button("Hover"));
    button->setBounds(GUIRect(10, 10, 110, 30));
    button->setTooltip("A tooltip of a few words, long enough to wrap once or twice in its window.", true);
    main->getRoot()->add(SmartReference<Control>(button.get()));
    int worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        gui.tick(300, 250);
        gui.tick(50, 20);
        sNow += 1.0;
        state.ResumeTiming();
        int ticks = 0;
        do {
            gui.tick(50, 20);
            ++ticks;
        } while (!(GUI::isTooltipOpen() && GUI::getTooltipWindow()->getFrame() &&
                   std::count(UIFrame::getFrames().begin(), UIFrame::getFrames().end(),
                              GUI::getTooltipWindow()->getFrame())) &&
                 ticks < 10);
        worst = std::max(worst, ticks);
    }
    state.counters["ticks"] = worst;
    button = nullptr;
    gui.stop();
    GUI::setClock(nullptr);
}
BENCHMARK(BM_TooltipOpenTicks)->Unit(benchmark::kMicrosecond);

// A settings window (buttons, text boxes and check boxes with captions) drawn frame
// after frame with nothing changing: after the first frame every string should come
// from the cache. Counters: hit ratio and compiles per frame over the timed frames.
void BM_IdleWindowStringCache(benchmark::State& state)
{
    bench::OffscreenGui offscreen(480, 320);
    if (!offscreen.ready) {
        state.SkipWithError("no device or target");
        return;
    }

    float values[6] = {1.5f, 2.25f, 0.5f, 10.0f, 3.0f, 7.0f};
    bool checks[6] = {true, false, true, false, true, false};
    SmartReference<AutoWindow> panel(new AutoWindow("settings"));
    panel->setVisibleFrame(true);
    for (int i = 0; i < 6; ++i) {
        panel->emplaceElement<Button>(("Action " + std::to_string(i)).c_str());
        auto* box = panel->emplaceElement<TextBox>();
        box->setFixedWidth(80);
        box->trackValue(values[i]);
        panel->emplaceElement<CheckBox>(("Option " + std::to_string(i)).c_str())->trackValue(checks[i]);
        panel->addReturn();
    }
    panel->setBounds(GUIRect(4, 4, 476, 316));
    const auto frame = [&] {
        rux::Render::clear(rux::CLEAR_COLOR0, 0, 0, 0, 1);
        GUIDraw::beginScene(true);
        panel->animate();
        panel->draw();
        GUIDraw::endScene();
        rux::Render::finish();
    };
    frame();  // the first frame compiles every caption
    Font::resetCacheStats();
    uint64_t frames = 0;
    for (auto _ : state) {
        frame();
        ++frames;
    }
    const Font::CacheStats& stats = Font::getCacheStats();
    const double lookups = double(stats.hits + stats.compiles);
    state.counters["hit_ratio"] = lookups > 0 ? double(stats.hits) / lookups : 0.0;
    state.counters["compiles_per_frame"] = frames ? double(stats.compiles) / double(frames) : 0.0;
    state.counters["strings_per_frame"] = frames ? lookups / double(frames) : 0.0;
    panel = nullptr;
}
BENCHMARK(BM_IdleWindowStringCache)->Unit(benchmark::kMillisecond);

}  // namespace
