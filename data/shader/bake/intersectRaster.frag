// The intersection record of a texel a mesh part covers at its own UVs ("UV Matching",
// "Low to Low"): the part's renderable index + 1 (uPacking.w; 0: the drawn part is no
// source, the record then only marks the texel as drawn), the triangle and the
// weights of its second and third corners at the texel, packed as the traced records
// are (bake/engine/BakerPacking.h).

int4 uPacking;  // renderable bits, triangle bits, barycentric bits, part's record value

void bakeRasterPut(inout uint2 record, uint value, uint offset, uint bits)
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

uint bakeRasterQuantise(float w, uint bits)
{
    float top = exp2((float)bits) - 1.0;
    uint q = (uint)(saturate(w) * top + 0.5);
    uint mask = bits < 32u ? (1u << bits) - 1u : 0xFFFFFFFFu;
    return min(q, mask);
}

BEGIN_PARAMS
    INPUT0(vec2, vWeights)
    INPUT1(float, vTriangle)
    OUTPUT_COLOR0(uint2)
END_PARAMS
{
    uint2 record = uint2(0u, 0u);
    uint rb = (uint)uPacking.x, tb = (uint)uPacking.y, bb = (uint)uPacking.z;
    if (uPacking.w > 0) {
        bakeRasterPut(record, (uint)uPacking.w, 0u, rb);
        bakeRasterPut(record, (uint)round(vTriangle), rb, tb);
        bakeRasterPut(record, bakeRasterQuantise(vWeights.x, bb), rb + tb, bb);
        bakeRasterPut(record, bakeRasterQuantise(vWeights.y, bb), rb + tb + bb, bb);
    }
    if (record.x == 0u && record.y == 0u)
        record.y = 0x80000000u;
    OUT_COLOR0 = record;
}
