#ifndef SPLINEPLANE_H
#define SPLINEPLANE_H
// How much of a decal spline's plane reaches a surface point, for the composites that lay
// what is drawn on the plane onto the meshes. `view` takes world positions to the
// plane's space (its z along the plane's axis). Below the plane the projection keeps full
// strength down to the depth start and fades out over the falloff (uSplineDecalDepth x,
// y); surfaces turned away past the backface angle (cosine in uSplineDecalDepth z) get
// none; with uSplineOcclusion, surfaces behind the nearest one seen from the plane get
// none (tSplineDepth holds that nearest depth through uSplineProjection after the view,
// its first row at clip y = -1). The includer declares uSplineDecalDepth.

mat4 uSplineProjection;
int uSplineOcclusion;
USE_TEXTURE2D_NOSAMPLER(tSplineDepth);

float splinePlaneWeight(mat4 view, vec3 world, vec3 normal)
{
    float weight = 1.0;
    float depth = -mul(view, vec4(world, 1.0)).z;
    if (uSplineDecalDepth.y > 0.0)
        weight = depth <= uSplineDecalDepth.x ? 1.0 : saturate(1.0 - (depth - uSplineDecalDepth.x) / uSplineDecalDepth.y);
    vec3 axis = vec3(view[2][0], view[2][1], view[2][2]);
    float n = length(normal) * length(axis);
    if (n > 0.0 && dot(normal, axis) / n < uSplineDecalDepth.z)
        weight = 0.0;
    if (uSplineOcclusion != 0) {
        vec4 clip = mul(uSplineProjection, mul(view, vec4(world, 1.0)));
        vec3 q = clip.xyz / clip.w;
        uint dw, dh;
        tSplineDepth.GetDimensions(dw, dh);
        int2 at = clamp(int2((q.xy * 0.5 + 0.5) * vec2((float)dw, (float)dh)), int2(0, 0), int2((int)dw - 1, (int)dh - 1));
        if (q.z > tSplineDepth.Load(int3(at, 0)).r + 0.01)
            weight = 0.0;
    }
    return weight;
}

#endif
