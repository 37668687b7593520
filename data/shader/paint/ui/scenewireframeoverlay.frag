// Fades the wireframe out with the distance from the cursor: full at it, gone at
// uFade.y pixels (uFade.x sets how soon it starts to thin).
float4 uColor;
float2 uCursor;
float2 uFade;

BEGIN_PARAMS
    INPUT0(vec2, vPixel)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    float d = length(vPixel - uCursor);
    float t = 1.0 - smoothstep(0.0, max(uFade.x, 1.0), d);
    float a = uColor.a * t * step(d, uFade.y);
    OUT_COLOR0 = vec4(uColor.rgb, a);
}
