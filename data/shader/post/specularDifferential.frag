// "Specular Hit Differential": how fast the reflections' hit distance (tSpecularRay.x,
// specularFeatures.comp) changes across the frame at each pixel, relative to the
// distance: the smaller of the two one-sided differences along each axis (so that an
// edge in the reflected picture does not pass for a steep change on both of its
// sides), the larger axis; 0 where the pixel reflects nothing, 1 where a neighbour
// reflects nothing or the sky and the pixel a surface. The reflections' temporal filter
// trusts the reflected point's motion only where this is small.
USE_TEXTURE2D_NOSAMPLER(tSpecularRay);

float hybridRayDistanceAt(int2 q, int2 size)
{
    return tSpecularRay.Load(int3(clamp(q, int2(0, 0), size - 1), 0)).x;
}

float hybridRelativeStep(float d, float other)
{
    if (other <= 0.0)
        return 1.0;
    return min(abs(other - d) / max(max(d, other), 1e-6), 1.0);
}

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    uint width, height;
    tSpecularRay.GetDimensions(width, height);
    int2 size = int2(width, height);
    int2 p = int2(IN_POSITION.xy);
    float d = hybridRayDistanceAt(p, size);
    float slope = 0.0;
    if (d > 0.0) {
        float sx = min(hybridRelativeStep(d, hybridRayDistanceAt(p + int2(1, 0), size)),
                       hybridRelativeStep(d, hybridRayDistanceAt(p - int2(1, 0), size)));
        float sy = min(hybridRelativeStep(d, hybridRayDistanceAt(p + int2(0, 1), size)),
                       hybridRelativeStep(d, hybridRayDistanceAt(p - int2(0, 1), size)));
        slope = max(sx, sy);
    }
    OUT_COLOR0 = vec4(slope, 0.0, 0.0, 1.0);
}
