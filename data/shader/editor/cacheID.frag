// Pick ids: target 0 holds the object id and the triangle as four exact 16-bit halves
// (v / 65535 in a 16-bit UNORM target: id low, id high, triangle low, triangle high);
// target 1 a colour per object for looking at the layout.
int uObjectID;
vec4 uColor;

BEGIN_PARAMS
    INPUT0(uint, vTriangle)
    OUTPUT_COLOR0(vec4)
    OUTPUT_COLOR1(vec4)
END_PARAMS
{
    uint id = (uint)uObjectID;
    OUT_COLOR0 = vec4((float)(id & 0xFFFFu), (float)(id >> 16), (float)(vTriangle & 0xFFFFu),
                      (float)(vTriangle >> 16)) / 65535.0;
    OUT_COLOR1 = uColor;
}
