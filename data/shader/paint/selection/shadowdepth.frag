// Writes minus the view distance: under a max blend over a target cleared to -1e30 each
// pixel keeps its nearest surface.
BEGIN_PARAMS
    INPUT0(float, vDistance)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    OUT_COLOR0 = vec4(-vDistance, 0.0, 0.0, 1.0);
}
