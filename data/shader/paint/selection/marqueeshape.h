#ifndef MARQUEE_SHAPE_H
#define MARQUEE_SHAPE_H
// How much of a point a marquee selects. `p` and `rect` (min x, min y, max x, max y)
// share one space whose unit square spans `size` texels or pixels; the edge is hard
// without feather, else a linear ramp `feather` of those units wide centred on it.
// With `ellipse` above 0.5 the shape is the rectangle's inscribed ellipse.
float marqueeCoverage(vec2 p, vec4 rect, vec2 size, float feather, float ellipse)
{
    vec2 lo = rect.xy * size;
    vec2 hi = rect.zw * size;
    vec2 q = p * size;
    float d;
    if (ellipse > 0.5) {
        vec2 centre = 0.5 * (lo + hi);
        vec2 radii = max(0.5 * (hi - lo), vec2(1e-4, 1e-4));
        float r = length((q - centre) / radii);
        // The distance along the radius through q, in units of the shorter radius.
        d = (r - 1.0) * min(radii.x, radii.y);
    } else {
        vec2 outside = max(lo - q, q - hi);
        d = max(outside.x, outside.y);
    }
    if (feather <= 0.0)
        return d <= 0.0 ? 1.0 : 0.0;
    return saturate(0.5 - d / feather);
}
#endif
