// The curve data of a Piecewise key set (quantumcurves.h) from the stack at its six
// levels (tTex0 to tTex5): target c takes component c's four middle levels (tTex1 to
// tTex4) in its four channels. With SINGLE_CHANNEL (a one-component channel stored as
// value and alpha) only the value's curve is made.
USE_TEXTURE2D_NOSAMPLER(tTex1);
USE_TEXTURE2D_NOSAMPLER(tTex2);
USE_TEXTURE2D_NOSAMPLER(tTex3);
USE_TEXTURE2D_NOSAMPLER(tTex4);

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
#ifndef SINGLE_CHANNEL
    OUTPUT_COLOR1(vec4)
    OUTPUT_COLOR2(vec4)
#endif
END_PARAMS
{
    int3 p = int3(int2(IN_POSITION.xy), 0);
    vec4 l1 = tTex1.Load(p);
    vec4 l2 = tTex2.Load(p);
    vec4 l3 = tTex3.Load(p);
    vec4 l4 = tTex4.Load(p);
    OUT_COLOR0 = vec4(l1.x, l2.x, l3.x, l4.x);
#ifndef SINGLE_CHANNEL
    OUT_COLOR1 = vec4(l1.y, l2.y, l3.y, l4.y);
    OUT_COLOR2 = vec4(l1.z, l2.z, l3.z, l4.z);
#endif
}
