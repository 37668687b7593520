// The path tracer's raster prepass: which sub-mesh a pixel sees (its geometry index in
// the scene structure + 1; the cleared 0 means none), for the camera rays to trace
// against that renderable alone. The depth and geometry targets are left for the
// camera rays to fill; TRACE_PREPASS_MOTION clears the motion-vector target too.

int uPrepassObjectID;

BEGIN_PARAMS
    OUTPUT_COLOR0(vec4)
    OUTPUT_COLOR1(uint)
    OUTPUT_COLOR2(vec2)
#ifdef TRACE_PREPASS_MOTION
    OUTPUT_COLOR3(vec2)
#endif
END_PARAMS
{
    OUT_COLOR0 = vec4(1e30, 0.0, 0.0, 0.0);
    OUT_COLOR1 = uint(uPrepassObjectID);
    OUT_COLOR2 = vec2(0.0, 0.0);
#ifdef TRACE_PREPASS_MOTION
    OUT_COLOR3 = vec2(0.0, 0.0);
#endif
}
