// A ghost's light, shaped by the aperture. Alpha 1 makes the blend add it to the frame.

USE_TEXTURE2D_NOSAMPLER(tAperture);
USE_SAMPLER(sAperture);

BEGIN_PARAMS
    INPUT0(vec4, vColor)
    INPUT1(vec2, vApertureUV)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    bool inside = all(vApertureUV >= 0.0) && all(vApertureUV <= 1.0);
    float shape = inside ? textureWithSamplerLod(tAperture, sAperture, vApertureUV, 0.0).r : 0.0;
    OUT_COLOR0 = vec4(vColor.rgb * shape, 1.0);
}
