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
#include "data/shader/mat/matTrace.h"

vec2 uTraceOffsetRange;
int4 uPacking;  // renderable bits, triangle bits, barycentric bits, group's first renderable
int uUseCage;
USE_TEXTURE2D_NOSAMPLER(tCagePositions);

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
    OUTPUT_COLOR0(uint2)
END_PARAMS
{
    uint2 record = uint2(0u, 0u);
    float len = dot(vDirection, vDirection);
    float range = uTraceOffsetRange.y - uTraceOffsetRange.x;
    vec3 dir = len > 0.0 ? vDirection * rsqrt(len) : vec3(0.0, 0.0, 0.0);
    vec3 origin = vPosition + dir * uTraceOffsetRange.y;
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
