// A one-component key put back into the (value, alpha) form of its channel for a live
// pass: the value from the stored component, alpha 1 (keys are opaque).
USE_TEXTURE2D_NOSAMPLER(tInput);

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    OUT_COLOR0 = vec4(tInput.Load(int3(int2(IN_POSITION.xy), 0)).x, 1.0, 0.0, 1.0);
}
