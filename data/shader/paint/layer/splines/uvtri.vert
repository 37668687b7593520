// One quad of six vertices (no vertex layout) over the spline plane's rectangle
// uSplinePlaneRect (min x, min y, max x, max y). vPlane carries the plane position to
// the pixel stage. With OUTPUT_3D the corners go through the plane-to-world transform and
// the view-projection; without it the rectangle is taken as the view itself (0..1 up).

vec4 uSplinePlaneRect;
mat4 uSplinePlaneToWorld;
mat4 uSplineViewProjection;

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(vec2, vPlane)
END_PARAMS
{
    uint i = (uint)vertexId;
    // Two triangles: (0,0) (1,0) (0,1) and (1,0) (1,1) (0,1).
    float cx = (i == 1u || i == 3u || i == 4u) ? 1.0 : 0.0;
    float cy = (i == 2u || i == 4u || i == 5u) ? 1.0 : 0.0;
    vec2 p = lerp(uSplinePlaneRect.xy, uSplinePlaneRect.zw, vec2(cx, cy));
    vPlane = p;
#ifdef OUTPUT_3D
    OUT_POSITION = mul(uSplineViewProjection, mul(uSplinePlaneToWorld, vec4(p, 0.0, 1.0)));
#else
    OUT_POSITION = vec4(cx * 2.0 - 1.0, cy * 2.0 - 1.0, 0.0, 1.0);
#endif
}
