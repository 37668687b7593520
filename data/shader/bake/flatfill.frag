// One colour over the whole target; the blend state decides which channels it changes
// (the bake's alpha fill of finished maps).

vec4 uColor;

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    OUT_COLOR0 = uColor;
}
