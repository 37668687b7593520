// One output texel per chunk: a 32-bit hash of the chunk's texels, split into two
// 16-bit halves. The hash is 0 exactly when every texel of the chunk is zero. Output
// texel (x, y) is the chunk at column x, row y counted from the texture's first row.

USE_TEXTURE2D(tSource);
int2 uSourceSize;
int uComponents;
int2 uChunkSize;
vec4 uUser;

BEGIN_PARAMS
    INPUT0(vec2, vCorner)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 chunk = int2(IN_POSITION.xy);
    int2 origin = chunk * uChunkSize;
    int2 last = min(origin + uChunkSize, uSourceSize);
    uint h = 2166136261u;
    uint seen = 0u;
    for (int y = origin.y; y < last.y; ++y) {
        for (int x = origin.x; x < last.x; ++x) {
            vec4 c = tSource.Load(int3(x, y, 0));
            uint4 bits = asuint(c);
            if (uComponents < 4) bits.w = 0u;
            if (uComponents < 3) bits.z = 0u;
            if (uComponents < 2) bits.y = 0u;
            // -0.0 counts as empty like 0.0.
            bits &= 0x7fffffffu;
            seen |= bits.x | bits.y | bits.z | bits.w;
            h = (h ^ bits.x) * 16777619u;
            h = (h ^ bits.y) * 16777619u;
            h = (h ^ bits.z) * 16777619u;
            h = (h ^ bits.w) * 16777619u;
            h = (h ^ (uint)(x - origin.x + ((y - origin.y) << 16))) * 16777619u;
        }
    }
    h ^= asuint(uUser.x) ^ asuint(uUser.y) ^ asuint(uUser.z) ^ asuint(uUser.w);
    if (seen == 0u)
        h = 0u;
    else if (h == 0u)
        h = 1u;
    OUT_COLOR0 = vec4((float)(h & 0xffffu) / 65535.0, (float)(h >> 16) / 65535.0, 0.0, 0.0);
}
