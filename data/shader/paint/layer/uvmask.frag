// Restricts a texture to the tile's UV islands in place: texels the G-buffer does not
// cover (flag at most one half: 0, or the padding's fringe mark) take "uMaskColor",
// covered texels are left as they are. The G-buffer level
// is read at the texel's place in the tile (its size need not be the target's).
USE_TEXTURE2D_NOSAMPLER(tGBuffer);
int2 uGBufferSize;
vec4 uMaskColor;

BEGIN_PARAMS
    INPUT0(vec2, vCorner)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 p = clamp(int2(floor(vCorner * vec2((float)uGBufferSize.x, (float)uGBufferSize.y))), int2(0, 0),
                   uGBufferSize - int2(1, 1));
    if (tGBuffer.Load(int3(p, 0)).x > 0.5)
        discard;
    OUT_COLOR0 = uMaskColor;
}
