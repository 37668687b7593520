// Copies tSource pixel for pixel into the output (with fullscreenAuto.vert: one
// triangle over the whole output). Pixels beyond the source's size get transparent
// black, so a smaller source never repeats its edge.
USE_TEXTURE2D_NOSAMPLER(tSource);

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    uint width, height;
    tSource.GetDimensions(width, height);
    int2 p = int2(IN_POSITION.xy);
    if (uint(p.x) >= width || uint(p.y) >= height) {
        OUT_COLOR0 = vec4(0.0, 0.0, 0.0, 0.0);
        return;
    }
    OUT_COLOR0 = tSource.Load(int3(p, 0));
}
