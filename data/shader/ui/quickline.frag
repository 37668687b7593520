// Lines and strips: the vertex colour times the texture, with a one-pixel soft edge.
USE_TEXTURE2D(uTexture);
float uLineWidth;
float uTexturePremultiplied;

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    INPUT1(vec4, vColor)
    INPUT2(float, vEdge)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    vec4 c = texture2D(uTexture, vTexCoord) * vColor;
    float coverage = clamp(uLineWidth * 0.5 + 0.5 - abs(vEdge), 0.0, 1.0);
    OUT_COLOR0 = uTexturePremultiplied > 0.5 ? c * coverage : vec4(c.xyz, c.w * coverage);
}
