// A tile level's limiter mask: per texel the texel the padding copies, x and y over
// 65535 in two 16-bit channels. Island texels name themselves, fringe texels (the skirt
// within the padding distance, marked 64 in the G-buffer flags) the island texel their
// skirt record names; every other texel holds 65535 in both, which the padding fills
// with the islands' average colour. The index map holds island texel i as i + 1 and
// skirt texel j as -(j + 1); the skirt record's second word is its source texel, x in
// the low and y in the high 16 bits.
struct LimiterSkirtPixel {
    uint skirtTexel;
    uint sourceTexel;
    uint sourceTriangle;
    uint sourceIsland;
    float sourceU;
    float sourceV;
    float sourceDistance;
    uint skirtFlags;
};

USE_TEXTURE2D_NOSAMPLER(tGBuffer);
USE_TEXTURE2D_NOSAMPLER(tPaddingIndexMap);
USE_STRUCTUREDBUFFER(LimiterSkirtPixel, bPaddingSkirtPixels);
int uSkirtCount;

BEGIN_PARAMS
    INPUT0(vec2, vCorner)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 p = int2(IN_POSITION.xy);
    float index = tPaddingIndexMap.Load(int3(p, 0)).x;
    float flag = tGBuffer.Load(int3(p, 0)).x;
    int skirt = index < -0.5 ? (int)(-index + 0.5) : 0;
    vec2 from = vec2(65535.0, 65535.0);
    if (index > 0.5) {
        from = vec2((float)p.x, (float)p.y);
    } else if (skirt > 0 && skirt <= uSkirtCount && flag > 0.125 && flag < 0.5) {
        uint s = bPaddingSkirtPixels[skirt - 1].sourceTexel;
        from = vec2((float)(s & 65535u), (float)(s >> 16));
    }
    OUT_COLOR0 = vec4(from / 65535.0, 0.0, 1.0);
}
