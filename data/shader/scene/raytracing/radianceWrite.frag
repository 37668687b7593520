// The path tracer's accumulated radiance into the main colour: each pixel's running
// sum (rows as the target stores them) over the sample count, non-finite values
// replaced by black (RT_SANITIZE_RADIANCE), opaque.
USE_BUFFER(float4, bPathSums);
int uRadianceWidth;
float uRadianceScale;  // 1 / samples

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int x = int(IN_POSITION.x);
    int y = int(IN_POSITION.y);
    float3 c = bPathSums[2 * (y * uRadianceWidth + x)].xyz * uRadianceScale;
#ifdef RT_SANITIZE_RADIANCE
    if (any(isnan(c)) || any(isinf(c)))
        c = float3(0.0, 0.0, 0.0);
    c = max(c, float3(0.0, 0.0, 0.0));
#endif
    OUT_COLOR0 = vec4(c, 1.0);
}
