#pragma once

// The animated outline of a texture project's painted pixel selection over its meshes in
// a 3D view. A prepass draws the project's meshes into the frame backing's scratch target
// (its own depth, cleared first), writing how selected each pixel's surface is (red) and
// that a mesh covers it (alpha); a full-view pass over the current output then darkens the
// covered pixels the selection leaves out by the mask opacity and draws moving dashes
// along the selection's border. The background and other objects are left alone.
//
// Main thread only. The programs, states and the stand-in mask of a tile without a
// selection are made on the first draw and let go with the device.

#include <cstdint>

namespace qorv {

class FrameBacking;
class LayerProject;

struct PaintSelectionOutlineParams {
    // The view-projection of the view being drawn (16 floats, as the matrix stack keeps
    // them); null: the matrix stack's current one.
    const float* viewProjection = nullptr;
    // The application clock; the dashes move by its fraction of a second.
    double clockSeconds = 0.0;
    // How dark the pixels outside the selection get (0 none, 1 black).
    float maskOpacity = 0.5f;
};

// What one outline draw did, for the tests and the profiler's eye.
struct PaintSelectionOutlineStats {
    uint32_t prepassDraws = 0;  // sub-mesh draws of the prepass
    uint32_t blackTiles = 0;    // one-set-per-tile layouts: tiles drawn without a mask
    bool drawn = false;         // the full-view pass ran
};

// Draws the outline of `project`'s selection over the current output, with `backing`
// the frame backing of the 3D view being drawn. Nothing (drawn false) without a pixel
// selection, when the programs cannot be made, or when the scratch target has no colour.
// The current output, view rectangle and render states are as they were afterwards.
PaintSelectionOutlineStats drawPaintSelectionOutline(const LayerProject& project, FrameBacking& backing,
                                                     const PaintSelectionOutlineParams& params);

// The dashes' phase: the clock's fraction of a second (0 for a clock that is not finite).
float selectionOutlinePhase(double clockSeconds);
// The outline pass's row order for the mask: 1 when the device's texture origin is at
// the top exactly when the mask was drawn by the prepass, else -1.
float selectionOutlineFlip(bool textureOriginTopLeft, bool prepassRan);

}  // namespace qorv
