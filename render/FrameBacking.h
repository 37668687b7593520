#pragma once

// The render targets a renderer keeps from frame to frame, resized with the view: the
// main colour target with an optional depth buffer, a depth-only output over that depth
// buffer, and a scratch colour and depth target made on demand. Each renderer's
// backing derives from it and adds its own targets. Main thread only.

#include "app/FrameTimer.h"
#include "render/View.h"
#include "rux/src/Output.h"
#include "rux/src/Texture.h"

#include <cstdint>
#include <vector>

namespace qorv {

class FrameBacking {
public:
    FrameBacking() = default;
    virtual ~FrameBacking() = default;
    FrameBacking(const FrameBacking&) = delete;
    FrameBacking& operator=(const FrameBacking&) = delete;

    // The derived backing's prepass depth texture.
    virtual rux::Texture* getPrepassDepth() = 0;

    // Creates or re-creates the main targets; false when nothing had to change. Writes
    // the size, the chosen format (RGBA16F when the device cannot render to, or write
    // from shaders, the asked one) and the render-target flag into colorDesc, and clears
    // its load/store and userFlag usage flags after an effective resize.
    bool resize(unsigned width, unsigned height, rux::TextureDesc& colorDesc, bool withDepth);

    // A render target of the backings: global binding where the device has it, point
    // sampling when asked.
    static rux::TextureDesc targetDesc(unsigned width, unsigned height, uint8_t format, bool pointSampling);

    // The backing's size divided by divisor, at least 1.
    unsigned getWidth(unsigned divisor = 1) const;
    unsigned getHeight(unsigned divisor = 1) const;

    // Scratch targets from explicit descriptions; the scratch output holds exactly the
    // targets given in this call.
    void allocateScratchBuffer(const rux::TextureDesc* colorDesc, const rux::RenderBufferDesc* depthDesc);
    // Scratch targets matching the main colour, made on first use; a compact-float
    // scratch colour becomes RGBA16F when the caller cannot take the compact format.
    void allocateScratchBuffer(bool withDepth, bool allowCompactFloat) const;

    // A copy of the main colour and depth as the scene render left them, taken before
    // interfaces are drawn over them: a frame whose scene did not change puts it back and
    // draws its interfaces again over the same picture instead of rendering the scene.
    // keepScene is false when the copy could not be made; restoreScene is false (and
    // changes nothing) when there is no copy or the main targets changed since it was
    // taken. A resize drops the copy.
    bool keepScene();
    bool restoreScene();

    // What mainDepth holds when a raster scene render filled it: the view drawn, the
    // pixel jitter its projection carried and the scene's change count then. A pass that
    // wants to test its own fragments against that depth exactly must draw with the same
    // jitter (a sloped surface differs from an unjittered draw by more than any small
    // tolerance). Anything else that writes mainDepth forgets the record; a kept scene
    // keeps its record with it, and restoring the scene restores the record.
    struct SceneDepth {
        View view;
        vec2 jitter = vec2(0.0f, 0.0f);
        uint64_t sceneChangeCount = 0;
    };
    void recordSceneDepth(const View& view, const vec2& jitter, uint64_t sceneChangeCount);
    void forgetSceneDepth() { mSceneDepthValid = false; }
    // The record when mainDepth still holds that render and it is current for a pass of
    // width x height pixels drawing with the (unjittered) projection and view given while
    // the scene's change count is sceneChangeCount; null otherwise.
    const SceneDepth* currentSceneDepth(const matrix& projection, const matrix& viewMatrix, uint64_t sceneChangeCount,
                                        unsigned width, unsigned height) const;

    rux::Output mainOutput;
    rux::Output depthOutput;
    rux::Texture mainColor;
    rux::RenderBuffer mainDepth;
    mutable rux::Output scratchOutput;
    mutable rux::Texture scratchColor;
    mutable rux::RenderBuffer scratchDepth;

private:
    rux::Texture mKeptColor;
    rux::RenderBuffer mKeptDepth;
    bool mKept = false;
    SceneDepth mSceneDepth;
    bool mSceneDepthValid = false;
    SceneDepth mKeptSceneDepth;
    bool mKeptSceneDepthValid = false;
};

// The frame-time budget of adaptive-quality renderers: a sliding window of measured
// frame times with the quality each was rendered at, and their averages.
class FrameBudget {
public:
    explicit FrameBudget(float outlierTimeMs) : outlierTime(outlierTimeMs) {}

    // Target rate and frame time; empties the window and makes room for `window`
    // samples (the rate when 0); the averages become 0.
    void reset(unsigned rate, unsigned window);
    // Measures the last frame (the viewport render timer plus every UI frame's timer)
    // and records it.
    void update(float quality);
    // Records one frame of `milliseconds` rendered at `quality`: a frame slower than
    // outlierTime empties the window; a full window drops its oldest sample.
    void addSample(float milliseconds, float quality);

    // The samples the next frame of an accumulating renderer takes, `remaining` samples
    // short of its target and at most `most` a frame: 1 with adaptive quality off or
    // nothing left; otherwise the last frame (rendered at lastQuality) is recorded, and
    // once the window is full, samplesForBudget of its averages.
    float nextAccumulationQuality(bool adaptive, int64_t remaining, float lastQuality, int32_t most);
    // As many samples as the measured cost per sample fits in targetMs, from 1 to
    // min(remaining, most), rounded; 1 when the cost says nothing (no time measured).
    static float samplesForBudget(float averageMs, float averageQuality, float targetMs, int64_t remaining,
                                  int32_t most);

    unsigned getCapacity() const { return mCapacity; }
    unsigned getSampleCount() const { return unsigned(mCount); }
    // The i-th sample, oldest first: (milliseconds, quality).
    void getSample(unsigned i, float out[2]) const;

    float targetFrameTime = 0.0f;  // ms; 0 when the rate is 0
    uint32_t targetRate = 0;
    float average[2] = {0.0f, 0.0f};  // ms, quality
    float outlierTime = 0.0f;

    // Times viewport rendering; the viewports start and stop it around their frames.
    static FrameTimer renderTimer;

private:
    struct Sample {
        float ms;
        float quality;
    };
    std::vector<Sample> mSamples;  // ring of mCapacity entries
    unsigned mCapacity = 0;
    unsigned mFirst = 0;
    unsigned mCount = 0;
};

}  // namespace qorv
