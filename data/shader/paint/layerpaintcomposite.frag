// Lays a coverage mask onto a layer texel: the source (what the layer showed at the
// last commit) combined with the colour through the mask's first channel, scaled by the
// colour's alpha. Straight alpha, "over", so a transparent texel takes the paint's colour
// rather than a darkened one; erasing scales the alpha down. A one-channel target (a
// grey level without alpha) moves its value toward the colour's, or toward 0 when
// erasing; a two-channel one (value, alpha: uNarrowTarget 2) is laid like a colour, its
// value standing for the colour's red. Texels the mask does not cover are the source's,
// exactly. With
// uUseMaterial the laid colour is tMaterial's over the tile (a surface's content) instead
// of uColor's, its alpha scaling the coverage.
USE_TEXTURE2D(tSource);
USE_TEXTURE2D(tMask);
float4 uColor;
int uEraseMode;
int uNarrowTarget;
USE_TEXTURE2D(tMaterial);
int uUseMaterial;

BEGIN_PARAMS
    INPUT0(vec2, vCorner)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    vec4 stored = texture2DLod(tSource, vCorner, 0.0);
    vec4 source = uNarrowTarget == 2 ? vec4(stored.r, stored.r, stored.r, stored.g) : stored;
    float k = clamp(texture2DLod(tMask, vCorner, 0.0).r, 0.0, 1.0) * clamp(uColor.a, 0.0, 1.0);
    vec3 paint = uColor.rgb;
    if (uUseMaterial != 0 && k > 0.0) {
        vec4 m = texture2DLod(tMaterial, vCorner, 0.0);
        paint = m.rgb;
        k *= clamp(m.a, 0.0, 1.0);
    }
    vec4 result = source;
    if (k > 0.0) {
        if (uNarrowTarget == 1) {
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
    OUT_COLOR0 = k <= 0.0 ? stored : uNarrowTarget == 2 ? vec4(result.r, result.a, 0.0, 1.0) : result;
}
