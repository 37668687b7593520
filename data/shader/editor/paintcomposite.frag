// The brush colour with the 3D brush's coverage in alpha: the blend mixes it into the
// target by the coverage. The coverage target has the target's size, so each pixel
// reads its own texel.
USE_TEXTURE2D(tInput);
vec4 uColor;
vec2 uInputRes;

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    vec2 texel = (floor(vTexCoord / uInputRes) + 0.5) * uInputRes;
    float coverage = texture2D(tInput, texel).r;
    if (coverage <= 0.0)
        discard;
    OUT_COLOR0 = vec4(uColor.rgb, coverage);
}
