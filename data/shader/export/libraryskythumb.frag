// A sky's library thumbnail: the whole sphere around the viewer as a latitude-longitude
// map over the square (left to right all the way round, top to bottom zenith to nadir),
// so a cube map and the panorama it was made from give the same picture. NO_CUBE: the
// sky is a 2D latitude-longitude panorama. The target is sRGB: colours stay linear here.

#ifdef NO_CUBE
USE_TEXTURE2D(tTexture);
#else
USE_TEXTURECUBE(tTexture);
#endif
float uBrightness;
float uContrast;
float uBias;
float uSaturation;

BEGIN_PARAMS
    INPUT0(vec2, vPicture)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    // The top row looks up; vPicture.y runs up from the bottom.
    float u = vPicture.x;
    float v = 1.0 - vPicture.y;
#ifdef NO_CUBE
    vec3 c = texture2DLod(tTexture, vec2(u, v), 0.0).rgb;
#else
    float theta = 3.14159265 * v;
    float phi = 6.28318531 * u;
    vec3 d = vec3(sin(theta) * cos(phi), cos(theta), sin(theta) * sin(phi));
    vec3 c = textureCubeLod(tTexture, d, 0.0).rgb;
#endif
    // Exposure, then a soft shoulder so bright skies keep their gradients.
    c = max(c * uBrightness, vec3(0.0, 0.0, 0.0));
    c = c / (1.0 + c);
    c = (c - uBias) * uContrast + uBias;
    float luma = dot(c, vec3(0.2126, 0.7152, 0.0722));
    c = luma + (c - luma) * uSaturation;
    OUT_COLOR0 = vec4(saturate(c), 1.0);
}
