#ifndef LAYERFETCH_H
#define LAYERFETCH_H
// Point sampling of a source texture at a tile coordinate: the texel under the
// coordinate, clamped to the texture, so copies and composites of equal-sized textures
// are exact and a 1 x 1 texture reads as a constant.

vec4 layerFetch(Texture2D source, vec2 uv)
{
    uint w, h;
    source.GetDimensions(w, h);
    int2 p = clamp(int2(floor(uv * vec2((float)w, (float)h))), int2(0, 0), int2((int)w - 1, (int)h - 1));
    return source.Load(int3(p, 0));
}

#endif
