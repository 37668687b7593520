#include "gui/GradientData.h"

#include "core/Log.h"
#include "image/ColorSpace.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorv {

void GradientData::cloneFrom(const GradientData& other)
{
    mColors = other.mColors;
    for (GradientColor& c : mColors) {
        c.handle = c.weightHandle = nullptr;
        mLastUid = std::max(mLastUid, c.uid);
    }
    mSelectedUid = other.mSelectedUid;
}

void GradientData::deleteSelectedColor()
{
    unsigned index = 0;
    if (!getSelectedColor(index, false))
        return;
    mColors.erase(mColors.begin() + index);
    if (mColors.empty()) {
        mSelectedUid = 0;
        return;
    }
    mSelectedUid = mColors[index > 0 ? index - 1 : 0].uid;
    sortColors();
}

GradientData::GradientColor* GradientData::getColor(unsigned index) { return index < mColors.size() ? &mColors[index] : nullptr; }

GradientData::GradientColor* GradientData::getSelectedColor(unsigned& index, bool strict)
{
    if (mColors.empty()) {
        Log::warn("GradientData::getSelectedColor - !colors?");
        return nullptr;
    }
    for (unsigned i = 0; i < mColors.size(); ++i)
        if (mColors[i].uid == mSelectedUid) {
            index = i;
            return &mColors[i];
        }
    index = 0;
    if (strict) {
        Log::warn("GradientData::getSelectedColor - invalid selected uid %i", mSelectedUid);
        return nullptr;
    }
    return &mColors[0];
}

vec4 GradientData::evaluate(float position, bool srgbBlend) const
{
    if (mColors.empty())
        return vec4(0, 0, 0, 1);
    auto value = [&](const GradientColor& c) {
        vec4 v(c.color[0], c.color[1], c.color[2], c.color[3]);
        if (srgbBlend) {
            float out[3];
            ColorSpace::linearTosRGB(out, c.color);
            v = vec4(out[0], out[1], out[2], c.color[3]);
        }
        return v;
    };
    vec4 result;
    if (position <= mColors.front().position) {
        result = value(mColors.front());
    } else if (position >= mColors.back().position) {
        result = value(mColors.back());
    } else {
        size_t i = 1;
        while (i < mColors.size() && mColors[i].position < position)
            ++i;
        const GradientColor& a = mColors[i - 1];
        const GradientColor& b = mColors[i];
        const float gap = b.position - a.position;
        float u = gap > 0.0f ? (position - a.position) / gap : 1.0f;
        // The weight fraction is where the blend is half way.
        const float f = std::clamp(b.weightFraction, 0.001f, 0.999f);
        u = u < f ? 0.5f * u / f : 0.5f + 0.5f * (u - f) / (1.0f - f);
        const vec4 va = value(a), vb = value(b);
        result = vec4(va.x + (vb.x - va.x) * u, va.y + (vb.y - va.y) * u, va.z + (vb.z - va.z) * u,
                      va.w + (vb.w - va.w) * u);
    }
    if (srgbBlend) {
        const float in[3] = {result.x, result.y, result.z};
        float out[3];
        ColorSpace::sRGBToLinear(out, in);
        result = vec4(out[0], out[1], out[2], result.w);
    }
    return result;
}

void GradientData::insertColor(float position, bool srgbBlend)
{
    position = std::clamp(std::isfinite(position) ? position : 0.0f, 0.0f, 1.0f);
    const vec4 c = evaluate(position, srgbBlend);
    GradientColor stop;
    stop.color[0] = c.x, stop.color[1] = c.y, stop.color[2] = c.z, stop.color[3] = c.w;
    stop.position = position;
    stop.weightFraction = 0.5f;
    stop.uid = newUid();
    mColors.push_back(stop);
    mSelectedUid = stop.uid;
    sortColors();
    refreshWeightHandles();
}

bool GradientData::isSequential() const
{
    for (size_t i = 1; i < mColors.size(); ++i)
        if (mColors[i - 1].position > mColors[i].position)
            return false;
    return true;
}

void GradientData::normalizeColorSpacing()
{
    const size_t n = mColors.size();
    for (size_t i = 0; i < n; ++i) {
        mColors[i].position = n > 1 ? float(i) / float(n - 1) : 0.0f;
        mColors[i].weightFraction = 0.5f;
    }
    refreshWeightHandles();
}

void GradientData::refreshWeightHandles()
{
    for (size_t i = 1; i < mColors.size(); ++i) {
        const float prev = mColors[i - 1].position;
        mColors[i].weightPosition = prev + mColors[i].weightFraction * (mColors[i].position - prev);
    }
}

void GradientData::resetDefaultColors()
{
    mColors.clear();
    addColor(0.0f, vec4(0, 0, 0, 1));
    addColor(1.0f, vec4(1, 1, 1, 1));
    mSelectedUid = mColors[0].uid;
    refreshWeightHandles();
}

GradientData::GradientColor& GradientData::addColor(float position, const vec4& color)
{
    GradientColor stop;
    stop.color[0] = color.x, stop.color[1] = color.y, stop.color[2] = color.z, stop.color[3] = color.w;
    stop.position = position;
    stop.uid = newUid();
    mColors.push_back(stop);
    if (mColors.size() == 1)
        mSelectedUid = stop.uid;
    refreshWeightHandles();
    return mColors.back();
}

GradientData::GradientColor* GradientData::selectColor(unsigned index)
{
    if (mColors.empty()) {
        mSelectedUid = 0;
        return nullptr;
    }
    index = std::min<unsigned>(index, unsigned(mColors.size() - 1));
    mSelectedUid = mColors[index].uid;
    return &mColors[index];
}

void GradientData::sortColors()
{
    // A selected stop that passed a neighbour swaps the weight shapes on either side.
    unsigned sel = 0;
    if (!mColors.empty() && getSelectedColor(sel, false)) {
        if (sel + 1 < mColors.size() && mColors[sel].position > mColors[sel + 1].position)
            mColors[sel].weightFraction = 1.0f - mColors[sel + 1].weightFraction;
        else if (sel > 0 && mColors[sel - 1].position > mColors[sel].position)
            mColors[sel - 1].weightFraction = 1.0f - mColors[sel].weightFraction;
    }
    std::stable_sort(mColors.begin(), mColors.end(),
                     [](const GradientColor& a, const GradientColor& b) { return a.position < b.position; });
    for (unsigned i = 0; i < mColors.size(); ++i)
        validateColorChange(i, false);
}

void GradientData::validateColorChange(unsigned index, bool weightMoved)
{
    if (index >= mColors.size())
        return;
    GradientColor& c = mColors[index];
    if (weightMoved) {
        if (index == 0)
            return;
        const float prev = mColors[index - 1].position;
        const float gap = c.position - prev;
        c.weightPosition = std::clamp(c.weightPosition, std::min(prev, c.position), std::max(prev, c.position));
        c.weightFraction = gap != 0.0f ? (c.weightPosition - prev) / gap : 0.5f;
        return;
    }
    if (keepOrder) {
        const float lo = index > 0 ? mColors[index - 1].position + kMinGap : 0.0f;
        const float hi = index + 1 < mColors.size() ? mColors[index + 1].position - kMinGap : 1.0f;
        if (lo <= hi)
            c.position = std::clamp(c.position, lo, hi);
    }
    c.position = std::clamp(c.position, 0.0f, 1.0f);
    // The weights on both sides keep their fractions of the moved gaps.
    for (unsigned i : {index, index + 1})
        if (i > 0 && i < mColors.size()) {
            const float prev = mColors[i - 1].position;
            mColors[i].weightPosition = prev + mColors[i].weightFraction * (mColors[i].position - prev);
        }
}

uint64_t GradientData::hashStops() const
{
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof(bits));
        h = (h ^ bits) * 1099511628211ull;
    };
    for (const GradientColor& c : mColors) {
        for (float f : c.color)
            mix(f);
        mix(c.position);
        mix(c.weightFraction);
    }
    return h ^ mColors.size();
}

void GradientData::validateCurrentTexture() const
{
    const uint64_t h = hashStops();
    if (h == mTableHash && !mLinearTable.empty())
        return;
    mTableHash = h;
    mLinearTable.resize(kTableSize);
    mSRGBTable.resize(kTableSize);
    for (int i = 0; i < kTableSize; ++i) {
        const vec4 c = evaluate(float(i) / float(kTableSize - 1), false);
        mLinearTable[size_t(i)] = c;
        const float in[3] = {c.x, c.y, c.z};
        float out[3];
        ColorSpace::linearTosRGB(out, in);
        mSRGBTable[size_t(i)] = vec4(out[0], out[1], out[2], c.w);
    }
}

}  // namespace qorv
