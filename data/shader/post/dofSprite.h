#ifndef DOF_SPRITE_H
#define DOF_SPRITE_H

// One bokeh sprite of the scatter passes, shared by the two-stage and three-stage
// programs. uBokehSize is -Q on the far pass and +Q on the near pass, so the half extent
// coc x uBokehSize is positive only for the pass's own sprites; the far pass also takes
// the in-focus pixels (circle 0). Sprites are at least one half-resolution pixel. The
// weight is 1 / covered area, so a layer's alpha is its coverage; near sprites fade in
// with their size, so barely blurred foreground keeps the sharp image.
struct DofSprite {
    bool visible;
    vec2 center;      // clip space
    vec2 halfExtent;  // clip space
    vec4 color;       // premultiplied by the weight; alpha the weight
    float shaped;     // 1: masked by the aperture texture
};

DofSprite dofMakeSprite(vec4 prepass, vec2 pixel, vec4 blurSize, vec2 bokehSize)
{
    DofSprite s;
    vec2 halfExtent = prepass.a * bokehSize;
    bool farPass = bokehSize.y < 0.0;
    s.visible = farPass ? halfExtent.y >= 0.0 : halfExtent.y > 0.0;
    s.halfExtent = max(halfExtent, blurSize.zw);
    s.center = (pixel + 0.5) * blurSize.zw * 2.0 - 1.0;
    float area = s.halfExtent.x * blurSize.x * s.halfExtent.y * blurSize.y;  // in pixels
    s.shaped = area > 2.0 ? 1.0 : 0.0;
    // A disc fills pi / 4 of its square.
    float weight = 1.0 / (area * (s.shaped > 0.0 ? 0.7853982 : 1.0));
    if (!farPass)
        weight *= saturate(abs(prepass.a * bokehSize.y) * 632.0 - 7.0);
    s.color = vec4(prepass.rgb * weight, weight);
    return s;
}

// Aperture coordinates of a corner, turned by the bokeh rotation about the centre.
vec2 dofApertureUV(vec2 cornerUV, vec4 rotation)
{
    vec2 d = cornerUV - 0.5;
    return vec2(rotation.x * d.x + rotation.z * d.y, rotation.y * d.x + rotation.w * d.y) + 0.5;
}

#endif
