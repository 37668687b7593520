#ifndef MATERIALSURFACEADJUST_H
#define MATERIALSURFACEADJUST_H
// The adjustments of a material surface fill, shared by the surface's fill program and
// the material's paint pass when it fills a surface channel.
//
// Component selection: uSurfaceSwizzle holds three 2-bit source indexes for red, green
// and blue (36 keeps them); with LAYER_OUTPUT_MASK_COMBINE the three become
// dot(rgb, uSurfaceWeights) instead.
// Adjustments, on the source's HSV (h, s, v) with the contrast k (uSurfaceContrast) and
// the levels L (uSurfaceLevels) the surface measured against its source's mean:
//   a channel the project keeps grey (uSurfaceGrayProject): grey k v + L.y;
//   else s' = k s + L.y, v' = v L.w + L.z (v k + L.z without a source mean,
//   uSurfaceNoMean), and the hue of the goal (uSurfaceGoalHSV.x x 180) when the goal is
//   used (uSurfaceGoalFlag) or nothing of the source is kept (k = 0), else its own;
//   Normal and Anisotropic Dir. (LAYER_OUTPUT 1, 16): the goal colour when it is used,
//   else x and y scaled around 0.5 by k, green flipped first for a left-handed map
//   (uSurfaceLeftHanded);
// then 1 - rgb with uInvert. Alpha is kept.

int uSurfaceSwizzle;
vec3 uSurfaceWeights;
int uSurfaceGrayProject;
int uSurfaceNoMean;
int uInvert;
vec4 uSurfaceLevels;
int uSurfaceGoalFlag;
vec3 uSurfaceGoal;
vec3 uSurfaceGoalHSV;
float uSurfaceContrast;
float uSurfaceLeftHanded;

vec3 surfaceRGBToHSV(vec3 c)
{
    float mx = max(c.r, max(c.g, c.b));
    float mn = min(c.r, min(c.g, c.b));
    float d = mx - mn;
    float h = 0.0;
    if (d > 0.0) {
        if (mx == c.r)
            h = (c.g - c.b) / d;
        else if (mx == c.g)
            h = (c.b - c.r) / d + 2.0;
        else
            h = (c.r - c.g) / d + 4.0;
        h *= 60.0;
        if (h < 0.0)
            h += 360.0;
    }
    return vec3(h, mx > 0.0 ? d / mx : 0.0, mx);
}

vec3 surfaceHSVToRGB(vec3 hsv)
{
    float h = hsv.x - 360.0 * floor(hsv.x / 360.0);
    float s = saturate(hsv.y), v = hsv.z;
    float c = v * s;
    float hp = h / 60.0;
    float x = c * (1.0 - abs(hp - 2.0 * floor(hp / 2.0) - 1.0));
    vec3 rgb;
    if (hp < 1.0)
        rgb = vec3(c, x, 0.0);
    else if (hp < 2.0)
        rgb = vec3(x, c, 0.0);
    else if (hp < 3.0)
        rgb = vec3(0.0, c, x);
    else if (hp < 4.0)
        rgb = vec3(0.0, x, c);
    else if (hp < 5.0)
        rgb = vec3(x, 0.0, c);
    else
        rgb = vec3(c, 0.0, x);
    return rgb + vec3(v - c, v - c, v - c);
}

vec4 surfaceSelect(vec4 t)
{
#ifdef LAYER_OUTPUT_MASK_COMBINE
    float w = dot(t.rgb, uSurfaceWeights);
    return vec4(w, w, w, t.a);
#else
    int s = uSurfaceSwizzle;
    return vec4(t[s & 3], t[(s >> 2) & 3], t[(s >> 4) & 3], t.a);
#endif
}

vec4 surfaceAdjust(vec4 t)
{
    vec4 o = t;
    float k = uSurfaceContrast;
#if LAYER_OUTPUT == 1 || LAYER_OUTPUT == 16
    if (uSurfaceGoalFlag != 0) {
        o.rgb = uSurfaceGoal;
    } else {
        vec2 xy = t.xy;
        if (uSurfaceLeftHanded != 0.0)
            xy.y = 1.0 - xy.y;
        o.xy = saturate(vec2(0.5, 0.5) + (xy - vec2(0.5, 0.5)) * k);
    }
#else
    vec3 hsv = surfaceRGBToHSV(saturate(t.rgb));
    if (uSurfaceGrayProject != 0) {
        float g = saturate(k * hsv.z + uSurfaceLevels.y);
        o.rgb = vec3(g, g, g);
    } else {
        float s = saturate(k * hsv.y + uSurfaceLevels.y);
        float scale = uSurfaceNoMean != 0 ? k : uSurfaceLevels.w;
        float v = saturate(hsv.z * scale + uSurfaceLevels.z);
        float h = (uSurfaceGoalFlag != 0 || k == 0.0) ? uSurfaceGoalHSV.x * 180.0 : hsv.x;
        o.rgb = surfaceHSVToRGB(vec3(h, s, v));
    }
#endif
    if (uInvert != 0)
        o.rgb = vec3(1.0, 1.0, 1.0) - o.rgb;
    return o;
}

#endif
