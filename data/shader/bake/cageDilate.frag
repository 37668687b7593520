// The estimated offset mask into its target: covered texels (g > 0) keep their value;
// an uncovered texel takes the least value of the covered ones within 4 texels (so
// filtering at island edges reads no wider range than the island has), else 0.5.

USE_TEXTURE2D(tInput);
vec2 uTexelSize;

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    uint width, height;
    tInput.GetDimensions(width, height);
    int2 size = int2((int)width, (int)height);
    int2 pixel = int2(IN_POSITION.xy);
    vec4 own = imageLoad(tInput, pixel);
    float value = own.r;
    if (own.g <= 0.0) {
        value = 2.0;
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx) {
                int2 at = pixel + int2(dx, dy);
                if (any(at < int2(0, 0)) || any(at >= size))
                    continue;
                vec4 near = imageLoad(tInput, at);
                if (near.g > 0.0)
                    value = min(value, near.r);
            }
        if (value > 1.5)
            value = 0.5;
    }
    OUT_COLOR0 = vec4(value, value, value, 1.0);
}
