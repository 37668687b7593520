// Copies the source texel under each destination pixel (point sampling at texel
// centres, so the copy is exact when both rectangles have the same size in pixels).
// With USE_ARRAY the source is one layer of a texture array.

#ifdef USE_ARRAY
USE_TEXTURE2DARRAY_NOSAMPLER(tSource);
int uLayer;
#else
USE_TEXTURE2D_NOSAMPLER(tSource);
#endif

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
#ifdef USE_ARRAY
    uint w, h, layers;
    tSource.GetDimensions(w, h, layers);
    int2 p = clamp(int2(floor(vTexCoord * vec2((float)w, (float)h))), int2(0, 0), int2((int)w - 1, (int)h - 1));
    OUT_COLOR0 = tSource.Load(int4(p, uLayer, 0));
#else
    uint w, h;
    tSource.GetDimensions(w, h);
    int2 p = clamp(int2(floor(vTexCoord * vec2((float)w, (float)h))), int2(0, 0), int2((int)w - 1, (int)h - 1));
    OUT_COLOR0 = tSource.Load(int3(p, 0));
#endif
}
