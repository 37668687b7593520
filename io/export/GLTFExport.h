#pragma once

// The open scene as one binary glTF 2.0 file (GLB): a JSON document and one binary
// buffer. Mesh objects become meshes with metallic-roughness materials and embedded
// PNG or JPEG images, lights become KHR_lights_punctual lights and cameras glTF
// cameras; the hierarchy is flattened to root nodes carrying world transforms.
//
// Main thread only: blocks until the file is written, without progress.

#include "scene/DocumentSceneObject.h"

#include <cstdint>

namespace qorv {

class Scene;

class GLTFExport {
public:
    struct Options {
        Scene* scene = nullptr;
        float metalnessThreshold = 0.8f;
        // 0 Low (512), 1 Medium (1024), 2 High (2048), 3 Full (16384); others are clamped.
        int32_t textureQuality = 2;
        ExporterOptions exporter;  // outputPath, the switches
    };

    // Writes the file through a temporary beside it: false, logged, when it cannot be
    // written (an older file is then kept). Objects that cannot be converted are skipped
    // with a warning; the call still succeeds.
    static bool write(const Options& options);
};

}  // namespace qorv
