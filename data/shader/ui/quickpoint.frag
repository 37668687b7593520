// Points: a round dot with a soft rim. Sprites (USE_POINT_SPRITE): the texture over the
// whole square times the colour.
float uPointSize;
#ifdef USE_POINT_SPRITE
USE_TEXTURE2D(uTexture);
float uTexturePremultiplied;
#endif

BEGIN_PARAMS
    INPUT0(vec2, vCorner)
    INPUT1(vec4, vColor)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
#ifdef USE_POINT_SPRITE
    vec2 uv = vCorner * 0.5 + 0.5;
    OUT_COLOR0 = texture2D(uTexture, vec2(uv.x, 1.0 - uv.y)) * vColor;
#else
    float radius = max(uPointSize * 0.5, 0.5);
    float coverage = clamp(radius + 0.5 - length(vCorner) * radius, 0.0, 1.0);
    OUT_COLOR0 = vec4(vColor.xyz, vColor.w * coverage);
#endif
}
