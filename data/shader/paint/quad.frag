// Copies "tTex" over the target, sampled with its own sampler at each target texel's
// centre: a source of twice the target's size comes out as the mean of its 2 x 2 texels.
USE_TEXTURE2D(tTex);

BEGIN_PARAMS
    INPUT0(vec2, vCorner)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    OUT_COLOR0 = texture2DLod(tTex, vCorner, 0.0);
}
