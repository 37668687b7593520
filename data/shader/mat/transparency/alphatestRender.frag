// A cutout layer's opacity for the transparency atlas: the alpha map's channel (by
// uAlphaSwizzle; a negative first component takes the mean of red, green and blue),
// times the albedo map's alpha or the constant alpha (uUseAlbedoAlpha: x with the
// albedo, y without), tested against uTransparencyAlpha (negative: no test).
USE_TEXTURE2D(tAlphaMap);
USE_TEXTURE2D(tAlbedoMap);
vec4 uAlphaSwizzle;
vec2 uUseAlbedoAlpha;
float uTransparencyAlpha;

BEGIN_PARAMS
    INPUT0(vec2, vUV)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    vec4 s = texture2D(tAlphaMap, vUV);
    float a = uAlphaSwizzle.x < 0.0 ? (s.r + s.g + s.b) * (1.0 / 3.0) : dot(s, uAlphaSwizzle);
    a *= texture2D(tAlbedoMap, vUV).a * uUseAlbedoAlpha.x + uUseAlbedoAlpha.y;
    if (uTransparencyAlpha >= 0.0)
        a = a < uTransparencyAlpha ? 0.0 : 1.0;
    OUT_COLOR0 = vec4(a, a, a, a);
}
