// The lighting maps' iteration into the map, texel for texel, for the texels whose ray
// met a source in this iteration. A texel the iteration's raster missed (its sample
// point off the UV island, as at an island's edge) traced nothing: its black would be
// averaged into the map's running mean and darken every edge, so it is left out and the
// map keeps the mean of the iterations that reached it.

USE_TEXTURE2D_NOSAMPLER(tInput);
Texture2D<uint4> tIntersections;
int4 uPacking;  // renderable bits, triangle bits, barycentric bits

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 texel = int2(IN_POSITION.xy);
    uint2 record = tIntersections.Load(int3(texel, 0)).xy;
    uint bits = (uint)uPacking.x;
    // The record's low field is the source part + 1, 0 for no hit.
    uint part = bits == 0u ? 0u : (bits < 32u ? record.x & ((1u << bits) - 1u) : record.x);
    if (part == 0u)
        discard;
    OUT_COLOR0 = tInput.Load(int3(texel, 0));
}
