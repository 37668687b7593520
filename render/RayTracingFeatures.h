#pragma once

// What a traced material pass asks of the trace back end, in the order the back end
// reads it: hit acceptance, culling and object tracing, then the eight transparency
// flags of the traceable scene.

namespace qorv {

struct RayTracingFeatures {
    bool acceptFirstHit = false;
    bool cullBackFaces = false;
    bool traceObject = false;
    bool transparencyCutout = false;
    bool transparencyDither = false;
    bool transparencyUDIM = false;
    bool transparencyTriplanar = false;
    bool transparencyLayers = false;
    bool layersMask = false;
    bool layersHeight = false;
    bool layersVertexColor = false;
};

}  // namespace qorv
