#pragma once

// A control that draws the level curves of a histogram (red, green and blue together,
// or one channel), optionally merged from per-UDIM-tile histograms, with a frame and
// quarter grid lines. Main thread; drawing needs the device.

#include "core/Function.h"
#include "core/Vector.h"
#include "gui/Control.h"
#include "gui/GUIDraw.h"
#include "image/Histogram.h"

#include <cstdint>
#include <map>
#include <vector>

namespace qorv {

class ShaderResource;

class HistogramDisplay : public Control {
public:
    enum ChannelMode : int32_t { ModeRGB = 0, ModeRed = 1, ModeGreen = 2, ModeBlue = 3, ModeAlpha = 4, ModeNone = 5 };
    // Per-tile histograms keyed by UDIM index (tile number − 1001).
    using TileHistograms = std::map<uint32_t, Histogram>;

    HistogramDisplay();
    ~HistogramDisplay() override;

    // The caller keeps what it passes alive.
    void setHistogram(Histogram* histogram) { mHistogram = histogram; }
    // countedTiles gives, in the project's order, the UDIM indices whose histograms count
    // (the effect's layer is not excluded from them).
    void setTilesHistogram(TileHistograms* tiles, Function<std::vector<uint32_t>()> countedTiles);

    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void drawSelf() const override;

    // The per-channel factor that maps a bin count to the view's height: the largest
    // shown bin reaches the top. Zero when nothing is to be drawn.
    static vec4 scaleFor(const Histogram& histogram, int32_t mode);
    // Makes target the sum of the counted tiles' histograms, unless its hash already
    // names that combination. True when it was rebuilt.
    static bool mergeTiles(Histogram& target, const TileHistograms& tiles, const std::vector<uint32_t>& counted);
    // Draws the curves over the current view rectangle. False without a device or shader.
    static bool drawCurves(const Histogram& histogram, const vec4& scale, float offsetY, bool lightTint);
    // Drops the cached shader (before the device goes).
    static void releaseShader();

    int32_t channelMode = ModeRGB;
    bool drawGrid = true;
    bool drawFrame = true;
    bool lightTint = true;
    float desiredHeight = 256.0f;

private:
    Histogram* mHistogram = nullptr;
    TileHistograms* mTiles = nullptr;
    Function<std::vector<uint32_t>()> mCountedTiles;
    SmartReference<GUITexture> mFrameTexture;
    SmartReference<GUITexture> mLineTexture;
};

}  // namespace qorv
