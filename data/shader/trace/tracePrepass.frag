// The path tracer's raster prepass: which sub-mesh a pixel sees (its geometry index in
// the scene structure + 1; the cleared 0 means none) and the geometry target: the
// surface's distance from the eye along the viewing direction (x; y 1 where a surface
// was drawn), so the camera rays' walk of that renderable can stop just past it. The
// depth target is left for the camera rays to fill; TRACE_PREPASS_MOTION clears the
// motion-vector target too.

int uPrepassObjectID;
float4 uPrepassEye;      // the camera's position
float4 uPrepassForward;  // its viewing direction (unit length)

BEGIN_PARAMS
    INPUT0(vec3, vWorldPosition)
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
    OUT_COLOR2 = vec2(dot(vWorldPosition - uPrepassEye.xyz, uPrepassForward.xyz), 1.0);
#ifdef TRACE_PREPASS_MOTION
    OUT_COLOR3 = vec2(0.0, 0.0);
#endif
}
