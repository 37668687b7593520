// The overlay dab where it lies on the mesh: the overlay stroke buffer's coverage (row 0
// at v = 0) tinted with the overlay colour, a little stronger at its rim so a soft brush
// still shows its reach.
USE_TEXTURE2D_NOSAMPLER(tStrokeBuffer);
int2 uTileSize;
vec4 uOverlayParamB;  // colour, then the least opacity of a covered texel

BEGIN_PARAMS
    INPUT0(vec2, vUV)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    if (!(vUV.x >= 0.0 && vUV.x < 1.0 && vUV.y >= 0.0 && vUV.y < 1.0))
        discard;
    int2 q = clamp(int2(floor(vUV * vec2((float)uTileSize.x, (float)uTileSize.y))), int2(0, 0),
                   uTileSize - int2(1, 1));
    float c = tStrokeBuffer.Load(int3(q, 0)).r;
    if (!(c > 0.004))
        discard;
    float rim = 1.0 - abs(c * 2.0 - 1.0);
    OUT_COLOR0 = vec4(uOverlayParamB.rgb, clamp(uOverlayParamB.a + 0.45 * c + 0.3 * rim, 0.0, 0.9));
}
