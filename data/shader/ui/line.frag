// Lines: the texture times the vertex colour, or the draw's colour in place of the
// vertex colour's when uColor.w is 1; written premultiplied by alpha.
USE_TEXTURE2D(tHandle);
vec4 uColor;
float uAlpha;

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    INPUT1(vec4, vColor)
    INPUT2(float, vFade)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    vec4 c = texture2D(tHandle, vTexCoord);
    vec3 rgb = c.xyz * (uColor.w > 0.5 ? uColor.xyz : vColor.xyz);
    float a = c.w * vColor.w * uAlpha * vFade;
    OUT_COLOR0 = vec4(rgb * a, a);
}
