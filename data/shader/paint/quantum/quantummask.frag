// A channel composited live while the edited layer's mask is painted: the keys hold the
// stack with the whole mask at 0 and at 1, so where the mask stack's value is m the
// channel's final value is key0 + (key1 - key0) * m. Exact while the stack follows the
// mask in proportion (the compositor checks that first). All three inputs have the
// target's size and are read texel for texel.
USE_TEXTURE2D_NOSAMPLER(tKey0);
USE_TEXTURE2D_NOSAMPLER(tKey1);
USE_TEXTURE2D_NOSAMPLER(tLayer);

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int3 p = int3(int2(IN_POSITION.xy), 0);
    vec4 k0 = tKey0.Load(p);
    vec4 k1 = tKey1.Load(p);
    float m = tLayer.Load(p).x;
    OUT_COLOR0 = k0 + (k1 - k0) * m;
}
