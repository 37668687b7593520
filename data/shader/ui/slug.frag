// Coverage of a glyph from its signed-distance cell: the distance (red, 0.5 on the
// outline) is smoothed over one pixel's worth of distance (fwidth), so edges stay sharp
// at every size. The colour is straight alpha; the blend keeps the target's alpha.
uniform vec4 slug_color;
USE_TEXTURE2D(tCurveTexture);
USE_TEXTURE2D(tBandTexture);

BEGIN_PARAMS
    INPUT0(vec2, vAtlas)
    INPUT1(vec4, vAtlasRect)
    INPUT2(vec4, vColor)
    INPUT3(vec2, vGlyph)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    float2 size;
    tCurveTexture.GetDimensions(size.x, size.y);
    // Stay half a texel inside the cell so neighbours never bleed in.
    vec2 texel = clamp(vAtlas, vAtlasRect.xy + 0.5, vAtlasRect.zw - 0.5);
    float d = texture2DLod(tCurveTexture, texel / size, 0.0).x - 0.5;
    float w = max(fwidth(d), 1e-4);
    float coverage = smoothstep(-w, w, d);
    vec4 c = slug_color * vColor;
    OUT_COLOR0 = vec4(c.xyz, c.w * coverage);
}
