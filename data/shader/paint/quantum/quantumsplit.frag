// A key split in two for storage: its first two components go to a two-component target
// and its third (blue) to a one-component one; the alpha is not kept, keys being opaque.
// Both targets have the key's size and 16-bit components, so nothing is lost.
USE_TEXTURE2D_NOSAMPLER(tInput);

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
    OUTPUT_COLOR1(vec4)
END_PARAMS
{
    vec4 key = tInput.Load(int3(int2(IN_POSITION.xy), 0));
    OUT_COLOR0 = vec4(key.x, key.y, 0.0, 1.0);
    OUT_COLOR1 = vec4(key.z, 0.0, 0.0, 1.0);
}
