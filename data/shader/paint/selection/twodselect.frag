// Selects the texels whose texture coordinate, where the 2D canvas shows it, falls on
// the drawn outline's mask: tShape covers the canvas (uSize texels, row 0 its bottom
// row), whose lower-left corner shows the tile coordinate uCanvasRect.xy and whose
// extent in tile coordinates is uCanvasRect.zw. Coordinates outside the canvas are not
// selected.
USE_TEXTURE2D_NOSAMPLER(tShape);
int2 uSize;
vec4 uCanvasRect;

BEGIN_PARAMS
    INPUT0(vec2, vUV)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    float v = 0.0;
    if (abs(uCanvasRect.z) > 1e-12 && abs(uCanvasRect.w) > 1e-12) {
        vec2 at = (vUV - uCanvasRect.xy) / uCanvasRect.zw;
        int2 p = int2(floor(at * vec2((float)uSize.x, (float)uSize.y)));
        if (p.x >= 0 && p.y >= 0 && p.x < uSize.x && p.y < uSize.y)
            v = tShape.Load(int3(p, 0)).x;
    }
    OUT_COLOR0 = vec4(v, v, v, v);
}
