#pragma once

// One paint stroke: the stylus samples not yet walked, the dabs placed along them, the
// per-dab random numbers and the spacing state that decides where the next dab goes.
// The walk that turns samples into dabs lives in StrokeWalk.h; addPoint() is the one
// place that places a dab and moves the next dab distance on.
//
// Random numbers come from one 32-bit generator whose state at the stroke's start is
// kept, so restart() replays every dab exactly.
//
// Main thread only: addPoint builds its dab in one scratch point.

#include "core/Random.h"
#include "paint/Brush.h"
#include "paint/StrokePoint.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace qorv {

class Serializer;
class StoredStroke;
class MaterialSurface;

// The opacity a stroke of `brush` is laid at: its opacity at full pressure and tilt,
// before any fade, so what varies along the stroke is carried by the dabs' flow.
float strokeOpacity(const Brush& brush);

// Whether a direction says anything: the zero vector stands for "no motion known".
inline bool directionKnown(const vec4& d) { return d.x != 0.0f || d.y != 0.0f || d.z != 0.0f || d.w != 0.0f; }

class PaintStroke {
public:
    // Seeded from the clock with the default brush; see clear().
    PaintStroke();

    // Keeps the samples as the previous stroke's, drops inputs and dabs, keeps the
    // distance still owed to the next dab, starts the random sequence where the last
    // dab left it and draws the first dab's numbers.
    void clear();
    // Walks the stroke again from its first sample with the same random numbers.
    void restart();
    // Continues the previous stroke's spacing and curve.
    void pickUpFromLastStroke();
    // Puts a sample 0.01 of the way along the first segment after the first sample.
    void addExtraStartPoint();
    // Draws the next dab's random numbers from `splotSeed` into `splot`.
    void generateNextSplot();
    // The dab values of `point` for the brush, the dynamics `s` and the numbers `r`;
    // `minimumDabSize` fades the size's dynamics out for dabs that would be smaller.
    void generateValues(StrokePoint& point, bool surfaceMode, float minimumDabSize, float aspect,
                        const StrokeDynamicState& s, const MetaSplot& r) const;

    // Places one dab `t` of the way from window[1] to window[2] (four consecutive
    // samples) and moves the next dab distance on; true when a dab was added (one with
    // radius x squish at most 1e-5 is not, yet its numbers are drawn and the spacing
    // advances). `surfaceMode`: positions are world positions, else UV positions with x
    // scaled by `aspect`.
    // A dab with no motion of its own (a directional brush's between two samples at one
    // place, or any brush's whose curve has no tangent) takes `cursorDirection`, the
    // direction the cursor moved before the press, unless that is zero; then the
    // stroke's own, previewDirection.
    bool addPoint(const InputStrokePoint* window, float t, bool surfaceMode, bool preview, float minimumDabSize,
                  float aspect, const vec4& cursorDirection = vec4(0, 0, 0, 0));

    // FNV-1 over the brush's hash and every queued sample's (the consumed ones when
    // nothing is queued).
    uint64_t getHashForCache() const;

    // The point b of a triangle of a sub-mesh's parent mesh: sum of b_i times the corners
    // (w the sum of b_i); zero without a sub-mesh, a triangle or mesh data, or for a
    // triangle outside the sub-mesh's mesh.
    static vec4 getHitPosition(const SubMeshSceneObject* subMesh, int64_t triangle, const vec3& barycentric);

    // A frozen copy for replay: the samples (`keepInputs`) or the dabs, the brush and the
    // material surface, which is left unloaded.
    StoredStroke store(bool keepInputs, bool erase, bool viewportStroke, const MaterialSurface& surface) const;

    std::vector<InputStrokePoint> inputs;
    std::vector<InputStrokePoint> consumedInputs;
    std::vector<StrokePoint> paintedPoints;
    std::vector<StrokePoint> newPoints;
    uint32_t startSeed = 0;
    int32_t startFrame = 0;
    uint32_t splotSeed = 0;
    int32_t previousFrame = 0;
    RandGenerator random;
    float distance = 0.0f;      // travelled along the stroke; the walk keeps it
    float nextDistance = 0.0f;  // where the next dab is due
    float transferCountdown = 0.0f;
    vec4 previewDirection{0.0f, 0.0001f, 0.0f, 0.0f};
    vec4 lastSample{0, 0, 0, 0};  // the walk's last curve sample
    Brush brush;
    bool noFade = false;
    float spacingScale = 1.0f;
    // A tool's own dab spacing (the smudge lays a dab a texel): called after each accepted
    // dab with the spacing to the next one (a share of the dab size) and its multiplier,
    // either of which it may change. Unset, the brush's spacing holds. Kept across strokes:
    // the tool that starts a stroke sets it.
    using SpacingHook = std::function<void(PaintStroke& stroke, float& spacing, float& multiplier)>;
    SpacingHook spacingHook;
    float leftoverDistance = 0.0f;
    std::vector<InputStrokePoint> lastInputs;
    MetaSplot splot;

    // What the engine tells the stroke: its total scale (brush size units to measuring
    // units), and its own bookkeeping of the stroke's first sample, whether the stroke
    // closes on its start (shape tools) and whether it is between press and release.
    float totalScale = 0.001f;
    vec4 anchor{0, 0, 0, 0};
    bool closing = false;
    bool active = false;
};

}  // namespace qorv
