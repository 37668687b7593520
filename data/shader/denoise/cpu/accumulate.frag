// One sample's guides into the CPU denoise back end's accumulations, pixel for pixel
// (with fullscreenAuto.vert; the blend state weighs them in). ACCUMULATE_FEATURES: the
// albedo (tAlbedo) and normal (tNormal) guides into two targets; ACCUMULATE_DEPTH: the
// linear depth (tDepth) into one. Non-finite values count as none, so one bad sample
// cannot stay in a mean for good. With ACCUMULATE_FEATURE_LAYERS the two guides come
// from the layers of one 8-bit array (tFeatures: albedo, then the normal as
// n * 0.5 + 0.5).
#ifdef ACCUMULATE_FEATURE_LAYERS
USE_TEXTURE2DARRAY_NOSAMPLER(tFeatures);
#elif defined(ACCUMULATE_FEATURES)
USE_TEXTURE2D_NOSAMPLER(tAlbedo);
USE_TEXTURE2D_NOSAMPLER(tNormal);
#else
USE_TEXTURE2D_NOSAMPLER(tDepth);
#endif

float4 accumulateFinite(float4 v)
{
    return any(isnan(v)) || any(isinf(v)) ? float4(0.0, 0.0, 0.0, 0.0) : v;
}

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
#ifdef ACCUMULATE_FEATURES
    OUTPUT_COLOR1(vec4)
#endif
END_PARAMS
{
    int3 p = int3(int2(IN_POSITION.xy), 0);
#ifdef ACCUMULATE_FEATURE_LAYERS
    int2 q = int2(IN_POSITION.xy);
    OUT_COLOR0 = float4(tFeatures.Load(int4(q, 0, 0)).rgb, 1.0);
    OUT_COLOR1 = float4(tFeatures.Load(int4(q, 1, 0)).xyz * 2.0 - 1.0, 1.0);
#elif defined(ACCUMULATE_FEATURES)
    OUT_COLOR0 = accumulateFinite(float4(tAlbedo.Load(p).rgb, 1.0));
    OUT_COLOR1 = accumulateFinite(float4(tNormal.Load(p).xyz, 1.0));
#else
    OUT_COLOR0 = accumulateFinite(float4(tDepth.Load(p).r, 0.0, 0.0, 1.0));
#endif
}
