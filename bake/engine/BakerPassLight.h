#pragma once

// The lighting maps ("Complete Lighting", "Diffuse Lighting", "Specular Lighting",
// "Indirect Lighting"): the light the scene delivers to the high meshes, path traced
// from one primary ray per texel and accumulated tile by tile. What is here: the
// settings and their storage, and how a bake splits the work into tiles, budget units,
// group runs and path-tracing calls. The light transport itself waits for the path
// tracer's bake input; until then a bake of these maps logs that and leaves them out.

#include "bake/engine/BakerPass.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace qorv {

struct BakerGroup;
class DenoiseDevice;

class BakerPassLight : public BakerPass {
public:
    uint32_t minSamples() const override { return 16; }
    void process(BakerState& state) override;
    void onBegin(BakerState& state) override;
    // A denoise task when denoiseStrength > 0 and a denoiser is held; releases it.
    SmartReference<BakerPostTask> onFinish(BakerState& state) override;
    void write(WriteBlock& block) const override;
    void read(const ReadBlock& block) override;

    // Tiles per axis: the map is cut into tiles of at most 1024 x 1024 texels.
    static uint32_t tilesPerAxis(uint32_t width, uint32_t height);
    // Budget units of one group run of one tile: max(1, costPerMap x lightSamples x
    // bounces / (2 x max(samples, 16)) / n^2), in integer steps left to right.
    static int64_t tileCost(uint32_t costPerMap, uint32_t lightSamples, int32_t bounces, uint32_t samples,
                            uint32_t tilesPerAxis);
    // Path-tracing calls per tile: lightSamples / max(samples, minSamples), at least 4
    // when below 5.
    static uint32_t renderIterations(uint32_t lightSamples, uint32_t samples, uint32_t minSamples);
    // The runs [first, end) of groups traced together. Groups without destinations are
    // skipped; with groups ignored, a group that is not excluded takes in the following
    // ones with destinations that are not excluded either, up to the next excluded one.
    static std::vector<std::pair<uint32_t, uint32_t>> groupRuns(const std::vector<BakerGroup>& groups,
                                                                bool ignoreGroups);
    // The spinner of "Bounces" keeps them within 0 to 8; typed values are kept as typed.
    static int32_t clampSpinnerBounces(int32_t bounces);
    // The spinner of "Samples" doubles (at most 2048) or halves (at least 1) the samples.
    static uint32_t stepSamples(uint32_t lightSamples, bool up);

    uint32_t lightMode = 0;     // 0 complete, 1 diffuse, 2 specular, 3 indirect
    int32_t bounces = 4;
    uint16_t indirectMode = 0;  // indirect map: 0 "Full", 1 "Diffuse", 2 "Specular"
    bool useMaterials = true;   // not stored
    bool ignoreGroups = true;
    float denoiseStrength = 1.0f;
    float exposure = 1.0f;
    uint32_t lightSamples = 256;
    std::shared_ptr<DenoiseDevice> denoiser;  // from onBegin to onFinish of a map

protected:
    BakerPassLight(uint32_t mode, uint32_t mapRow);

private:
    bool mReported = false;
};

class BakerPassLightFull : public BakerPassLight {
public:
    BakerPassLightFull();
};

class BakerPassLightDiffuse : public BakerPassLight {
public:
    BakerPassLightDiffuse();
};

class BakerPassLightSpecular : public BakerPassLight {
public:
    BakerPassLightSpecular();
};

class BakerPassLightIndirect : public BakerPassLight {
public:
    BakerPassLightIndirect();
};

}  // namespace qorv
