// The fitted depth (0 at the nearest mesh, 1 at the farthest) of the nearest surface.
BEGIN_PARAMS
    INPUT0(float, vDepth)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    OUT_COLOR0 = vec4(vDepth, vDepth, vDepth, 1.0);
}
