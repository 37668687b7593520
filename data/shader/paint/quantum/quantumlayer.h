#ifndef QUANTUMLAYER_H
#define QUANTUMLAYER_H
// The live input of a key pass at an output texel. The keys have the output's size; a
// reduced live composite renders the input at a fraction of it, read here point-sampled
// (the texel under the output texel), as reduced results are scaled into the channel
// textures. Integer arithmetic: at equal sizes the read is texel for texel.

vec4 quantumLayerLoad(Texture2D layer, Texture2D key, int2 p)
{
    uint lw, lh, kw, kh;
    layer.GetDimensions(lw, lh);
    key.GetDimensions(kw, kh);
    uint2 q = min((uint2(p) * uint2(lw, lh)) / max(uint2(kw, kh), uint2(1, 1)), uint2(lw - 1, lh - 1));
    return layer.Load(int3(int2(q), 0));
}

#endif
