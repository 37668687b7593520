#pragma once

// What a Tube brush's stroke is laid out as before it is filled: the stroke's dabs
// become one spline path per symmetric copy, and the fill of each tile and channel is
// chosen from the material surface's projection. These are the parts that decide what
// the fill is asked to draw; they hold no device objects, so they are tested without a
// device.
//
// Main thread only.

#include "core/Vector.h"
#include "spline/DiscretizedSpline.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class PaintStroke;
class SplineBase;
struct BrushSymmetrySettings;
struct StrokePoint;

// Material surface projections as the tube reads them (one bit each).
namespace TubeProjection {
constexpr int32_t UV = 1, TriPlanar = 2, Object3D = 4, FitToBrush = 8, Planar = 16, FitToSpline = 32,
                  TileStrip = 64, PlanarAlt = 128, Sticker = 256;
}

// What a Tube stroke's layout takes from the tool's surface and stroke style, before
// its records are built: the stroke profile (its tapers narrow the tube's ends) and, for
// a surface projected as a Tile Strip, a tile sequence along each copy's path, its tiles
// as long as `strip` and the profile's stretch make them.
struct TubeLayout {
    bool tileStrip = false;
    DiscretizedSpline::TileStripSettings strip;
    SplineDeformationParams deformation;
};
// The build parameters' share of the layout (tile-strip mode, its settings, the profile;
// a Tile Strip's ends are never rounded). A non-finite or non-positive stretch gives 1.
void applyTubeLayout(const TubeLayout& layout, DiscretizedSpline::BuildParams& params);

// Gives `seeds` one shape per symmetric copy, copy c's id the stroke's random value + c:
// set as the build parameters' spline, the ids seed each copy's tile sequence, so every
// stroke picks its own tiles and every run of one stroke the same.
void tubeTileStripSeeds(SplineBase& seeds, uint32_t strokeSeed, int32_t copies);

// The tube's width: brush size x the engine's 3D scale x 0.001 (brush size is in
// thousandths of the scale's unit). Non-finite or negative inputs give 0.
float tubeWidth(float brushSize, float scale3D);

// Moves the stroke's new dabs behind its painted ones; false when there is still
// nothing to lay (no dab at all) and this is not a preload.
bool commitTubePoints(PaintStroke& stroke, bool preload);

// The resolution a tube is discretized for: at least 512 x 512, and every tile's size.
void tubeResolution(const std::vector<vec2>& tileSizes, uint32_t& width, uint32_t& height);

// Adds the dabs' paths to `spline`, one per symmetric copy c (each dab's surface frame
// taken through copy c's transform, its width factor 2 x radius / width), and returns
// per copy the running total, over every path added so far, of its segments
// (points - 1). A preload adds one three-point path and returns {0}; so that its
// programs can be built, nothing of it is drawn.
std::vector<int32_t> buildTubePaths(const std::vector<StrokePoint>& dabs, const BrushSymmetrySettings& symmetry,
                                    float width, const DiscretizedSpline::BuildParams& params,
                                    DiscretizedSpline& spline, bool preload);

// How the fill is set up for the surface's projection `method`.
struct TubeFillOptions {
    // Where strokes overlap they are composited once (only along the spline's own
    // texture: Fit To Spline and Tile Strip, and only when asked).
    bool overlapComposite = false;
    // 1: the projected mask is not read (it is laid along the spline instead).
    int32_t projectedMaskOff = 0;
    // The projection the layer fill runs: the UV layout is laid along the spline.
    int32_t fillProjection = 0;
    // The fill draws the meshes (every projection but UV and Fit To Brush) instead of
    // one quad per sparse block.
    bool drawsMeshes = false;
};
TubeFillOptions tubeFillOptions(int32_t method, bool overlapSetting, int32_t maskAlign);

struct TubeDefineInputs {
    bool stencil = false;  // the brush stencil is on and has an image
    int32_t symmetryCount = 1;
    bool inViewport = true;
    float contourAmplitude = 0.0f;
    bool alphaTexture = false;
    int32_t method = TubeProjection::UV;
    TubeFillOptions options;
};
// The fill program's defines in the order they are set; the overlap define comes last
// because it is set only once the output is bound.
std::vector<std::string> tubeDefines(const TubeDefineInputs& in);

// The next dither seed of a tube draw: the state is stepped twice by the LCG
// x -> 214013 x + 2531011 (mod 2^32); the seed is the first value's high half and
// the second value's high half below it. The second value is the new state.
uint32_t nextTubeDitherSeed(uint32_t& state);

// The tile scale and bias a mesh draw of the tube uses: (1, 1, 0, 0), or
// (1, 1, -2u, -2v) for tile (u, v) when the project's tile mode is 2.
vec4 tubeTileScaleBias(int32_t tileMode, int32_t u, int32_t v);

}  // namespace qorv
