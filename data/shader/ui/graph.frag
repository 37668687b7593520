// The value graph: the area under a rolling history of values, one texel per value,
// oldest at the left. uScale is (1 / (hi - lo), -lo, 1 / fill, value count): the history
// fills the first `fill` of the width, so column x shows value floor(x / fill * count),
// its height (value - lo) / (hi - lo) of the view. Values are read with Load: float
// textures need not filter. uColor is straight alpha; the GUI blends premultiplied.
USE_TEXTURE2D_NOSAMPLER(tValues);
vec4 uScale;
vec4 uColor;

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    float u = vTexCoord.x * uScale.z;
    int count = (int)uScale.w;
    int index = (int)floor(u * uScale.w);
    if (u >= 1.0 || index < 0 || index >= count)
        discard;
    float value = tValues.Load(int3(index, 0, 0)).r;
    float height = (value + uScale.y) * uScale.x;
    if (vTexCoord.y > height)
        discard;
    OUT_COLOR0 = vec4(uColor.rgb * uColor.a, uColor.a);
}
