// The cage in the first colour where the offset mask pulls it in, the second where it
// pushes it out, premultiplied at the display's opacity; the 3D brush as a bright ring
// where its sphere meets the surface while a mask is painted.
float4 uColor0;
float4 uColor1;
float uAlpha;
float4 uBrushMarker;
int uPaintMode;
int uUseUDIMTile;
USE_TEXTURE2D(tOffsetMask2);

BEGIN_PARAMS
    INPUT0(vec2, vMaskUV)
    INPUT1(vec3, vBrushPosition)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    // One draw a tile: the other tiles' texels are not this mask's.
    if (uUseUDIMTile != 0 && (vMaskUV.x < 0.0 || vMaskUV.y < 0.0 || vMaskUV.x >= 1.0 || vMaskUV.y >= 1.0))
        discard;
    float mask = saturate(texture2D(tOffsetMask2, vMaskUV).r);
    float3 c = lerp(uColor0.rgb, uColor1.rgb, mask);
    float a = uAlpha;
    if (uPaintMode >= 0) {
        float ring = 1.0 - smoothstep(0.0, 0.05, abs(length(vBrushPosition) - 1.0));
        c = lerp(c, uBrushMarker.rgb, ring);
        a = max(a, ring * uBrushMarker.a);
    }
    OUT_COLOR0 = float4(c * a, a);
}
