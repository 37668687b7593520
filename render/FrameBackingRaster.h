#pragma once

// Every frame-sized target of the raster renderer: the G-buffer the prepass writes, the
// refraction prepass, the indirect-lighting targets of the lighting view modes, the
// screen-space buffer shared by diffuse bounce, reflections and scatter, the reflection
// trace targets and the scatter targets. Targets the options do not ask for are freed,
// so a plain frame costs only the G-buffer and the base targets. Main thread only.

#include "render/FrameBacking.h"

#include <cstdint>

namespace qorv {

class FrameBackingRaster : public FrameBacking {
public:
    struct Options {
        uint8_t compactColor = 0;       // main colour R11G11B10F instead of RGBA16F
        uint8_t noMaterialTargets = 0;  // no reflectivity-gloss and albedo targets
        uint8_t depthCopy = 0;
        uint8_t indirectTargets = 0;
        uint8_t diffuseTarget = 0;
        uint8_t reflectionTargets = 0;
        uint8_t scatterTargets = 0;
    };

    rux::Texture* getPrepassDepth() override { return &prepassDepth; }

    // True when any target was created or freed.
    bool resize(unsigned width, unsigned height, const Options& options);
    // A target or output of the last resize could not be made (out of GPU memory); the
    // next resize makes them all again.
    bool incomplete = false;

    rux::Output prepassOutput;
    rux::Output refractionPrepassOutput;

    rux::Texture prepassDepth;  // linear depth, R32F
    rux::Texture prepassDepthCopy;
    rux::Texture prepassNormal;
    rux::Texture prepassVertexNormal;
    rux::Texture prepassReflectivityGloss;
    rux::Texture prepassAlbedo;

    rux::Output indirectCompositeOutput;
    rux::Output indirectOutput;
    rux::Texture indirectColor;
    rux::Texture indirectMask;
    rux::RenderBuffer indirectDepth;

    rux::Texture sharedBuffer;  // diffuse bounce, reflection gather and scatter results
    rux::Output diffuseBounceOutput;
    rux::Texture* diffuseBounceResult = nullptr;

    rux::Output reflectionTraceOutput;
    rux::Texture reflectionTraceCoords;
    rux::Texture reflectionTraceMask;
    rux::Output reflectionGatherOutput;
    rux::Texture* reflectionGatherResult = nullptr;

    rux::Output scatterPrepassOutput;
    rux::Texture* scatterInput = nullptr;
    rux::Texture scatterColor;
    rux::Texture scatterDir;
    rux::Output scatterBlurOutput[2];
    rux::Texture* scatterBlurInput[2] = {nullptr, nullptr};
    rux::Texture* scatterBlurResult[2] = {nullptr, nullptr};
    rux::Texture scatterTemp;
};

}  // namespace qorv
