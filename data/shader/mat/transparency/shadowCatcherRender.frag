// A shadow catcher's opacity for the transparency atlas (1024 x 1024 over the unit
// square of its UVs, centred): the alpha map's coverage, faded out with the distance
// from the centre as uShadowCatcherFadeParams says (x: 1 / radius, negative for none;
// y: falloff).
USE_TEXTURE2D(tAlphaMap);
USE_TEXTURE2D(tAlbedoMap);
vec4 uAlphaSwizzle;
vec2 uUseAlbedoAlpha;
float uTransparencyDitherOffset;
vec2 uShadowCatcherFadeParams;

BEGIN_PARAMS
    INPUT0(vec2, vUV)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    vec4 s = texture2D(tAlphaMap, vUV);
    float a = uAlphaSwizzle.x < 0.0 ? (s.r + s.g + s.b) * (1.0 / 3.0) : dot(s, uAlphaSwizzle);
    a *= texture2D(tAlbedoMap, vUV).a * uUseAlbedoAlpha.x + uUseAlbedoAlpha.y;
    if (uShadowCatcherFadeParams.x >= 0.0) {
        float d = length(vUV * 2.0 - 1.0) * uShadowCatcherFadeParams.x;
        a *= pow(saturate(1.0 - d), max(uShadowCatcherFadeParams.y, 1e-3) * 4.0);
    }
    a = saturate(a + (a > 0.0 ? uTransparencyDitherOffset : 0.0));
    OUT_COLOR0 = vec4(a, a, a, a);
}
