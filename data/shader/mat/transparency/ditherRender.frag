// A dithered layer's opacity for the transparency atlas: the coverage itself (the
// tracer draws its own stochastic threshold), from the alpha map's channel and the
// albedo's or the constant alpha as in the cutout form. uTransparencyDitherOffset is a
// small fixed bias that keeps full coverage above every threshold.
USE_TEXTURE2D(tAlphaMap);
USE_TEXTURE2D(tAlbedoMap);
vec4 uAlphaSwizzle;
vec2 uUseAlbedoAlpha;
float uTransparencyDitherOffset;

BEGIN_PARAMS
    INPUT0(vec2, vUV)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    vec4 s = texture2D(tAlphaMap, vUV);
    float a = uAlphaSwizzle.x < 0.0 ? (s.r + s.g + s.b) * (1.0 / 3.0) : dot(s, uAlphaSwizzle);
    a *= texture2D(tAlbedoMap, vUV).a * uUseAlbedoAlpha.x + uUseAlbedoAlpha.y;
    a = saturate(a + (a > 0.0 ? uTransparencyDitherOffset : 0.0));
    OUT_COLOR0 = vec4(a, a, a, a);
}
