#ifndef SURFACEWEIGHINGNORMAL_H
#define SURFACEWEIGHINGNORMAL_H
// The normal that weighs a surface's tri-planar projections over the meshes: the
// surface's, tilted toward the project's tangent-space Normal map when the pass reads
// one (USE_INPUT_NORMAL with the mesh's tangents, EFFECT_TANGENTS):
//   n = normalize(lerp(N, normalize(t.x T + t.y B + t.z N), i)), t the map's texel under
//   uv in -1..1 (the stage's scale and bias, green flipped for a left-handed map), N the
//   surface's normal, T and B its tangent and bitangent made orthogonal to N, i the
//   influence (0..1); where the mesh has no tangents (or they lie along N) the surface
//   normal stays.
#if defined(USE_INPUT_NORMAL) && defined(EFFECT_TANGENTS)
USE_TEXTURE2D_NOSAMPLER(tInputMapINPUT_NORMAL);
vec4 uInputScaleINPUT_NORMAL;
vec4 uInputBiasINPUT_NORMAL;
#endif

vec3 surfaceWeighingNormal(vec2 uv, vec3 normal, vec3 tangent, vec3 bitangent, float influence)
{
#if defined(USE_INPUT_NORMAL) && defined(EFFECT_TANGENTS)
    float i = saturate(influence);
    float ln = length(normal);
    vec3 n = ln > 0.0 ? normal / ln : vec3(0.0, 0.0, 0.0);
    // The interpolated frame made orthogonal to the normal again (Gram-Schmidt).
    vec3 T = tangent - n * dot(n, tangent), B = bitangent - n * dot(n, bitangent);
    float lt = length(T), lb = length(B);
    if (i > 0.0 && ln > 0.0 && lt > 1e-6 && lb > 1e-6) {
        uint w, h;
        tInputMapINPUT_NORMAL.GetDimensions(w, h);
        int2 q = clamp(int2(floor(uv * vec2((float)w, (float)h))), int2(0, 0), int2((int)w - 1, (int)h - 1));
        vec3 t = tInputMapINPUT_NORMAL.Load(int3(q, 0)).xyz * uInputScaleINPUT_NORMAL.xyz + uInputBiasINPUT_NORMAL.xyz;
        vec3 m = t.x * (T / lt) + t.y * (B / lb) + t.z * n;
        float lm = length(m);
        if (lm > 0.0)
            return normalize(lerp(n, m / lm, i));
    }
#endif
    return normal;
}

#endif
