// The angle culling of a brush as a curve: across the width the angle between surface
// and view runs from 0 (left) to 180 degrees (right); the filled height is how much paint
// lands at that angle. Paint is full up to where the falloff starts, fades to nothing at
// the culling angle and is culled beyond it.

float uFalloff;
float uCosAngle;
vec3 uColor;

BEGIN_PARAMS
    INPUT0(vec2, vUV)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    float c = cos(vUV.x * 3.14159);
    // The fade spans the falloff's share of the cosine range between facing and the limit.
    float span = max(uFalloff * (1.0 - uCosAngle), 0.0001);
    float weight = clamp((c - uCosAngle) / span, 0.0, 1.0);
    float inside = vUV.y <= weight ? 1.0 : 0.0;
    float edge = abs(vUV.y - weight) < 0.04 ? 1.0 : 0.0;
    float a = max(inside * 0.35, edge);
    OUT_COLOR0 = vec4(uColor * a, a);
}
