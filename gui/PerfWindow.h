#pragma once

// The "Performance" tool window: frame time with a scrolling graph, the CPU time spent
// drawing, the GPU time when the device measures it, the viewport's render quality and
// the scene's statistics. Each figure is an average over a window of frames whose length
// the user sets ("Interval:", kept in the preferences; 0 or less counts as 1); "Tare:"
// shows the frame time as a difference to the tared average. It measures only while
// shown, and the program runs without vertical sync for that time.
//
// The figures come through PerfWindowHooks, filled at start-up by the program.
//
// Main thread only.

#include "gui/AutoWindow.h"
#include "gui/PerfCounter.h"

#include <string>

namespace qorv {

class Button;
class GraphView;
class Text;
class TextBox;

struct PerfWindowHooks {
    Function<double()> frameSeconds;  // the application clock's last step
    Function<double()> drawSeconds;   // CPU time spent drawing the last frame
    Function<double()> gpuSeconds;    // GPU time of the last measured frame
    Function<bool()> reportsGPUTime;
    Function<double()> renderQuality;
    Function<std::string()> sceneStatistics;
    Function<void(bool on)> verticalSync;
};

class PerfWindow : public AutoWindow {
public:
    static constexpr const char* kId = "performance";

    static void setHooks(PerfWindowHooks hooks);

    PerfWindow();

    // Zeroes the counters, drops the tare and the graph; with skipIfShown the next frame
    // is not measured (the first frame after a slow scene load).
    void reset(bool skipIfShown);
    void onReset();
    void onTare();

    void animateSelf() override;
    void onHide() override;

    int32_t interval = 60;
    float tare = 0.0f;
    bool skipNextFrame = false;
    PerfCounter frame, draw, gpu, quality;

    SmartReference<GraphView> graph;
    SmartReference<Text> frameText, drawText, gpuText, qualityText, statisticsText;
    SmartReference<TextBox> intervalBox, tareBox;
    SmartReference<Button> resetButton, tareButton;

private:
    void placeGUI();
};

}  // namespace qorv
