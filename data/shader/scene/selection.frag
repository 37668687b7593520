// Outlines from a mask (tDepth: white where the outlined meshes are): uOutlineColor on
// the mask's pixels within two pixels (uPixelSize apart) of its edge, and uFillAmount of
// it over the rest of the mask. Straight alpha. Inside the mask, so that a stencil of
// the meshes' visible pixels can limit it.
USE_TEXTURE2D(tDepth);
vec2 uPixelSize;
vec4 uOutlineColor;
float uFillAmount;

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    // By pixel position: the mask and the output are targets of one size, whose rows
    // run the same way whichever way the device turns them.
    vec2 uv = IN_POSITION.xy * uPixelSize;
    float centre = texture2D(tDepth, uv).x;
    // Outside the mask nothing shows: one sample there, the neighbours only inside.
    float around = centre;
    if (centre > 0.0)
        for (int y = -2; y <= 2; ++y)
            for (int x = -2; x <= 2; ++x)
                around = min(around, texture2D(tDepth, uv + vec2(float(x), float(y)) * uPixelSize).x);
    float edge = clamp(centre - around, 0.0, 1.0);
    float alpha = max(edge, centre * uFillAmount) * uOutlineColor.w;
    OUT_COLOR0 = vec4(uOutlineColor.xyz, alpha);
}
