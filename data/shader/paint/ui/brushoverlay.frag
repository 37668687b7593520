// The overlay dab where it lies on the mesh: the overlay stroke buffer's coverage (row 0
// at v = 0) tinted with the overlay colour, a little stronger at its rim so a soft brush
// still shows its reach. Each draw shows the buffer over UV 0..1 after the draw's cell
// offset; with UDIMS (a project of several tiles) nothing else. Otherwise, with
// uOverlayRepeat, the project's one tile repeats in every cell: the UVs wrap, so one draw
// shows it wherever the mesh lies. CLONE_STAMP is the clone stamp's own program (the
// stamp adds nothing to the overlay's look: its preview parameters are zero). A pixel
// brush (uPixelBrush) shows the buffer's texels as they are, the texels it will set;
// any other brush shows it filtered, so a magnified tile shows a soft dab, not blocks.
// The filtered read keeps half a texel inside the tile: the sampler repeats, and the
// tile's far edge must not bleed into its near one.
USE_TEXTURE2D_NOSAMPLER(tStrokeBuffer);
USE_SAMPLER(sNearestSampler);
USE_SAMPLER(sLinearSampler);
int2 uTileSize;
int uPixelBrush;
vec4 uOverlayParamB;  // colour, then the least opacity of a covered texel
#ifndef UDIMS
int uOverlayRepeat;
#endif

BEGIN_PARAMS
    INPUT0(vec2, vUV)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    vec2 uv = vUV;
#ifndef UDIMS
    if (uOverlayRepeat != 0)
        uv -= floor(uv);
#endif
    if (!(uv.x >= 0.0 && uv.x < 1.0 && uv.y >= 0.0 && uv.y < 1.0))
        discard;
    vec2 size = vec2((float)uTileSize.x, (float)uTileSize.y);
    float c;
    if (uPixelBrush != 0) {
        c = tStrokeBuffer.SampleLevel(sNearestSampler, (floor(uv * size) + 0.5) / size, 0.0).r;
    } else {
        vec2 inset = 0.5 / size;
        c = tStrokeBuffer.SampleLevel(sLinearSampler, clamp(uv, inset, vec2(1.0, 1.0) - inset), 0.0).r;
    }
    if (!(c > 0.004))
        discard;
    float rim = 1.0 - abs(c * 2.0 - 1.0);
    OUT_COLOR0 = vec4(uOverlayParamB.rgb, clamp(uOverlayParamB.a + 0.45 * c + 0.3 * rim, 0.0, 0.9));
}
