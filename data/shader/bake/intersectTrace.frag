// The intersection record of one texel: a ray from the destination point moved
// uTraceOffsetRange.y along the bake direction, back against it over the whole offset
// range (to the point moved by .x), meets the nearest source surface. The record packs,
// from the low bit of x on, source renderable index + 1 (0: no hit in the range), the
// triangle, and the weights of the triangle's second and third corners quantised to
// uPacking.z bits (bake/engine/BakerPacking.h reads it back). A drawn texel whose ray
// meets nothing keeps renderable 0 but sets the top bit of y, so the engine can tell it
// from a texel no destination covers when it counts the misses. With uUseCage 1 the ray
// starts instead at the texel's cage point (tCagePositions, drawn in the same layout)
// and runs through the destination point on to -uTraceOffsetRange.x below it; a texel
// no cage covers traces nothing.
// Without a cage the destination's masks shape the ray (read at the texel's UV less
// uMaskTileOrigin): the offset mask m scales both ends of the offset range by 2m (0.5
// keeps it, 0 shrinks it to the surface, 1 doubles it), and the direction mask blends
// from the flat face normal (0) to the bake direction (1).
#include "data/shader/mat/matTrace.h"

vec2 uTraceOffsetRange;
int4 uPacking;  // renderable bits, triangle bits, barycentric bits, group's first renderable
int uUseCage;
USE_TEXTURE2D_NOSAMPLER(tCagePositions);
USE_TEXTURE2D(tTraceOffsetMask);
USE_TEXTURE2D(tTraceDirectionMask);
vec2 uMaskTileOrigin;

void bakeRecordPut(inout uint2 record, uint value, uint offset, uint bits)
{
    if (bits == 0u)
        return;
    if (bits < 32u)
        value &= (1u << bits) - 1u;
    if (offset < 32u) {
        record.x |= value << offset;
        if (offset + bits > 32u)
            record.y |= value >> (32u - offset);
    } else {
        record.y |= value << (offset - 32u);
    }
}

uint bakeQuantise(float w, uint bits)
{
    // Scaled in float then capped: 2^31 - 1 rounds up to 2^31 in float.
    float top = exp2((float)bits) - 1.0;
    uint q = (uint)(saturate(w) * top + 0.5);
    uint mask = bits < 32u ? (1u << bits) - 1u : 0xFFFFFFFFu;
    return min(q, mask);
}

BEGIN_PARAMS
    INPUT0(vec3, vPosition)
    INPUT1(vec3, vDirection)
    INPUT2(vec3, vNormal)
    INPUT3(vec3, vTangent)
    INPUT4(vec3, vBitangent)
    INPUT5(vec2, vUV)
    OUTPUT_COLOR0(uint2)
END_PARAMS
{
    uint2 record = uint2(0u, 0u);
    // Masks and the face's derivatives are read before any texel leaves.
    vec2 maskUV = vUV - uMaskTileOrigin;
    float offsetScale = 2.0 * texture2D(tTraceOffsetMask, maskUV).r;
    float directionWeight = saturate(texture2D(tTraceDirectionMask, maskUV).r);
    vec3 face = cross(ddx(vPosition), ddy(vPosition));
    float faceLen = dot(face, face);
    face = faceLen > 0.0 ? face * rsqrt(faceLen) : vec3(0.0, 0.0, 0.0);
    if (dot(face, vNormal) < 0.0)
        face = -face;
    float len = dot(vDirection, vDirection);
    vec3 dir = len > 0.0 ? vDirection * rsqrt(len) : vec3(0.0, 0.0, 0.0);
    if (directionWeight < 1.0 && faceLen > 0.0) {
        dir = lerp(face, dir, directionWeight);
        len = dot(dir, dir);
        dir = len > 1e-12 ? dir * rsqrt(len) : face;
        len = 1.0;
    }
    float range = (uTraceOffsetRange.y - uTraceOffsetRange.x) * offsetScale;
    vec3 origin = vPosition + dir * (uTraceOffsetRange.y * offsetScale);
    if (uUseCage != 0) {
        vec4 cage = tCagePositions.Load(int3(int2(IN_POSITION.xy), 0));
        vec3 toLow = vPosition - cage.xyz;
        float reach = length(toLow);
        range = 0.0;
        if (cage.w > 0.0 && reach > 0.0) {
            dir = -toLow / reach;
            origin = cage.xyz;
            range = reach + max(-uTraceOffsetRange.x, 0.0);
            len = 1.0;
        }
    }
    if (len > 0.0 && range > 0.0) {
        TraceSceneHit hit;
        if (traceScene(origin, -dir, 0.0, range, hit)) {
            uint rb = (uint)uPacking.x, tb = (uint)uPacking.y, bb = (uint)uPacking.z;
            bakeRecordPut(record, (uint)uPacking.w + hit.geometry + 1u, 0u, rb);
            bakeRecordPut(record, hit.primitive, rb, tb);
            bakeRecordPut(record, bakeQuantise(hit.uv.x, bb), rb + tb, bb);
            bakeRecordPut(record, bakeQuantise(hit.uv.y, bb), rb + tb + bb, bb);
        }
    }
    if (record.x == 0u && record.y == 0u)
        record.y = 0x80000000u;
    OUT_COLOR0 = record;
}
