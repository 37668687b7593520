/*
 * Turns a stroke's input samples into dabs and keeps the state needed to repeat them. clear()
 * prepares the first dab's random draws; each addPoint() call spends the prepared set, saves the
 * generator state as the next seed, draws the following set and uses it to move nextDistance on.
 * Each set follows from splotSeed and previousFrame, so restart() can return to the start values
 * and draw the same again. Dabs scattered on a surface are cast back onto it, at once in recast()
 * or through a job that finishScatter() collects.
 */
#include "paint/PaintStroke.h"

#include "core/Hash.h"
#include "core/JobQueue.h"
#include "geometry/Mesh.h"
#include "paint/RecastJob.h"
#include "paint/StoredStroke.h"
#include "scene/SubMeshSceneObject.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

vec3 strokeXYZ(const vec4& v) { return vec3(v.x, v.y, v.z); }

// Normalised in x, y, z, w kept; a zero axis stays as it is.
vec4 strokeAxis(const vec4& v)
{
    const float l = length(strokeXYZ(v));
    return l > 0.0f ? vec4(v.x / l, v.y / l, v.z / l, v.w) : v;
}

// Where a sample sits in the stroke's measuring space.
vec4 strokeSamplePosition(const InputStrokePoint& p, bool surfaceMode)
{
    if (!surfaceMode)
        return p.contact.uv;
    vec4 origin = p.contact.frameRow(3);
    origin.w = 1.0f;
    return origin;
}

}  // namespace

PaintStroke::PaintStroke()
{
    // clear() reads the seed and the previous frame, so both are set first. It also computes a
    // leftover distance, which a new stroke must not inherit, hence the reset after it.
    random.seedWithClock();
    splotSeed = random.state;
    previousFrame = splot.frame;
    clear();
    leftoverDistance = 0.0f;
}

float strokeOpacity(const Brush& brush)
{
    return brush.opacity.generateValue(StrokeDynamicState{1.0f, 1.0f, 0.0f}, 1.0f);
}

void PaintStroke::clear()
{
    lastInputs = std::move(inputs);
    inputs.clear();
    consumedInputs.clear();
    paintedPoints.clear();
    newPoints.clear();
    // Taken before both distances are zeroed: with the next dab due at 10 and 7 covered, 3 remain
    // for pickUpFromLastStroke().
    leftoverDistance = nextDistance - distance;
    distance = 0.0f;
    nextDistance = 0.0f;
    transferCountdown = 0.0f;
    // Tiny but not zero: its length passes the 0.00001 test in generateValues(), where in UV mode
    // it adds an angle of 0.
    previewDirection = vec4(0.0f, 0.0001f, 0.0f, 0.0f);
    startSeed = splotSeed;
    startFrame = previousFrame;
    random.state = splotSeed;
    generateNextSplot();
    if (brush.unscatteredStart)
        splot.scatterRandom = 0.0f;
}

void PaintStroke::restart()
{
    std::vector<InputStrokePoint> all = std::move(consumedInputs);
    all.insert(all.end(), inputs.begin(), inputs.end());
    // clear() moves inputs into lastInputs, so it is given a copy, and the list itself goes back
    // into inputs afterwards. With 5 consumed samples and 2 waiting, both end up with 7.
    inputs = all;
    splotSeed = startSeed;
    previousFrame = startFrame;
    const vec4 keptAnchor = anchor;
    const bool keptClosing = closing;
    clear();
    inputs = std::move(all);
    anchor = keptAnchor;
    closing = keptClosing;
}

void PaintStroke::pickUpFromLastStroke()
{
    // Call this after clear(), which fills leftoverDistance and lastInputs and sets nextDistance
    // to 0.
    nextDistance = leftoverDistance;
    inputs.insert(inputs.begin(), lastInputs.begin(), lastInputs.end());
}

void PaintStroke::addExtraStartPoint()
{
    if (inputs.size() > 1)
        inputs.insert(inputs.begin() + 1, InputStrokePoint(inputs[0], inputs[1], 0.01f));
}

void PaintStroke::generateNextSplot()
{
    // The order of the draws decides which value each field gets, so a draw added or moved here
    // changes what a given seed produces. signedDraw turns 0.75 into 0.5 and 0.25 into -0.5.
    RandGenerator x(splotSeed);
    auto signedDraw = [&x]() { return 2.0f * RandGenerator::floatFromState(x.step()) - 1.0f; };
    splot.scatterAngle = RandGenerator::floatFromState(x.step()) * 6.283f;
    splot.hardnessRandom = signedDraw();
    splot.tightnessRandom = signedDraw();
    splot.spacingRandom = signedDraw();
    splot.sizeRandom = signedDraw();
    splot.scatterRandom = signedDraw();
    splot.opacityRandom = signedDraw();
    splot.flowRandom = signedDraw();
    splot.angleRandom = signedDraw();
    splot.squishRandom = signedDraw();
    splot.warpRandom = signedDraw();
    // Wrapping arithmetic: a counter at the top of the range must not overflow.
    splot.frame = int32_t(uint32_t(previousFrame) + 1u);
    if (!brush.texSequential) {
        // At least one frame avoids a division by zero. A draw that lands on the last dab's
        // remainder moves on by one: with 4 frames, a previous 6 and a draw of 10 both leave 2, so
        // the frame becomes 11, which leaves 3.
        const int32_t n = std::max(1, brush.texFrames);
        const uint32_t x1 = x.step();
        const uint32_t x2 = x.step();
        const int32_t r = int32_t((x1 & 0xFFFF0000u) | (x2 >> 16));
        splot.frame = r % n == previousFrame % n ? int32_t(uint32_t(r) + 1u) : r;
    }
    random = x;
}

void PaintStroke::generateValues(StrokePoint& p, bool surfaceMode, float minimumDabSize, float aspect,
                                 const StrokeDynamicState& s, const MetaSplot& r) const
{
    const float S = totalScale;
    const float scatter = brush.positionJitter.generateValue(s, r.scatterRandom);
    // In UV space an aspect of 2 halves offsets along U; an aspect of 0 counts as 1.
    vec4 U = surfaceMode ? strokeAxis(p.axisU) : vec4(aspect != 0.0f ? 1.0f / aspect : 1.0f, 0, 0, 0);
    vec4 V = surfaceMode ? strokeAxis(p.axisV) : vec4(0, 1, 0, 0);

    p.angle = brush.angle.generateValue(s, r.angleRandom);
    if (brush.directional && length(strokeXYZ(p.direction)) > 0.00001f) {
        // A direction along V adds 0 degrees, one along U adds 90. Plain unit axes do in UV mode
        // because addPoint() has already scaled the direction's x by the aspect.
        const vec3 d = strokeXYZ(p.direction) / length(strokeXYZ(p.direction));
        const vec3 u = surfaceMode ? strokeXYZ(U) : vec3(1, 0, 0);
        const vec3 v = surfaceMode ? strokeXYZ(V) : vec3(0, 1, 0);
        p.angle += std::atan2(dot(d, u), dot(d, v)) * 180.0f / 3.14159f;
    }

    // Dabs the engine would draw below its smallest size fade their size dynamics out.
    StrokeDynamicState sized = s;
    // With a scaled base size of 0.1 and a minimum of 0.02 the fade drops by 0.2. addPoint()
    // repeats this for the spacing; the two must agree, or the gap would be worked out for a
    // different size.
    const float unit = brush.size.value * S;
    if (unit > 0.0f)
        sized.fade = std::max(0.0f, s.fade - minimumDabSize / unit);
    const float v = brush.size.generateValue(sized, r.sizeRandom);
    p.radius = v * S * 0.5f;

    const float c = std::cos(r.scatterAngle);
    const float sn = std::sin(r.scatterAngle);
    // v * S is the dab's diameter, so a scatter value of 1 gives an offset of three diameters.
    p.scatterOffset = (U * c + V * sn) * (scatter * v * S * 3.0f);

    p.flow = brush.flow.generateValue(s, r.flowRandom);
    p.hardness = brush.hardness.generateValue(s, r.hardnessRandom);
    p.tightness = brush.tightness.generateValue(s, r.tightnessRandom);
    p.squish = brush.squish.generateValue(s, r.squishRandom);
    p.warp = brush.warp.generateValue(s, r.warpRandom);
    p.opacity = brush.opacity.generateValue(s, r.opacityRandom);

    // The stroke's opacity is its greatest; what varies along the stroke goes to flow.
    const float o = strokeOpacity(brush);
    // With a stroke opacity of 0.8, a dab at opacity 0.4 and flow 1 becomes flow 0.5 at opacity
    // 0.8, the same product. Near zero the division is skipped and both values stay.
    if (o > 0.001f) {
        p.flow = p.flow * p.opacity / o;
        p.opacity = o;
    }
}

// Returns whether a dab was added. One too small to accept still spends its random draws and has
// its spacing added to nextDistance.
bool PaintStroke::addPoint(const InputStrokePoint* window, float t, bool surfaceMode, bool preview,
                           float minimumDabSize, float aspect, const vec4& cursorDirection)
{
    const int projectionMode = brush.projection.projectionMode;
    const bool sticker = projectionMode == int(BrushProjectionMode::Sticker);
    const float frameScale = surfaceMode ? 1.0f : aspect;
    const bool screen = projectionMode == int(BrushProjectionMode::Screen) && brush.projection.sizeMode == 1;
    const float k = screen && !preview ? 2.0f : 1.0f;

    const InputStrokePoint q(window, t);
    const vec4 tangent = strokeSamplePosition(InputStrokePoint(window, t + 0.001f), surfaceMode) -
                         strokeSamplePosition(InputStrokePoint(window, t - 0.001f), surfaceMode);
    const vec4 here = strokeSamplePosition(q, surfaceMode);
    const vec4 previous = !newPoints.empty()       ? newPoints.back().position
                          : !paintedPoints.empty() ? paintedPoints.back().position
                                                   : strokeSamplePosition(window[1], surfaceMode);
    vec4 step = here - previous;

    static StrokePoint scratch;
    // One object serves every call, so it is reset to keep the previous dab's values out, and
    // calls must not overlap.
    scratch = StrokePoint();
    StrokePoint& p = scratch;
    p.subMesh = q.contact.subMesh;
    // An index that does not fit in 32 bits becomes -1, which getHitPosition() answers with zeros.
    p.triangle = q.contact.triIndex >= 0 && q.contact.triIndex <= INT32_MAX ? int32_t(q.contact.triIndex) : -1;
    p.barycentric = vec3(q.contact.hitBary.x, q.contact.hitBary.y, q.contact.hitBary.z);
    if (sticker && window[1].contact.subMesh == window[2].contact.subMesh) {
        p.subMesh = window[1].contact.subMesh;
        if (window[1].contact.triIndex == window[2].contact.triIndex)
            p.triangle = window[1].contact.triIndex >= 0 && window[1].contact.triIndex <= INT32_MAX
                             ? int32_t(window[1].contact.triIndex)
                             : -1;
    }

    StrokeDynamicState dynamics = q.dynamics;
    if (noFade)
        dynamics.fade = 0.0f;

    p.uvPosition = q.contact.uv;
    p.axisU = q.contact.frameRow(0);
    p.axisV = q.contact.frameRow(1);
    p.normal = q.contact.frameRow(2);
    p.position = here;
    p.surfacePosition = q.contact.frameRow(3);
    p.surfacePosition.w = 1.0f;
    if (brush.projection.referenceNormalMode() == BrushNormalMode::Viewer) {
        const vec4 n = strokeAxis(q.contact.normal);
        p.refNormal = vec4(-n.x, -n.y, -n.z, -n.w);
    } else {
        p.refNormal = q.contact.refNorm;
    }

    vec4 direction = tangent;
    direction.x *= frameScale;
    const float dl = length(strokeXYZ(direction));
    direction = dl > 0.0f ? direction * (1.0f / dl) : direction;
    step.x *= frameScale;
    p.step = step;
    p.direction = direction;
    const bool still = strokeSamplePosition(window[1], surfaceMode) == strokeSamplePosition(window[2], surfaceMode);
    // A dab with no motion of its own goes the way the cursor last moved, else the way
    // the stroke has gone.
    if ((brush.directional && still) || dl < 0.0001f)
        p.direction = directionKnown(cursorDirection) ? cursorDirection : previewDirection;

    p.frame = splot.frame;
    p.splotRandoms = splot;
    generateValues(p, surfaceMode, minimumDabSize, aspect, dynamics, splot);

    const bool accepted = p.radius * p.squish > 0.00001f;
    if (accepted) {
        const vec4 so = p.scatterOffset;
        // The squared length is compared, so offsets under about 0.003 are not cast.
        if (dot(so, so) > 0.00001f && !preview) {
            // A UV stroke keeps its offset for the dab to add; a surface stroke casts.
            const int mode = surfaceMode ? projectionMode : int(BrushProjectionMode::UV);
            const vec4 rayOrigin = q.contact.hitPos - q.contact.hitRay;
            p.recast(rayOrigin, mode, brush.projection.sizeMode == 1, brush.symmetry.enabled);
        }
        // The first dab had no predecessor and measured its step from window[1]; the second one
        // gives it the span between the two.
        if (newPoints.size() == 1 && paintedPoints.empty())
            newPoints[0].step = p.position - newPoints[0].position;
        newPoints.push_back(p);
    }

    // Saved before generateNextSplot(), which starts from both. From there on splot belongs to the
    // next dab, so the spacing below looks ahead to that dab's size.
    splotSeed = random.state;
    previousFrame = splot.frame;
    generateNextSplot();
    // The floor keeps a zero spacing from piling dabs up on one spot; a spacing hook runs after
    // it.
    float s = std::max(0.01f, brush.spacing.generateValue(dynamics, splot.spacingRandom));
    float multiplier = k;
    if (accepted && spacingHook)
        spacingHook(*this, s, multiplier);
    StrokeDynamicState sized = dynamics;
    const float unit = brush.size.value * totalScale;
    if (unit > 0.0f)
        sized.fade = std::max(0.0f, dynamics.fade - minimumDabSize / unit);
    const float v = brush.size.generateValue(sized, splot.sizeRandom);
    // The gap is the spacing times the mean of the next dab's size and the base size: spacing
    // 0.25, sizes 0.6 and 1, and scales of 1 give 0.2.
    nextDistance += s * 0.5f * (v * totalScale + brush.size.value * totalScale) * spacingScale * multiplier;
    return accepted;
}

uint64_t PaintStroke::getHashForCache() const
{
    Hash h;
    h.mix(brush.getHash());
    for (const InputStrokePoint& p : inputs.empty() ? consumedInputs : inputs)
        h.mix(p.getHash());
    return h.value;
}

vec4 PaintStroke::getHitPosition(const SubMeshSceneObject* subMesh, int64_t triangle, const vec3& b)
{
    if (!subMesh || triangle < 0)
        return vec4(0, 0, 0, 0);
    const Mesh* mesh = subMesh->getMesh();
    const float* positions = mesh ? mesh->attrib(Mesh::AttribPosition) : nullptr;
    const uint32_t stride = mesh ? mesh->components(Mesh::AttribPosition) : 0;
    // Bad input gives a zero vector with w 0, while weights that sum to 1 give w 1, so a caller
    // can tell them apart.
    if (!positions || stride < 3 || !mesh->indices || uint64_t(triangle) >= mesh->indexCount / 3)
        return vec4(0, 0, 0, 0);
    vec4 sum(0, 0, 0, 0);
    for (int i = 0; i < 3; ++i) {
        const uint32_t e = mesh->indices[uint64_t(triangle) * 3 + uint64_t(i)];
        if (e >= mesh->vertexCount)
            return vec4(0, 0, 0, 0);
        const float* p = positions + size_t(e) * stride;
        sum = sum + vec4(p[0], p[1], p[2], 1.0f) * b[i];
    }
    return sum;
}

vec4 StrokePoint::getHitPosition() const { return PaintStroke::getHitPosition(subMesh, triangle, barycentric); }

bool StrokePoint::recast(const vec4& rayOrigin, int projectionMode, bool screenSize, bool symmetry)
{
    if (projectionMode == int(BrushProjectionMode::Screen) && screenSize)
        return true;
    if (projectionMode == int(BrushProjectionMode::Sticker))
        return recastSticker(symmetry);
    // A UV dab keeps its offset: the dab adds it to the UV position.
    if (projectionMode == int(BrushProjectionMode::UV))
        return true;
    std::vector<SubMeshSceneObject*> candidates;
    if (subMesh)
        candidates.push_back(subMesh);
    // The cast runs to its end here, against the dab's own mesh alone.
    SmartReference<RecastJob> job(
        new RecastJob(candidates, rayOrigin, *this, position + scatterOffset, scatterOffset));
    job->execute();
    const bool hit = job->result.hit;
    if (hit) {
        position = job->result.contact.hitPos;
        position.w = 1.0f;
        uvPosition = job->result.contact.uv;
    }
    // Dropped on a miss too: the dab then stays at its unscattered place, with no offset left to
    // be added later.
    scatterOffset = vec4(0, 0, 0, 0);
    return hit;
}

void StrokePoint::finishScatter()
{
    if (!scatterJob)
        return;
    // The result may be read only after this wait. A miss leaves the position alone.
    JobQueue::Main.wait(scatterJob.get());
    if (auto* recast = dynamic_cast<RecastJob*>(scatterJob.get()); recast && recast->result.hit) {
        position = recast->result.contact.hitPos;
        position.w = 1.0f;
        uvPosition = recast->result.contact.uv;
        const int64_t tri = recast->result.contact.triIndex;
        triangle = tri >= 0 && tri <= INT32_MAX ? int32_t(tri) : -1;
    }
    scatterOffset = vec4(0, 0, 0, 0);
    // Released last because the result is read from the job; a second call then returns at once.
    scatterJob = nullptr;
}

StoredStroke PaintStroke::store(bool keepInputs, bool erase, bool viewportStroke, const MaterialSurface& surface) const
{
    StoredStroke stored;
    stored.brush = brush;
    stored.surface = surface;
    stored.surface.unloaded = true;
    if (keepInputs) {
        stored.inputs = consumedInputs;
        stored.inputs.insert(stored.inputs.end(), inputs.begin(), inputs.end());
    } else {
        stored.points = paintedPoints;
        stored.points.insert(stored.points.end(), newPoints.begin(), newPoints.end());
    }
    stored.erase = erase;
    stored.vpStroke = viewportStroke;
    // The seed from the stroke's start, not the current one, so that replaying the samples can
    // draw the same values.
    stored.seed = startSeed;
    return stored;
}

}  // namespace qorv
