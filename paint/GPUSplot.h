#pragma once

// One dab as the paint programs take it: every matrix a draw needs precomputed on the
// CPU (the shaders only multiply), made per tile from a stroke point.
//
// Plain values. Main thread.

#include "core/Matrix.h"
#include "core/SmartReference.h"
#include "core/Vector.h"
#include "image/texture/TextureResourceSet.h"
#include "paint/StrokePoint.h"
#include "paint/sticker/StickerBuffer.h"

#include <cstdint>
#include <map>

namespace qorv {

class Brush;
class PaintingTile;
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
    // The stroke point was marked as a transfer dab (its transferMark): the transfer
    // tools paint their destination sticker at such dabs.
    bool transferKey = false;
    // How far the tip reaches in dab space (its aspect or squish when above 1).
    float tipExtent = 1.0f;
    // The dab's sticker per tile it was laid into ((0, 0) for a tile of its own), solved
    // on first use by the sticker pass and kept while the dab list lives; a list made
    // again for the same places takes them over.
    mutable std::map<UDIMTile, SmartReference<StickerBuffer>> stickers;

    // Whether the dab can touch `tile`: a canvas dab (its UV local to the tile it was
    // placed for) when it lies within 1.1 radii of the tile's square; a screen dab when a
    // box of 2.1 radii round its place in the view meets the tile's geometry seen through
    // the view; any other when its reach meets the tile's geometry. True when the tile
    // has no geometry data to tell by.
    bool intersectsWith(const PaintingTile& tile) const;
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
