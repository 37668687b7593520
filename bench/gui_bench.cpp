// The GUI: measuring text against a plain FreeType advance loop, a click in a long text
// box, and the CPU cost and draw count of a GUI frame of 1,000 controls offscreen
// against a bare clear-and-finish loop.
#include <benchmark/benchmark.h>

#include "bench/BenchOffscreenGui.h"
#include "core/FileSystem.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/GUI.h"
#include "gui/GUIDraw.h"
#include "gui/GUIDrawRecorder.h"
#include "gui/TextBox.h"
#include "gui/text/TextEngine.h"
#include "rux/src/Mat.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/Texture.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <string>

namespace {

using namespace qorv;

// The program's folder (data/), beside the benchmark program's build folder.
constexpr auto enterAppFolder = &bench::useProgramFolder;

// Repeats the phrase until it covers the wanted length, then cuts it. The length counts UTF-8
// bytes, not characters: the phrase is 68 bytes, so 1000 takes 15 copies (1020 bytes) and drops
// the last 20. The lengths used here, 1000 and 10000, both end on a whole character; another
// length may split an accented letter.
std::string sampleText(size_t length)
{
    const std::string words = "The quick brown fox jumps over the lazy dog; \xC3\xA9t\xC3\xA9 caf\xC3\xA9 AVATAR To. ";
    std::string text;
    while (text.size() < length)
        text += words;
    text.resize(length);
    return text;
}

void BM_GuiMeasureGlyphs(benchmark::State& state)
{
    enterAppFolder();
    TextEngine engine;
    std::string error;
    if (!engine.loadFile("data/gui/font/segoeui.slug", error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::string text = sampleText(1000);
    for (auto _ : state) {
        float w, h;
        engine.measure(text.c_str(), 0xFFFFFFFFu, 12.0f, -1.0f, w, h);
        benchmark::DoNotOptimize(w);
    }
    // Items are bytes of text, the same unit as in the FreeType loop below, so the two rates
    // compare directly.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_GuiMeasureGlyphs);

void BM_GuiFreeTypeAdvances(benchmark::State& state)
{
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) || FT_New_Face(library, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face)) {
        state.SkipWithError("no DejaVuSans.ttf");
        return;
    }
    const std::string text = sampleText(1000);
    std::vector<FT_UInt> glyphs;
    // Glyph indices are looked up outside the timing. Each byte counts as a character code of its
    // own, so an accented letter gives two glyphs and the glyph count equals text.size(). The type
    // must be unsigned: a signed 0xC3 would be -61 and turn into a huge code.
    for (unsigned char c : text)
        glyphs.push_back(FT_Get_Char_Index(face, c));
    for (auto _ : state) {
        FT_Fixed total = 0;
        for (FT_UInt g : glyphs) {
            FT_Fixed advance = 0;
            // FT_LOAD_NO_SCALE gives the advance in font units, so the face needs no size set
            // first.
            FT_Get_Advance(face, g, FT_LOAD_NO_SCALE, &advance);
            total += advance;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_GuiFreeTypeAdvances);

// A click in a text box of 10,000 characters: the caret position is picked among the
// widths of every prefix. Cold: the text changed since the last measure.
void BM_GuiTextBoxClick(benchmark::State& state)
{
    enterAppFolder();
    const bool cold = state.range(0) != 0;
    SmartReference<TextBox> box(new TextBox());
    std::string value = sampleText(10000);
    box->trackValue(value);
    box->setBounds(GUIRect(0, 0, 400, 20));
    uint64_t sum = 0;
    for (auto _ : state) {
        // The edit and the refresh are left out of the timing: a cold pass times only the pick
        // that follows them.
        if (cold) {
            state.PauseTiming();
            // Flipping the first letter between T and X makes the string differ on each pass while
            // its length stays at 10000.
            value[0] = value[0] == 'T' ? 'X' : 'T';
            box->valueToText();
            state.ResumeTiming();
        }
        sum += box->pickCursorPosition(2000.0f);
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_GuiTextBoxClick)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// 1,000 buttons in rows; the panel and the root make up the rest of the tree.
SmartReference<AutoWindow> thousandControls()
{
    SmartReference<AutoWindow> panel(new AutoWindow("many"));
    panel->setPadding(2, 2, 2, 2);
    for (int i = 0; i < 1000; ++i) {
        auto* b = panel->emplaceElement<Button>(("b" + std::to_string(i)).c_str());
        b->setFixedWidth(38);
        b->setFixedHeight(18);
        // Closes a row after indices 24, 49, 74 and so on: 40 rows of 25. The buttons take 25 x 38
        // = 950 units across and 40 x 18 = 720 down, which leaves room for spacing in the 1000 x
        // 800 bounds.
        if (i % 25 == 24)
            panel->addReturn();
    }
    panel->setBounds(GUIRect(0, 0, 1000, 800));
    return panel;
}

// An offscreen colour target of the panel's size. ok stays false when the device does not boot or
// either object fails, so callers test it before bind(). output is created on the address of
// texture, so a target must stay where it was built; declared second, output is destroyed first.
struct GuiTarget {
    rux::Texture texture;
    rux::Output output;
    bool ok = false;
    GuiTarget()
    {
        enterAppFolder();
        if (!RenderDevice::isBooted() && !RenderDevice::boot(false, false))
            return;
        rux::TextureDesc d;
        d.width = 1000;
        d.height = 800;
        d.format = rux::PIXEL_FORMAT_BGRA8;
        d.renderTarget = true;
        d.global = false;
        ok = texture.create(d) && output.create(&texture, nullptr);
    }
    void bind()
    {
        rux::Render::setOutput(&output);
        rux::Render::setViewRect(rux::Rect{0, 0, 1000, 800});
        rux::Render::setScissorRect(rux::Rect{0, 0, 1000, 800});
        rux::Mat::setMode(rux::Mat::PROJECTION);
        // One unit per pixel, so the panel's bounds cover the target exactly.
        rux::Mat::loadOrtho(0, 1000, 0, 800, -1, 1, 0);
        rux::Mat::setMode(rux::Mat::MODEL);
        rux::Mat::loadIdentity();
    }
};

void BM_GuiFrameThousandControls(benchmark::State& state)
{
    static GuiTarget target;
    if (!target.ok) {
        state.SkipWithError("no device");
        return;
    }
    target.bind();
    SmartReference<AutoWindow> panel = thousandControls();
    // Draw calls per frame, counted on the recorder.
    auto recorder = std::make_unique<GUIDrawRecorder>(rux::Rect{0, 0, 1000, 800});
    // Ownership moves to GUIDraw on the next line; this plain pointer is kept to read the count,
    // which is done before destroy().
    GUIDrawRecorder* rec = recorder.get();
    GUIDraw::setBackend(std::move(recorder));
    GUIDraw::init(1.0f);
    GUIDraw::beginScene(true);
    panel->draw();
    GUIDraw::endScene();
    const double draws = double(rec->draws.size());
    GUIDraw::destroy();

    GUIDraw::init(1.0f);
    for (auto _ : state) {
        rux::Render::clear(rux::CLEAR_COLOR0, 0, 0, 0, 1);
        GUIDraw::beginScene(true);
        panel->draw();
        GUIDraw::endScene();
        // finish() is inside the timed pass here and in the bare loop, so the difference between
        // the two is what the panel adds.
        rux::Render::finish();
    }
    state.counters["rect_draws"] = draws;
    rux::Render::setOutput(nullptr);
    GUIDraw::destroy();
}
BENCHMARK(BM_GuiFrameThousandControls)->Unit(benchmark::kMillisecond);

void BM_GuiBareClearAndFinish(benchmark::State& state)
{
    static GuiTarget target;
    if (!target.ok) {
        state.SkipWithError("no device");
        return;
    }
    target.bind();
    for (auto _ : state) {
        rux::Render::clear(rux::CLEAR_COLOR0, 0, 0, 0, 1);
        rux::Render::finish();
    }
    rux::Render::setOutput(nullptr);
}
BENCHMARK(BM_GuiBareClearAndFinish)->Unit(benchmark::kMillisecond);

}  // namespace
