// A bokeh sprite: its weighted colour, masked by the aperture shape.

USE_TEXTURE2D(tAperture);

BEGIN_PARAMS
    INPUT0(vec4, vColor)
    INPUT1(vec2, vApertureUV)
    INPUT2(float, vShaped)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    float mask = vShaped > 0.5 ? texture2DLod(tAperture, vApertureUV, 0.0).r : 1.0;
    OUT_COLOR0 = vColor * mask;
}
