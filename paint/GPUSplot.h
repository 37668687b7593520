#pragma once

// One dab as the paint programs take it: every matrix a draw needs precomputed on the
// CPU (the shaders only multiply), made per tile from a stroke point.
//
// Plain values. Main thread.

#include "core/Matrix.h"
#include "core/Vector.h"
#include "paint/StrokePoint.h"

#include <cstdint>

namespace qorv {

class Brush;
class SubMeshSceneObject;

struct GPUSplot {
    // World (canvas: UV) to the dab's space, where the tip is the unit disc.
    matrix worldToDab;
    matrix projection;
    // Dab space to tip space: the dab's angle and squish, the tip's aspect, undone.
    matrix tipTransform;
    matrix screenViewProjection;
    float radius = 0.0f;       // in texels of the tile
    float worldRadius = 0.0f;  // the stroke point's
    float flow = 0.0f;
    float opacity = 0.0f;
    float hardness = 0.0f;
    float tightness = 0.0f;
    float warp = 0.0f;
    int32_t frame = 0;
    uint32_t seed = 0;
    const SubMeshSceneObject* subMesh = nullptr;
    vec3 barycentric{0, 0, 0};
    int64_t triangle = -1;
    vec4 referenceNormal{0, 0, 0, 0};
    matrix surfaceFrame;
    vec4 direction{0, 0, 0, 0};
    bool screenSpace = false;
    bool canvasSpace = false;
    // How far the tip reaches in dab space (its aspect or squish when above 1).
    float tipExtent = 1.0f;
};

// What every dab of a tile shares.
struct GenerateSplotData {
    bool canvasSpace = false;
    bool screenSpace = false;
    bool stickerMode = false;
    matrix projection;
    float textureAspect = 1.0f;
    float tileAspect = 1.0f;
    float sizeScale = 1.0f;  // point radius to texels
    // Screen mode: the view the stroke is painted from, and how much wider than high a
    // unit of the view's x is (so that a dab is round on the screen).
    matrix screenView;
    matrix screenProjection;
    float screenAspect = 1.0f;

    // For a tile of width x height at the project's undersampling `m`, with the brush's
    // modes and tip and the stroke's total scale.
    void initialize(const Brush& brush, int width, int height, float m, float totalScale);
    // Screen mode lays dabs over this view: its projection replaces the tile's. Does
    // nothing outside screen mode.
    void setScreenMatrices(const matrix& view, const matrix& projection);
};

// The dab of `point` on the surface or the canvas (the point's UV is tile-local there);
// `flow` is the flow to lay it with (adaptive flow already applied). In screen mode the
// dab is a disc of radius 2 x the point radius in the view's normalised coordinates
// around where the view sees the point's surface position; worldToDab is then the
// screen view itself and the shader divides by w.
GPUSplot generateGPUSplot(const StrokePoint& point, const GenerateSplotData& data, float flow);

}  // namespace qorv
