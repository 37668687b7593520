/*
 * Builds the performance panel and drives its measurements from animateSelf. Each measured step
 * pulls figures through the hooks and feeds them to counters; a counter's label is rewritten when
 * its window closes, while the graph and scene statistics are updated every measured step. The
 * hooks live in one static object shared by every window, and the GPU row is decided while the
 * controls are placed, so setHooks has to come before construction for that row to appear.
 */
#include "gui/PerfWindow.h"

#include "app/Preferences.h"
#include "gui/Buttons.h"
#include "gui/GraphView.h"
#include "gui/Text.h"
#include "gui/TextBox.h"

namespace qorv {

namespace {

PerfWindowHooks& perfWindowHooks()
{
    static PerfWindowHooks hooks;
    return hooks;
}

// An empty hook reads as 0, which PerfCounter::add ignores, so its label keeps the text it was
// created with.
double perfHookValue(const Function<double()>& f) { return f ? f() : 0.0; }

}  // namespace

void PerfWindow::setHooks(PerfWindowHooks hooks) { perfWindowHooks() = std::move(hooks); }

PerfWindow::PerfWindow() : AutoWindow(kId)
{
    setText("Performance");
    // Read before placeGUI, which hands the member to the interval box.
    interval = Preferences::Global.perWindowFrameCount;
    placeGUI();
    reset(true);
}

void PerfWindow::placeGUI()
{
    clearElements();
    setMinimumWidth(325.0f);
    setMinimumHeight(235.0f);
    setDefaultWidth(350.0f);
    setDefaultHeight(235.0f);

    graph = new GraphView();
    graph->setGraphRange(0.0f, 50.0f);
    graph->setMinimumSize(50.0f, 52.0f);
    graph->setStretchable(true, false);
    // The frame times of 30, 60 and 120 frames per second.
    graph->addGuide(33.333332f, vec4(1.0f, 0.2f, 0.2f, 1.0f));
    graph->addGuide(16.666666f, vec4(1.0f, 1.0f, 0.2f, 1.0f));
    graph->addGuide(8.333333f, vec4(0.2f, 1.0f, 0.2f, 1.0f));
    addElement(SmartReference<Control>(graph.get()));
    addReturn();

    frameText = emplaceElement<Text>("Frame: ");
    addStretchSpace();
    qualityText = emplaceElement<Text>("VP Quality: ");
    addStretchSpace();
    emplaceElement<Text>("Interval:");
    intervalBox = emplaceElement<TextBox>();
    intervalBox->setFixedWidth(40.0f);
    intervalBox->trackValue(interval);
    intervalBox->changeCallback = [this]() {
        // Stored as typed; the counters read 0 or less as 1.
        Preferences::Global.perWindowFrameCount = interval;
    };
    addReturn();

    drawText = emplaceElement<Text>("Draw: ");
    addStretchSpace();
    const PerfWindowHooks& hooks = perfWindowHooks();
    // Null is how animateSelf knows there is no GPU row, so it is set before the hook is asked.
    gpuText = nullptr;
    if (hooks.reportsGPUTime && hooks.reportsGPUTime()) {
        gpuText = emplaceElement<Text>("GPU: ");
        addStretchSpace();
    }
    resetButton = emplaceElement<Button>("Reset");
    resetButton->callback = [this]() { onReset(); };
    tareButton = emplaceElement<Button>("Tare:");
    tareButton->callback = [this]() { onTare(); };
    tareBox = emplaceElement<TextBox>();
    tareBox->setFixedWidth(50.0f);
    tareBox->trackValue(tare);
    addReturn();

    statisticsText = emplaceElement<Text>("");
    addReturn(12);
    if (hooks.sceneStatistics)
        statisticsText->setText(hooks.sceneStatistics().c_str());
}

void PerfWindow::reset(bool skipIfShown)
{
    onReset();
    // Set after onReset, which clears the flag; in the other order the request to skip a frame
    // would be lost.
    skipNextFrame = skipIfShown;
}

void PerfWindow::onReset()
{
    tare = 0.0f;
    frame.clear();
    draw.clear();
    gpu.clear();
    quality.clear();
    skipNextFrame = false;
    if (graph)
        graph->clearValues();
    if (tareBox)
        tareBox->valueToText();
}

void PerfWindow::onTare()
{
    // Takes the last published average, not the running sum. Before the first window closes that
    // is 0, which timeText treats as no tare. With a tare of 16.67, a later average of 17.17 reads
    // "(+0.50 ms)".
    tare = float(frame.average);
    if (tareBox)
        tareBox->valueToText();
}

void PerfWindow::animateSelf()
{
    AutoWindow::animateSelf();
    const PerfWindowHooks& hooks = perfWindowHooks();
    // Comes before the skip test, so a skipped frame still turns vertical sync off.
    if (hooks.verticalSync)
        hooks.verticalSync(false);
    if (skipNextFrame) {
        skipNextFrame = false;
        return;
    }
    const double frameSeconds = perfHookValue(hooks.frameSeconds);
    if (frame.add(frameSeconds, interval, 1000.0))
        frameText->setText(PerfCounter::timeText("Frame", frame.average, tare).c_str());
    if (draw.add(perfHookValue(hooks.drawSeconds), interval, 1000.0))
        drawText->setText(PerfCounter::timeText("Draw", draw.average, 0.0f).c_str());
    // The label is tested first: without a GPU row the hook is not called and the counter stays
    // empty.
    if (gpuText && gpu.add(perfHookValue(hooks.gpuSeconds), interval, 1000.0))
        gpuText->setText(PerfCounter::timeText("GPU", gpu.average, 0.0f).c_str());
    if (quality.add(perfHookValue(hooks.renderQuality), interval, 1.0))
        qualityText->setText(PerfCounter::valueText("VP Quality", quality.average).c_str());
    // The graph gets the raw frame time in milliseconds, including a 0 that the counter would
    // ignore.
    graph->addValue(float(frameSeconds * 1000.0));
    if (hooks.sceneStatistics)
        statisticsText->setText(hooks.sceneStatistics().c_str());
}

void PerfWindow::onHide()
{
    AutoWindow::onHide();
    const PerfWindowHooks& hooks = perfWindowHooks();
    if (hooks.verticalSync)
        hooks.verticalSync(true);
    // Drops the partial windows, so samples from before hiding are not averaged with those of the
    // next showing.
    onReset();
}

}  // namespace qorv
