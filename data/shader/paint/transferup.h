#ifndef TRANSFERUP_H
#define TRANSFERUP_H
// The stroke's up at a place of a clone sticker (the corners' ups, interpolated) as a
// unit direction in the sticker's own square (place u, place v), or (0, 0) where the
// corners carry no up. The sticker's place axes on the surface follow from how the
// place and the surface position run across the triangle (screen derivatives of both,
// linear over it, so exact wherever they are taken): up = a dP/du + b dP/dv in the least
// squares sense. Both sides of a dab know their up this way, so a copied direction can
// keep its angle to the stroke's up from the source to the destination.
vec2 transferUpInPlace(vec3 position, vec2 place, vec3 up)
{
    vec3 px = ddx(position), py = ddy(position);
    vec2 sx = ddx(place), sy = ddy(place);
    float det = sx.x * sy.y - sy.x * sx.y;
    if (abs(det) < 1e-20 || dot(up, up) < 1e-12)
        return vec2(0.0, 0.0);
    // d position / d place = [px py] [sx sy]^-1.
    vec3 eu = (px * sy.y - py * sx.y) / det;
    vec3 ev = (py * sx.x - px * sy.x) / det;
    float guu = dot(eu, eu), guv = dot(eu, ev), gvv = dot(ev, ev);
    float g = guu * gvv - guv * guv;
    if (abs(g) < 1e-20)
        return vec2(0.0, 0.0);
    float ru = dot(up, eu), rv = dot(up, ev);
    vec2 ab = vec2(gvv * ru - guv * rv, guu * rv - guv * ru) / g;
    float l = length(ab);
    return l > 1e-12 ? ab / l : vec2(0.0, 0.0);
}
#endif
