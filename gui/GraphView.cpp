#include "gui/GraphView.h"

#include "gui/GUIDraw.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qorv {

GraphView::GraphView()
    : mObservedMin(std::numeric_limits<float>::infinity()),
      mObservedMax(-std::numeric_limits<float>::infinity()),
      mFrame(GUIDraw::createTexture("splineframe.tga", 0, 1))
{
}

void GraphView::addValue(float value)
{
    if (!std::isfinite(value))
        return;
    mValues.push_back(value);
    mObservedMin = std::min(mObservedMin, value);
    mObservedMax = std::max(mObservedMax, value);
    trimValues();
}

void GraphView::recomputeExtremes()
{
    mObservedMin = std::numeric_limits<float>::infinity();
    mObservedMax = -std::numeric_limits<float>::infinity();
    for (float v : mValues) {
        mObservedMin = std::min(mObservedMin, v);
        mObservedMax = std::max(mObservedMax, v);
    }
}

void GraphView::clearValues()
{
    mValues.clear();
    recomputeExtremes();
}

void GraphView::trimValues()
{
    if (mHistoryLength < 0 || mValues.size() <= size_t(mHistoryLength))
        return;
    mValues.erase(mValues.begin(), mValues.end() - mHistoryLength);
    recomputeExtremes();
}

void GraphView::getDrawnRange(float& lo, float& hi) const
{
    lo = std::min(mRangeMin, mObservedMin);
    hi = std::max(mRangeMax, mObservedMax);
}

void GraphView::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    Control::getDesiredSize(width, height, stretchX, stretchY);
    width = std::max(width, mMinWidth);
    height = std::max(height, mMinHeight);
}

void GraphView::animateSelf()
{
    Control::animateSelf();
    mHistoryLength = std::max(int32_t(getBounds().getWidth()), 2) - 2;
    trimValues();
}

void GraphView::drawSelf() const
{
    const GUIRect& b = getBounds();
    if (mFrame) {
        GUIDraw::begin(mFrame.get());
        GUIDraw::stretchedFrameRect(b, mFrame->pointWidth(), mFrame->pointHeight(), true);
        GUIDraw::end();
    }
    const float x0 = b.getX0() + 1.0f, y0 = b.getY0() + 1.0f, x1 = b.getX1() - 1.0f, y1 = b.getY1() - 1.0f;
    if (x1 <= x0 || y1 <= y0)
        return;
    float lo, hi;
    getDrawnRange(lo, hi);
    const float span = hi - lo;
    if (!(span > 0.0f))
        return;
    GUIDraw::begin(nullptr, GUIDraw::FillStandard);
    // The curve: one point per value, the newest at the right when the history is full.
    if (!mValues.empty() && mHistoryLength > 0) {
        const float step = (x1 - x0) / float(mHistoryLength);
        float px = x0, py = y0;
        for (size_t i = 0; i < mValues.size(); ++i) {
            const float x = x0 + step * (float(i) + 0.5f);
            const float y = y0 + (mValues[i] - lo) / span * (y1 - y0);
            if (i > 0)
                GUIDraw::line(px, py, x, y, 1.0f, mGraphColor.x, mGraphColor.y, mGraphColor.z, mGraphColor.w);
            px = x, py = y;
        }
    }
    for (const Guide& guide : mGuides) {
        const float t = (guide.value - lo) / span;
        if (t < 0.0f || t > 1.0f)
            continue;
        const float y = b.getY0() + t * b.getHeight();
        GUIDraw::line(x0, y, x1, y, 1.0f, guide.color.x, guide.color.y, guide.color.z, guide.color.w);
    }
    GUIDraw::end();
}

}  // namespace qorv
