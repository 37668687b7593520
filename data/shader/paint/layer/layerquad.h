#ifndef LAYERQUAD_H
#define LAYERQUAD_H
// The layer vertex shaders' geometry: two triangles per rectangle of "uQuads" (u, v,
// width, height in tile units, v from the tile's first row), placed through
// "uViewportScaleBias" (scale xy, bias zw). Vertex i belongs to rectangle i / 6.

vec4 uQuads[16];
vec4 uViewportScaleBias;

// The tile coordinate of vertex i; its clip-space position goes to `position`.
vec2 layerQuadVertex(uint i, out vec4 position)
{
    vec4 quad = uQuads[min(i / 6u, 15u)];
    // Corners 0 top left, 1 top right, 2 bottom left, 3 bottom right, taken as
    // 0, 2, 1 and 1, 2, 3 so both triangles face front.
    uint k = (3672u >> (2u * (i % 6u))) & 3u;
    vec2 corner = vec2((float)(k & 1u), (float)(k >> 1));
    vec2 uv = quad.xy + corner * quad.zw;
    vec2 p = uv * uViewportScaleBias.xy + uViewportScaleBias.zw;
    position = vec4(p.x * 2.0 - 1.0, 1.0 - p.y * 2.0, 0.0, 1.0);
    return uv;
}

// One triangle over the whole viewport from 3 vertices: the tile coordinate runs from 0
// to 1 across it. Corners top left, bottom left, top right, facing front like the quads.
vec2 layerTriangleVertex(uint i, out vec4 position)
{
    vec2 uv = vec2((float)(i & 2u), (float)((i << 1u) & 2u));
    vec2 p = uv * uViewportScaleBias.xy + uViewportScaleBias.zw;
    position = vec4(p.x * 2.0 - 1.0, 1.0 - p.y * 2.0, 0.0, 1.0);
    return uv;
}

#endif
