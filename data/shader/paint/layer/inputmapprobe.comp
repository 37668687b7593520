// The input-map stage's binding of the Normal map, read back for the tests that check
// it on the device: texel p of the output holds the map's texel p times
// uInputScaleINPUT_NORMAL plus uInputBiasINPUT_NORMAL in x, y and z, and
// uInputMapFormatINPUT_NORMAL in w.

USE_LOADSTORE_TEXTURE2D(float, uOutput, 0);
USE_TEXTURE2D_NOSAMPLER(tInputMapINPUT_NORMAL);

vec4 uInputScaleINPUT_NORMAL;
vec4 uInputBiasINPUT_NORMAL;
int uInputMapFormatINPUT_NORMAL;
int2 uProbeSize;

COMPUTE(8, 8, 1)
{
    int2 p = (int2)DISPATCH_THREAD_ID.xy;
    if (p.x >= uProbeSize.x || p.y >= uProbeSize.y)
        return;
    vec4 v = tInputMapINPUT_NORMAL.Load(int3(p, 0)) * uInputScaleINPUT_NORMAL + uInputBiasINPUT_NORMAL;
    uOutput[p] = vec4(v.xyz, (float)uInputMapFormatINPUT_NORMAL);
}
