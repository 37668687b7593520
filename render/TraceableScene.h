#pragma once

// The editor scene's ray-traceable view, as far as materials need it: the eight
// transparency flags of the trace features for the current scene, and the notice that
// triplanar projectors moved (their projection data must be uploaded again). The
// tracers that read it arrive with hybrid and ray-traced rendering. Main thread only.

#include <cstdint>

namespace qorv {

class TraceableScene {
public:
    // The editor scene's view; null until the editor makes one (materials then
    // have nobody to tell).
    static inline TraceableScene* editor = nullptr;

    // Cutout, dither, UDIM, triplanar, layers, layers mask, layers height, layers
    // vertex colour: the transparency part of the trace features record.
    enum TransparencyFlag : uint32_t {
        TransparencyCutout,
        TransparencyDither,
        TransparencyUDIM,
        TransparencyTriplanar,
        TransparencyLayers,
        TransparencyLayersMask,
        TransparencyLayersHeight,
        TransparencyLayersVertexColor,
        TransparencyFlagCount
    };
    bool transparency[TransparencyFlagCount] = {};

    // Marks the triplanar projector data as changed.
    void notifyProjectorsChanged() { ++mProjectorChanges; }
    // Whether projectors changed since the last call; clears the mark.
    bool takeProjectorsChanged()
    {
        const bool changed = mProjectorChanges != 0;
        mProjectorChanges = 0;
        return changed;
    }
    uint64_t getProjectorChanges() const { return mProjectorChanges; }

private:
    uint64_t mProjectorChanges = 0;
};

}  // namespace qorv
