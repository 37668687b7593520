// Lays the indirect pass's premultiplied colour over the lit frame.
USE_TEXTURE2D(tIndirectColor);
USE_TEXTURE2D(tIndirectMask);

BEGIN_PARAMS
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 p = int2(IN_POSITION.xy);
    float m = tIndirectMask.Load(int3(p, 0)).r;
    OUT_COLOR0 = vec4(tIndirectColor.Load(int3(p, 0)).rgb * m, m);
}
