// A textured rectangle: 2D positions in clip space scaled and offset, texture
// coordinates passed through.

vec4 uRect; // x, y offset and x, y scale

BEGIN_PARAMS
    INPUT0(vec2, inPosition)
    INPUT1(vec2, inTexCoord)
    OUTPUT0(vec2, vTexCoord)
END_PARAMS
{
    vTexCoord = inTexCoord;
    OUT_POSITION = vec4(inPosition * uRect.zw + uRect.xy, 0.0, 1.0);
}
