// Lays a coverage mask onto a layer texel: the source (what the layer showed at the
// last commit) combined with the colour through the mask's first channel, scaled by the
// colour's alpha. Straight alpha, "over", so a transparent texel takes the paint's colour
// rather than a darkened one; erasing scales the alpha down. A narrow target (one or two
// channels, a mask or a grey level) moves its value toward the colour's red, or toward 0
// when erasing; one of two channels (uNarrowTarget 2: value, alpha) is a grey with its
// alpha and takes the paint as a colour does (over, straight alpha; erasing scales the
// alpha down). Texels the mask does not cover are the source's, exactly. With
// uUseMaterial the laid colour is tMaterial's over the tile (a surface's content) instead
// of uColor's, its alpha scaling the coverage; with uUseMaterial 2 tMaterial holds what
// a brush's dabs laid, premultiplied, its alpha the mask's coverage: its colour is laid
// and the coverage stays the mask's. With uUseDirection, where tDirection's green and
// blue (the stroke's summed coverage-weighted directions) point somewhere, the laid
// colour is that direction, 0.5 + 0.5 (x, y, 0).
USE_TEXTURE2D(tSource);
USE_TEXTURE2D(tMask);
float4 uColor;
int uEraseMode;
int uNarrowTarget;
USE_TEXTURE2D(tMaterial);
int uUseMaterial;
USE_TEXTURE2D(tDirection);
int uUseDirection;

BEGIN_PARAMS
    INPUT0(vec2, vCorner)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    vec4 source = texture2DLod(tSource, vCorner, 0.0);
    float k = clamp(texture2DLod(tMask, vCorner, 0.0).r, 0.0, 1.0) * clamp(uColor.a, 0.0, 1.0);
    vec3 paint = uColor.rgb;
    if (uUseMaterial == 2 && k > 0.0) {
        vec4 m = texture2DLod(tMaterial, vCorner, 0.0);
        if (m.a > 0.0)
            paint = m.rgb / m.a;
    } else if (uUseMaterial != 0 && k > 0.0) {
        vec4 m = texture2DLod(tMaterial, vCorner, 0.0);
        // Drawn as the target lies: a grey with its alpha.
        if (uNarrowTarget == 2)
            m = vec4(m.r, m.r, m.r, m.g);
        paint = m.rgb;
        k *= clamp(m.a, 0.0, 1.0);
    }
    if (uUseDirection != 0 && k > 0.0) {
        vec2 summed = texture2DLod(tDirection, vCorner, 0.0).gb;
        float length2 = dot(summed, summed);
        if (length2 > 1e-12)
            paint = vec3(0.5 + 0.5 * summed / sqrt(length2), 0.5);
    }
    vec4 result = source;
    if (k > 0.0) {
        if (uNarrowTarget == 2) {
            if (uEraseMode != 0)
                result.g = source.g * (1.0 - k);
            else {
                float kept = source.g * (1.0 - k);
                float alpha = k + kept;
                result.rg = vec2((paint.r * k + source.r * kept) / alpha, alpha);
            }
        } else if (uNarrowTarget != 0) {
            vec4 goal = uEraseMode != 0 ? vec4(0.0, 0.0, 0.0, 0.0) : vec4(paint, 1.0);
            result = source + (goal - source) * k;
        } else if (uEraseMode != 0) {
            result.a = source.a * (1.0 - k);
        } else {
            float kept = source.a * (1.0 - k);
            float alpha = k + kept;
            result = vec4((paint * k + source.rgb * kept) / alpha, alpha);
        }
    }
    OUT_COLOR0 = result;
}
