#ifndef HYBRID_FILTER_H
#define HYBRID_FILTER_H

// What the hybrid renderer's temporal filter passes share. The filter works on
// illumination: each first hit's light with its diffuse albedo divided out
// (hybridRadiance.h), so that texture detail is not blurred and comes back exactly
// when the composite multiplies the albedo in again. Guides, of the frame's set and
// the previous one: the view depth (R32F; 1e30 where the camera ray left the scene) and
// the shading normal (xyz; w 1 on a hit, 0 elsewhere).

int4 uFilterSize;  // frame width and height, gradient cells across and down

float hybridFilterLuminance(float3 c) { return dot(c, float3(0.299, 0.587, 0.114)); }

// Whether a guide sample shows the surface a pixel shows: depths within 2 % of the
// expected one (plus a little for grazing angles) and normals within about 35 degrees.
bool hybridFilterSameSurface(float depth, float3 normal, float otherDepth, float4 otherNormal)
{
    if (otherNormal.w < 0.5 || otherDepth >= 1e29)
        return false;
    return abs(depth - otherDepth) <= 0.02 * abs(depth) + 1e-4 && dot(normal, otherNormal.xyz) > 0.8;
}

// The B3-spline's weights at offsets 0, 1 and 2 (no local array: indexing one costs
// lavapipe a trip through memory for every tap).
float hybridFilterKernel(int x) { return x == 0 ? 0.375 : (x == 1 ? 0.25 : 0.0625); }

#endif
