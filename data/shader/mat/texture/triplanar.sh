#include "data/shader/mat/matCommon.h"

// Triplanar projection: each map is projected along the projector's three axes and the
// three samples are blended by the surface normal in projector space. Record words after
// the UV words: 3-14 the object-to-projector transform (four columns of xyz), 15-26 the
// normal transform (same layout), 27 the edge fade.

// The surface point and normal the projection starts from (texture/triplanarInit*).
void TextureTriplanarFrame(MaterialState m, out float3 position, out float3 normal);

static float3 TextureTriplanarPosition;
static uint TextureTriplanarRecord;

float3 TextureTriplanarColumns(uint w, float4 p)
{
    return matFloat3(w) * p.x + matFloat3(w + 3u) * p.y + matFloat3(w + 6u) * p.z + matFloat3(w + 9u) * p.w;
}

void TextureTriplanarSetup(inout MaterialState m, uint rec)
{
    float3 position, normal;
    TextureTriplanarFrame(m, position, normal);
    TextureTriplanarRecord = rec;
    TextureTriplanarPosition = TextureTriplanarColumns(rec + 3u, float4(position, 1.0));
    float3 n = TextureTriplanarColumns(rec + 15u, float4(normal, 0.0));
    float fade = saturate(matFloat(rec + 27u));
    // A soft edge blends wide; no fade still keeps the seam antialiased.
    float sharpness = 2.0 / (fade * 1.25 + 0.015);
    float3 w = pow(abs(n) + 1e-5, float3(sharpness, sharpness, sharpness));
    m.triplanarWeights = w / max(w.x + w.y + w.z, 1e-6);
}

float4 TextureTriplanarSample(inout MaterialState m, uint word)
{
    float3 p = TextureTriplanarPosition;
    uint rec = TextureTriplanarRecord;
    float3 w = m.triplanarWeights;
    float2 uvX = matTransformUV(rec, p.zy + 0.5);
    float2 uvY = matTransformUV(rec, p.xz + 0.5);
    float2 uvZ = matTransformUV(rec, p.xy + 0.5);
    float4 c = float4(0.0, 0.0, 0.0, 0.0);
#ifdef SHADER_PIXEL
    if (w.x > 0.0)
        c += w.x * TextureSample(word, uvX, ddx(uvX), ddy(uvX));
    if (w.y > 0.0)
        c += w.y * TextureSample(word, uvY, ddx(uvY), ddy(uvY));
    if (w.z > 0.0)
        c += w.z * TextureSample(word, uvZ, ddx(uvZ), ddy(uvZ));
#else
    float2 none = float2(0.0, 0.0);
    c = w.x * TextureSample(word, uvX, none, none) + w.y * TextureSample(word, uvY, none, none) +
        w.z * TextureSample(word, uvZ, none, none);
#endif
    return c;
}
