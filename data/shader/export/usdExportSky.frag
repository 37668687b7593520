// A sky as a latitude-longitude panorama of linear radiance for the USD dome light:
// the target's row k (k = 0 first in the read-back) looks along
//     theta = pi (k + 0.5) / height,  phi = 2 pi (x + 0.5) / width,
//     d = (sin theta cos phi, cos theta, sin theta sin phi),
// so the first row looks straight up. With NO_CUBE the environment is a 2D
// latitude-longitude texture already, read in the same layout.

#ifdef NO_CUBE
USE_TEXTURE2D(tTexture);
#else
USE_TEXTURECUBE(tTexture);
#endif
float uBias;        // mip level read
float uSaturation;  // 1 keeps the colours, 0 makes them grey

BEGIN_PARAMS
    INPUT0(vec2, vPicture)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
#ifdef NO_CUBE
    vec3 c = texture2DLod(tTexture, vPicture, uBias).rgb;
#else
    float theta = 3.14159265 * vPicture.y;
    float phi = 6.28318531 * vPicture.x;
    vec3 d = vec3(sin(theta) * cos(phi), cos(theta), sin(theta) * sin(phi));
    vec3 c = textureCubeLod(tTexture, d, uBias).rgb;
#endif
    float grey = dot(c, vec3(0.2126, 0.7152, 0.0722));
    c = mix(vec3(grey, grey, grey), c, uSaturation);
    OUT_COLOR0 = vec4(max(c, vec3(0.0, 0.0, 0.0)), 1.0);
}
