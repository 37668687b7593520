// Film grain of the post pass: the grain texture, placed by uFilmGrainTransform (a
// random offset and quarter turn per frame), shaped by the grain response curve looked
// up at the pixel's brightness, added with strength uFilmGrainParams.
#define POST_FILM_GRAIN(c, uv) postFilmGrain(c, uv)
USE_TEXTURE2D(tFilmGrainNoise);
USE_TEXTURE2D(tFilmGrainCurves);
float uFilmGrainParams;
mat4 uFilmGrainTransform;

vec3 postFilmGrain(vec3 c, vec2 pixel)
{
    vec2 uv = mul(uFilmGrainTransform, vec4(pixel / 256.0, 0.0, 1.0)).xy;
    vec3 grain = texture2DLod(tFilmGrainNoise, uv, 0.0).rgb - 0.5;
    float l = saturate(dot(c, vec3(0.2126, 0.7152, 0.0722)));
    vec3 response = texture2DLod(tFilmGrainCurves, vec2(l, 0.5), 0.0).rgb;
    return max(c + grain * response * uFilmGrainParams * 2.0, vec3(0.0, 0.0, 0.0));
}
