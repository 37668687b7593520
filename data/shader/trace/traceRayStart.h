#ifndef TRACE_RAY_START_H
#define TRACE_RAY_START_H

// The user's shadow offset (scene units), added to the start of every ray the path
// tracer sends off a surface: it lifts shadow and bounce rays past geometry that would
// shadow its own surface (coarse meshes, displaced or overlapping faces). A negative
// offset counts as none.
float uRayOriginBias;

// A ray's start just off the surface at `position` along its geometric normal `g`: by
// an amount that grows with the distance from the origin, so the ray does not find the
// triangle it leaves, plus the shadow offset.
float3 traceRayStart(float3 position, float3 g)
{
    return position + g * (max(uRayOriginBias, 0.0) + 1e-4 +
                           1e-5 * max(max(abs(position.x), abs(position.y)), abs(position.z)));
}

#endif
