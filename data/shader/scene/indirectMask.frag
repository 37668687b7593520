// Darkens the lit frame where the indirect pass covered it: the blend multiplies the
// destination by this alpha.
USE_TEXTURE2D(tIndirectMask);

BEGIN_PARAMS
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    float m = tIndirectMask.Load(int3(int2(IN_POSITION.xy), 0)).r;
    OUT_COLOR0 = vec4(0.0, 0.0, 0.0, 1.0 - m);
}
