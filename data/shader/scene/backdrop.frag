// A backdrop image, premultiplied for "over" blending: its colour at uAlpha opacity,
// times its own alpha when uUseAlpha is set.

USE_TEXTURE2D(tImage);
float uAlpha;
float uUseAlpha;

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    vec4 c = texture2DLod(tImage, vTexCoord, 0.0);
    float a = saturate(uAlpha) * (uUseAlpha > 0.5 ? c.a : 1.0);
    OUT_COLOR0 = vec4(c.rgb * a, a);
}
