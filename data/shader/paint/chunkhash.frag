// One output texel per chunk: a 32-bit hash of the chunk's texels, split into two
// 16-bit halves. The hash is 0 exactly when every texel of the chunk is zero. Output
// texel (x, y) is the chunk at column x, row y counted from the texture's first row.
//
// MEASURE_COVERAGE adds a second output: the chunk's coverage, the mean of the source's
// first component clamped to 0..1. With COVERAGE_SECOND_PASS the source holds the hashes
// of 16 x 16 blocks and tCoverage their coverage; each block's coverage is weighted by
// the pixels it covers in the full image (uFullSize).

USE_TEXTURE2D(tSource);
#ifdef COVERAGE_SECOND_PASS
USE_TEXTURE2D(tCoverage);
int2 uFullSize;
#endif
int2 uSourceSize;
int uComponents;
int2 uChunkSize;
vec4 uUser;

BEGIN_PARAMS
    INPUT0(vec2, vCorner)
    OUTPUT_COLOR0(vec4)
#ifdef MEASURE_COVERAGE
    OUTPUT_COLOR1(vec4)
#endif
END_PARAMS
{
    int2 chunk = int2(IN_POSITION.xy);
    int2 origin = chunk * uChunkSize;
    int2 last = min(origin + uChunkSize, uSourceSize);
    uint h = 2166136261u;
    uint seen = 0u;
    float covered = 0.0;
    float weight = 0.0;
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
#ifdef COVERAGE_SECOND_PASS
            int2 pixels = min(int2(16, 16), uFullSize - int2(x, y) * 16);
            float w = (float)(pixels.x * pixels.y);
            covered += tCoverage.Load(int3(x, y, 0)).x * w;
            weight += w;
#elif defined(MEASURE_COVERAGE)
            covered += clamp(c.x, 0.0, 1.0);
            weight += 1.0;
#endif
        }
    }
    h ^= asuint(uUser.x) ^ asuint(uUser.y) ^ asuint(uUser.z) ^ asuint(uUser.w);
    if (seen == 0u)
        h = 0u;
    else if (h == 0u)
        h = 1u;
    OUT_COLOR0 = vec4((float)(h & 0xffffu) / 65535.0, (float)(h >> 16) / 65535.0, 0.0, 0.0);
#ifdef MEASURE_COVERAGE
    float share = weight > 0.0 ? covered / weight : 0.0;
    OUT_COLOR1 = vec4(share, share, share, share);
#endif
}
