#include "data/shader/mat/matCommon.h"

// The texture slot: every map of the material is addressed through this record. Words:
//   0  half tiling V (bits 0-15), half tiling U (bits 16-30), UV set 2 in bit 31
//   1  half offset V, half offset U
//   2  half sine, half cosine of the rotation
// The triplanar class follows with its projector (texture/triplanar.sh).

#define MAT_HAS_TEXTURE 1
#ifdef MATERIAL_TEXTURE_MODE_TRIPLANAR
#define MAT_TEXTURE_WORDS 28
void TextureTriplanarSetup(inout MaterialState m, uint rec);
float4 TextureTriplanarSample(inout MaterialState m, uint word);
#else
#define MAT_TEXTURE_WORDS 3
#endif

float2 TextureRotate(float2 uv, float2 cosSin)
{
    return float2(uv.x * cosSin.x - uv.y * cosSin.y, uv.x * cosSin.y + uv.y * cosSin.x);
}

// A texture record's tiling, offset and rotation (its first three words, wherever they
// are kept) applied to a coordinate pair. Painting rotates about the tile centre first so
// a brush stroke keeps its place on the tile.
float2 matTransformUVWords(uint3 r, float2 uv)
{
    float2 tiling = float2(f16tof32((r.x >> 16) & 0x7fffu), f16tof32(r.x & 0xffffu));
    float2 offset = float2(f16tof32(r.y >> 16), f16tof32(r.y & 0xffffu));
    float2 cosSin = float2(f16tof32(r.z >> 16), f16tof32(r.z & 0xffffu));
#ifdef TRANSFORMUV_ORDER_PAINT
    return (TextureRotate(uv - 0.5, cosSin) + 0.5) * tiling + offset;
#else
    return TextureRotate(uv * tiling + offset, cosSin);
#endif
}

float2 matTransformUV(uint rec, float2 uv)
{
    return matTransformUVWords(uint3(matWord(rec), matWord(rec + 1u), matWord(rec + 2u)), uv);
}

// The UV set the record selects (0 or 1).
uint matUVSet(uint rec) { return matWord(rec) >> 31; }

void matTexture(inout MaterialState m, uint rec)
{
    float2 uv = matUVSet(rec) != 0u ? m.texCoord.zw : m.texCoord.xy;
    m.uv = matTransformUV(rec, uv);
#if defined(MATERIAL_TEXTURE_GRADS)
    // The mapping is affine: the step maps through it as a difference. A pixel stage
    // that evaluates the material in divergent flow (a tube's walk) gives its steps so.
    bool second = matUVSet(rec) != 0u;
    m.uvDx = matTransformUV(rec, uv + (second ? gMatTexCoordDx.zw : gMatTexCoordDx.xy)) - m.uv;
    m.uvDy = matTransformUV(rec, uv + (second ? gMatTexCoordDy.zw : gMatTexCoordDy.xy)) - m.uv;
#elif defined(SHADER_PIXEL)
    m.uvDx = ddx(m.uv);
    m.uvDy = ddy(m.uv);
#endif
#ifdef MATERIAL_TEXTURE_MODE_TRIPLANAR
    TextureTriplanarSetup(m, rec);
#endif
}

// One texel of a texture word at a UV, with the pixel's footprint where there is one.
float4 TextureSample(uint word, float2 uv, float2 uvDx, float2 uvDy)
{
#if defined(SHADER_PIXEL) || defined(MATERIAL_TEXTURE_GRADS)
    return matSampleMapGrad(word, uv, uvDx, uvDy);
#else
    return matSampleMapLod(word, uv, 0.0);
#endif
}

float4 matSampleMap(inout MaterialState m, uint word)
{
    if (word == 0u)
        return float4(0.0, 0.0, 0.0, 0.0);
#ifdef MATERIAL_TEXTURE_MODE_TRIPLANAR
    return TextureTriplanarSample(m, word);
#else
    return TextureSample(word, m.uv, m.uvDx, m.uvDy);
#endif
}
