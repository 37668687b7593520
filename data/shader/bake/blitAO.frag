// The hemisphere maps' iteration into the map, texel for texel: the values the tiles
// wrote to bScratch (one float4 a texel, row by row); texels none wrote (NaN) keep what
// the map holds, its background at the first sample.

USE_BUFFER(float4, bScratch);
int uMapWidth;

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 texel = int2(IN_POSITION.xy);
    vec4 value = bScratch[uint(texel.y) * uint(uMapWidth) + uint(texel.x)];
    if (isnan(value.x))
        discard;
    OUT_COLOR0 = value;
}
