// The hotkey editor's tree with 600 commands in nested categories (one rebuild, as a
// search keystroke or a filter click makes; the frame budget is 16 ms), and the status
// bar's tick without an editor (queue state, last error). Run from the folder that holds
// data/ (build/share/lantrix): without the art every new control retries its images.

#include "app/Input.h"
#include "app/UserKeys.h"
#include "gui/GUIDraw.h"
#include "scene/StatusBar.h"
#include "scene/UserKeysEditor.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string>& hotkeysBenchIds()
{
    static std::vector<std::string> ids;
    return ids;
}

void registerHotkeysBenchCommands(int count)
{
    qorv::UserKeys::clear();
    qorv::UserKeys::registerCommonHotkeys();
    std::vector<std::string>& ids = hotkeysBenchIds();
    ids.clear();
    ids.reserve(size_t(count));  // KeyBind keeps a pointer to the id
    for (int i = 0; i < count; ++i)
        ids.push_back("bench_command_" + std::to_string(i));
    for (int i = 0; i < count; ++i) {
        qorv::InputCommandMetadata meta;
        meta.userEditable = true;
        meta.externalHotkey = true;  // a registered name: no tooltip look-up per row
        meta.name = "Bench Command " + std::to_string(i);
        meta.category = "Category " + std::to_string(i % 12) + "/Group " + std::to_string(i % 5);
        qorv::UserKeys::setDefaultHotkey(qorv::KeyBind(ids[size_t(i)].c_str()),
                                         qorv::InputCommand(qorv::InputCommand::TypeKey, uint32_t(i % 4),
                                                            qorv::Input::A + uint32_t(i % 26)),
                                         meta);
    }
}

void BM_HotkeyEditorLayout(benchmark::State& state)
{
    registerHotkeysBenchCommands(int(state.range(0)));
    qorv::SmartReference<qorv::UserKeysEditor> editor(new qorv::UserKeysEditor());
    for (auto _ : state) {
        editor->placeGUI();
        benchmark::DoNotOptimize(editor->getRowViews().size());
    }
    state.counters["rows"] = double(editor->getRowViews().size());
    editor = nullptr;
    qorv::UserKeys::clear();
    qorv::GUIDraw::destroy();
}
BENCHMARK(BM_HotkeyEditorLayout)->Arg(600)->Unit(benchmark::kMillisecond);

void BM_StatusBarTick(benchmark::State& state)
{
    qorv::SmartReference<qorv::StatusBar> bar(new qorv::StatusBar());
    for (auto _ : state)
        bar->animateSelf();
    bar = nullptr;
    qorv::GUIDraw::destroy();
}
BENCHMARK(BM_StatusBarTick)->Unit(benchmark::kMicrosecond);

}  // namespace
