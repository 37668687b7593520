// Height, last step: a tile's texels of the relaxed mosaic scaled by the range of every
// tile (uSyncRange as syncheightrange.comp leaves it) to 0..1; a flat or empty range
// gives the flat 0.5.

USE_TEXTURE2D_NOSAMPLER(tSyncHeight);
USE_RAWBUFFER(uSyncRange);
int2 uSyncOffset;  // the tile's first texel in the mosaic

float syncRangeValue(uint key)
{
    return (key & 0x80000000u) != 0u ? asfloat(key & 0x7FFFFFFFu) : asfloat(~key);
}

BEGIN_PARAMS
    INPUT0(vec2, vCorner)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    float lo = syncRangeValue(rawLoad(uSyncRange, 0u));
    float hi = syncRangeValue(rawLoad(uSyncRange, 1u));
    float v = tSyncHeight.Load(int3(uSyncOffset + int2(IN_POSITION.xy), 0)).x;
    float span = hi - lo;
    float result = 0.5;
    if (span > 1e-6 && span < 3.0e38)
        result = clamp((v - lo) / span, 0.0, 1.0);
    OUT_COLOR0 = vec4(result, result, result, 1.0);
}
