/*
 * Turns the animation data of a parsed FBX document into values at a time in seconds. A curve is
 * decoded once into keys, its slopes and weights settled then, so evaluation only has to find the
 * segment and interpolate. Callers pick a stack, take its time span and first layer, then ask for
 * a model's property on that layer; the curve node linking property and layer leads to the curves,
 * which are decoded on first use and cached. Properties without curves fall back to their static
 * values. Joint transforms are handed to the solver shared with the animation code.
 */
#include "io/fbx/FBXAnimation.h"

#include "anim/ImportedAnimationSet.h"
#include "io/fbx/FBXDocument.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorv {

namespace {

double seconds(int64_t ticks) { return double(ticks) / double(kFBXTicksPerSecond); }

// Weights are stored as an integer in 1/9999 units, two per 32-bit word, in float bits.
void unpackWeights(float packed, float& right, float& nextLeft) {
    // The low half is this key's right weight, the high half the next key's left weight. The word
    // 0x0D050D05 holds 3333 twice, and 3333 / 9999 gives the same float as 1.0f / 3.0f, which
    // evaluate() relies on when it tests for unweighted segments.
    uint32_t bits;
    memcpy(&bits, &packed, sizeof bits);
    right = float(bits & 0xFFFF) / 9999.0f;
    nextLeft = float(bits >> 16) / 9999.0f;
}

// The cubic Bezier through (0, 0), (x1, y1), (x2, y2), (1, 1) at x, by bisection on the
// monotonic time axis (weights above 1 can bend it; the search still ends).
double bezierAt(double x1, double y1, double x2, double y2, double x) {
    auto bez = [](double a, double b, double s) {
        double u = 1.0 - s;
        return 3.0 * u * u * s * a + 3.0 * u * s * s * b + s * s * s;
    };
    double lo = 0.0, hi = 1.0, s = x;
    // Sixty halvings narrow the interval to 2^-60, finer than a double can resolve near 1, so no
    // tolerance test is needed.
    for (int k = 0; k < 60; ++k) {
        s = 0.5 * (lo + hi);
        if (bez(x1, x2, s) < x)
            lo = s;
        else
            hi = s;
    }
    return bez(y1, y2, s);
}

double cleaned(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

}  // namespace

// ---- FBXAnimCurve ----

FBXAnimCurve::FBXAnimCurve(const FBXObject& curve) {
    const FBXProperty* times = curve.childArray("KeyTime");
    const FBXProperty* values = curve.childArray("KeyValueFloat");
    // Without both arrays the curve stays empty and evaluates to 0.
    if (!times || !values)
        return;
    std::vector<int64_t> t = times->arrayAsInts();
    std::vector<double> v = values->arrayAsDoubles();
    // Arrays of unequal length are cut to the shorter, so each key has both a time and a value.
    size_t n = std::min(t.size(), v.size());
    mKeys.resize(n);
    for (size_t k = 0; k < n; ++k) {
        mKeys[k].time = seconds(t[k]);
        mKeys[k].value = float(v[k]);
        // Linear holds for keys that the attribute table below doesn't reach, or for the whole
        // curve if one of its arrays is missing.
        mKeys[k].flags = kLinear;
    }
    const FBXProperty* flagsArray = curve.childArray("KeyAttrFlags");
    const FBXProperty* dataArray = curve.childArray("KeyAttrDataFloat");
    const FBXProperty* countArray = curve.childArray("KeyAttrRefCount");
    if (!flagsArray || !dataArray || !countArray)
        return;
    std::vector<int64_t> flags = flagsArray->arrayAsInts(), counts = countArray->arrayAsInts();
    std::vector<double> data = dataArray->arrayAsDoubles();
    // Each attribute group applies to the next `count` keys; a table that does not fit the
    // keys stops where it runs out.
    size_t key = 0;
    std::vector<float> tcb(n * 3, 0.0f);
    // A group owns four floats of data. With counts {2, 1}, keys 0 and 1 take floats 0 to 3 and
    // key 2 takes floats 4 to 7.
    for (size_t g = 0; g < flags.size() && g < counts.size() && (g + 1) * 4 <= data.size() && key < n; ++g) {
        int64_t count = std::max<int64_t>(counts[g], 0);
        for (int64_t c = 0; c < count && key < n; ++c, ++key) {
            Key& k = mKeys[key];
            k.flags = uint32_t(flags[g]);
            // For these keys the first three floats are tension, continuity and bias, not slopes.
            // They are set aside because the pass below also writes to the previous key and reads
            // the next key's slope, so the plain slopes must all be in place first.
            if ((k.flags & kCubic) && (k.flags & kTangentTCB)) {
                for (int i = 0; i < 3; ++i)
                    tcb[key * 3 + i] = float(data[g * 4 + i]);
                continue;
            }
            k.rightSlope = float(data[g * 4 + 0]);
            k.nextLeftSlope = float(data[g * 4 + 1]);
            if (k.flags & (kWeightedRight | kWeightedNextLeft)) {
                float right, nextLeft;
                unpackWeights(float(data[g * 4 + 2]), right, nextLeft);
                if (k.flags & kWeightedRight)
                    k.rightWeight = right;
                if (k.flags & kWeightedNextLeft)
                    k.nextLeftWeight = nextLeft;
            }
        }
    }
    // TCB keys: slopes from the neighbours. A key at an end mirrors its one neighbour.
    for (size_t k = 0; k < n; ++k) {
        // Keys of other kinds keep the slopes read from the file.
        if (!((mKeys[k].flags & kCubic) && (mKeys[k].flags & kTangentTCB)))
            continue;
        const bool hasPrevious = k > 0, hasNext = k + 1 < n;
        if (!hasPrevious && !hasNext)
            continue;
        const double dp = hasPrevious ? double(mKeys[k].value) - mKeys[k - 1].value : double(mKeys[k + 1].value) - mKeys[k].value;
        const double dn = hasNext ? double(mKeys[k + 1].value) - mKeys[k].value : dp;
        const double tp = hasPrevious ? mKeys[k].time - mKeys[k - 1].time : mKeys[k + 1].time - mKeys[k].time;
        const double tn = hasNext ? mKeys[k + 1].time - mKeys[k].time : tp;
        const double t = tcb[k * 3], c = tcb[k * 3 + 1], b = tcb[k * 3 + 2];
        // With tension, continuity and bias all 0 both formulas reduce to the mean of dp and dn.
        // For values 0, 1, 4 at 0, 1, 2 seconds that is (1 + 3) / 2 = 2, and with a span of 2 the
        // slope becomes 2 * 2 / 2 = 2 per second, the slope of the line between the neighbours.
        const double out = (1 - t) * (1 + c) * (1 + b) / 2 * dp + (1 - t) * (1 - c) * (1 - b) / 2 * dn;
        const double in = (1 - t) * (1 - c) * (1 + b) / 2 * dp + (1 - t) * (1 + c) * (1 - b) / 2 * dn;
        const double span = tp + tn;
        // Neighbours at the same time as this key would divide by zero; the slopes are then left
        // as they were.
        if (!(span > 0.0) || !std::isfinite(out) || !std::isfinite(in))
            continue;
        // The incoming slope goes to the previous key, since a key stores both end slopes of the
        // segment that starts at it.
        mKeys[k].rightSlope = float(2.0 * out / span);
        if (hasPrevious)
            mKeys[k - 1].nextLeftSlope = float(2.0 * in / span);
        // This key's data held no next-left slope: a following key of another kind
        // enters as it leaves.
        if (hasNext && !(mKeys[k + 1].flags & kTangentTCB))
            mKeys[k].nextLeftSlope = mKeys[k + 1].rightSlope;
    }
}

double FBXAnimCurve::evaluate(double t) const {
    if (mKeys.empty())
        return 0.0;
    // Outside the keyed range the end values are held. These two tests also ensure that the search
    // below finds a key on each side of t.
    if (t <= mKeys.front().time)
        return mKeys.front().value;
    if (t >= mKeys.back().time)
        return mKeys.back().value;
    // The segment [k, k + 1] holding t.
    size_t k = size_t(std::upper_bound(mKeys.begin(), mKeys.end(), t,
                                       [](double time, const Key& key) { return time < key.time; }) -
                      mKeys.begin()) - 1;
    // The search needs keys in ascending time. Where several keys share a time, the last of them
    // starts the segment.
    const Key& a = mKeys[k];
    const Key& b = mKeys[k + 1];
    double span = b.time - a.time;
    if (!(span > 0.0))
        return b.value;
    double s = (t - a.time) / span;
    // A constant segment holds its first value, or with kConstantNext already takes the following
    // key's value.
    if (a.flags & kConstant)
        return (a.flags & kConstantNext) ? b.value : a.value;
    if (!(a.flags & kCubic))
        return a.value + (b.value - a.value) * s;
    // Cubic: a Bezier whose inner control points follow the slopes (value per second).
    double w0 = a.rightWeight, w1 = a.nextLeftWeight;
    double delta = double(b.value) - double(a.value);
    // The weight is the fraction of the span between a key and its control point. From value 0
    // with slope 2, weight 1/3 and span 1.5, y1 is 0 + 2 * 1/3 * 1.5 = 1.
    double y1 = a.value + a.rightSlope * w0 * span;
    double y2 = b.value - a.nextLeftSlope * w1 * span;
    if (delta == 0.0 && y1 == a.value && y2 == b.value)
        return a.value;
    if (w0 == 1.0f / 3.0f && w1 == 1.0f / 3.0f) {
        // Unweighted: the Bezier's time axis is linear, so it is the Hermite cubic.
        double u = 1.0 - s;
        return u * u * u * a.value + 3.0 * u * u * s * y1 + 3.0 * u * s * s * y2 + s * s * s * b.value;
    }
    // Weighted: solve the time axis first, in normalised units.
    double ny1 = delta != 0.0 ? (y1 - a.value) / delta : 0.0;
    double ny2 = delta != 0.0 ? (y2 - a.value) / delta : 1.0;
    // Without a value difference there is nothing to normalise by.
    if (delta == 0.0) {
        // A flat span with slopes: evaluate on absolute values instead.
        double u = 1.0 - s;
        return u * u * u * a.value + 3.0 * u * u * s * y1 + 3.0 * u * s * s * y2 + s * s * s * b.value;
    }
    // The left weight is measured back from the segment's end, so a weight of 0.25 puts the second
    // control point at 0.75 on the time axis.
    return a.value + delta * bezierAt(w0, ny1, 1.0 - w1, ny2, s);
}

// ---- time spans and stacks ----

uint32_t FBXTimeSpan::frameCount(double framesPerSecond) const {
    // Both ends count as frames: 1 second at 30 frames per second gives 31. A NaN or negative
    // length yields 1, and the cap keeps the conversion to an integer in range.
    double frames = length() * framesPerSecond + 1.0;
    if (!(frames >= 1.0))
        return 1;
    return frames > 1e7 ? 10000000u : uint32_t(frames);
}

// The stacks are kept as pointers to the document's objects, so the document must outlive this
// object.
FBXAnimation::FBXAnimation(const FBXDocument& document) : mDocument(document) {
    for (const FBXObject* o : document.objects())
        if (o->className == "AnimationStack")
            mStacks.push_back(o);
}

std::string FBXAnimation::stackName(uint32_t i) const {
    const FBXObject* s = stack(i);
    return s ? s->name : std::string();
}

// Sources are tried in order: the stack's own start and stop, which must both be present, then the
// "Take" entry of the same name, then the global settings. If none applies, the default span is
// returned.
FBXTimeSpan FBXAnimation::timeSpan(uint32_t i) const {
    FBXTimeSpan span;
    const FBXObject* s = stack(i);
    if (!s)
        return span;
    if (FBXProperties::find(*s, "LocalStart") && FBXProperties::find(*s, "LocalStop")) {
        span.start = seconds(FBXProperties::getInt(*s, "LocalStart"));
        span.stop = seconds(FBXProperties::getInt(*s, "LocalStop"));
        return span;
    }
    if (const FBXNode* takes = mDocument.tree().root.child("Takes"))
        for (const FBXNode& take : takes->children) {
            const FBXProperty* name = take.property(0);
            const FBXNode* local = take.child("LocalTime");
            if (take.name == "Take" && name && name->isString() && name->s == s->name && local &&
                local->properties.size() >= 2) {
                span.start = seconds(local->properties[0].asInt());
                span.stop = seconds(local->properties[1].asInt());
                return span;
            }
        }
    if (const FBXObject* settings = mDocument.globalSettings()) {
        span.start = seconds(FBXProperties::getInt(*settings, "TimeSpanStart"));
        span.stop = seconds(FBXProperties::getInt(*settings, "TimeSpanStop"));
    }
    return span;
}

const FBXObject* FBXAnimation::firstLayer(uint32_t i) const {
    const FBXObject* s = stack(i);
    return s ? FBXDocument::firstSource(*s, "AnimationLayer", "") : nullptr;
}

// A property can have a curve node on more than one layer, so the node must also be connected to
// the given layer. A null layer accepts the first node found.
const FBXObject* FBXAnimation::curveNode(const FBXObject& model, const char* property, const FBXObject* layer) const {
    for (const FBXObject* node : FBXDocument::sourcesOf(model, "AnimationCurveNode", property)) {
        if (!layer)
            return node;
        for (const FBXConnection& d : node->destinations)
            if (d.object == layer)
                return node;
    }
    return nullptr;
}

// Each channel is settled separately: a curve wins, then the value stored on the curve node, then
// the model's static property. With a curve on d|X alone, Y and Z still get their stored values.
void FBXAnimation::evaluate(const FBXObject& model, const char* property, const FBXObject* layer, double t,
                            double out[3]) const {
    FBXProperties::getVector(model, property, out);
    // A non-finite scale becomes 1, because 0 would flatten the model.
    const double fallback = strcmp(property, "Lcl Scaling") == 0 ? 1.0 : 0.0;
    if (const FBXObject* node = curveNode(model, property, layer)) {
        static const char* const kChannels[3] = {"d|X", "d|Y", "d|Z"};
        for (int c = 0; c < 3; ++c) {
            if (const FBXObject* curve = FBXDocument::firstSource(*node, "AnimationCurve", kChannels[c]))
                out[c] = cachedCurve(*curve).evaluate(t);
            else if (FBXProperties::find(*node, kChannels[c]))
                out[c] = FBXProperties::getDouble(*node, kChannels[c]);
        }
    }
    for (int c = 0; c < 3; ++c)
        out[c] = cleaned(out[c], fallback);
}

// Decoding is costly and evaluation is repeated for many times, so curves are cached by object
// address. Const methods fill this cache, so concurrent calls on one object need a lock.
const FBXAnimCurve& FBXAnimation::cachedCurve(const FBXObject& curve) const {
    auto found = mCurves.find(&curve);
    if (found == mCurves.end())
        found = mCurves.emplace(&curve, FBXAnimCurve(curve)).first;
    return found->second;
}

// Without a curve, out still receives the static value and false tells the caller that it isn't
// animated.
bool FBXAnimation::evaluateScalar(const FBXObject& object, const char* property, const FBXObject* layer, double t,
                                  double& out) const {
    out = FBXProperties::getDouble(object, property);
    const FBXObject* node = curveNode(object, property, layer);
    const FBXObject* curve = node ? FBXDocument::firstSource(*node, "AnimationCurve", nullptr) : nullptr;
    if (!curve)
        return false;
    out = cachedCurve(*curve).evaluate(t);
    return true;
}

std::vector<double> FBXAnimation::keyTimes(const FBXObject& model, const char* property, const FBXObject* layer,
                                           double start) const {
    std::vector<double> times;
    if (const FBXObject* node = curveNode(model, property, layer))
        for (const FBXObject* curve : FBXDocument::sourcesOf(*node, "AnimationCurve"))
            for (const FBXAnimCurve::Key& k : cachedCurve(*curve).keys())
                times.push_back(k.time);
    std::sort(times.begin(), times.end());
    // Channels keyed at the same time yield one entry.
    times.erase(std::unique(times.begin(), times.end()), times.end());
    // The start is removed wherever it occurs and put in front, so it appears exactly once;
    // without curves it is the sole entry.
    times.erase(std::remove(times.begin(), times.end(), start), times.end());
    times.insert(times.begin(), start);
    return times;
}

// Checks array sizes only, so no curve is decoded or cached here.
bool FBXAnimation::hasKeyframes(const FBXObject& model, const FBXObject* layer) const {
    for (const char* property : {"Lcl Translation", "Lcl Rotation", "Lcl Scaling"})
        if (const FBXObject* node = curveNode(model, property, layer))
            for (const FBXObject* curve : FBXDocument::sourcesOf(*node, "AnimationCurve"))
                if (const FBXProperty* times = curve->childArray("KeyTime"))
                    if (times->arraySize() > 0)
                        return true;
    return false;
}

// ---- joint solver ----

AffineD FBXJointSolver::solveJointGlobalTransform(const FBXJointData& j) {
    // The animation code rebuilds imported complex joints with the same solver.
    JointPose pose;
    // Both tables must list the vectors in the same order, as they are paired by index.
    const double* from[10] = {j.translation,   j.rotation,     j.scaling,        j.preRotation,   j.postRotation,
                              j.scalingOffset, j.scalingPivot, j.rotationOffset, j.rotationPivot, j.parentScaling};
    double* to[10] = {pose.translation,   pose.rotation,     pose.scaling,        pose.preRotation,   pose.postRotation,
                      pose.scalingOffset, pose.scalingPivot, pose.rotationOffset, pose.rotationPivot, pose.parentScaling};
    for (int k = 0; k < 10; ++k)
        std::copy(from[k], from[k] + 3, to[k]);
    pose.parentGlobal = j.parentGlobal;
    pose.inheritType = j.inheritType;
    // The qualifier is needed: inside this member function the plain name would find the member
    // itself, not the shared solver.
    return qorv::solveJointGlobalTransform(pose);
}

}  // namespace qorv
