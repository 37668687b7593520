// The mask channel's texture (one or two components, the mask's value first) as a grey
// image a preview material can show: the value in every colour component, alpha 1.
// Drawn with quad.vert over the whole target, which may differ in size from the mask.
USE_TEXTURE2D(tTex);

BEGIN_PARAMS
    INPUT0(vec2, vCorner)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    float v = texture2DLod(tTex, vCorner, 0.0).x;
    OUT_COLOR0 = vec4(v, v, v, 1.0);
}
