#include "data/shader/mat/matCommon.h"

// Triplanar projection: each map is projected along the projector's three axes and the
// three samples are blended by the surface normal in projector space. Record words after
// the UV words: 3-14 the object-to-projector transform (four columns of xyz), 15-26 the
// normal transform (same layout), 27 the edge fade.

// The surface point and normal the projection starts from (texture/triplanarInit*).
void TextureTriplanarFrame(MaterialState m, out float3 position, out float3 normal);
// A step of that point (gMatPositionDx/Dy) in the frame's space.
float3 TextureTriplanarFrameStep(float3 step);

static float3 TextureTriplanarPosition;
static uint TextureTriplanarRecord;
#ifdef MATERIAL_TEXTURE_GRADS
// The point's steps to the next pixel in the projector's frame.
static float3 TextureTriplanarPositionDx;
static float3 TextureTriplanarPositionDy;
#endif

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
#ifdef MATERIAL_TEXTURE_GRADS
    TextureTriplanarPositionDx = TextureTriplanarColumns(rec + 3u, float4(TextureTriplanarFrameStep(gMatPositionDx), 0.0));
    TextureTriplanarPositionDy = TextureTriplanarColumns(rec + 3u, float4(TextureTriplanarFrameStep(gMatPositionDy), 0.0));
#endif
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
#if defined(MATERIAL_TEXTURE_GRADS)
    // The projection is affine: each face's steps map through it as differences. A
    // pixel stage that evaluates the material in divergent flow (a tube's walk) gives
    // the point's steps so, where a face's own derivatives are undefined.
    float3 dx = TextureTriplanarPositionDx;
    float3 dy = TextureTriplanarPositionDy;
    if (w.x > 0.0)
        c += w.x * TextureSample(word, uvX, matTransformUV(rec, (p + dx).zy + 0.5) - uvX,
                                 matTransformUV(rec, (p + dy).zy + 0.5) - uvX);
    if (w.y > 0.0)
        c += w.y * TextureSample(word, uvY, matTransformUV(rec, (p + dx).xz + 0.5) - uvY,
                                 matTransformUV(rec, (p + dy).xz + 0.5) - uvY);
    if (w.z > 0.0)
        c += w.z * TextureSample(word, uvZ, matTransformUV(rec, (p + dx).xy + 0.5) - uvZ,
                                 matTransformUV(rec, (p + dy).xy + 0.5) - uvZ);
#elif defined(SHADER_PIXEL)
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
