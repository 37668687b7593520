#include "anim/ImportedAnimationSet.h"

#include "core/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorv {

namespace {

constexpr double kDegrees = 3.14159265358979323846 / 180.0;

void identity(double m[16])
{
    for (int k = 0; k < 16; ++k)
        m[k] = k % 5 == 0 ? 1.0 : 0.0;
}

void multiply(const double a[16], const double b[16], double out[16])
{
    double r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i * 4 + j] = a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] + a[i * 4 + 2] * b[8 + j] + a[i * 4 + 3] * b[12 + j];
    std::memcpy(out, r, sizeof r);
}

void translation(const double t[3], double out[16])
{
    identity(out);
    out[3] = t[0];
    out[7] = t[1];
    out[11] = t[2];
}

void scalingMatrix(const double s[3], double out[16])
{
    identity(out);
    out[0] = s[0];
    out[5] = s[1];
    out[10] = s[2];
}

// Euler XYZ in degrees: X turns first, R = Rz . Ry . Rx.
void eulerXYZ(const double r[3], double out[16])
{
    const double cx = std::cos(r[0] * kDegrees), sx = std::sin(r[0] * kDegrees);
    const double cy = std::cos(r[1] * kDegrees), sy = std::sin(r[1] * kDegrees);
    const double cz = std::cos(r[2] * kDegrees), sz = std::sin(r[2] * kDegrees);
    const double m[16] = {
        cz * cy, cz * sy * sx - sz * cx, cz * sy * cx + sz * sx, 0,
        sz * cy, sz * sy * sx + cz * cx, sz * sy * cx - cz * sx, 0,
        -sy,     cy * sx,                cy * cx,                0,
        0,       0,                      0,                      1,
    };
    std::memcpy(out, m, sizeof m);
}

// The transpose of the rotation part, for rotations only.
void rotationInverse(const double r[16], double out[16])
{
    double t[16];
    identity(t);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            t[i * 4 + j] = r[j * 4 + i];
    std::memcpy(out, t, sizeof t);
}

}  // namespace

void invertMatrix4(const double m[16], double out[16])
{
    double a[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            a[i][j] = m[i * 4 + j];
            a[i][j + 4] = i == j ? 1.0 : 0.0;
        }
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c]))
                pivot = r;
        if (!(std::fabs(a[pivot][c]) > 1e-300)) {
            identity(out);
            return;
        }
        if (pivot != c)
            for (int j = 0; j < 8; ++j)
                std::swap(a[c][j], a[pivot][j]);
        const double inv = 1.0 / a[c][c];
        for (int j = 0; j < 8; ++j)
            a[c][j] *= inv;
        for (int r = 0; r < 4; ++r)
            if (r != c && a[r][c] != 0.0) {
                const double f = a[r][c];
                for (int j = 0; j < 8; ++j)
                    a[r][j] -= f * a[c][j];
            }
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out[i * 4 + j] = a[i][j + 4];
}

namespace {

void inverse(const double m[16], double out[16]) { invertMatrix4(m, out); }

}  // namespace

void solveJointGlobalTransform(const JointPose& j, double out[16])
{
    const double* p = j.parentGlobal;
    // The parent's rotation: its basis vectors normalised.
    double pr[16];
    identity(pr);
    for (int c = 0; c < 3; ++c) {
        const double len = std::sqrt(p[c] * p[c] + p[4 + c] * p[4 + c] + p[8 + c] * p[8 + c]);
        for (int r = 0; r < 3; ++r)
            pr[r * 4 + c] = len > 0.0 ? p[r * 4 + c] / len : (r == c ? 1.0 : 0.0);
    }
    double prs[16], ps[16], prInverse[16];
    std::memcpy(prs, p, sizeof prs);
    prs[3] = prs[7] = prs[11] = 0.0;
    inverse(pr, prInverse);
    multiply(prInverse, prs, ps);

    double rpre[16], rpost[16], r[16], lr[16], ls[16];
    eulerXYZ(j.preRotation, rpre);
    eulerXYZ(j.postRotation, r);
    rotationInverse(r, rpost);
    eulerXYZ(j.rotation, r);
    multiply(rpre, r, lr);
    multiply(lr, rpost, lr);
    scalingMatrix(j.scaling, ls);

    double rs[16];
    identity(rs);
    switch (j.inheritType) {
    case 0:
        multiply(pr, lr, rs);
        multiply(rs, ps, rs);
        multiply(rs, ls, rs);
        break;
    case 1:
        multiply(pr, ps, rs);
        multiply(rs, lr, rs);
        multiply(rs, ls, rs);
        break;
    case 2: {
        double own[16], ownInverse[16], parentPart[16];
        scalingMatrix(j.parentScaling, own);
        inverse(own, ownInverse);
        multiply(ps, ownInverse, parentPart);
        multiply(pr, lr, rs);
        multiply(rs, parentPart, rs);
        multiply(rs, ls, rs);
        break;
    }
    default: break;  // unknown: rotation and scaling stay identity
    }
    // The local origin: T . Roff . Rp . LR . Rp^-1 . Soff . Sp . LS . Sp^-1 applied to 0.
    double local[16];
    translation(j.translation, local);
    auto move = [&](const double t[3], double sign) {
        const double d[3] = {t[0] * sign, t[1] * sign, t[2] * sign};
        double m[16];
        translation(d, m);
        multiply(local, m, local);
    };
    move(j.rotationOffset, 1);
    move(j.rotationPivot, 1);
    multiply(local, lr, local);
    move(j.rotationPivot, -1);
    move(j.scalingOffset, 1);
    move(j.scalingPivot, 1);
    multiply(local, ls, local);
    move(j.scalingPivot, -1);
    for (int r = 0; r < 3; ++r)
        rs[r * 4 + 3] = p[r * 4] * local[3] + p[r * 4 + 1] * local[7] + p[r * 4 + 2] * local[11] + p[r * 4 + 3];
    std::memcpy(out, rs, sizeof rs);
}

// ---- AnimatedTransform ----

void AnimatedTransform::setTranslationAtFrameIndex(uint32_t frame, double x, double y, double z,
                                                   KeyFrameInterpolationStyle style)
{
    channels[TX].setValueAtFrameIndex(x, frame, style);
    channels[TY].setValueAtFrameIndex(y, frame, style);
    channels[TZ].setValueAtFrameIndex(z, frame, style);
}

void AnimatedTransform::setRotationAtFrameIndex(uint32_t frame, double x, double y, double z,
                                                KeyFrameInterpolationStyle style, bool nearest)
{
    double angles[3] = {x, y, z};
    if (nearest)
        alignDegreesToNearestRevolution(frame, angles);
    for (int k = 0; k < 3; ++k)
        channels[RX + k].setValueAtFrameIndex(angles[k], frame, style);
}

bool AnimatedTransform::alignDegreesToNearestRevolution(uint32_t frame, double angles[3]) const
{
    for (int k = 0; k < 3; ++k) {
        const KeyFrameSequence& c = channels[RX + k];
        if (c.numKeyFrames() == 0 || !std::isfinite(angles[k]))
            continue;
        const double v = double(float(c.valueAtFrame(double(frame), 0.0)));
        if (!std::isfinite(v))
            continue;
        double d = std::fmod(angles[k] - v, 360.0);
        if (d < 0.0)
            d += 360.0;
        if (d > 180.0)
            d -= 360.0;
        angles[k] = v + d;
    }
    return true;
}

void AnimatedTransform::setScaleAtFrameIndex(uint32_t frame, double x, double y, double z,
                                             KeyFrameInterpolationStyle style)
{
    channels[SX].setValueAtFrameIndex(x, frame, style);
    channels[SY].setValueAtFrameIndex(y, frame, style);
    channels[SZ].setValueAtFrameIndex(z, frame, style);
}

void AnimatedTransform::setDoubleTRSAtFrameIndex(uint32_t frame, const double t[3], const double r[3],
                                                 const double s[3], KeyFrameInterpolationStyle style)
{
    double rotation[3] = {r[0], r[1], r[2]};
    alignDegreesToNearestRevolution(frame, rotation);
    const double before = double(frame) - 1.0;
    const double previous[3] = {channels[SX].valueAtFrame(before, 1.0), channels[SY].valueAtFrame(before, 1.0),
                                channels[SZ].valueAtFrame(before, 1.0)};
    const bool previousFlat = previous[0] == 0.0 || previous[1] == 0.0 || previous[2] == 0.0;
    if (s[0] != 0.0 && s[1] != 0.0 && s[2] != 0.0) {
        // Growing back from nothing must not ease out of the zero scale.
        const KeyFrameInterpolationStyle keyed = previousFlat ? KeyFrameInterpolationStyle::SplineBreak : style;
        setTranslationAtFrameIndex(frame, t[0], t[1], t[2], keyed);
        setRotationAtFrameIndex(frame, rotation[0], rotation[1], rotation[2], keyed, true);
        setScaleAtFrameIndex(frame, s[0], s[1], s[2], keyed);
        return;
    }
    // The node vanishes at this frame: it keeps its size until the frame before, then
    // drops to nothing in one step where it stands.
    if (frame > 0 && (previous[0] != 0.0 || previous[1] != 0.0 || previous[2] != 0.0))
        setScaleAtFrameIndex(frame - 1, previous[0], previous[1], previous[2], KeyFrameInterpolationStyle::Linear);
    double held[6];
    for (int k = 0; k < 3; ++k) {
        held[k] = channels[TX + k].valueAtFrame(before, 0.0);
        held[3 + k] = channels[RX + k].valueAtFrame(before, 0.0);
    }
    setTranslationAtFrameIndex(frame, held[0], held[1], held[2], KeyFrameInterpolationStyle::Step);
    setRotationAtFrameIndex(frame, held[3], held[4], held[5], KeyFrameInterpolationStyle::Step, false);
    setScaleAtFrameIndex(frame, 0.0, 0.0, 0.0, KeyFrameInterpolationStyle::Step);
}

void AnimatedTransform::setDoubleMatrixAtFrameIndex(uint32_t frame, const double m[16],
                                                    KeyFrameInterpolationStyle style)
{
    const double t[3] = {m[3], m[7], m[11]};
    double s[3], r[3][3];
    for (int c = 0; c < 3; ++c)
        s[c] = std::sqrt(m[c] * m[c] + m[4 + c] * m[4 + c] + m[8 + c] * m[8 + c]);
    const double det = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
                       m[2] * (m[4] * m[9] - m[5] * m[8]);
    if (det < 0.0)
        s[0] = -s[0];
    int flattened = 0;
    for (int c = 0; c < 3; ++c) {
        flattened += s[c] == 0.0;
        for (int row = 0; row < 3; ++row)
            r[row][c] = s[c] != 0.0 ? m[row * 4 + c] / s[c] : (row == c ? 1.0 : 0.0);
    }
    // One flattened axis: its direction follows from the other two.
    for (int c = 0; c < 3 && flattened == 1; ++c)
        if (s[c] == 0.0) {
            const int a = (c + 1) % 3, b = (c + 2) % 3;
            for (int row = 0; row < 3; ++row) {
                const int p = (row + 1) % 3, q = (row + 2) % 3;
                r[row][c] = r[p][a] * r[q][b] - r[q][a] * r[p][b];
            }
        }
    // R = Rz . Ry . Rx: r[2][0] = -sin y.
    double angles[3];
    const double sy = std::clamp(-r[2][0], -1.0, 1.0);
    angles[1] = std::asin(sy);
    if (std::abs(sy) < 1.0 - 1e-12) {
        angles[0] = std::atan2(r[2][1], r[2][2]);
        angles[2] = std::atan2(r[1][0], r[0][0]);
    } else {
        // Gimbal lock: only x + z (or x − z) is defined; z takes none of it.
        angles[0] = std::atan2(-r[1][2], r[1][1]);
        angles[2] = 0.0;
    }
    const double degrees[3] = {angles[0] / kDegrees, angles[1] / kDegrees, angles[2] / kDegrees};
    setDoubleTRSAtFrameIndex(frame, t, degrees, s, style);
}

void AnimatedTransform::reduceKeyFrames()
{
    for (KeyFrameSequence& c : channels)
        c.reduceTrack();
}

void AnimatedTransform::valuesAtFrame(double frame, double t[3], double r[3], double s[3]) const
{
    for (int k = 0; k < 3; ++k) {
        t[k] = channels[TX + k].valueAtFrame(frame, 0.0);
        r[k] = channels[RX + k].valueAtFrame(frame, 0.0);
        s[k] = channels[SX + k].valueAtFrame(frame, 1.0);
    }
}

void AnimatedTransform::matrixAtFrame(double frame, double out[16]) const
{
    double t[3], r[3], s[3], rotation[16];
    valuesAtFrame(frame, t, r, s);
    eulerXYZ(r, rotation);
    for (int row = 0; row < 3; ++row) {
        for (int c = 0; c < 3; ++c)
            out[row * 4 + c] = rotation[row * 4 + c] * s[c];
        out[row * 4 + 3] = t[row];
    }
    out[12] = out[13] = out[14] = 0.0;
    out[15] = 1.0;
}

// ---- ImportedObjectAnimation ----

void ImportedObjectAnimation::addCustomProperty(const char* name)
{
    if (!findCustomProperty(name))
        customProperties.push_back(CustomProperty{name, KeyFrameSequence()});
}

KeyFrameSequence* ImportedObjectAnimation::findCustomProperty(const char* name)
{
    for (CustomProperty& p : customProperties)
        if (p.name == name)
            return &p.keys;
    return nullptr;
}

const KeyFrameSequence* ImportedObjectAnimation::findCustomProperty(const char* name) const
{
    return const_cast<ImportedObjectAnimation*>(this)->findCustomProperty(name);
}

// ---- ImportedAnimation ----

void ImportedAnimation::allocObjects(uint32_t count)
{
    objects.clear();
    objects.resize(count);
    worldCache.clear();
}

void ImportedAnimation::setPlaybackTiming(double, double seconds, float framesPerSecond)
{
    length = seconds;
    fps = framesPerSecond;
    const double frames = seconds * framesPerSecond + 1.0;
    frameCount = std::isfinite(frames) && frames >= 1.0 ? uint32_t(std::min(frames, 4294967295.0)) : 1;
}

void ImportedAnimation::setSceneAxes(const int32_t indices[3], const int32_t signs[3])
{
    for (int k = 0; k < 3; ++k) {
        axis[k] = indices[k];
        axisSign[k] = signs[k];
    }
}

ImportedObjectAnimation* ImportedAnimation::getObjectAnimation(uint32_t index)
{
    if (index < objects.size())
        return &objects[index];
    Log::warn("ImportedAnimation::getObjectAnimation - object %u of %u", index, unsigned(objects.size()));
    return nullptr;
}

const ImportedObjectAnimation* ImportedAnimation::getObjectAnimation(uint32_t index) const
{
    return const_cast<ImportedAnimation*>(this)->getObjectAnimation(index);
}

bool ImportedAnimation::evaluateGlobalTransformDoubleAtFrame(uint32_t index, double frame, double out[16]) const
{
    identity(out);
    if (index >= objects.size())
        return false;
    // From the object up; a parent index that does not lead upwards ends the chain (the
    // root is its own parent), so a damaged record cannot make the walk endless.
    std::vector<uint32_t> chain;
    for (uint32_t o = index;;) {
        chain.push_back(o);
        const uint32_t p = objects[o].parentIndex;
        if (p >= o)
            break;
        o = p;
    }
    for (size_t k = chain.size(); k-- > 0;)
        globalFromParent(chain[k], frame, out, out);
    return true;
}

void ImportedAnimation::globalFromParent(uint32_t index, double frame, const double parentGlobal[16],
                                         double out[16]) const
{
    const ImportedObjectAnimation& r = objects[index];
    const uint32_t p = r.parentIndex;
    if (!r.complexJoint || p >= index) {
        double local[16];
        r.transform.matrixAtFrame(frame, local);
        multiply(parentGlobal, local, out);
        return;
    }
    JointPose j;
    r.transform.valuesAtFrame(frame, j.translation, j.rotation, j.scaling);
    double unusedT[3], unusedR[3];
    objects[p].transform.valuesAtFrame(frame, unusedT, unusedR, j.parentScaling);
    for (int k = 0; k < 3; ++k) {
        j.preRotation[k] = r.preRotation[k];
        j.postRotation[k] = r.postRotation[k];
        j.scalingOffset[k] = r.scalingOffset[k];
        j.scalingPivot[k] = r.scalingPivot[k];
        j.rotationOffset[k] = r.rotationOffset[k];
        j.rotationPivot[k] = r.rotationPivot[k];
    }
    std::memcpy(j.parentGlobal, parentGlobal, sizeof j.parentGlobal);
    j.inheritType = r.inheritType;
    solveJointGlobalTransform(j, out);
}

bool ImportedAnimation::evaluateWorldTransformDoubleAtFrame(uint32_t index, double frame, double out[16]) const
{
    if (!evaluateGlobalTransformDoubleAtFrame(index, frame, out))
        return false;
    if (const AnimatedTransform* extra = objects[index].extraTransform.get()) {
        double m[16];
        extra->matrixAtFrame(frame, m);
        multiply(out, m, out);
    }
    return true;
}

// ---- Deformers ----

void SkinCluster::setNumAffectedVertices(uint32_t count)
{
    vertices.assign(count, 0);
    weights.assign(count, 0.0f);
}

void AnimationDeformerSkeleton::allocVertexBuffers(uint32_t vertexCount)
{
    const size_t n = size_t(vertexCount) * 3;
    restPositions.assign(n, 0.0f);
    restNormals.assign(n, 0.0f);
    restTangents.assign(n, 0.0f);
    restBitangents.assign(n, 0.0f);
}

void AnimationDeformerSkeleton::generateVertexClusterLinkMap(uint32_t vertexCount)
{
    linkStart.assign(size_t(vertexCount) + 1, 0);
    for (const SkinCluster& c : clusters)
        for (uint32_t v : c.vertices)
            if (v < vertexCount)
                ++linkStart[v + 1];
    for (uint32_t v = 0; v < vertexCount; ++v)
        linkStart[v + 1] += linkStart[v];
    linkCluster.assign(linkStart.back(), 0);
    linkWeight.assign(linkStart.back(), 0.0f);
    std::vector<uint32_t> fill(linkStart.begin(), linkStart.end() - 1);
    for (uint32_t c = 0; c < clusters.size(); ++c)
        for (size_t k = 0; k < clusters[c].vertices.size(); ++k) {
            const uint32_t v = clusters[c].vertices[k];
            if (v >= vertexCount)
                continue;
            linkCluster[fill[v]] = c;
            linkWeight[fill[v]++] = k < clusters[c].weights.size() ? clusters[c].weights[k] : 0.0f;
        }
    // Normalising clusters share out a vertex's whole weight; additive ones keep theirs.
    for (uint32_t v = 0; v < vertexCount; ++v) {
        float sum = 0.0f;
        for (uint32_t k = linkStart[v]; k < linkStart[v + 1]; ++k)
            if (clusters[linkCluster[k]].linkMode != 1)
                sum += linkWeight[k];
        if (sum > 0.0f && std::isfinite(sum))
            for (uint32_t k = linkStart[v]; k < linkStart[v + 1]; ++k)
                if (clusters[linkCluster[k]].linkMode != 1)
                    linkWeight[k] /= sum;
    }
}

void AnimationDeformerSkeleton::checkRigidSkin()
{
    rigid = false;
    if (clusters.size() != 1 || linkStart.size() < 2)
        return;
    const uint32_t vertexCount = uint32_t(linkStart.size() - 1);
    const SkinCluster& c = clusters[0];
    if (c.vertices.size() != vertexCount)
        return;
    std::vector<uint8_t> seen(vertexCount, 0);
    for (size_t k = 0; k < c.vertices.size(); ++k) {
        if (c.vertices[k] >= vertexCount || seen[c.vertices[k]]++ || std::fabs(c.weights[k] - 1.0f) > 1e-6f)
            return;
    }
    rigid = true;
    for (std::vector<float>* b : {&restPositions, &restNormals, &restTangents, &restBitangents, &linkWeight})
        std::vector<float>().swap(*b);
    std::vector<uint32_t>().swap(linkStart);
    std::vector<uint32_t>().swap(linkCluster);
}

// ---- ImportedAnimationSet ----

void ImportedAnimationSet::setNumAnimations(uint32_t count)
{
    animations.clear();
    animations.resize(count);
}

ImportedObjectAnimation* ImportedAnimationSet::getObjectAnimation(uint32_t animation, uint32_t object)
{
    if (animation >= animations.size()) {
        Log::warn("ImportedAnimationSet::getObjectAnimation - animation %u of %u", animation,
                  unsigned(animations.size()));
        return nullptr;
    }
    return animations[animation].getObjectAnimation(object);
}

void ImportedAnimationSet::addAnimationDeformer(std::unique_ptr<AnimationDeformer> deformer)
{
    if (deformer)
        mDeformers.push_back(std::move(deformer));
}

namespace {

AnimationDeformer* addCacheDeformer(ImportedAnimationSet& set, uint32_t objectIndex, uint32_t kind)
{
    if (AnimationDeformer* existing = set.getAnimationDeformer(objectIndex, kind)) {
        Log::warning("ImportedAnimationSet - object %u has a cache deformer already", objectIndex);
        return existing;
    }
    auto deformer = std::make_unique<AnimationDeformer>(kind);
    deformer->objectIndex = objectIndex;
    AnimationDeformer* added = deformer.get();
    set.addAnimationDeformer(std::move(deformer));
    return added;
}

}  // namespace

AnimationDeformer* ImportedAnimationSet::addAnimationDeformerVertexCache(uint32_t objectIndex)
{
    return addCacheDeformer(*this, objectIndex, kVertexCacheDeformer);
}

AnimationDeformer* ImportedAnimationSet::addAnimationDeformerGroomCache(uint32_t objectIndex)
{
    return addCacheDeformer(*this, objectIndex, kGroomCacheDeformer);
}

AnimationDeformer* ImportedAnimationSet::getAnimationDeformer(uint32_t objectIndex, uint32_t kind) const
{
    for (const std::unique_ptr<AnimationDeformer>& d : mDeformers)
        if (d->objectIndex == objectIndex && (kind == kAnyDeformer || d->kind == kind))
            return d.get();
    return nullptr;
}

bool ImportedAnimationSet::getAnimationDeformerIndex(const AnimationDeformer* deformer, int32_t& index) const
{
    for (size_t i = 0; i < mDeformers.size(); ++i)
        if (mDeformers[i].get() == deformer) {
            index = int32_t(i);
            return true;
        }
    index = -1;
    return false;
}

uint32_t ImportedAnimationSet::getMatrixTableIndex(const float m[16])
{
    for (size_t i = 0; i < mMatrices.size(); ++i)
        if (std::memcmp(mMatrices[i].data(), m, sizeof(float) * 16) == 0)
            return uint32_t(i);
    std::array<float, 16> entry;
    std::memcpy(entry.data(), m, sizeof(float) * 16);
    mMatrices.push_back(entry);
    return uint32_t(mMatrices.size() - 1);
}

void ImportedAnimationSet::insertExtraTransformNode(uint32_t objectIndex)
{
    for (ImportedAnimation& a : animations)
        if (objectIndex < a.objects.size() && !a.objects[objectIndex].extraTransform)
            a.objects[objectIndex].extraTransform = std::make_unique<AnimatedTransform>();
}

void ImportedAnimationSet::cacheAllWorldTransforms()
{
    for (ImportedAnimation& a : animations) {
        const size_t objects = a.objects.size();
        a.worldCache.assign(size_t(a.frameCount) * objects, std::array<float, 16>());
        // Parents come before their children, so each global is one product away from its
        // parent's (walking every object's ancestors would make long chains quadratic).
        std::vector<double> globals(objects * 16);
        // Objects whose channels and ancestors hold still keep their first frame's matrix.
        std::vector<char> moving(objects, 0);
        for (uint32_t o = 0; o < objects; ++o) {
            const ImportedObjectAnimation& r = a.objects[o];
            for (int c = 0; c < AnimatedTransform::ChannelCount; ++c)
                moving[o] |= r.transform.channels[c].numKeyFrames() > 1 ||
                             (r.extraTransform && r.extraTransform->channels[c].numKeyFrames() > 1);
            if (r.parentIndex < o)
                moving[o] |= moving[r.parentIndex];
        }
        for (uint32_t f = 0; f < a.frameCount; ++f)
            for (uint32_t o = 0; o < objects; ++o) {
                if (f > 0 && !moving[o]) {
                    a.worldCache[size_t(f) * objects + o] = a.worldCache[size_t(f - 1) * objects + o];
                    continue;
                }
                double* g = &globals[size_t(o) * 16];
                const uint32_t p = a.objects[o].parentIndex;
                double parent[16];
                if (p < o)
                    std::memcpy(parent, &globals[size_t(p) * 16], sizeof parent);
                else
                    identity(parent);
                a.globalFromParent(o, f, parent, g);
                double m[16];
                std::memcpy(m, g, sizeof m);
                if (const AnimatedTransform* extra = a.objects[o].extraTransform.get()) {
                    double e[16];
                    extra->matrixAtFrame(f, e);
                    multiply(m, e, m);
                }
                std::array<float, 16>& out = a.worldCache[size_t(f) * objects + o];
                for (int k = 0; k < 16; ++k)
                    out[k] = float(m[k]);
                out[3] *= scale;
                out[7] *= scale;
                out[11] *= scale;
            }
    }
}

void ImportedAnimationSet::clear()
{
    animations.clear();
    mDeformers.clear();
    mMatrices.clear();
    scale = 1.0f;
    alembicSource = AlembicSourceHandle();
}

}  // namespace qorv
