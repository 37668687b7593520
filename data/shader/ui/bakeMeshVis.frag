// The cage in the first colour where the offset mask pulls it in, the second where it
// pushes it out, premultiplied at the display's opacity. While a mask is painted the
// brush shows as a green ring: where the 3D brush's sphere meets the surface (paint
// mode 1), or around the UV dab, uBrushMarker = (u, v, size, sharpness) (paint mode 0).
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
    INPUT2(vec2, vUV)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    // One draw a tile: the other tiles' texels are not this mask's.
    if (uUseUDIMTile != 0 && (vMaskUV.x < 0.0 || vMaskUV.y < 0.0 || vMaskUV.x >= 1.0 || vMaskUV.y >= 1.0))
        discard;
    float mask = saturate(texture2D(tOffsetMask2, vMaskUV).r);
    float3 c = lerp(uColor0.rgb, uColor1.rgb, mask);
    float a = uAlpha;
    float ring = 0.0;
    if (uPaintMode == 1)
        ring = 1.0 - smoothstep(0.0, 0.05, abs(length(vBrushPosition) - 1.0));
    else if (uPaintMode == 0 && uBrushMarker.z > 0.0)
        ring = 1.0 - smoothstep(0.0, 0.08, abs(length(vUV - uBrushMarker.xy) / uBrushMarker.z - 1.0));
    c = lerp(c, float3(0.0, 1.0, 0.0), ring);
    a = max(a, ring);
    OUT_COLOR0 = float4(c * a, a);
}
