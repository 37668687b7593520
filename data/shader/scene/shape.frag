// The shape's flat colour; OUTPUT_SECONDARY also marks the covered pixels in the second
// target with the colour's alpha (a coverage mask for outlines and selection).

vec4 uColor;

BEGIN_PARAMS
    OUTPUT_COLOR0(vec4)
#ifdef OUTPUT_SECONDARY
    OUTPUT_COLOR1(vec4)
#endif
END_PARAMS
{
    OUT_COLOR0 = uColor;
#ifdef OUTPUT_SECONDARY
    OUT_COLOR1 = vec4(1.0, 1.0, 1.0, uColor.a);
#endif
}
