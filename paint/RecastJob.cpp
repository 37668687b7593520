/*
 * Casts a ray at a displaced dab position and keeps the nearest triangle hit. The constructor
 * snapshots the candidates, execute chooses where the ray starts, and intersect does the casting,
 * once for the final ray and sometimes once before it as a probe. Both casts write to the same
 * result, so the probe's hit has to be cleared before the final one.
 */
#include "paint/RecastJob.h"

#include "scene/SubMeshSceneObject.h"

#include <cmath>
#include <limits>

namespace qorv {

namespace {

vec3 recastXYZ(const vec4& v) { return vec3(v.x, v.y, v.z); }

// A zero vector stays zero instead of being divided by its length; w is dropped because the result
// is a direction.
vec4 recastNormalised(const vec4& v)
{
    const float l = length(recastXYZ(v));
    return l > 0.0f ? vec4(v.x / l, v.y / l, v.z / l, 0.0f) : vec4(0, 0, 0, 0);
}

}  // namespace

RecastJob::RecastJob(const std::vector<SubMeshSceneObject*>& candidates, const vec4& rayStart,
                     const StrokePoint& frame, const vec4& rayEnd, const vec4& offset)
    : mRayStart(rayStart), mRayEnd(rayEnd), mOffset(offset), mPosition(frame.position),
      mNormal(recastNormalised(frame.normal))
{
    for (SubMeshSceneObject* sub : candidates) {
        Mesh* mesh = sub ? sub->getMesh() : nullptr;
        if (!mesh)
            continue;
        Candidate c;
        c.world = sub->getWorldTransform();
        c.worldInverse = c.world;
        // Without an inverse the ray cannot be brought into the mesh's own space, so the candidate
        // is left out.
        if (!c.worldInverse.invertAffine())
            continue;
        // The reference keeps the mesh alive for the job. The sub-mesh pointer stored below is
        // only copied into the hit and never followed after construction.
        c.mesh = SmartReference<Mesh>(mesh);
        c.range = sub->getIndexRange();
        c.subMesh = sub;
        mCandidates.push_back(std::move(c));
    }
}

void RecastJob::execute()
{
    const vec4 target = mRayEnd;
    const float o = length(recastXYZ(mOffset));
    vec4 origin = mRayStart;
    const float d = length(recastXYZ(mPosition - origin));
    // With an offset of length 1, a viewer 5 away takes this branch, one 1.5 away takes the probe
    // below, and one 3 away casts from the ray's own start.
    if (d > 4.0f * o) {
        const vec4 back = recastNormalised(origin - target);
        origin = target + back * 4.0f;
    } else if (2.0f * o > d) {
        // The viewer is close compared with the offset: look along the normal for room
        // to cast from instead.
        const vec4 probeStart = mRayStart + mNormal * 0.01f;
        if (intersect(probeStart, probeStart + mNormal)) {
            // Copied out because the result is reset further down.
            const vec4 probeHit = result.contact.hitPos;
            // A hit far enough from the dab leaves room for the full step of twice the offset.
            // Otherwise the start goes 99% of the way to the hit, just short of that surface, so
            // the cast does not begin behind it.
            if (length(recastXYZ(probeHit - mPosition)) > 2.0f * o)
                origin = mRayStart + mNormal * (2.0f * o);
            else
                origin = probeHit * 0.99f + probeStart * 0.01f;
        } else {
            origin = target + mNormal * (2.0f * o);
        }
        // Without this a final cast that misses would still report the probe's hit.
        result = Result();
    }
    origin.w = 1.0f;
    intersect(origin, target);
}

bool RecastJob::intersect(const vec4& from, const vec4& to)
{
    const vec4 dir = to - from;
    float nearest = std::numeric_limits<float>::infinity();
    for (const Candidate& c : mCandidates) {
        const Mesh& mesh = *c.mesh;
        const float* positions = mesh.attrib(Mesh::AttribPosition);
        const uint32_t stride = mesh.components(Mesh::AttribPosition);
        if (!positions || stride < 3 || !mesh.indices)
            continue;
        const vec4 lf = c.worldInverse.mulPoint(vec4(from.x, from.y, from.z, 1.0f));
        // Not normalised on purpose: an affine transform keeps the ray parameter, so t means the
        // same in each candidate's space and in the world, and hits on differently scaled meshes
        // can be compared.
        const vec4 ld = c.worldInverse.mulVector(dir);
        const vec3 o = recastXYZ(lf);
        const vec3 d = recastXYZ(ld);
        // Summed in 64 bits so that the range's end cannot wrap, then cut to the index buffer. An
        // end of 8 tests the triangles at 0 and 3 and skips the incomplete one at 6.
        const uint64_t end = std::min<uint64_t>(uint64_t(c.range.firstIndex) + c.range.indexCount, mesh.indexCount);
        for (uint64_t i = c.range.firstIndex; i + 3 <= end; i += 3) {
            vec3 p[3];
            bool inside = true;
            for (int k = 0; k < 3; ++k) {
                const uint32_t e = mesh.indices[i + uint64_t(k)];
                // Once one index is out of range no further vertex is read, and the triangle is
                // skipped.
                inside = inside && e < mesh.vertexCount;
                if (inside)
                    p[k] = vec3(positions[size_t(e) * stride], positions[size_t(e) * stride + 1],
                                positions[size_t(e) * stride + 2]);
            }
            if (!inside)
                continue;
            // Either side of the triangle.
            const vec3 e1 = p[1] - p[0];
            const vec3 e2 = p[2] - p[0];
            const vec3 h = cross(d, e2);
            const float det = dot(e1, h);
            // The ray is parallel to the triangle, or the triangle has no area; dividing by det
            // would give useless numbers.
            if (std::fabs(det) < 1e-12f)
                continue;
            const vec3 s = o - p[0];
            const float u = dot(s, h) / det;
            if (u < 0.0f || u > 1.0f)
                continue;
            const vec3 q = cross(s, e1);
            const float v = dot(d, q) / det;
            if (v < 0.0f || u + v > 1.0f)
                continue;
            const float t = dot(e2, q) / det;
            // Written as negations so that a NaN is rejected too. There is no upper limit at 1,
            // where the target lies, so surfaces behind the target count.
            if (!(t > 0.0f) || !(t < nearest))
                continue;
            nearest = t;
            // Weights in the order of the triangle's indices: u = 0.25 and v = 0.25 give 0.5,
            // 0.25, 0.25. The UV below is blended with them.
            const vec3 bary(1.0f - u - v, u, v);
            SurfaceContact& hit = result.contact;
            hit.hitPos = from + dir * t;
            hit.hitPos.w = 1.0f;
            hit.hitRay = hit.hitPos - from;
            hit.hitBary = vec4(bary.x, bary.y, bary.z, 0.0f);
            // Counted from the start of the mesh's index buffer, not of the sub-mesh's range: i =
            // 6 is triangle 2.
            hit.triIndex = int64_t(i / 3);
            hit.subMesh = c.subMesh;
            hit.uv = vec4(0, 0, 0, 0);
            const float* uvs = mesh.attrib(Mesh::AttribTexCoord);
            const uint32_t uvStride = mesh.components(Mesh::AttribTexCoord);
            // A mesh without UVs still gives a hit, with its UV left at zero.
            if (uvs && uvStride >= 2) {
                for (int k = 0; k < 3; ++k) {
                    const uint32_t e = mesh.indices[i + uint64_t(k)];
                    hit.uv.x += bary[k] * uvs[size_t(e) * uvStride];
                    hit.uv.y += bary[k] * uvs[size_t(e) * uvStride + 1];
                }
            }
            result.hit = true;
        }
    }
    return std::isfinite(nearest);
}

}  // namespace qorv
