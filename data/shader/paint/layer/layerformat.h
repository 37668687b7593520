#ifndef LAYERFORMAT_H
#define LAYERFORMAT_H
// Conversion between channel formats (the format stage's parameters). Layouts: 0 one
// component (value), 1 two components (value, alpha), 2 colour (RGBA). A value widens to
// grey; colour narrows to its red component. A normal map of the other tangent
// handedness gets its green component flipped. "uFormatFactor" scales the values, never
// alpha.

int uFormatInputLayout;
int uFormatOutputLayout;
int uFormatInputFlipY;
int uFormatOutputFlipY;
float uFormatFactor;

// Any stored texel as RGBA.
vec4 layerFormatToColor(vec4 v, int formatLayout)
{
    if (formatLayout == 0)
        return vec4(v.r, v.r, v.r, 1.0);
    if (formatLayout == 1)
        return vec4(v.r, v.r, v.r, v.g);
    return v;
}

// RGBA as the output layout stores it.
vec4 layerFormatFromColor(vec4 c, int formatLayout)
{
    if (formatLayout == 0)
        return vec4(c.r, 0.0, 0.0, 1.0);
    if (formatLayout == 1)
        return vec4(c.r, c.a, 0.0, 1.0);
    return c;
}

vec4 layerConvertFormat(vec4 v)
{
    vec4 c = layerFormatToColor(v, uFormatInputLayout);
    if (uFormatInputFlipY != uFormatOutputFlipY && uFormatInputLayout == 2)
        c.g = 1.0 - c.g;
    c.rgb *= uFormatFactor;
    return layerFormatFromColor(c, uFormatOutputLayout);
}

#endif
