// Selects every texel of "tTex" whose colour lies within uTolerance of the colour of
// "tSample" at uSamplePoint: the mean absolute difference of the four channels, as
// fractions of full scale, at most uTolerance (1 selects everything).
USE_TEXTURE2D(tTex);
USE_TEXTURE2D(tSample);
float uTolerance;
vec2 uSamplePoint;

BEGIN_PARAMS
    INPUT0(vec2, vCorner)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    vec4 picked = texture2DLod(tSample, uSamplePoint, 0.0);
    vec4 here = texture2DLod(tTex, vCorner, 0.0);
    vec4 d = abs(here - picked);
    float distance = 0.25 * (d.x + d.y + d.z + d.w);
    float v = (uTolerance >= 1.0 || distance <= uTolerance + 1e-6) ? 1.0 : 0.0;
    OUT_COLOR0 = vec4(v, v, v, v);
}
