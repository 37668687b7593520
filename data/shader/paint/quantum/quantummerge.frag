// A split key put back together for a live pass: red and green from the two-component
// half, blue from the one-component plane, alpha 1 (keys are opaque).
USE_TEXTURE2D_NOSAMPLER(tRG);
USE_TEXTURE2D_NOSAMPLER(tBlue);

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int3 p = int3(int2(IN_POSITION.xy), 0);
    OUT_COLOR0 = vec4(tRG.Load(p).xy, tBlue.Load(p).x, 1.0);
}
