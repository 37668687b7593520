// One texel of a UDIM texture set: the slot of uUV's tile (column + row x uShape.x) names
// the texture by 1 + its global index (low 30 bits; 0: no texture) and its channel count
// - 1 (top two bits). The texel's four values, or zeros without a texture, go to uResult.
// Single-channel textures read as grey with alpha 1.
USE_GLOBAL_TEXTURE2D(gSampleTextures, 2);
USE_LOADSTORE_BUFFER(float4, uResult, 0);
USE_SAMPLER(sSample);

int4 uEntries[64];
int2 uShape;
float2 uUV;

COMPUTE(1, 1, 1)
{
    float4 result = float4(0.0, 0.0, 0.0, 0.0);
    int2 tile = int2(floor(uUV));
    if (tile.x >= 0 && tile.y >= 0 && tile.x < 10 && tile.x < max(uShape.x, 1)) {
        int slot = tile.x + tile.y * max(uShape.x, 1);
        if (slot < 256) {
            uint entry = (uint)uEntries[slot >> 2][slot & 3];
            uint index = entry & 0x3FFFFFFFu;
            if (index != 0u) {
                result = resourceByIndex(gSampleTextures, index - 1u).SampleLevel(sSample, frac(uUV), 0.0);
                if ((entry >> 30) == 0u)
                    result = float4(result.r, result.r, result.r, 1.0);
            }
        }
    }
    uResult[0] = result;
}
