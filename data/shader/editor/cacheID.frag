// Pick ids. With PICK_HALVES (the canvas), target 0 is a 16-bit UNORM target holding the
// object id and the triangle as four exact 16-bit halves (v / 65535: id low, id high,
// triangle low, triangle high); otherwise (the 3D view) it is a two-channel 32-bit
// unsigned target: id low 32 bits, triangle. Target 1 holds a colour per object for
// looking at the layout.
int uObjectID;
vec4 uColor;

BEGIN_PARAMS
    INPUT0(uint, vTriangle)
#ifdef PICK_HALVES
    OUTPUT_COLOR0(vec4)
#else
    OUTPUT_COLOR0(uint2)
#endif
    OUTPUT_COLOR1(vec4)
END_PARAMS
{
    uint id = (uint)uObjectID;
#ifdef PICK_HALVES
    OUT_COLOR0 = vec4((float)(id & 0xFFFFu), (float)(id >> 16), (float)(vTriangle & 0xFFFFu),
                      (float)(vTriangle >> 16)) / 65535.0;
#else
    OUT_COLOR0 = uint2(id, vTriangle);
#endif
    OUT_COLOR1 = uColor;
}
