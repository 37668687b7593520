// The source sticker of a clone dab: each texel of the source map takes the model UV of
// the surface at that place of the sticker (red, green) and 1 in blue where the sticker
// covers it; the map is cleared to 0 first, so blue 0 marks places off the surface.
BEGIN_PARAMS
    INPUT0(vec2, vMeshUV)
    INPUT1(vec2, vStickerUV)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    OUT_COLOR0 = vec4(vMeshUV, 1.0, 1.0);
}
