// The records of a tile level's padding lookup, from its index map and smeared triangle
// map: per island texel 8 bytes (the texel, x in the low and y in the high 16 bits; its
// triangle), per skirt texel 32 bytes (the texel; the island texel it copies; that
// texel's triangle and island number; its UV centre; the distance; flags), the
// distance field (one float) and a 36-byte reorientation (the identity: skirts copy
// their own island). Numbers beyond the buffers' counts are skipped.
USE_INTERLOCKED_BUFFER(uPixelIslands, 0);
USE_INTERLOCKED_BUFFER(uPixelSkirts, 1);
USE_INTERLOCKED_BUFFER(uPixelSDF, 2);
USE_INTERLOCKED_BUFFER(uPixelReorientation, 3);
USE_TEXTURE2D_NOSAMPLER(tPixelIndexMap);
USE_TEXTURE2D_NOSAMPLER(tPixelSmeared);
int2 uPixelSize;
int uPixelIslandCount;
int uPixelSkirtCount;

COMPUTE(8, 8, 1)
{
    int2 p = (int2)DISPATCH_THREAD_ID.xy;
    if (p.x >= uPixelSize.x || p.y >= uPixelSize.y)
        return;
    float index = tPixelIndexMap.Load(int3(p, 0)).x;
    vec4 v = tPixelSmeared.Load(int3(p, 0));
    uint texel = (uint)p.x | ((uint)p.y << 16);
    if (index > 0.5) {
        int i = (int)(index + 0.5) - 1;
        if (i >= uPixelIslandCount)
            return;
        uPixelIslands.Store2((uint)i * 8u, uint2(texel, (uint)(v.x + 0.5)));
    } else if (index < -0.5) {
        int j = (int)(-index + 0.5) - 1;
        if (j >= uPixelSkirtCount)
            return;
        int2 s = int2((int)(v.y - 0.5), (int)(v.z - 0.5));
        float sourceIndex = tPixelIndexMap.Load(int3(s, 0)).x;
        uint sourceTriangle = (uint)(tPixelSmeared.Load(int3(s, 0)).x + 0.5);
        vec2 d = vec2(s - p);
        float distance = sqrt(dot(d, d));
        vec2 uv = (vec2(s) + 0.5) / vec2(uPixelSize);
        uint base = (uint)j * 32u;
        uPixelSkirts.Store4(base, uint4(texel, (uint)s.x | ((uint)s.y << 16), sourceTriangle,
                                        (uint)max(sourceIndex - 0.5, 0.0)));
        uPixelSkirts.Store4(base + 16u, uint4(asuint(uv.x), asuint(uv.y), asuint(distance), 0u));
        uPixelSDF.Store((uint)j * 4u, asuint(distance));
        uint r = (uint)j * 36u;
        uPixelReorientation.Store3(r, uint3(asuint(1.0), 0u, 0u));
        uPixelReorientation.Store3(r + 12u, uint3(0u, asuint(1.0), 0u));
        uPixelReorientation.Store3(r + 24u, uint3(0u, 0u, asuint(1.0)));
    }
}
