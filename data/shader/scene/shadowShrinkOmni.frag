// The fog's small copy of an omni light's cube: the sphere of directions unfolded onto an
// octahedron, distances as in the cube.
USE_TEXTURECUBE(tInput);
int uFlipVertical;

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    float2 uv = vTexCoord;
    if (uFlipVertical != 0)
        uv.y = 1.0 - uv.y;
    float2 e = uv * 2.0 - 1.0;
    float3 d = float3(e, 1.0 - abs(e.x) - abs(e.y));
    if (d.z < 0.0)
        d.xy = (1.0 - abs(d.yx)) * float2(d.x >= 0.0 ? 1.0 : -1.0, d.y >= 0.0 ? 1.0 : -1.0);
    float r = textureCubeLod(tInput, normalize(d), 0.0).r;
    OUT_COLOR0 = vec4(r, r, r, 1.0);
}
