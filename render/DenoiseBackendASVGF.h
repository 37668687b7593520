#pragma once

// The temporal denoise back end (type 2): adaptive spatiotemporal variance-guided
// filtering of the frames a renderer hands it one sample at a time. Each frame:
//
//   1. temporal gradient: per 3 x 3 cell, how far the frame's mean luminance moved
//      from the reprojected history beyond what the noise explains (normalised to
//      [0, 1]);
//   2. temporal accumulation: the history, reprojected through the motion vectors and
//      kept where the previous depth agrees, is blended with the frame at weight
//      alpha = max(1 / history length, alpha min), where the gradient (filtered over
//      3 x 3 cells) pulls alpha towards 1 and shortens the history (anti-lag); the
//      luminance moments are blended alike and give the variance, estimated spatially
//      while the history is short;
//   3. five a-trous levels (steps 1, 2, 4, 8, 16) whose weights stop at depth and
//      variance-scaled luminance edges; the last is written over the colour in place.
//      The history is the integrated colour before the levels, so edges the levels
//      soften do not wear down from frame to frame.
//
// It filters only when the options ask for it (`wantsFiltering`); other frames are
// counted. Inputs: the colour (RGBA float 16 or 32, loaded and stored in place), and
// optionally a linear depth (one float channel; larger is farther) and motion vectors
// (two float channels: the offset in pixels from where a pixel was in the previous
// frame to where it is now). Without depth every pixel counts as one surface; without
// motion vectors the picture counts as still. Main thread only.

#include "render/DenoiseBackend.h"
#include "rux/src/Output.h"
#include "rux/src/Texture.h"

#include <memory>

namespace qorv {

class ShaderResource;

class ASVGFDenoiseBackendFrameStorage : public DenoiseBackendFrameStorage {
public:
    explicit ASVGFDenoiseBackendFrameStorage(const Input& input);
    ~ASVGFDenoiseBackendFrameStorage() override;

    // Compatible while it has the filter's textures exactly when the options ask for
    // filtering (and with depth when that is kept).
    bool isCompatible(const SceneRenderOptions& options, bool keepsDepth) const override;
    bool hasFilter() const { return mReady; }
    // Frames filtered into the current history (a hard restart starts a new one).
    uint32_t getFilteredFrames() const { return mFrames; }

private:
    friend class ASVGFDenoiseBackend;
    bool makeFilterTargets();
    void destroyFilterTargets();

    bool mReady = false;
    uint32_t mFrames = 0;
    uint32_t mParity = 0;  // which of each history pair is this frame's
    uint32_t mWidth = 0, mHeight = 0;
    rux::Texture mGradient;             // per cell: normalised gradient, luminances
    rux::Texture mHistory[2];           // the integrated colour
    rux::Texture mMoments[2];           // luminance mean, mean square, history length
    rux::Texture mPreviousDepth[2];     // the depth each history was made at
    rux::Texture mLevel[2];             // a-trous ping and pong: colour, variance
    rux::Texture mZero;                 // 1 x 1 stand-in for missing depth or motion
    rux::Output mGradientOutput;
    rux::Output mTemporalOutput[2];     // level 0 input, moments, depth, history of a parity
    rux::Output mLevelOutput[2];        // into ping, into pong
    rux::Output mColorOutput;           // the colour, written by the last level
};

// The storage's earlier name, still used by the hybrid renderer's device test.
using ASVGFDenoiseFrameStorage = ASVGFDenoiseBackendFrameStorage;

class ASVGFDenoiseBackend : public DenoiseBackend {
public:
    static constexpr int kLevels = 5;
    static constexpr int kCellSize = 3;
    static constexpr float kAlphaMin = 0.1f;

    ASVGFDenoiseBackend();
    ~ASVGFDenoiseBackend() override;

    // Whether the options ask for temporal filtering: the path tracer with a denoise
    // mode above 0 and temporal denoising on, outside final renders.
    static bool wantsFiltering(const SceneRenderOptions& options);

    SmartReference<DenoiseBackendFrameStorage> createFrameStorage(const SceneRenderOptions& options,
        const DenoiseBackendFrameStorage::Input& input) override;
    // Counts the sample; with filtering, runs the filter over the colour in place.
    void processFrame(DenoiseBackendFrameStorage* storage, const SceneRenderOptions& options,
        const RenderState& state) const override;
    // Restarts the sample count; a hard restart also drops the history (the picture
    // changed in a way reprojection cannot follow). A soft one (the camera or the scene
    // moved) keeps it: reprojection and the gradient sort out what still holds.
    void restartFrame(DenoiseBackendFrameStorage* storage, bool hard) const override;
    // The filter writes floats in place: no packed colour.
    bool acceptsPackedRadiance() const override { return false; }

    // Runs the filter once over the storage's colour; false (logged once) when its
    // programs or targets are missing. Public for tests that drive frames directly.
    bool filter(ASVGFDenoiseBackendFrameStorage& storage) const;

private:
    bool programsReady() const;

    mutable SmartReference<ShaderResource> mGradientShader, mTemporalShader, mAtrousShader;
    mutable bool mReportedFailure = false;
};

}  // namespace qorv
