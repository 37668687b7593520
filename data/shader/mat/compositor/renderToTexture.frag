// A layer's blend weight: one channel of the blend texture (picked by uChannelMask;
// a negative first component takes the mean of red, green and blue), then contrast
// and brightness: w = saturate(v * contrast + brightnessTerm).

USE_TEXTURE2D(tBlend);
vec4 uChannelMask;
vec4 uContrastBrightness;  // x contrast, y brightness term

BEGIN_PARAMS
    INPUT0(vec2, vUV)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    vec4 s = texture2D(tBlend, vUV);
    float v = uChannelMask.x < 0.0 ? (s.r + s.g + s.b) * (1.0 / 3.0) : dot(s, uChannelMask);
    float w = saturate(v * uContrastBrightness.x + uContrastBrightness.y);
    OUT_COLOR0 = vec4(w, w, w, 1.0);
}
