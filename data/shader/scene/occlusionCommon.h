#ifndef OCCLUSION_COMMON_H
#define OCCLUSION_COMMON_H

// Shared by the occlusion passes: view positions from the frame's linear depth and
// back. uUnproject maps a texture coordinate to the view plane at unit depth
// (perspective) or to view units (orthographic); its y terms carry the flip of a
// top-left texture origin, so texture rows and view y agree on every device.

vec4 uUnproject;
float uPerspective;
int2 uScreenSize;
vec2 uInvScreenSize;

vec3 occViewPosition(vec2 uv, float depth)
{
    vec2 xy = uv * uUnproject.xy + uUnproject.zw;
    if (uPerspective > 0.5)
        xy *= depth;
    return vec3(xy, -depth);
}

vec2 occTexCoord(vec3 p)
{
    vec2 xy = p.xy;
    if (uPerspective > 0.5)
        xy /= max(-p.z, 1e-6);
    return (xy - uUnproject.zw) / uUnproject.xy;
}

// True where the prepass wrote a normal (its targets clear to zero).
bool occHasNormal(vec3 stored) { return dot(stored, stored) > 1e-4; }

// A unit view-space normal from a stored one (the prepass keeps each component in 0..1);
// (0, 0, 1) where none was written.
vec3 occNormal(vec3 stored)
{
    vec3 n = stored * 2.0 - 1.0;
    float len = length(n);
    return occHasNormal(stored) && len > 1e-3 ? n / len : vec3(0.0, 0.0, 1.0);
}

// Two vectors completing an orthonormal frame around n.
void occFrame(vec3 n, out vec3 t, out vec3 b)
{
    vec3 a = abs(n.z) < 0.9 ? vec3(0.0, 0.0, 1.0) : vec3(1.0, 0.0, 0.0);
    t = normalize(cross(a, n));
    b = cross(n, t);
}

uint occHash(uint x)
{
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

#endif
