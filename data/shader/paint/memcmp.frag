// One output texel per chunk: 1 where the two textures differ anywhere inside the chunk,
// else 0. Output texel (x, y) is the chunk at column x, row y from the first row.

USE_TEXTURE2D(tSource);
USE_TEXTURE2D(tOther);
int2 uSourceSize;
int uComponents;
int2 uChunkSize;

BEGIN_PARAMS
    INPUT0(vec2, vCorner)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 origin = int2(IN_POSITION.xy) * uChunkSize;
    int2 last = min(origin + uChunkSize, uSourceSize);
    float differs = 0.0;
    for (int y = origin.y; y < last.y && differs == 0.0; ++y) {
        for (int x = origin.x; x < last.x; ++x) {
            uint4 a = asuint(tSource.Load(int3(x, y, 0)));
            uint4 b = asuint(tOther.Load(int3(x, y, 0)));
            if (uComponents < 4) { a.w = 0u; b.w = 0u; }
            if (uComponents < 3) { a.z = 0u; b.z = 0u; }
            if (uComponents < 2) { a.y = 0u; b.y = 0u; }
            if (any(a != b)) {
                differs = 1.0;
                break;
            }
        }
    }
    OUT_COLOR0 = vec4(differs, differs, differs, differs);
}
