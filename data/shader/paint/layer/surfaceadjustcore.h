#ifndef SURFACEADJUSTCORE_H
#define SURFACEADJUSTCORE_H
// A surface channel's texel with the channel's adjustments, the arithmetic every layer
// that lays a textured channel shares (their parameters come from uniforms of their own).
// On the stored value t with the texture's mean m: invert gives t' = 1 - t, m' = 1 - m;
// out = g + (t' - m') * contrast, clamped to 0..1, with the goal g the user set, else
// g = m' (the texture's mean lands on the goal); grey channels take the red component of
// t, m and g; the Normal channel only scales x and y around 0.5 by the contrast, after
// flipping green for a left-handed map, and keeps z. Alpha is kept.
vec4 surfaceAdjustTexel(vec4 t, vec4 mean, vec4 goal, float contrast, int invert, int hasGoal, int flipGreen,
                        int normalChannel, int grey)
{
    vec4 content = t;
    if (normalChannel != 0) {
        vec2 xy = t.xy;
        if (flipGreen != 0)
            xy.y = 1.0 - xy.y;
        content.xy = saturate(vec2(0.5, 0.5) + (xy - vec2(0.5, 0.5)) * contrast);
        return content;
    }
    vec3 v = t.rgb, m = mean.rgb, g = goal.rgb;
    if (grey != 0) {
        v = t.rrr;
        m = mean.rrr;
        g = goal.rrr;
    }
    if (invert != 0) {
        v = vec3(1.0, 1.0, 1.0) - v;
        m = vec3(1.0, 1.0, 1.0) - m;
    }
    if (hasGoal == 0)
        g = m;
    content.rgb = saturate(g + (v - m) * contrast);
    return content;
}

#endif
