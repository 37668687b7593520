// Copies "tTex" over the target converting its components, sampled at each target
// texel's centre (differing sizes scale): a source of one component is grey in red,
// green and blue with alpha 1, one of two grey and alpha (two-component formats are
// value and alpha); a 16-bit source written to an 8-bit target is dithered by at most
// half a step of the target before it rounds. sRGB encoding and decoding are the
// device's, through the views.
USE_TEXTURE2D(tTex);
int uSourceComponents;
int uSourceWide;
int uDestinationWide;
vec2 uDitherOffset;

BEGIN_PARAMS
    INPUT0(vec2, vCorner)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    vec4 c = texture2DLod(tTex, vCorner, 0.0);
    if (uSourceComponents == 1)
        c = vec4(c.r, c.r, c.r, 1.0);
    else if (uSourceComponents == 2)
        c = vec4(c.r, c.r, c.r, c.g);
    if (uSourceWide != 0 && uDestinationWide == 0) {
        // A hash of the texel and the copy's offset: one value in [0, 1) per texel.
        vec2 p = floor(IN_POSITION.xy) + uDitherOffset * 4096.0;
        float n = frac(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453);
        c.rgb = saturate(c.rgb + (n - 0.5) / 255.0);
    }
    OUT_COLOR0 = c;
}
