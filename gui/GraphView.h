#pragma once

// A scrolling graph of values, one per horizontal point inside a one-point border, with
// horizontal guide lines. The vertical range always holds rangeMin..rangeMax and widens to
// the kept values' extremes. Values that are not finite are not added (they would make
// the range, and so every point, meaningless). On the device the values go into a
// one-row float texture that "ui/graph.frag" draws as the area under the curve; without
// one (a recorder, no device) the curve is drawn as lines.
//
// Main thread only.

#include "core/Vector.h"
#include "rux/src/Texture.h"
#include "gui/Control.h"

#include <memory>
#include <vector>

namespace qorv {

class GraphView : public Control {
public:
    struct Guide {
        float value = 0.0f;
        vec4 color;
    };

    GraphView();

    void addValue(float value);
    void clearValues();
    void addGuide(float value, const vec4& color) { mGuides.push_back(Guide{value, color}); }
    void clearGuides() { mGuides.clear(); }
    void setGraphRange(float min, float max) { mRangeMin = min, mRangeMax = max; }
    void setMinimumSize(float width, float height) { mMinWidth = width, mMinHeight = height; }
    void setGraphColor(const vec4& color) { mGraphColor = color; }
    // Drops the oldest values beyond the history length (none before the first frame).
    void trimValues();

    const std::vector<float>& getValues() const { return mValues; }
    int32_t getHistoryLength() const { return mHistoryLength; }
    float getObservedMin() const { return mObservedMin; }
    float getObservedMax() const { return mObservedMax; }
    // The range drawn: rangeMin..rangeMax widened to the kept values.
    void getDrawnRange(float& lo, float& hi) const;
    const std::vector<Guide>& getGuides() const { return mGuides; }
    // The values texture the shader reads (null before the first rebuild or without a
    // device) and whether it trails the values.
    const rux::Texture* getValuesTexture() const { return mTexture.get(); }
    bool isDirty() const { return mDirty; }

    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    // One value per point inside the border: the history follows the width.
    void animateSelf() override;
    void drawSelf() const override;

private:
    void recomputeExtremes();
    void rebuildTexture();
    // The graph shader's area under the curve; false when there is no device to draw on.
    bool drawOnDevice(float x0, float y0, float x1, float y1, float lo, float hi) const;
    void drawLines(float x0, float y0, float x1, float y1, float lo, float hi) const;

    std::vector<float> mValues;
    int32_t mHistoryLength = -1;
    float mObservedMin;
    float mObservedMax;
    std::vector<Guide> mGuides;
    vec4 mGraphColor{0.5f, 0.5f, 0.5f, 0.5f};
    float mRangeMin = 0.0f, mRangeMax = 1.0f;
    float mMinWidth = 0.0f, mMinHeight = 0.0f;
    SmartReference<GUITexture> mFrame;
    std::unique_ptr<rux::Texture> mTexture;
    bool mDirty = false;
};

}  // namespace qorv
