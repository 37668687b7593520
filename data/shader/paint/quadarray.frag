// Copies slice "uSlice" of the array "tTex" over the target, sampled at each target
// texel's centre.
USE_TEXTURE2DARRAY(tTex);
int uSlice;

BEGIN_PARAMS
    INPUT0(vec2, vCorner)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    OUT_COLOR0 = texture2DArrayLod(tTex, vec3(vCorner, (float)uSlice), 0.0);
}
