// The main menu's key dispatch: a chord that no entry carries walks every entry of the
// nine menus (the most a global key costs the bar; the goal is under 50 µs), against the
// direct hash look-up of one command's binding; and rebuilding the whole bar (`reset`,
// before each workspace operation; the goal is under 5 ms). Run from the folder that
// holds data/ (build/share/lantrix): without the art every new control retries its
// images.

#include "app/Input.h"
#include "app/UserKeys.h"
#include "gui/GUIDraw.h"
#include "lantrix/MainMenu.h"

#include <benchmark/benchmark.h>

namespace {

// Ctrl+Alt+Shift+F11: bound to nothing in the shipped table.
qorv::Input mainMenuBenchUnboundChord()
{
    qorv::Input input{};
    for (bool down : {true, false})
        for (qorv::Input::Key key : {qorv::Input::Ctrl, qorv::Input::Alt, qorv::Input::Shift, qorv::Input::F11})
            input.keyEvent(key, down);
    input.finalize(0.0);
    return input;
}

void BM_MainMenuKeyDispatchThroughTheBar(benchmark::State& state)
{
    qorv::UserKeys::clear();
    qorv::UserKeys::loadDefaultHotkeys();
    qorv::SmartReference<qorv::MainMenu> menu(new qorv::MainMenu());
    const qorv::Input input = mainMenuBenchUnboundChord();
    for (auto _ : state)
        menu->checkGlobalInput(input);
    menu = nullptr;
    qorv::UserKeys::clear();
    qorv::GUIDraw::destroy();
}
BENCHMARK(BM_MainMenuKeyDispatchThroughTheBar)->Unit(benchmark::kMicrosecond);

void BM_MainMenuKeyDispatchDirectLookup(benchmark::State& state)
{
    qorv::UserKeys::clear();
    qorv::UserKeys::loadDefaultHotkeys();
    const qorv::KeyBind bind("file_save_scene");
    for (auto _ : state)
        benchmark::DoNotOptimize(qorv::UserKeys::getInputCommand(bind));
    qorv::UserKeys::clear();
}
BENCHMARK(BM_MainMenuKeyDispatchDirectLookup)->Unit(benchmark::kMicrosecond);

void BM_MainMenuReset(benchmark::State& state)
{
    qorv::UserKeys::clear();
    qorv::UserKeys::loadDefaultHotkeys();
    qorv::SmartReference<qorv::MainMenu> menu(new qorv::MainMenu());
    for (auto _ : state)
        menu->reset();
    menu = nullptr;
    qorv::UserKeys::clear();
    qorv::GUIDraw::destroy();
}
BENCHMARK(BM_MainMenuReset)->Unit(benchmark::kMillisecond);

}  // namespace
