// A key of a one-component channel kept in one component: the value of a two-component
// (value, alpha) key; the alpha is not kept, keys being opaque. The target has the
// key's size and 16-bit components, so nothing is lost.
USE_TEXTURE2D_NOSAMPLER(tInput);

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    OUT_COLOR0 = vec4(tInput.Load(int3(int2(IN_POSITION.xy), 0)).x, 0.0, 0.0, 1.0);
}
