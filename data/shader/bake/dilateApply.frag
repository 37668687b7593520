// The bake's padding: a texel the meshes cover keeps its value; a texel within
// sqrt(uPadding2) pixels of its nearest covered texel takes that texel's value; the
// rest take the map's background colour (with alpha 0).

USE_TEXTURE2D_NOSAMPLER(tDilation);
USE_TEXTURE2D_NOSAMPLER(tInput);
float uPadding2;
vec3 uBackground;

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 p = int2(IN_POSITION.xy);
    float2 seed = tDilation.Load(int3(p, 0)).xy;
    float2 d = seed - IN_POSITION.xy;
    if (seed.x <= 0.0 || dot(d, d) > uPadding2)
        OUT_COLOR0 = vec4(uBackground, 0.0);
    else
        OUT_COLOR0 = tInput.Load(int3(int2(seed), 0));
}
